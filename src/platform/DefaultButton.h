#pragma once

class QPushButton;
class QWidget;

// Enter or the keypad's Enter pressed anywhere in a window that is no dialog presses its
// default button, as a dialog does: a focused push button takes the key itself, and a
// control that uses the key (a multi-line edit, a cell editor) keeps it. A disabled or
// hidden default button leaves the key unused.
void PressDefaultButtonOnEnter(QWidget* window, QPushButton* button);

// While on, Enter or the keypad's Enter on a focused button (no check box or option)
// presses it, as Space does, in every window: a dialog's default button is pressed only
// from its other controls. InstallAppFilters turns it on as the main window is made (before
// the keyboard's rules, which see the key first), and RemoveAppFilters off.
void PressFocusedButtonOnEnter(bool on);

// Whether an Enter that the controls of a widget's window leave unused presses a button: a
// dialog's default button, or the one named to PressDefaultButtonOnEnter.
bool WindowTakesEnter(const QWidget* widget);
