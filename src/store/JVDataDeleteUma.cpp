/*
 * Lists horse files and plans what each keeps, before Estimate sums the difference.
 */
#include "store/JVDataDeleteUma.h"

#include "store/RbtreeBynaryIndexSG.h"

void TJVDataDeleteUma::Prepare(std::int64_t year)
{
    TJVDataDelete::Prepare(year);
    FindKinds({{"SK1", "SK"}, {"UM1", "UM"}, {"NU1", "NU"}}, year);
    const TDeleteRange range = DeleteRangeOfYear(year);
    Mark(range.From, range.To);
    TotalSize = Estimate();
}

void TJVDataDeleteUma::Mark(std::uint32_t from, std::uint32_t to)
{
    for (std::size_t i = 0; i < Files.size(); ++i) {
        // SK files get their tree class directly; the other two kinds go through MarkKinds and its
        // lookup by kind.
        if (Files[i].Kind != "SK") continue;
        TRbtreeBynaryIndexSG tree;
        tree.SetRunHooks(&FHooks);
        tree.BuildIndexExcept(Files[i].Path, from, to);
        Keep(i, tree);
    }
    MarkKinds({"UM", "NU"}, from, to);
}
