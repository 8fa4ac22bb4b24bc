#pragma once

// Registers every window of the program that the frame does not build itself, before
// the main window is created: each subsystem registers its own.
void RegisterProgramWindows();
