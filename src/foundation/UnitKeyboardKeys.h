#pragma once

#include <Qt>

class QKeyEvent;
class QWidget;

// The keys' own rules, each seen at the control the key was sent to. Enter on a focused
// button is the platform's (PressFocusedButtonOnEnter); the order of the two is the
// application filters' (InstallAppFilters).
namespace Keyboard {

// Ctrl+PageDown and Ctrl+PageUp turn the pages of the page control the keyboard is in.
bool TurnPageByKey(QWidget* focus, const QKeyEvent& key);
// Ctrl+Tab and Ctrl+Shift+Tab leave a text that takes Tab as a character.
bool TabOutOfText(QWidget* focus, const QKeyEvent& key);
// An arrow on a button moves the keyboard on in the tab order, past any tab bar.
bool ArrowOnButton(QWidget* w, const QKeyEvent& key);
// Tab onto a group of options lands on its checked option.
void ReachedOption(QWidget* w, Qt::FocusReason reason);

} // namespace Keyboard
