#include "people/UnitPeopleWindows.h"

void RegisterPeopleWindows()
{
}
