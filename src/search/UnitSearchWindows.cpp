#include "search/UnitSearchWindows.h"

#include "search/FormRaceResultSearch.h"

void RegisterSearchWindows()
{
    RegisterRaceResultSearch();
}
