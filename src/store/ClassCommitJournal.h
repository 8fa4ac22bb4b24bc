#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/StoreFile.h"

// The commit journal of the store ("Data/Commit.jnl"): what one commit makes durable,
// written once every file of the commit is synced beside its place and before the
// first rename, removed after the last. A journal found when the store is opened
// names a commit cut off in its renames; RollForward finishes it, so the index images
// and row counters of a commit are seen together or not at all.
//
// Text lines: "R", TAB, temporary file, TAB, file (a rename); "L", TAB, data file,
// TAB, its committed length in bytes; the last line "E". Paths are written relative to
// the journal's folder, and only files below it can be named.
//
// A journal found at an open is read as input like any other: anything but these lines,
// a path leading out of the folder (by "..", an absolute path or a link), a length that
// is not digits, or one that would cut a record the index in force names, and it is not
// obeyed. It is then moved aside ("Commit.jnl.rejected") for inspection and
// TJournalRejected raised; the store is left as it is.
class TJournalRejected : public std::runtime_error
{
public:
    TJournalRejected(const std::string& journal, const std::string& why, const std::string& keptAs);
    std::string Journal;
    std::string KeptAs; // empty when it could not be moved aside
};

class TCommitJournal
{
public:
    struct TLength
    {
        std::string Path;
        std::int64_t Bytes = 0;
    };

    static std::string DefaultPath();

    // Writes the journal durably (temporary file, sync, rename, folder sync). Every path
    // must lie below the journal's folder (std::invalid_argument, nothing written).
    static void Write(const std::string& path, const std::vector<TReplaceGroup::TRename>& renames,
                      const std::vector<TLength>& lengths);
    // Removes the journal and syncs its folder.
    static void Remove(const std::string& path);
    // Finishes the commit a journal names: renames whose temporary file is still there
    // are done, data files longer than their committed length are cut back to it, then
    // the journal is removed. Gives a log line for each thing done; nothing when there
    // is no journal. A journal that fails the reading above raises TJournalRejected
    // before anything is done. Raises std::system_error (TSyncError) when a step fails;
    // the journal then stays.
    static std::vector<std::string> RollForward(const std::string& path);
};
