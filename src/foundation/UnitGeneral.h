#pragma once

#include <string>

// The folder of the running program, without a trailing separator. Every file of
// the program lives below it. Tests point it at a temporary folder.
std::string GetProgramFolder();
void SetProgramFolder(const std::string& folder);

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// Data paths. Every builder gives the program folder followed by the file's place
// below "Data" (or "Temp"), joined with "/"; none creates a folder or tests existence.
// A keyed builder takes its key parts from the key by position; they must be ASCII
// digits of their exact width, else the builder gives an empty text (no file), so a
// key from outside data never leads out of its folder.
std::string GetRADatPath();
std::string GetRAIdxPath();
std::string GetSEIdxPath();
std::string GetSEMaxRowIdxPath();
std::string GetSDIdxPath();
std::string GetSDMaxRowIdxPath();
std::string GetHRDatPath();
std::string GetHRIdxPath();
std::string GetUMDatPath();
std::string GetUMIdxPath();
std::string GetUM2IdxPath();
std::string GetKSDatPath();
std::string GetCHDatPath();
std::string GetBRDatPath();
std::string GetBNDatPath();
std::string GetHNDatPath();
std::string GetHNIdxPath();
std::string GetSKIdxPath();
std::string GetSKMaxRowIdxPath();
std::string GetBTDatPath();
std::string GetNUDatPath();
std::string GetNUIdxPath();
std::string GetNU2IdxPath();
std::string GetHSDatPath();
std::string GetNKDatPath();
std::string GetNCDatPath();
std::string GetNBDatPath();
std::string GetNNDatPath();
std::string GetTKDatPath();
std::string GetWFDatPath();
std::string GetJGDatPath();
std::string GetRCDatPath();
std::string GetYSDatPath();
std::string GetHYDatPath();
std::string GetCSDatPath();
std::string GetNRDatPath();
std::string GetNSDatPath();
std::string GetCheckDatPath();
std::string GetCheckTypeDatPath();

// Keyed builders. The digits used: SE, SD the key's first 3; SK, KijunTime the
// first 4; HC the whole key, exactly 4; the per-day kinds the first 8 (yyyymmdd).
std::string GetSEDatPath(std::string_view ketto);
std::string GetSDDatPath(std::string_view raceDate);
std::string GetSKDatPath(std::string_view birthYear);
std::string GetHCDatPath(std::string_view year);
std::string GetHDDatPath(std::string_view date);
std::string GetDMDatPath(std::string_view date);
std::string GetTMDatPath(std::string_view date);
std::string GetH1DatPath(std::string_view date);
std::string GetH6DatPath(std::string_view date);
std::string GetO1DatPath(std::string_view date);
std::string GetO2DatPath(std::string_view date);
std::string GetO3DatPath(std::string_view date);
std::string GetO4DatPath(std::string_view date);
std::string GetO5DatPath(std::string_view date);
std::string GetO6DatPath(std::string_view date);
std::string GetUmaSignDatPath(std::string_view date);
std::string GetKijunTimeDatPath(std::string_view year);
std::string GetTempKijunTimeDatPath(std::string_view year);
// The user's horse comments of one birth year: "Data/UM1/UMA_COM" + year + ".txt";
// the year must be exactly four ASCII digits.
std::string GetKyosobaCommentPath(std::string_view birthYear);

// True when the key's first `width` bytes are ASCII digits (and it has that many).
bool HasDigitPrefix(std::string_view key, std::size_t width);
// The tags of the split files in a folder (as the keyed builders name them): the names
// of exactly `width` digits and ".DAT", without ".DAT", in the folder's order.
std::vector<std::string> SplitFileTags(const std::string& folder, std::size_t width);

// File and folder routines. Walks list names sorted by name and never follow
// symbolic links.

// Creates the path's missing folders and an empty file when none is there; an
// existing file is left as it is. Returns true; a failure raises std::system_error.
bool EnsureFileExists(const std::string& path);
// Number of entries "*.DAT" (any case) of the folder that are not folders; 0 for a
// missing folder. A failing walk is logged and gives 0.
int CountDatFiles(const std::string& folder);
// Size in bytes of the file, 0 when there is none.
std::int64_t GetFileSizeByName(const std::string& path);
// Appends the names of the folder's entries that are not folders, sorted by name.
void ListFileNames(const std::string& folder, std::vector<std::string>& list);
// Deletes every entry directly in the folder that is not a folder; failures are skipped.
void DeleteFolderFiles(const std::string& folder);
// Removes every sub-folder with DeleteFolder and deletes every file; the folder stays.
void ClearFolderTree(const std::string& folder);
// Moves the folder with its contents to the desktop's trash, or removes it when the
// trash refuses; a missing folder is nothing to do, and errors are swallowed.
void DeleteFolder(const std::string& folder);

// The one call into the desktop's trash, replaceable so that tests keep the user's
// trash clean. Returns true when the path went to the trash.
using TMoveToTrashFunc = std::function<bool(const std::string& path)>;
bool MoveToTrash(const std::string& path);
void SetMoveToTrashFunc(TMoveToTrashFunc func);
