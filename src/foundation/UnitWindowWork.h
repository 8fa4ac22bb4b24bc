#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QEvent;
class QWidget;
class TWindowCloseGuard;

// Work of a window that lets window messages run: a loop that pumps, a fetch, a box or
// dialog shown modally. A close of the window meanwhile (its own, its frame's, the main
// window's) must not free it under the work: the close is refused and remembered, the
// boxes of the window are closed first (as with Esc), the work sees CloseAsked() and
// stops at its next step, and the window closes once its last work has ended. Work
// that must not stop half-way (a send, a write) is given a notice: it runs to its end,
// and the user is told the window closes after it.
class TWindowWork
{
public:
    // widget: the window or any widget inside it.
    explicit TWindowWork(QWidget* widget, QString finishNotice = {});
    ~TWindowWork();
    TWindowWork(const TWindowWork&) = delete;
    TWindowWork& operator=(const TWindowWork&) = delete;

    // The window was asked to close since the work began: stop at the next step.
    bool CloseAsked() const;
    // A dialog the work shows modally: closed first when the window is asked to close.
    void ShowsBox(QDialog* dialog);

    // Whether the window of a widget has work running, or was asked to close meanwhile.
    static bool IsWorking(const QWidget* widget);
    static bool CloseAsked(const QWidget* widget);
    // Runs a call once the window of a widget has no work running (at once when it has none).
    static void AfterWork(const QWidget* widget, std::function<void()> call);

private:
    QPointer<TWindowCloseGuard> FGuard;
    bool FFinish;
};

// Held while a read of the store lets window messages run inside whatever handler
// called it (the handler holds no work of its own): no window closes meanwhile, and a
// close asked then comes again once the event loop runs outside such a read, that is,
// after the handler has returned.
class TWindowCloseHold
{
public:
    TWindowCloseHold();
    ~TWindowCloseHold();
    TWindowCloseHold(const TWindowCloseHold&) = delete;
    TWindowCloseHold& operator=(const TWindowCloseHold&) = delete;

    static bool Held();
    // Runs a call once no read holds any more (at once when none does): a call that must
    // come after the handler, not inside a read it makes.
    static void AfterRelease(std::function<void()> call);
};

// The window a widget belongs to: the form inside a frame of the main window's area,
// else the top-level window.
QWidget* WorkWindowOf(QWidget* widget);

// Makes the window refuse a close while one of its boxes is open, closing the box
// first; the frame does this for every window it opens. Work guards the window anyway.
void GuardWindowClose(QWidget* window);

// Runs a dialog modally as work of the window of owner (the active window when null):
// a close of that window meanwhile closes the dialog first.
int ExecDialogOver(QDialog& dialog, QWidget* owner);

// Swallows the user's input (buttons, keys, wheel, shortcuts) to one window and its
// children while active, without disabling them: the window still paints, and boxes
// and the progress dialog shown meanwhile (windows of their own) stay usable.
class TWindowInputFilter : public QObject
{
public:
    explicit TWindowInputFilter(QWidget* window);
    ~TWindowInputFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void SetActive(bool active);
    bool IsActive() const { return FActive; }

private:
    QPointer<QWidget> FWindow;
    bool FActive = false;
};
