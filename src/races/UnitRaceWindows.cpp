#include "races/UnitRaceWindows.h"

void RegisterRaceWindows()
{
}
