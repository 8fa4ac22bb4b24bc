/*
 * Lists its files without planning any, so Estimate counts full sizes.
 */
#include "store/JVDataDeleteHyosu.h"

void TJVDataDeleteHyosu::Prepare(std::int64_t year)
{
    TJVDataDelete::Prepare(year);
    FindKinds({{"H1", "H1"}, {"H6", "H6"}, {"HA", "HA"}}, year);
    TotalSize = Estimate();
}
