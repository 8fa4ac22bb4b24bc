#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QAction;
class QMdiSubWindow;
class QWidget;
class TConfig;

// How a child window opens in the main window's area.
struct TChildFormPlacement
{
    // The window's designed client size; empty: the size the window gave itself (or
    // its size hint when it gave none).
    QSize Design = {};
    // The frame size the settings keep for the window; empty when they keep none. It is
    // the size the window was left at: it opens at it (within the area), as small as its
    // frame lets the user make it.
    QSize Saved = {};
    // Saved is the settings' default, a size no window had: the window opens no smaller
    // than its design size.
    bool SavedIsDefault = false;
    // At the area's top-left corner rather than at the area's next free place.
    bool AtOrigin = false;
    // The settings say the window opens maximized.
    bool Maximized = false;
    // Where the settings keep no size chosen for the window: the size (design pixels) it
    // is of use at, as far as the screen allows; the main window grows to hold it.
    QSize Wanted = {};
    // The window opens at its size hint, what its layout needs to show all it is made for
    // (a whole field of runners) in the font in use, rather than at its design size.
    bool SizedToContent = false;
};

// What every window below the frame needs of the main window, without knowing it.
// The main window implements it and installs itself at start-up; tests install a
// stand-in. Windows call GetFrameServices() and cope with null (no frame yet).
class TFrameServices
{
public:
    virtual ~TFrameServices() = default;

    // The program's main widget: the owner of dialogs and hidden gateway windows.
    virtual QWidget* MainWidget() = 0;
    // Binds one footer button (1 to 12) to an action; windows with function keys call
    // it when they are activated.
    virtual void BindFunctionKey(int number, QAction* action) = 0;
    // F9 to F12 pressed in a window outside the main window's area.
    virtual void FormKeyDown(int key) = 0;
    // Puts a newly made window among the main window's child windows and shows it.
    virtual void ShowChildForm(QWidget* form) = 0;
    // The same, sized and placed: the saved size when there is one, else the design
    // size, never smaller than the design size (clipped to the area); in front and
    // active. Frames that only record the window show it as ShowChildForm does.
    virtual void PlaceChildForm(QWidget* form, const TChildFormPlacement& placement)
    {
        (void)placement;
        ShowChildForm(form);
    }
    // Blocks or frees the user's input to the main window (never the dialogs shown
    // meanwhile). Calls nest; use TMainInputBlock rather than calling this directly.
    virtual void SetMainInputBlocked(bool blocked) = 0;
    // Horse-mark captions (UTF-8), line n being the caption of mark n.
    virtual std::vector<std::string> GetUmaSignList() = 0;
};

TFrameServices* GetFrameServices();
void SetFrameServices(TFrameServices* services);

// Installs frame services for its lifetime and restores the previous ones (tests).
class TScopedFrameServices
{
public:
    explicit TScopedFrameServices(TFrameServices* services);
    ~TScopedFrameServices();
    TScopedFrameServices(const TScopedFrameServices&) = delete;
    TScopedFrameServices& operator=(const TScopedFrameServices&) = delete;

private:
    TFrameServices* FPrevious;
};

// Blocks the main window's input for its lifetime, however the scope is left: while a
// window fetches from a service or a modal run lasts. Progress dialogs and boxes
// opened meanwhile stay usable.
class TMainInputBlock
{
public:
    TMainInputBlock();
    ~TMainInputBlock();
    TMainInputBlock(const TMainInputBlock&) = delete;
    TMainInputBlock& operator=(const TMainInputBlock&) = delete;

private:
    TFrameServices* FServices;
};

// Long work of a window (filling a grid, building a further window): the main
// window's input blocked and the hourglass shown for the scope's lifetime, both
// restored however the scope is left.
class TMainBusyScope
{
public:
    TMainBusyScope();
    ~TMainBusyScope();
    TMainBusyScope(const TMainBusyScope&) = delete;
    TMainBusyScope& operator=(const TMainBusyScope&) = delete;

private:
    TMainInputBlock FBlock;
    int FCursor;
};

// Leaves the function keys F1 to F11 without an action: windows that offer none call
// it when they are activated.
void InitFunctionKeys();

// Opens a new child window through the frame: every window of the main window's area
// comes this way. Without frame services the window is shown top level. The window is
// freed when closed.
void OpenChildForm(QWidget* form, const TChildFormPlacement& placement = {});
// Brings an open window to the front and makes it active: a child of the main
// window's area or a top-level window. The keyboard goes with it (TakeKeyboardInto).
void BringFormToFront(QWidget* form);
// Places a window over the main window: centred on it (on the screen without one), at
// most as large as the screen's available room (as far as its least size allows) and
// never beyond that room, its top-left corner kept on it.
void PlaceOverMainWindow(QWidget* window);
// A window whose least size (its layout's, or its own where its controls are placed by
// hand) is larger than the room keeps its controls at that size inside a scroll area and
// is made no larger than the room; true when it was changed so (once per window).
bool ScrollWhenLargerThan(QWidget* window, QSize most);
// The window manager's frame around a top-level window as far as it has told it (none
// before the window first shows), or the frame set with SetAssumedWindowFrame where none
// draws one (the tests' offscreen screens; an empty frame is none told yet, no frame the
// platform's word again).
QMargins WindowFrame(const QWidget* window);
void SetAssumedWindowFrame(std::optional<QMargins> frame);
// A top-level window's place as the settings keep it: the top-left corner of the window
// manager's frame round it (WindowFrame), whichever way the window was put there.
QPoint FramePlace(const QWidget* window);
// Puts a top-level window's frame at that place with the window inside at that size; a
// frame not known yet counts as none, and the window manager is asked to put the frame's
// corner at that place (the gravity the window asks for as it maps), so that the frame
// lands there in whatever order the window manager tells of it.
void PlaceFrame(QWidget* window, QPoint place, QSize size);
// Has a top-level window that is not made yet placed by its frame from the start: a window
// manager that frames it later keeps the frame, not the inside, where it was put (the
// inside would otherwise come out a frame's height lower than the place asked for).
void PlaceByFrame(QWidget* window);
// Takes a window's top-left corner and its size with the window manager's frame; gives
// the corner moved as little as keeps the window within the room (its top-left corner on
// the room where it is larger).
QPoint KeptOn(QPoint at, QSize outer, const QRect& room);
// Makes a top-level window fit the screen's available room (scrolling its controls where
// they cannot shrink) and keeps it on that room.
void FitToScreen(QWidget* window);
// While on, every top-level window but the main window is fitted to the screen as it
// shows: dialogs and windows of a fixed or least size larger than a small screen too.
void KeepWindowsOnScreen(bool keep);
// A child window at the top-left corner of the main window's area with the size the
// settings keep in these fields (TChildFormPlacement::Saved), maximized when the settings
// say child windows open maximized ("ChildFormMaximize").
TChildFormPlacement KeptChildPlacement(std::int32_t TConfig::*width, std::int32_t TConfig::*height);
// Shows a new child window so (KeptChildPlacement). With a wanted size (design pixels), a
// saved size of the settings' default 800 x 600 (which every save wrote, whether or not the
// window had it) counts as none chosen: the window opens at the wanted size, as far as the
// screen allows.
void ShowChildFormAtOrigin(QWidget* form, std::int32_t TConfig::*width, std::int32_t TConfig::*height,
                           QSize wanted = {});
// The size the settings keep of such a window: its frame in the main window's area, or
// the size it was given where it was made smaller to fit its room and not resized since.
QSize ChildFormSize(const QWidget* form);
// The window is maximised: its frame in the main window's area, or the window itself. A
// maximised window's size is the room's, not one to keep.
bool ChildFormMaximized(const QWidget* form);
// Notes the size a child frame was given (saved or chosen) where its room made it smaller.
void KeepChildWish(QWidget* child, QSize wished);
// Fits a child frame to its area again after the area changed: no larger than the area (its
// controls scrolling where they cannot shrink) and on it, back towards the size it was
// given as the area grows.
void FitChildToArea(QMdiSubWindow* child);

// --- Windows opened by name ------------------------------------------------------

// How a window that is opened by name is made. A window made for a child window is
// put into the main window's area; any other is a top-level window.
struct TFormMaker
{
    std::function<QWidget*()> Create;
    bool MdiChild = false;
    // Where and how large a child opens (the settings it keeps); none: its design size
    // at the area's next free place.
    std::function<TChildFormPlacement()> Placement = {};
};

// The makers are registered at program start by the unit that builds each window.
void SetFormMaker(const QString& name, TFormMaker maker);
void ClearFormMakers();
// Null when no maker is registered under that name.
const TFormMaker* FindFormMaker(const QString& name);
// The names makers are registered under, sorted.
std::vector<QString> FormMakerNames();
// The open window of that object name (a top-level window or a child of the main
// window's area), or null.
QWidget* FindOpenForm(const QString& name);
// Shows the open window of that name, or makes it through its maker and shows it;
// null when there is neither. Without frame services a child is shown top level.
QWidget* ShowSingleForm(const QString& name);
