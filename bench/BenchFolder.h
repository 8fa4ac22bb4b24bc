#pragma once

#include <string>

#include "foundation/UnitGeneral.h"

// The program folder of one benchmark, the previous one back when it ends: a later
// benchmark must find the store it set up, not this one's.
class TProgramFolderScope
{
public:
    explicit TProgramFolderScope(const std::string& path) : FPrevious(GetProgramFolder()) { SetProgramFolder(path); }
    ~TProgramFolderScope() { SetProgramFolder(FPrevious); }
    TProgramFolderScope(const TProgramFolderScope&) = delete;
    TProgramFolderScope& operator=(const TProgramFolderScope&) = delete;

private:
    std::string FPrevious;
};
