#pragma once

// Registers the betting windows at program start: their makers for the main
// window's actions and the openers by which other windows open them.
void RegisterBettingWindows();
