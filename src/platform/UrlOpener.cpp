/*
 * Sends every request to open an address through one process-wide pointer, Installed, which falls
 * back to the desktop's opener while it is null.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

IUrlOpener* Installed = nullptr;

} // namespace

bool TDesktopUrlOpener::OpenUrl(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // Only web pages: a file or scheme handler must never be started from here.
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return false;
    return QDesktopServices::openUrl(url);
}

IUrlOpener& UrlOpener()
{
    static TDesktopUrlOpener desktop;
    return Installed ? *Installed : desktop;
}

void SetUrlOpener(IUrlOpener* opener)
{
    Installed = opener;
}

TScopedUrlOpener::TScopedUrlOpener(IUrlOpener& opener) : FPrevious(Installed)
{
    Installed = &opener;
}

// Scoped openers must end in reverse order of their creation.
TScopedUrlOpener::~TScopedUrlOpener()
{
    Installed = FPrevious;
}
