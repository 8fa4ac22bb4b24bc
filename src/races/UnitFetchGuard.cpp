/*
 * Runs long gateway calls for a window while keeping a busy flag and, on request, the hourglass
 * and an input block. A caller first asks IsHourGlass or RefuseWhileFetching, then hands its work
 * to Run, which undoes its changes through a local object's destructor. The free functions at the
 * end are such work: they choose the gateway by the race's side and throw when there is none,
 * which Run turns into a log entry and false.
 */
#include "races/UnitFetchGuard.h"

#include <stdexcept>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitWindowWork.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"

TFetchGuard::TFetchGuard(QWidget* window, std::string windowName)
    : FWindow(window), FWindowName(std::move(windowName)), FFilter(std::make_unique<TWindowInputFilter>(window))
{
}

TFetchGuard::~TFetchGuard()
{
    FFilter->SetActive(false);
}

bool TFetchGuard::IsHourGlass()
{
    return GetScreenCursor() == TScreenCursor::crHourGlass;
}

bool TFetchGuard::RefuseWhileFetching() const
{
    if (!FFetching) return false;
    ShowWarningBox(QStringLiteral("他のデータを取得中です"));
    QCoreApplication::processEvents();
    return true;
}

bool TFetchGuard::IsInputBlocked() const
{
    return FFilter->IsActive();
}

// The busy flag is set here but not tested, so callers ask RefuseWhileFetching first: a nested Run
// would clear the flag while the outer call still ran.
bool TFetchGuard::Run(const std::string& operation, const std::function<void()>& call, bool hourGlass)
{
    // A call into the gateway cannot be cut: a close of the window meanwhile waits for it,
    // and for the pump below, and comes after.
    TWindowWork work(FWindow);
    // Restores the flag, the input and the cursor on every way out.
    struct TRestore
    {
        TFetchGuard& G;
        bool HourGlass;
        std::unique_ptr<THourGlassCursor> Cursor;
        std::unique_ptr<TMainInputBlock> Main;
        ~TRestore()
        {
            if (HourGlass) {
                G.FFilter->SetActive(false);
                Main.reset();
                // Events handled here still find the busy flag set and the cursor object alive, so
                // a click that waited during the call meets the same refusal. The TWindowWork
                // above was declared earlier and so outlives this pump.
                QCoreApplication::processEvents();
                Cursor.reset();
                SetScreenCursor(TScreenCursor::crDefault);
            }
            // Cleared last, and without the hourglass too, since the flag is set in both cases.
            G.FFetching = false;
        }
    } restore{*this, hourGlass, nullptr, nullptr};
    if (hourGlass) {
        restore.Cursor = std::make_unique<THourGlassCursor>();
        restore.Main = std::make_unique<TMainInputBlock>();
        FFilter->SetActive(true);
        // Lets the cursor change and pending repaints show before the call holds the thread.
        QCoreApplication::processEvents();
    }
    FFetching = true;
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, FWindowName + " - " + operation, e.what(), "");
    } catch (...) {
        if (ErrorLog) ErrorLog->WriteError(-999, FWindowName + " - " + operation, "unknown exception", "");
    }
    return false;
}

namespace {

// The error text is fetched only for a non-zero code; on 0, text keeps what the caller had in it.
// Both lambdas take their gateway by reference, so a missing one has to be caught here before the
// call.
template <typename JVCall, typename NVCall> int CallGateway(bool local, std::string& text, JVCall jvCall, NVCall nvCall)
{
    int r;
    if (local) {
        TfrmNVLink* nv = TfrmNVLink::Gateway();
        if (!nv) throw std::runtime_error("NV-Link gateway is not available");
        r = nvCall(*nv);
        if (r != 0) TfrmNVLink::GetErrorText(r, text);
    } else {
        TfrmJVLink* jv = frmJVLink ? frmJVLink : CreateJVLinkGateway();
        if (!jv) throw std::runtime_error("JV-Link gateway is not available");
        r = jvCall(*jv);
        if (r != 0) text = TfrmJVLink::GetErrorText(r);
    }
    return r;
}

} // namespace

int FetchRealtimeOdds(bool local, const std::string& raceKey, std::string& text)
{
    return CallGateway(
        local, text, [&](TfrmJVLink& jv) { return jv.ImportJVRTData("0B30", raceKey); },
        [&](TfrmNVLink& nv) { return nv.ImportNVRTData("0B30", raceKey); });
}

int FetchSokuhoDay(bool local, const std::string& date, std::string& text)
{
    return CallGateway(
        local, text, [&](TfrmJVLink& jv) { return jv.GetSokuhoKaisaiInfo(date); },
        [&](TfrmNVLink& nv) { return nv.GetSokuhoKaisaiInfo(date); });
}
