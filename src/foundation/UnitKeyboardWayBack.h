#pragma once

class QWidget;

// The way back: the control each open window was opened from, and the keyboard's return to
// it when the window closes (a box, a dialog, a child window) or a box over it ends.
namespace Keyboard {

// A window the user opens and closes, or null.
QWidget* OpenedWindow(QWidget* w);
void Opened(QWidget* window);
void Closed(QWidget* window);
// A window is active: the keyboard goes back into it, or where the window's work left it.
void Activated(QWidget* window);
// The control the keyboard goes back to where it lies in this window, else null.
QWidget* KeyboardBackInto(QWidget* form);
// The control that had the keyboard at the user's key or click.
void NoteActed(QWidget* focus);
// The user acts again: what was owed back from a close is settled.
void DropKeyboardBack();
// A control enabled again: where the keyboard goes back to it, it takes it.
void KeyboardBackEnabled(QWidget* control);
void ForgetWayBack();

} // namespace Keyboard
