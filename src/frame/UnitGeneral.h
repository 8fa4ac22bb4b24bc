#pragma once

#include <string>

// The folder of the running program, without a trailing separator. Every file of
// the program lives below it. Tests point it at a temporary folder.
std::string GetProgramFolder();
void SetProgramFolder(const std::string& folder);
