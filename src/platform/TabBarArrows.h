#pragma once

// While on, the scroll arrows a tab bar shows when its tabs do not fit are no stop of the
// tab order in any window: Tab goes from the tab bar on to the page. The arrow keys on the
// tab bar turn its pages, and a click on an arrow still scrolls the tabs. InstallAppFilters
// turns it on as the main window is made, last of its filters (so it sees events first; it
// looks only at a tab bar's polish and takes nothing), and RemoveAppFilters off.
void KeepTabBarArrowsOutOfTabOrder(bool on);
