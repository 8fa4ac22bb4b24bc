#pragma once

class QAbstractButton;
class QAbstractItemView;
class QTabWidget;
class QWidget;

// Where the keyboard goes: which control of a window or of a page takes it, the checked
// option of a group, a grid's current cell. Decisions on the windows as they stand; the
// keyboard's rules (UnitKeyboardRules.h) act on them.
namespace Keyboard {

bool TakesKeyboard(const QWidget* control, const QWidget* form);
// What the user types into or moves through: a grid or list, a text, a choice or a number.
bool IsField(const QWidget* control);
// The option of an exclusive group that is checked, where another one of the group is.
QAbstractButton* CheckedOption(QWidget* control);
// The control a window's keyboard goes to; settled: the command that brought the window
// forward has run.
QWidget* KeyboardControl(QWidget* form, bool settled);
// A grid that has rows and no current cell gets its first row's first data column.
void GiveCurrentCell(QAbstractItemView& view);
// A window is in front: the active child of its area, or a top-level window shown.
bool InFront(QWidget* form);
// The window a control lies in: the child window of the area, or its top-level window.
QWidget* FormOf(QWidget* control);
bool InPopup(const QWidget* control);
// The control of its window a click gives the keyboard to, as the platform finds it.
QWidget* ClickFocusTarget(QWidget* clicked);
// The page control whose page a widget is.
QTabWidget* PagesOf(const QWidget* page);
// The control lies on a page of a page control that is not the page shown.
bool OnPageNotShown(const QWidget* control, const QWidget* form);
// Puts the keyboard on a control, with a current cell where it is a grid.
void GiveKeyboardTo(QWidget* control);
// The control of the page shown the keyboard goes to.
QWidget* PageControl(QTabWidget* tabs, QWidget* form);
// The next control of a window in its tab order that takes the keyboard and is no tab bar.
QWidget* NextControlButTabBar(QWidget* control, bool forward);

} // namespace Keyboard
