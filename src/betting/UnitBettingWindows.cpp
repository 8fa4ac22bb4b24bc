#include "betting/UnitBettingWindows.h"

void RegisterBettingWindows()
{
}
