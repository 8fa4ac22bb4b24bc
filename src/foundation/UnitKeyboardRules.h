#pragma once

class QWidget;

// The keyboard of a window that comes forward, however it came (opened, brought forward,
// the window above it closed): a grid or field of the window that has it keeps it; else it
// goes into the window's first grid that has rows, else its first field, else its first
// grid, else (a window of buttons only) its first button, never a tab bar or the frame. The grid that has it gets a
// current cell where it has none: its first row's first data column. Done again once the command that brought the
// window forward has run, which may still fill or rebuild the window. Nothing for a child that is not the active one.
void TakeKeyboardInto(QWidget* form);
// While on, the keyboard goes back where it came from: a window (a box, a dialog, a child
// of the area) that closes gives it to the control it was opened from, where that control
// is still there (else to the one that opened that control's window), as the window it lies
// in comes forward; a window that opens with the keyboard in a read-only text gives it to
// its first field or button; and an arrow key on a button moves it on in the tab order past
// any tab bar. InstallAppFilters turns it on as the main window is made, and RemoveAppFilters
// off.
void KeepKeyboardWithOpeners(bool keep);
