/*
 * Starts the JV-Link control and, on a Saturday, opens each data specification from seven days
 * back, waits for its download and closes it again. TfrmMain decides whether to fetch and
 * TfrmInitJVLink does the fetching, one specification at a time on a single control. Control,
 * clock and waiting come through TPrefetchHooks.
 */
#include "prefetch/UnitPrefetch.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include "import/ClassGatewayCommon.h"
#include "services/DataServiceFactory.h"

namespace Prefetch {

TPrefetchHooks DefaultPrefetchHooks()
{
    TPrefetchHooks hooks;
    hooks.CreateLink = [] { return DataServiceFactory::CreateJVLink(); };
    hooks.Now = [] { return QDateTime::currentDateTime(); };
    hooks.Wait = [](int ms) {
        QCoreApplication::processEvents();
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    return hooks;
}

std::string FormatFromTime(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
}

// FHooks is declared before JVLinkModuleMain and so is built first; swapping the members would
// call an empty hook.
TfrmInitJVLink::TfrmInitJVLink(const TPrefetchHooks& hooks) : FHooks(hooks), JVLinkModuleMain(FHooks.CreateLink()) {}

TfrmInitJVLink::~TfrmInitJVLink() = default;

bool TfrmInitJVLink::IsFatalCode(int code)
{
    return IsFatalLinkCode(code);
}

void TfrmInitJVLink::FormCreate()
{
    try {
        // A second presence test; the object is not used.
        FHooks.CreateLink();
        SoftwareID = SoftwareId;
        JVLinkModuleMain->JVInit(SoftwareID);
        FromTime = FormatFromTime(FHooks.Now().addDays(-7));
        Option = 1;
        for (const char* spec : DataSpecs) {
            Outcomes.push_back(OpenDataSpec(spec, FromTime, Option));
            CloseLink();
        }
    } catch (...) {
        // The prefetch has nobody to tell; the specifications not yet done are left.
    }
}

int TfrmInitJVLink::OpenDataSpec(const std::string& dataSpec, const std::string& fromTime, std::uint8_t option)
{
    JVLinkModuleMain->JVInit(SoftwareID);
    LastFileTimeStamp.clear();
    int result = 0;
    try {
        result = JVLinkModuleMain->JVOpen(dataSpec, fromTime, option, ReadCount, DownloadCount, LastFileTimeStamp);
    } catch (...) {
        JVLinkModuleMain->JVInit(SoftwareID);
        return -900;
    }
    // A download count of 0 means that nothing has to be fetched, so the polling is skipped.
    if (result == 0 && DownloadCount != 0) result = CheckDownloadStatus();
    if (result == 0) return 0;
    if (result == -1) return -902;
    return IsFatalCode(result) ? -905 : -900;
}

int TfrmInitJVLink::CheckDownloadStatus()
{
    for (;;) {
        // Pending messages run before each status call, also before the first, since no event loop
        // does it here.
        FHooks.Wait(0);
        const int status = JVLinkModuleMain->JVStatus();
        if (status < 0) return status;
        if (status > DownloadCount) return -900;
        // Only equality ends the wait well: with a count of 3, status 2 polls again after the
        // pause and 4 gives -900.
        if (status == DownloadCount) return 0;
        FHooks.Wait(PollIntervalMs);
    }
}

void TfrmInitJVLink::CloseLink()
{
    JVLinkModuleMain->JVClose();
}

TfrmMain::TfrmMain(TPrefetchHooks hooks) : FHooks(std::move(hooks)) {}

int TfrmMain::FormCreate()
{
    int exitCode = ExitDone;
    try {
        // Held until the process ends.
        std::unique_ptr<IJVLink> link = FHooks.CreateLink();
        if (FHooks.Now().date().dayOfWeek() == Qt::Saturday) {
            TfrmInitJVLink frmInitJVLink(FHooks);
            frmInitJVLink.FormCreate();
        }
    } catch (...) {
        // Reached when a control cannot be created. Failures inside the fetch are caught in
        // TfrmInitJVLink::FormCreate and still end with ExitDone.
        exitCode = ExitNoJVLink;
    }
    return exitCode;
}

} // namespace Prefetch
