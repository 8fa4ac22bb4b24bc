#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/ClassSortFileName.h"

struct TRunHooks;
class TRbtree;
class TReadStructure;
class TIndexFile;

// Writes the index files of the indexed kinds anew from their data files, and the
// row counters of the split kinds, after a set-up import, a full re-sort or a
// deletion has reordered the data. Each kind runs when its import flag is set, and
// clears it only when its rebuild ran to its end, so an unfinished rebuild is taken up
// by the next import. The index files are the read layer's: a rebuild closes, writes
// (temporary file and rename) and reopens them.
class TMakeIndex
{
public:
    // The window whose stop ends a rebuild (its stop reaches the rebuild through the
    // hooks' cancel query); without a source the rebuild cannot be stopped.
    enum class TCancelSource
    {
        None,
        JVLink,
        NVLink,
        RebuildWindow,
    };

    explicit TMakeIndex(TReadStructure* readStructure);

    // Rebuilds every flagged kind in the order UM, RA, SE, SD, HR, HN, SK, NU; the
    // results combined by bitwise OR. central: the call comes from the central import
    // window or the rebuild window.
    int RebuildIndexes(const TRunHooks& hooks, const TSortView& view, bool central);
    // After a deletion: RA, SE, SD, HR for the race results, then UM, NU, SK for the
    // horses, whatever the flags. A data file the deletion removed counts as empty.
    int RebuildAfterDelete(const TRunHooks& hooks, const TSortView& view, bool seiseki, bool uma);
    void UseRebuildWindow() { CancelSource = TCancelSource::RebuildWindow; }
    bool IsCancelled(const TRunHooks& hooks) const;

    int MakeUMIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeRAIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeSEIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeSDIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeHRIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeHNIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeSKIndex(const TRunHooks& hooks, const TSortView& view);
    int MakeNUIndex(const TRunHooks& hooks, const TSortView& view);

    // Sorts an index file in place through a tree of its entries.
    static void SortIndexFile(const std::string& path, TRbtree& tree);

    TCancelSource CancelSource = TCancelSource::None;

private:
    struct TOneFileKind;
    struct TSplitKind;
    int MakeOneFile(const TOneFileKind& kind, const TRunHooks& hooks, const TSortView& view);
    int MakeSplit(const TSplitKind& kind, const TRunHooks& hooks, const TSortView& view);
    int RunKind(int (TMakeIndex::*make)(const TRunHooks&, const TSortView&), const TRunHooks& hooks,
                const TSortView& view);

    TReadStructure* FRS;
    bool FMissingIsEmpty = false;
    bool FResorting = false; // a one-file rebuild sorting its data file first
};
