#pragma once

class QObject;

// Puts in the program's six application-wide event filters. The main window calls it once,
// from its constructor, and RemoveAppFilters from its destructor. Qt asks the filter put in
// last first, and a filter that takes an event keeps it from those put in before it. They
// are put in in this order, so they see an event in the reverse:
//   1. the main window itself (given here): previews F9 to F12 and takes the key it acts on;
//   2. the screen fit (KeepWindowsOnScreen);
//   3. Enter on a focused button (PressFocusedButtonOnEnter), which takes the key;
//   4. the keyboard's rules (KeepKeyboardWithOpeners), which must see that key before 3;
//   5. the selection of a field's text (SelectWholeTextOnKeyboardFocus);
//   6. the tab bars' arrows kept out of the tab order (KeepTabBarArrowsOutOfTabOrder),
//      which looks only at a tab bar's polish.
// One more comes and goes later: the window-work input filter (TWindowInputFilter,
// UnitWindowWork), put in while a window works (a CSV export, a fetch under TFetchGuard)
// and taken out when the work ends. Put in after the six, it sees every event first and
// takes the clicks, wheel turns, keys and shortcuts aimed at the working window, so none of
// the six (nor the main window's preview of F9 to F12) sees them; other windows' events
// go on to the six.
void InstallAppFilters(QObject* mainWindow);
// Takes out the filters 2 to 6 that InstallAppFilters put in; the main window takes out
// its own.
void RemoveAppFilters();
