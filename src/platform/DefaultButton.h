#pragma once

class QPushButton;
class QWidget;

// Enter or the keypad's Enter pressed anywhere in a window that is no dialog presses its
// default button, as a dialog does: a focused push button takes the key itself, and a
// control that uses the key (a multi-line edit, a cell editor) keeps it. A disabled or
// hidden default button leaves the key unused.
void PressDefaultButtonOnEnter(QWidget* window, QPushButton* button);
