#pragma once

#include <functional>
#include <string>
#include <vector>

class TReadStructure;

// The check an import makes of the store before it writes, cheap enough for every run:
// - every data file of an indexed kind is cut to whole records (a cut tail goes);
// - bytes beyond a file's committed length (its index entry count, or for the split
//   kinds its row counter) belong to a run that never committed and are cut back, so
//   the records a resumed run writes again land on the same rows; only when the counts
//   file holds the kind's count from the last commit (else the kind is rebuilt);
// - a kind whose index does not match its data (an entry past the end, counters that
//   do not add up to the entries, a row counter ahead of its file) is flagged for the
//   index rebuild and left as it is.
// Kinds already flagged, and kinds with a file waiting to be sorted (their data is
// whatever the sort and rebuild make of it), are left alone but for cut tails.
// Every change is logged as an error block; the lines are returned for the import
// window's log and its notice too.
class TStoreCheck
{
public:
    struct TResult
    {
        std::vector<std::string> Log;
        std::vector<std::string> Flagged; // kinds newly flagged ("RA", "SE", ...)
    };

    // pendingSort(path): the file waits in the sort list.
    static TResult Run(TReadStructure& rs, const std::function<bool(const std::string& path)>& pendingSort);
    // The one notice that tells the user what was repaired (the first lines of many).
    static std::string RepairNotice(const std::vector<std::string>& repairs);
};
