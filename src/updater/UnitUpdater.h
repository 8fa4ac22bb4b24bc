#pragma once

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
// The reset list of an installation in kinds whose files change together: a data
// file with its indexes, the offspring year files (with every year file the store
// holds beyond the list's years) with their indexes, each standard-time year alone.
std::vector<std::vector<std::string>> ResetKinds(const std::string& installFolder);

// The bytes of a store file reset without a replacement: one line holding a blank.
inline constexpr const char* BlankLine = " \r\n";

// True when both name the same existing folder, through links and trailing separators.
bool IsSameFolder(const std::string& a, const std::string& b);

// The folder without trailing separators ("/" stays).
std::string WithoutTrailingSeparator(std::string folder);

// Copies a file over the target through a temporary file beside it renamed over it,
// keeping the source's access rights (the executable bit of the program). False with
// a message when it fails; the target is then as it was.
bool CopyReplacing(const std::string& source, const std::string& target, std::string* error = nullptr);

enum class TUpdateResult
{
    Done,
    ProgramMissing, // the install folder holds no main program to replace
    LibraryMissing, // the install folder holds no library to replace
    Failed          // a copy or a reset failed; message says which
};

// Steps 6.1 to 6.4 of the update: replaces the checked files, makes the Data folders
// and resets the store files kind by kind (a replacement shipped beside the updater,
// else the blank line). A reset file without a replacement is no failure; a failed
// copy stops the update with every kind either wholly reset or as it was.
TUpdateResult RunUpdate(const std::string& sourceFolder, const std::string& installFolder, bool program,
                        bool library, std::string* message = nullptr);

} // namespace Updater
