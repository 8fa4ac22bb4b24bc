#pragma once

// Registers the horse and people windows at program start: their makers for the main
// window's actions and the openers by which other windows open them.
void RegisterPeopleWindows();
