/*
 * Turns record keys and fixed names into data file paths below the program folder, and offers the
 * file and folder routines that work on such paths. Fixed paths go straight to Below; keyed ones
 * pass through a digit check first and come back empty when it fails, so a caller must test for
 * empty text before opening. The folder routines share SortedEntries, which reads the whole folder
 * before the caller acts on it. Replaceable state sits in two function-local statics, the folder
 * override and the trash function, neither guarded by a lock, so set them before other threads use
 * the paths.
 */
#include "foundation/UnitGeneral.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <QFile>
#include <QString>

#include "foundation/ClassErrorLog.h"

namespace {

// Being a function-local static, the text is constructed on first use, so a path may be built even
// while other globals are being initialised. Empty means that no override is set.
std::string& ProgramFolderOverride()
{
    static std::string folder;
    return folder;
}

// On Linux the link /proc/self/exe names the running binary, and its parent is the program folder.
// If the link can't be read, the current working directory stands in.
std::string ExecutableFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

} // namespace

// The override is looked up on each call, but the executable's folder is worked out only once, so
// a later change of working directory has no effect on it. Setting an empty override brings the
// executable's folder back.
std::string GetProgramFolder()
{
    const std::string& overridden = ProgramFolderOverride();
    if (!overridden.empty()) return overridden;
    static const std::string folder = ExecutableFolder();
    return folder;
}

void SetProgramFolder(const std::string& folder)
{
    std::string f = folder;
    // The size test keeps a lone "/" intact and keeps back() away from an empty text: "/tmp/x//"
    // becomes "/tmp/x", while "/" stays "/".
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    ProgramFolderOverride() = f;
}

namespace fs = std::filesystem;

namespace {

// Adds the separator itself, so rel must not begin with "/": "/opt/app" and "Data/RA/RA.DAT" give
// "/opt/app/Data/RA/RA.DAT".
std::string Below(std::string_view rel)
{
    std::string p = GetProgramFolder();
    p += '/';
    p += rel;
    return p;
}

// "Data/<folder>/" + key 1-3 + ".DAT" and its siblings, refusing keys that are not
// digits where digits belong.
std::string SplitPath(std::string_view folder, std::string_view key, std::size_t width)
{
    // The check covers exactly the bytes that go into the name; what follows them is ignored.
    // Folder "Data/SE", key "2019104567" and width 3 give "Data/SE/201.DAT".
    if (!HasDigitPrefix(key, width)) return {};
    std::string rel(folder);
    rel += '/';
    rel += key.substr(0, width);
    rel += ".DAT";
    return Below(rel);
}

// Splits the day into a year folder and a month-day file: "20240107" in "Data/HD" gives
// "Data/HD/2024/0107.DAT". Only digits are checked, not the calendar, and bytes after the eighth
// are ignored.
std::string DayPath(std::string_view folder, std::string_view date)
{
    if (!HasDigitPrefix(date, 8)) return {};
    std::string rel(folder);
    rel += '/';
    rel += date.substr(0, 4);
    rel += '/';
    rel += date.substr(4, 4);
    rel += ".DAT";
    return Below(rel);
}

// An empty function tests as false, which MoveToTrash takes as the order to use the real desktop
// trash.
TMoveToTrashFunc& TrashFunc()
{
    static TMoveToTrashFunc func;
    return func;
}

// Asks for the status of the entry itself, so a link to a folder counts as a non-folder: it gets
// listed or unlinked, but not entered. An entry whose status can't be read also counts as a
// non-folder.
bool IsDirectoryEntry(const fs::directory_entry& e)
{
    std::error_code ec;
    return e.symlink_status(ec).type() == fs::file_type::directory;
}

// The folder's entries sorted by name; a symbolic link is listed as itself.
std::vector<fs::directory_entry> SortedEntries(const std::string& folder, std::error_code& ec)
{
    // Collecting everything first lets callers delete entries while they loop over the result. On
    // an error the entries read so far are returned and ec tells the caller.
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        // Compares raw bytes without regard to locale, so "B" sorts before "a".
        return a.path().filename().native() < b.path().filename().native();
    });
    return entries;
}

bool EndsWithDatIgnoringCase(const std::string& name)
{
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".DAT";
}

} // namespace

bool HasDigitPrefix(std::string_view key, std::size_t width)
{
    // The length test must come first, since the loop indexes the key without further checks.
    if (key.size() < width) return false;
    for (std::size_t i = 0; i < width; ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

std::vector<std::string> SplitFileTags(const std::string& folder, std::size_t width)
{
    std::vector<std::string> tags;
    std::error_code ec;
    // A missing folder or a failing step ends the loop without a report, and the tags found so far
    // are returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The exact length rules out longer names: for width 3, "201.DAT" gives "201", while
        // "2011.DAT" and "201.dat" are passed over.
        if (name.size() == width + 4 && HasDigitPrefix(name, width) && name.compare(width, 4, ".DAT") == 0)
            tags.push_back(name.substr(0, width));
    }
    return tags;
}

std::string GetRADatPath()
{
    return Below("Data/RA/RA.DAT");
}
std::string GetRAIdxPath()
{
    return Below("Data/RA/RA.IDX");
}
std::string GetSEIdxPath()
{
    return Below("Data/SE/SE.IDX");
}
std::string GetSEMaxRowIdxPath()
{
    return Below("Data/SE/SEMaxRow.IDX");
}
std::string GetSDIdxPath()
{
    return Below("Data/SD/SD.IDX");
}
std::string GetSDMaxRowIdxPath()
{
    return Below("Data/SD/SDMaxRow.IDX");
}
std::string GetHRDatPath()
{
    return Below("Data/HR/HR.DAT");
}
std::string GetHRIdxPath()
{
    return Below("Data/HR/HR.IDX");
}
std::string GetUMDatPath()
{
    return Below("Data/UM1/UM.DAT");
}
std::string GetUMIdxPath()
{
    return Below("Data/UM1/UM.IDX");
}
std::string GetUM2IdxPath()
{
    return Below("Data/UM1/UM2.IDX");
}
std::string GetKSDatPath()
{
    return Below("Data/KS/KS.DAT");
}
std::string GetCHDatPath()
{
    return Below("Data/CH/CH.DAT");
}
std::string GetBRDatPath()
{
    return Below("Data/BR1/BR.DAT");
}
std::string GetBNDatPath()
{
    return Below("Data/BN/BN.DAT");
}
std::string GetHNDatPath()
{
    return Below("Data/HN1/HN.DAT");
}
std::string GetHNIdxPath()
{
    return Below("Data/HN1/HN.IDX");
}
std::string GetSKIdxPath()
{
    return Below("Data/SK1/SK.IDX");
}
std::string GetSKMaxRowIdxPath()
{
    return Below("Data/SK1/SKMaxRow.IDX");
}
std::string GetBTDatPath()
{
    return Below("Data/BT1/BT.DAT");
}
std::string GetNUDatPath()
{
    return Below("Data/NU1/NU.DAT");
}
std::string GetNUIdxPath()
{
    return Below("Data/NU1/NU.IDX");
}
std::string GetNU2IdxPath()
{
    return Below("Data/NU1/NU2.IDX");
}
std::string GetHSDatPath()
{
    return Below("Data/HS1/HS.DAT");
}
std::string GetNKDatPath()
{
    return Below("Data/NK/NK.DAT");
}
std::string GetNCDatPath()
{
    return Below("Data/NC/NC.DAT");
}
std::string GetNBDatPath()
{
    return Below("Data/NB1/NB.DAT");
}
std::string GetNNDatPath()
{
    return Below("Data/NN/NN.DAT");
}
std::string GetTKDatPath()
{
    return Below("Data/TK/TK.DAT");
}
std::string GetWFDatPath()
{
    return Below("Data/WF/WF.DAT");
}
std::string GetJGDatPath()
{
    return Below("Data/JG/JG.DAT");
}
std::string GetRCDatPath()
{
    return Below("Data/RC/RC.DAT");
}
std::string GetYSDatPath()
{
    return Below("Data/YS/YS.DAT");
}
std::string GetHYDatPath()
{
    return Below("Data/HY/HY.DAT");
}
std::string GetCSDatPath()
{
    return Below("Data/CS/CS.DAT");
}
std::string GetNRDatPath()
{
    return Below("Data/NR/NR.DAT");
}
std::string GetNSDatPath()
{
    return Below("Data/NS/NS.DAT");
}
std::string GetCheckDatPath()
{
    return Below("Data/Check Horse/Check.DAT");
}
std::string GetCheckTypeDatPath()
{
    return Below("Data/Check Horse/CheckType.DAT");
}

std::string GetSEDatPath(std::string_view ketto)
{
    return SplitPath("Data/SE", ketto, 3);
}
// Three digits of a date cover ten years, so "20240107" and "20291231" both lead to "202.DAT".
std::string GetSDDatPath(std::string_view raceDate)
{
    return SplitPath("Data/SD", raceDate, 3);
}
std::string GetSKDatPath(std::string_view birthYear)
{
    return SplitPath("Data/SK1", birthYear, 4);
}

std::string GetKyosobaCommentPath(std::string_view birthYear)
{
    // The whole text goes into the name here, so its length must be exactly 4; a digit prefix
    // alone would let a longer tail through.
    if (birthYear.size() != 4 || !HasDigitPrefix(birthYear, 4)) return {};
    std::string rel("Data/UM1/UMA_COM");
    rel += birthYear;
    rel += ".txt";
    return Below(rel);
}

std::string GetHCDatPath(std::string_view year)
{
    // SplitPath alone would accept a longer key and cut it to four digits; the length test refuses
    // it instead.
    return year.size() == 4 ? SplitPath("Data/HC", year, 4) : std::string();
}

std::string GetHDDatPath(std::string_view date)
{
    return DayPath("Data/HD", date);
}
std::string GetDMDatPath(std::string_view date)
{
    return DayPath("Data/DM", date);
}
std::string GetTMDatPath(std::string_view date)
{
    return DayPath("Data/TM", date);
}
std::string GetH1DatPath(std::string_view date)
{
    return DayPath("Data/H1", date);
}
std::string GetH6DatPath(std::string_view date)
{
    return DayPath("Data/H6", date);
}
std::string GetO1DatPath(std::string_view date)
{
    return DayPath("Data/O1", date);
}
std::string GetO2DatPath(std::string_view date)
{
    return DayPath("Data/O2", date);
}
std::string GetO3DatPath(std::string_view date)
{
    return DayPath("Data/O3", date);
}
std::string GetO4DatPath(std::string_view date)
{
    return DayPath("Data/O4", date);
}
std::string GetO5DatPath(std::string_view date)
{
    return DayPath("Data/O5", date);
}
std::string GetO6DatPath(std::string_view date)
{
    return DayPath("Data/O6", date);
}
std::string GetUmaSignDatPath(std::string_view date)
{
    return DayPath("Data/UmaSign", date);
}
std::string GetKijunTimeDatPath(std::string_view year)
{
    return SplitPath("Data/KijunTime", year, 4);
}
// Gives the same file name as GetKijunTimeDatPath, but below "Temp" instead of "Data".
std::string GetTempKijunTimeDatPath(std::string_view year)
{
    return SplitPath("Temp/KijunTime", year, 4);
}

bool EnsureFileExists(const std::string& path)
{
    // An empty path is what the keyed builders return for a bad key, so such a key surfaces here
    // as an exception.
    if (path.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "no file name");
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path()); // raises on failure
    std::error_code ec;
    // Looks at the path itself, so a link with a missing target counts as existing and no file is
    // created through it.
    if (fs::exists(fs::symlink_status(p, ec))) return true;
    // Append mode creates the file without truncating it, so content written by someone else since
    // the test above survives.
    std::ofstream f(path, std::ios::binary | std::ios::app);
    if (!f) throw std::system_error(std::make_error_code(std::errc::io_error), "cannot create " + path);
    return true;
}

int CountDatFiles(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    std::vector<fs::directory_entry> entries = SortedEntries(folder, ec);
    // A partly read folder would give too low a count, so the walk's result is dropped and 0 is
    // returned after the log entry and the message.
    if (ec) {
        if (ErrorLog) ErrorLog->WriteLog("ファイル数の取得に失敗しました。 " + folder + " : " + ec.message());
        TErrorLog::ShowBox("ファイル数の取得に失敗しました。");
        return 0;
    }
    int count = 0;
    for (const fs::directory_entry& e : entries)
        if (!IsDirectoryEntry(e) && EndsWithDatIgnoringCase(e.path().filename().string())) ++count;
    return count;
}

std::int64_t GetFileSizeByName(const std::string& path)
{
    std::error_code ec;
    // Links are followed here, unlike in the folder walks. Folders and failures give 0 too, so 0
    // alone doesn't prove that a file is empty.
    if (!fs::is_regular_file(path, ec)) return 0;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

void ListFileNames(const std::string& folder, std::vector<std::string>& list)
{
    std::error_code ec;
    // The list isn't cleared first, and a failing walk adds just the names it had read.
    for (const fs::directory_entry& e : SortedEntries(folder, ec))
        if (!IsDirectoryEntry(e)) list.push_back(e.path().filename().string());
}

void DeleteFolderFiles(const std::string& folder)
{
    std::error_code ec;
    for (const fs::directory_entry& e : SortedEntries(folder, ec)) {
        if (IsDirectoryEntry(e)) continue;
        // Each entry has its own error code, so one file that can't be deleted doesn't stop the
        // rest.
        std::error_code rec;
        fs::remove(e.path(), rec); // a link is removed, never its target
    }
}

void ClearFolderTree(const std::string& folder)
{
    std::error_code ec;
    for (const fs::directory_entry& e : SortedEntries(folder, ec)) {
        std::error_code rec;
        // Sub-folders go through the trash where possible, but plain files and links are deleted
        // outright.
        if (IsDirectoryEntry(e))
            DeleteFolder(e.path().string());
        else
            fs::remove(e.path(), rec);
    }
}

void DeleteFolder(const std::string& folder)
{
    std::string f = folder;
    // A trailing "/" would make the system resolve a link to its target, so it is cut before the
    // path is examined or removed.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    std::error_code ec;
    if (f.empty() || !fs::exists(fs::symlink_status(f, ec))) return;
    // An exception from the trash function counts as a refusal, and the permanent removal below
    // takes over.
    try {
        if (MoveToTrash(f)) return;
    } catch (...) {
    }
    fs::remove_all(f, ec); // remove_all removes links themselves, never what they point to
}

bool MoveToTrash(const std::string& path)
{
    // The replacement gets the path unchanged and its answer is passed on, so returning false
    // makes DeleteFolder remove the folder for good.
    if (TrashFunc()) return TrashFunc()(path);
    return QFile::moveToTrash(QString::fromStdString(path));
}

void SetMoveToTrashFunc(TMoveToTrashFunc func)
{
    TrashFunc() = std::move(func);
}
