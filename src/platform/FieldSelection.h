#pragma once

class QWidget;

// A one-line field the keyboard lands in from another control or another window of the
// program (by Tab, by the frame's rule, by its window brought forward or a box over it
// closing) has its whole text selected, so what the user types replaces it, as desktop edit
// fields do; a click still places the cursor where it lands, a menu or popup closing leaves
// the field as it was, and so does the program coming back after another program had the
// focus (the user goes on typing where they were). Covers text fields, spin boxes and
// editable choice boxes. Turned on for the whole program while the main window lives:
// InstallAppFilters turns it on as the main window is made, and RemoveAppFilters off.
void SelectWholeTextOnKeyboardFocus(bool on);

// Selects the whole text of a one-line field (a text field, a spin box, an editable choice
// box); false when the widget is none.
bool SelectWholeText(QWidget* field);
