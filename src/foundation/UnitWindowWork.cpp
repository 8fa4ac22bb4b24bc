/*
 * Keeps a window from being closed while work, one of its message boxes or a hold still depends on
 * it. A guard object, a child of the window, filters its close events: it refuses a close,
 * remembers it, closes the boxes and posts the close again for later. TWindowWork counts works on
 * that guard from constructor to destructor, while TWindowCloseHold counts for the whole program.
 * The counts and queues are plain variables without locks, so all of this belongs to the GUI
 * thread. A separate filter swallows the input to one window.
 */
#include "foundation/UnitWindowWork.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"

namespace {
// The guard class has no Q_OBJECT, so findChild cannot tell it from other QObjects by type. The
// name alone picks it out, and no other direct child of a window may bear it.
const char* const GuardName = "windowCloseGuard";
int CloseHolds = 0;
std::vector<std::function<void()>> AfterHolds;
// With a pause of 0 a close refused under a hold would be asked again at every turn of the loop,
// keeping it busy until the hold ends.
constexpr int HeldCloseRetryMs = 50;
} // namespace

TWindowCloseHold::TWindowCloseHold()
{
    ++CloseHolds;
}

TWindowCloseHold::~TWindowCloseHold()
{
    // Holds nest: going from 2 to 1 does nothing, and only the release that reaches 0 runs the
    // calls that waited.
    if (--CloseHolds > 0 || AfterHolds.empty()) return;
    // Moved to a local list first, since a call may take a hold and queue further calls, which
    // would change the vector under this loop. The calls run inside a destructor, so an exception
    // leaving one ends the program.
    const std::vector<std::function<void()>> calls = std::move(AfterHolds);
    AfterHolds.clear();
    for (const std::function<void()>& call : calls)
        call();
}

bool TWindowCloseHold::Held()
{
    return CloseHolds > 0;
}

void TWindowCloseHold::AfterRelease(std::function<void()> call)
{
    if (Held())
        AfterHolds.push_back(std::move(call));
    else
        call();
}

// Sits on a window and answers its closes while work runs or a box is open.
class TWindowCloseGuard : public QObject
{
public:
    explicit TWindowCloseGuard(QWidget* window) : QObject(window), FWindow(window)
    {
        setObjectName(QLatin1String(GuardName));
        window->installEventFilter(this);
    }

    static TWindowCloseGuard* Of(const QWidget* window)
    {
        return window ? window->findChild<TWindowCloseGuard*>(QLatin1String(GuardName), Qt::FindDirectChildrenOnly)
                      : nullptr;
    }
    // One guard for each window, however often this is called, so that overlapping works add to
    // the same counts. The window owns it as its child.
    static TWindowCloseGuard* Install(QWidget* window)
    {
        if (!window) return nullptr;
        if (TWindowCloseGuard* guard = Of(window)) return guard;
        return new TWindowCloseGuard(window);
    }

    // A later notice replaces an earlier one. End must be given the same finish value, or
    // FFinishing no longer matches the works that are running.
    void Begin(bool finish, const QString& notice)
    {
        ++FWorks;
        if (finish) {
            ++FFinishing;
            FNotice = notice;
        }
    }
    void End(bool finish)
    {
        --FWorks;
        if (finish) --FFinishing;
        // With two works on one window the first to end stops here; the boxes, the remembered
        // close and the queued calls wait for the second.
        if (FWorks > 0) return;
        FBoxes.clear();
        // This only posts the close, so the calls below still run before it. If one of them starts
        // work that lasts, the close is refused again and remembered.
        if (FCloseAsked) CloseLater();
        // A call may begin and end work on this same window and so come back into End; the local
        // list keeps that from touching the one being run.
        const std::vector<std::function<void()>> calls = std::move(FAfterWork);
        FAfterWork.clear();
        for (const std::function<void()>& call : calls)
            call();
    }
    void AddAfterWork(std::function<void()> call) { FAfterWork.push_back(std::move(call)); }
    void AddBox(QDialog* dialog) { FBoxes.emplace_back(dialog); }
    bool Working() const { return FWorks > 0; }
    bool CloseAsked() const { return FCloseAsked; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != FWindow || event->type() != QEvent::Close) return false;
        // A box lives for exactly the call that shows it: while one exists, freeing the
        // window would free it (or the handler that waits on it) under its own loop.
        const QList<QMessageBox*> boxes = FWindow->findChildren<QMessageBox*>();
        if (FWorks == 0 && boxes.isEmpty() && !TWindowCloseHold::Held()) {
            // Both flags are cleared as the close is let through, so that if the window itself
            // then declines it, later work does not find an old request.
            FCloseAsked = false;
            FNoticed = false;
            return false;
        }
        FCloseAsked = true;
        for (QMessageBox* box : boxes)
            if (box->isVisible()) box->reject();
        // Dialogs that are not message boxes are not found by the search above and are known only
        // through ShowsBox. The QPointer reads null once such a dialog is gone.
        for (const QPointer<QDialog>& box : FBoxes)
            if (box && box->isVisible()) box->reject();
        if (FFinishing > 0 && !FNoticed) {
            // Set before the box is shown, so that another close arriving while it is up does not
            // bring a second one.
            FNoticed = true;
            TFrameServices* services = GetFrameServices();
            ShowNoticeBox(FNotice, services ? services->MainWidget() : nullptr);
        }
        // Returning true only keeps the event from the window; close() looks at the accepted flag,
        // which is set on a new close event.
        event->ignore();
        // Without work the close comes again once the box call or the store's read has returned.
        if (FWorks == 0) CloseLater();
        return true;
    }

private:
    void CloseLater()
    {
        // After the handler that ran the work has returned. Under a hold the loop that
        // runs this may be a box's, opened inside the read: ask again after a pause.
        QTimer::singleShot(TWindowCloseHold::Held() ? HeldCloseRetryMs : 0, FWindow, [window = FWindow] {
            if (!window) return;
            // A child of the main window's area closes with its frame.
            if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                frame->close();
            else
                window->close();
        });
    }

    QPointer<QWidget> FWindow;
    int FWorks = 0;
    int FFinishing = 0;
    bool FCloseAsked = false;
    bool FNoticed = false;
    QString FNotice;
    std::vector<QPointer<QDialog>> FBoxes;
    std::vector<std::function<void()>> FAfterWork;
};

// For a button in a form inside a QMdiSubWindow the walk stops at the form, whose parent is the
// frame, and not at the main window. Null gives null.
QWidget* WorkWindowOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget())) return w;
    return nullptr;
}

TWindowWork::TWindowWork(QWidget* widget, QString finishNotice)
    : FGuard(TWindowCloseGuard::Install(WorkWindowOf(widget))), FFinish(!finishNotice.isEmpty())
{
    if (FGuard) FGuard->Begin(FFinish, finishNotice);
}

// FGuard is a QPointer: when the window was destroyed during the work, the guard went with it and
// there is nothing left to count down.
TWindowWork::~TWindowWork()
{
    if (FGuard) FGuard->End(FFinish);
}

bool TWindowWork::CloseAsked() const
{
    return FGuard && FGuard->CloseAsked();
}

void TWindowWork::ShowsBox(QDialog* dialog)
{
    if (FGuard && dialog) FGuard->AddBox(dialog);
}

bool TWindowWork::IsWorking(const QWidget* widget)
{
    const TWindowCloseGuard* guard = TWindowCloseGuard::Of(WorkWindowOf(const_cast<QWidget*>(widget)));
    return guard && guard->Working();
}

// Only works count here, not holds. The guard is looked up and not installed, so asking about a
// window leaves it as it was.
void TWindowWork::AfterWork(const QWidget* widget, std::function<void()> call)
{
    TWindowCloseGuard* guard = TWindowCloseGuard::Of(WorkWindowOf(const_cast<QWidget*>(widget)));
    if (guard && guard->Working())
        guard->AddAfterWork(std::move(call));
    else
        call();
}

// Stays true after the work has ended, until the posted close gets through the guard.
bool TWindowWork::CloseAsked(const QWidget* widget)
{
    const TWindowCloseGuard* guard = TWindowCloseGuard::Of(WorkWindowOf(const_cast<QWidget*>(widget)));
    return guard && guard->CloseAsked();
}

void GuardWindowClose(QWidget* window)
{
    TWindowCloseGuard::Install(window);
}

int ExecDialogOver(QDialog& dialog, QWidget* owner)
{
    // Settled before exec(), because the dialog takes the focus and the active window for itself
    // once it is shown.
    if (!owner) owner = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    TWindowWork work(owner);
    work.ShowsBox(&dialog);
    return dialog.exec();
}

TWindowInputFilter::TWindowInputFilter(QWidget* window) : FWindow(window) {}

TWindowInputFilter::~TWindowInputFilter()
{
    SetActive(false);
}

bool TWindowInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, this sees the events of all its objects, so the cheap tests
    // come first.
    if (!FActive || !FWindow) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        break;
    default:
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // isAncestorOf is false for the window itself, hence the first comparison, and also for
    // children that are windows of their own, which is what leaves boxes usable.
    return w && (w == FWindow || FWindow->isAncestorOf(w));
}

void TWindowInputFilter::SetActive(bool active)
{
    // Keeps the filter installed at most once, and makes the call from the destructor harmless
    // when it was not active.
    if (active == FActive) return;
    FActive = active;
    if (!QCoreApplication::instance()) return;
    if (active)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}
