#pragma once

#include <cstdint>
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
// TAB, its committed length in bytes; the last line "E". Paths below the journal's
// folder are written relative to it.
class TCommitJournal
{
public:
    struct TLength
    {
        std::string Path;
        std::int64_t Bytes = 0;
    };

    static std::string DefaultPath();

    // Writes the journal durably (temporary file, sync, rename, folder sync).
    static void Write(const std::string& path, const std::vector<TReplaceGroup::TRename>& renames,
                      const std::vector<TLength>& lengths);
    // Removes the journal and syncs its folder.
    static void Remove(const std::string& path);
    // Finishes the commit a journal names: renames whose temporary file is still there
    // are done, data files longer than their committed length are cut back to it, then
    // the journal is removed. Gives a log line for each thing done; nothing when there
    // is no journal. A journal without its end line was never in force and is removed.
    // Raises std::system_error (TSyncError) when a step fails; the journal then stays.
    static std::vector<std::string> RollForward(const std::string& path);
};
