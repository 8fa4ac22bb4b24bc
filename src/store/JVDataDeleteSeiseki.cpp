/*
 * Lists four kinds and marks them before Estimate, which would otherwise count each file at its
 * full size.
 */
#include "store/JVDataDeleteSeiseki.h"

void TJVDataDeleteSeiseki::Prepare(std::int64_t year)
{
    TJVDataDelete::Prepare(year);
    FindKinds({{"RA", "RA"}, {"SD", "SD"}, {"SE", "SE"}, {"HR", "HR"}}, year);
    const TDeleteRange range = DeleteRangeOfYear(year);
    Mark(range.From, range.To);
    TotalSize = Estimate();
}

void TJVDataDeleteSeiseki::Mark(std::uint32_t from, std::uint32_t to)
{
    MarkKinds({"RA", "SD", "SE", "HR"}, from, to);
}
