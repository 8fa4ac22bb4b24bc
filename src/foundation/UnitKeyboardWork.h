#pragma once

#include <functional>

#include <QPointer>

class QTabWidget;
class QWidget;

// Notes of the keyboard taken away from a window: owed to a window while the command that
// brought it forward runs, taken by its work (the window disabled itself, or hid its grid
// while it fills) or by a page turned, and given back once the work has ended.
namespace Keyboard {

// Set on a window while the keyboard is to be put into it once more (TakeKeyboardInto).
inline constexpr const char* KeyboardOwedProperty = "hoofKeyboardOwed";
// Set on a window owed the keyboard once the user keyed or clicked in it meanwhile: where
// the keyboard is then is the user's, not a stand-in while the window fills.
inline constexpr const char* KeyboardChosenProperty = "hoofKeyboardChosen";

// Runs a call once the handler that runs now and the window's own work are done.
void WhenCommandDone(QPointer<QWidget> form, std::function<void()> call);
// The user put the keyboard on a control themselves: it stays there.
void UserMovedKeyboardIn(QWidget* control);
// A control that has the keyboard only while its window is owed it.
bool StandIn(QWidget* control);
// A control lost the keyboard because it or its window was hidden or disabled.
void NoteKeyboardAway(QWidget* control);
// The user turned a page: the page shown takes the keyboard.
void NotePageTurn(QTabWidget* tabs);
// The user presses a tab of these pages: the page it shows takes the keyboard.
void TabPressed(QTabWidget* tabs);
// A page shown: turned by the tab the user pressed, it takes the keyboard.
void PageShown(QWidget* page);
// A control owed the keyboard back, or its window, shown or enabled again.
void ShownOrEnabled(QWidget* w);
// A window made active: what was taken from it, or from a child of it, is given back.
void SettleAwayOf(QWidget* form);
void SettleAwayWithin(QWidget* window);
// A window going inactive keeps a child that works disabled in front.
void KeepInFront(QWidget* window);
void ForgetAway();

} // namespace Keyboard
