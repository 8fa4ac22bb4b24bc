#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/StoreFile.h"

// The commit journal of the store ("Data/Commit.jnl"): what one commit makes durable,
// written once every file of the commit is synced beside its place and before the
// first rename, removed after the last. A journal found when the store is opened
// names a commit cut off in its renames; RollForward finishes it, so the index images
// and row counters of a commit are seen together or not at all.
//
// Text lines: first "J" (a commit's) or "U" (an update's), TAB, the store state it was
// written on, TAB, the state it leaves; then "R", TAB, temporary file, TAB, file (a
// rename); "L", TAB, data file, TAB, its committed length in bytes; the last line "E",
// TAB, a checksum of every line before it. Paths are written relative to the journal's
// folder (the store's "Data"), and only files below it can be named. A state is the
// counts file's ("IndexCounts.lst"): its line "Commit <generation>", raised by every
// commit, and a hash of its bytes. Every journal renames the counts file last, so the
// counts file in force says whether the journal's renames are still to do (the state
// it was written on) or done (the state it leaves); a journal of any other state (an
// older one, another store's, a journal of the older form without states) belongs to
// no commit of this store and is not obeyed.
//
// A journal found at an open is read as input like any other, as a claim to check and
// never an order, and only what a commit or an update writes is obeyed: one of this
// store's state whose checksum holds, a short text (a
// longer one is refused unread), no file named twice; an R line renames a file's own
// temporary ("<file>.tmp") onto it, for a file a commit replaces whole (an index, a row
// counter, the counts file); an L line names a data file of an indexed kind with a length
// in whole records of that kind. An update's journal holds only R lines of the files an
// update resets (the data, indexes and row counter of the kinds it resets, the master and
// reference-time files, the counts file). A commit's journal only adds: one that would
// leave a count, an index's entries (the dam indexes' too), a row counter's line or a data
// file's records below what the store in force holds is not obeyed; an update's may lower
// only the kinds it resets, and each index it puts in place names every record. Every temporary is judged by the
// store's checker against what will stand beside it (StoreAgreement.h), and a length against the committed sources (the
// counts file, the index, the row counter): where one is missing or they disagree nothing is cut and the kind is left
// to the store check; a length that would cut what they name fails the journal. Every file and folder is opened on the
// way, never through a link: a symbolic link or a file with a second name (a hard link) below the folder is no file of
// the store. A rename puts in place the file judged (its device and inode, looked at again before and after the
// rename), or the roll-forward stops there and the journal stays. Anything else and the journal is not obeyed: it is
// moved aside
// ("Commit.jnl.rejected"), with every temporary it names, for inspection and
// TJournalRejected raised; the store is left as it is. The kinds are judged by the
// names below the journal's folder, so the updater, run from its package, reads a
// store's journal as the store does.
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

    // Who writes a journal: only an update's may replace data files whole.
    enum class TWriter
    {
        Commit,
        Update
    };

    static std::string DefaultPath();

    // Writes the journal durably (temporary file, sync, rename, folder sync). Every line
    // must be one the roll-forward obeys by its form (std::invalid_argument, nothing
    // written).
    static void Write(const std::string& path, const std::vector<TReplaceGroup::TRename>& renames,
                      const std::vector<TLength>& lengths, TWriter writer = TWriter::Commit);
    // Whether the journal at path can hold the committed length: a data file of an
    // indexed kind, in whole records.
    static bool HoldsLength(const std::string& path, const TLength& length);
    // Removes the journal and syncs its folder.
    static void Remove(const std::string& path);
    // Finishes the commit a journal names: renames whose temporary file is still there
    // are done, data files longer than their committed length are cut back to it, then
    // the journal is removed. Gives a log line for each thing done; nothing when there
    // is no journal. A journal that fails the reading above raises TJournalRejected
    // before anything is done. Raises std::system_error (TSyncError) when a file cannot
    // be opened or a step fails; the journal then stays. A length the committed sources
    // cannot vouch for (the counts file, the index, the row counter: one missing or
    // unreadable, or they disagree) cuts nothing: its kind is given in flagged, for the
    // store check's rebuild.
    static std::vector<std::string> RollForward(const std::string& path, std::vector<std::string>* flagged = nullptr);

    // What cut-off commits and updates left in the store once no journal names it (call
    // after RollForward, the store locked): at the name of each temporary a commit or an
    // update makes ("<file>.tmp" of a file it replaces, the journal's own), a plain file
    // is removed and anything else set aside, never removed or followed
    // (ClearLeftoverTemporary). A folder of the store that is a link or no folder is not
    // walked. Gives a line for each thing found; nothing while a journal stands at path.
    static std::vector<std::string> ClearLeftovers(const std::string& path);
    // Why the store's folders and files, named below the journal's folder, cannot be
    // written safely, as the roll-forward opens them: a folder that is a link or no
    // folder, a file that is a link, no plain file or has a second name (a hard link).
    // Something that is no file in the counts file's place is left to the side-file
    // reader, which sets it aside. Empty when each is absent or sound; nothing is changed.
    static std::string PlacesRefusal(const std::string& path, const std::vector<std::string>& folders,
                                     const std::vector<std::string>& files);

    // The counts file's line naming the commit that wrote it.
    static constexpr std::string_view GenerationKey = "Commit";
    // The generation a counts file's text names; 0 for none (a store of an older version).
    static std::int64_t GenerationOf(std::string_view counts);
    // The state a counts file stands for, as a journal names it: its generation and a
    // hash of its bytes; nothing (no counts file) is a state too.
    static std::string StateOf(const std::optional<std::string_view>& counts);
    // The checksum the end line of a journal carries over the lines before it.
    static std::string Checksum(std::string_view lines);
    // Runs before each rename of a roll-forward, with the file put in place; for tests.
    static void SetBeforeRenameForTesting(std::function<void(const std::string& file)> hook);
};
