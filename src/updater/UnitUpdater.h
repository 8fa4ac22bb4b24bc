#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The updater's work without its window: where the installation is, which store
// files it resets, and the copies, so tests drive it without a screen. Its names live
// in a namespace of their own (the main program has a TfrmMain too).
namespace Updater {

// The installer's product code: the group of the install record.
inline constexpr const char* ProductCode = "{5F3C9E21-7B4D-4A08-9C6E-2D1B8F470A93}";
inline constexpr const char* ProductName = "Hoofline";
// The main program and the betting library as shipped beside the updater. Our betting
// service is linked into the program, so a build ships no library file: the library
// box then stays unchecked and disabled.
inline constexpr const char* ProgramFileName = "HOOFVIEW";
inline constexpr const char* LibraryFileName = "wagex.dll";

// The install record in place of the installer's uninstall entry: the group of the
// product code with "DisplayName" and "InstallLocation", in "install.ini" of the
// user's configuration folder beside the key store. scripts/run writes it.
std::string DefaultInstallRecordPath();

// TfrmMain.ReadInstallLocation: the install folder of a record whose DisplayName is
// exactly "Hoofline", without a trailing separator; empty otherwise.
std::string ReadInstallLocation(const std::string& recordPath);

// The Data folders made before the reset, and the store files reset, in their order
// (paths below the install folder, each also the path of its replacement below the
// source folder). UM2.IDX and NU2.IDX are reset with UM and NU: an index left over
// would point at rows of the old files.
const std::vector<std::string>& DataFolders();
const std::vector<std::string>& ResetList();
// The reset list of an installation: the list with every offspring year file the store
// holds beyond the list's years (put before the offspring index, which covers them all).
std::vector<std::string> ResetFiles(const std::string& installFolder);
// The record width of a store file of the reset list, by its folder and name: a shipped
// replacement must be whole records of it. 0 for a file the list does not hold.
std::size_t RecordWidth(const std::string& file);

// The bytes of a store file reset without a replacement: one line holding a blank.
inline constexpr const char* BlankLine = " \r\n";

// True when both name the same existing folder, through links and trailing separators.
bool IsSameFolder(const std::string& a, const std::string& b);

// The folder without trailing separators ("/" stays).
std::string WithoutTrailingSeparator(std::string folder);

// Copies a file over the target through a temporary file beside it renamed over it,
// keeping the source's access rights (the executable bit of the program). The source is
// opened once, never through a link, and copied from what was opened. False with a
// message when it fails; the target is then as it was.
bool CopyReplacing(const std::string& source, const std::string& target, std::string* error = nullptr);

// Whether the installation's store folders and files of the reset list are what the
// store's roll-forward would accept after a cut (TCommitJournal::PlacesRefusal): a folder
// that is a folder (no link), a file that is a plain file with one name. Empty when they
// are; else why not. Nothing is changed.
std::string StoreFoldersRefusal(const std::string& installFolder);

enum class TUpdateResult
{
    Done,
    ProgramMissing, // the install folder holds no main program to replace
    LibraryMissing, // the install folder holds no library to replace
    Failed,         // nothing of the store was replaced; message says why
    InUse,          // the main program (or an import) has the installation's store open
    // The store files' replacement was committed (its journal written) but stopped in
    // its renames: the next start of the updater or of the main program finishes it.
    Unfinished
};

// The update itself, without its window, holding the installation's store lock
// throughout (InUse while another holds it), so that neither the main program nor an
// import opens the store meanwhile. An installation StoreFoldersRefusal refuses is left
// untouched. Each shipped file is opened once, never through a link (a plain file of
// whole records, or the blank line) and copied from what was opened. Then what an
// earlier update left unfinished is finished (FinishInterruptedUpdate), the Data folders
// made, the reset list's store files copied beside their targets (the blank line where
// nothing is shipped) and the shipped indexes and counters checked on those copies; only
// then the program and library are replaced, and the store files put in place as one
// commit of the store's journal: the new files synced, the journal naming the renames
// made durable, the renames done and synced, the journal removed. The kinds reset lose
// their committed entry counts, which only describe the files they replace. On Done,
// message holds what was found in the counts file's place and set aside (empty when
// nothing was).
TUpdateResult RunUpdate(const std::string& sourceFolder, const std::string& installFolder, bool program, bool library,
                        std::string* message = nullptr);

// What a killed or failed update (or a commit of the store) left in the installation:
// the commit journal is rolled forward, so a replacement that reached its journal is
// finished; then the store's leftovers are cleared as a store open clears them
// (TCommitJournal::ClearLeftovers), and the program and library copies' temporaries the
// same way, so one that did not is gone whole: a plain file removed, anything else set
// aside whole, never removed. Adds a line per thing done. False with a message when a step fails or the store's folders
// are refused (StoreFoldersRefusal); the journal then stays.
bool FinishInterruptedUpdate(const std::string& installFolder, std::vector<std::string>& done,
                             std::string* error = nullptr);

// Tests: asked at each step of the store files' replacement ("write" once a temporary
// file is written, "rename" before a file is put in place) with the target; Fail makes
// the step fail as a failing disk would, Kill stops the update there as a kill would
// (nothing more is written or removed). Null restores normal updating.
enum class TUpdateFault
{
    None,
    Fail,
    Kill
};
void SetUpdateFaultForTesting(std::function<TUpdateFault(const std::string& step, const std::string& target)> hook);

} // namespace Updater
