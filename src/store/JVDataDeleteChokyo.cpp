#include "store/JVDataDeleteChokyo.h"

void TJVDataDeleteChokyo::Prepare(std::int64_t year)
{
    TJVDataDelete::Prepare(year);
    FindKinds({{"HC", "HC"}, {"HD", "HD"}}, year);
    const TDeleteRange range = DeleteRangeOfYear(year);
    Mark(range.From, range.To);
    TotalSize = Estimate();
}

void TJVDataDeleteChokyo::Mark(std::uint32_t from, std::uint32_t to)
{
    // The HD day files have no plan: they go whole.
    MarkKinds({"HC"}, from, to);
}
