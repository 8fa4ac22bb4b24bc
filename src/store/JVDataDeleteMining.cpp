/*
 * Lists two kinds without plans, so Delete removes each file whole.
 */
#include "store/JVDataDeleteMining.h"

void TJVDataDeleteMining::Prepare(std::int64_t year)
{
    TJVDataDelete::Prepare(year);
    FindKinds({{"DM", "DM"}, {"TM", "TM"}}, year);
    TotalSize = Estimate();
}
