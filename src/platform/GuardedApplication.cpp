/*
 * Catches what escapes an event handler: notify runs each delivery inside Guard, which hands a
 * caught exception to ShowUncaughtException, and that shows its text through the installed handler
 * or a plain box.
 */
#include "platform/GuardedApplication.h"

#include <stdexcept>
#include <utility>

#include <QMessageBox>

namespace
{
TGuardedApplication::TUncaughtHandler& UncaughtHandler()
{
    static TGuardedApplication::TUncaughtHandler handler;
    return handler;
}
} // namespace

void TGuardedApplication::SetUncaughtHandler(TUncaughtHandler handler)
{
    UncaughtHandler() = std::move(handler);
}

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when the delivery throws, so Qt is told that the event was not handled.
    bool handled = false;
    Guard([&] {
        handled = QApplication::notify(receiver, event);
        return handled;
    });
    return handled;
}

bool TGuardedApplication::Guard(const std::function<bool()>& deliver)
{
    try {
        deliver();
        return true;
    } catch (...) {
        ShowUncaughtException(std::current_exception());
        return false;
    }
}

void TGuardedApplication::ShowUncaughtException(const std::exception_ptr& error)
{
    QString text;
    // Rethrown to learn its type: a std::exception gives its what() text, read as UTF-8, anything
    // else a fixed message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("予期しないエラーが発生しました。");
    }
    try {
        if (UncaughtHandler())
            UncaughtHandler()(text);
        else
            QMessageBox::critical(nullptr, QStringLiteral("エラー"), text);
    } catch (...) {
        // A box that cannot be shown must not take the program down.
    }
}
