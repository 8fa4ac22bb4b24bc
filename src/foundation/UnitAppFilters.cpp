#include "foundation/UnitAppFilters.h"

#include <QApplication>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitKeyboardRules.h"
#include "platform/DefaultButton.h"
#include "platform/FieldSelection.h"
#include "platform/TabBarArrows.h"

void InstallAppFilters(QObject* mainWindow)
{
    // The last filter put in sees an event first, and a filter that takes an event keeps it
    // from those put in before it. The main window previews F9 to F12 and takes the key it
    // acts on, so that one press acts once. The window-work input filter (TWindowInputFilter),
    // put in later while a window works, comes before all of these and keeps that window's
    // input from them.
    qApp->installEventFilter(mainWindow);
    // Dialogs and windows over the main window fit the screen, however large they were made.
    KeepWindowsOnScreen(true);
    // Enter on a focused button presses it, as Space does, and takes the key: put in before
    // the keyboard's rules, which must see the key that presses (the control a window the
    // press opens was opened from).
    PressFocusedButtonOnEnter(true);
    // They take the page keys, Ctrl+Tab out of a text and arrows on buttons.
    KeepKeyboardWithOpeners(true);
    // A field the keyboard lands in takes what is typed in place of its text.
    SelectWholeTextOnKeyboardFocus(true);
    // A tab bar's scroll arrows are no stop of the tab order; it looks only at a tab bar's polish.
    KeepTabBarArrowsOutOfTabOrder(true);
}

void RemoveAppFilters()
{
    KeepWindowsOnScreen(false);
    KeepKeyboardWithOpeners(false);
    SelectWholeTextOnKeyboardFocus(false);
    KeepTabBarArrowsOutOfTabOrder(false);
    PressFocusedButtonOnEnter(false);
}
