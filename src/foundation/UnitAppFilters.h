#pragma once

class QObject;

// Puts in the program's application-wide event filters in the order they must see events:
// the main window's own first (given here), then the screen fit, Enter on a focused button,
// the keyboard's rules and the selection of a field's text. The main window calls it once.
void InstallAppFilters(QObject* mainWindow);
// Takes out the filters InstallAppFilters made; the main window takes out its own.
void RemoveAppFilters();
