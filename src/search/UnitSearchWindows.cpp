#include "search/UnitSearchWindows.h"

void RegisterSearchWindows()
{
}
