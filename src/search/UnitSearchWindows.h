#pragma once

// Registers the search and statistics windows at program start: their makers for the main
// window's actions and the openers by which other windows open them.
void RegisterSearchWindows();
