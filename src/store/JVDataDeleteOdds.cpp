/*
 * Lists seven kinds and plans none, so the total is their full size.
 */
#include "store/JVDataDeleteOdds.h"

void TJVDataDeleteOdds::Prepare(std::int64_t year)
{
    TJVDataDelete::Prepare(year);
    FindKinds({{"O1", "O1"}, {"O2", "O2"}, {"O3", "O3"}, {"O4", "O4"}, {"O5", "O5"}, {"O6", "O6"}, {"OA", "OA"}}, year);
    TotalSize = Estimate();
}
