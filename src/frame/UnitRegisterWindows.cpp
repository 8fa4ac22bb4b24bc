/*
 * Has the race, betting, people and search subsystems register their windows, in that order.
 */
#include "frame/UnitRegisterWindows.h"

#include "betting/UnitBettingWindows.h"
#include "people/UnitPeopleWindows.h"
#include "races/UnitRaceWindows.h"
#include "search/UnitSearchWindows.h"

void RegisterProgramWindows()
{
    RegisterRaceWindows();
    RegisterBettingWindows();
    RegisterPeopleWindows();
    RegisterSearchWindows();
}
