#pragma once

#include "foundation/UnitOpeners.h"
#include "frame/UnitRegisterWindows.h"
#include "platform/DesignScale.h"

// The program's windows registered as a start registers them, measured in the font in
// use; and undone for the next test.
inline void RegisterProgramWindowsInFont()
{
    Openers::ClearOpeners();
    RegisterProgramWindows();
    SetDesignScale(0);
}

inline void UnregisterProgramWindows()
{
    Openers::ClearOpeners();
    SetDesignScale(1);
}
