/*
 * Does the work behind main window actions: writing log lines, emptying cache folders, finding a
 * year folder with day files and reading a version digit. The deletion resolves the save folder
 * first, compares it with the program and home folders, and passes just real directories to
 * ClearFolderTree. Directory checks take error codes, so a folder that cannot be read is skipped
 * or ends the search.
 */
#include "frame/ClassMainActions.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"

namespace fs = std::filesystem;

namespace {

// Canonical form of an existing path, or the lexically normal form when it cannot be
// resolved.
fs::path Resolved(const fs::path& p)
{
    std::error_code ec;
    // Resolves links in the part that exists, so a link to the home folder compares equal to the
    // home folder itself.
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer)
{
    // Compares whole path components: "/home/ab" is not within "/home/a", though the text begins
    // alike.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue; // trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

void LogRefusal(const std::string& savePath, const std::string& why)
{
    if (ErrorLog)
        ErrorLog->WriteErrorQuiet(-900, "TfrmMain.DeleteCacheFolders", "キャッシュ削除を中止しました: " + why,
                                  savePath);
}

} // namespace

std::string StartedLogText(const std::string& windowCaption)
{
    return "「" + windowCaption + "」起動";
}

void WriteStartedLog(const std::string& windowCaption)
{
    if (ErrorLog) ErrorLog->WriteTagged(MainFormTag, StartedLogText(windowCaption));
}

TCacheDeletionResult DeleteCacheFolders(const std::string& savePath)
{
    if (savePath.empty()) return TCacheDeletionResult::NoFolder;
    const fs::path given(savePath);
    if (!given.is_absolute()) {
        LogRefusal(savePath, "保存場所が絶対パスではありません");
        return TCacheDeletionResult::Refused;
    }
    const fs::path save = Resolved(given);
    std::vector<fs::path> forbidden;
    forbidden.push_back(Resolved(GetProgramFolder()));
    // An unset or empty HOME adds no entry to compare with.
    if (const char* home = std::getenv("HOME"); home && *home) forbidden.push_back(Resolved(home));
    bool refused = save == save.root_path() || !save.has_relative_path();
    for (const fs::path& f : forbidden)
        refused = refused || IsWithin(f, save);
    if (refused) {
        LogRefusal(savePath, "保存場所が不正です");
        return TCacheDeletionResult::Refused;
    }
    for (const char* name : {"data", "cache"}) {
        const fs::path target = save / name;
        std::error_code ec;
        // symlink_status does not follow a link; a plain status would report the link's target and
        // let it pass as a directory.
        const fs::file_status status = fs::symlink_status(target, ec);
        if (ec || !fs::exists(status)) continue;
        if (fs::is_symlink(status) || !fs::is_directory(status)) {
            LogRefusal(target.string(), "フォルダではありません");
            continue;
        }
        ClearFolderTree(target.string());
    }
    return TCacheDeletionResult::Done;
}

std::string FindHanroFolder()
{
    // The HD folder is two levels above a day file's path.
    const fs::path hd = fs::path(GetHDDatPath("00000000")).parent_path().parent_path();
    std::error_code ec;
    if (!fs::is_directory(hd, ec)) return {};
    std::vector<std::string> years;
    for (fs::directory_iterator it(hd, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() <= 4) years.push_back(name);
    }
    // A directory is listed in no particular order, so the names are sorted to make the first
    // match the lowest name.
    std::sort(years.begin(), years.end());
    for (const std::string& year : years) {
        // The path builder takes digits only; other names hold no day files.
        const std::string day = GetHDDatPath(year + "0101");
        // "2003" becomes the day "20030101", whose parent is that year's folder.
        if (day.empty()) continue;
        const std::string folder = fs::path(day).parent_path().string();
        if (CountDatFiles(folder) > 0) return folder;
    }
    return {};
}

int NVMajorVersion(const std::string& versionText)
{
    // "2.0.1" gives 2, while "v2" and an empty text give 0.
    if (versionText.empty() || versionText[0] < '0' || versionText[0] > '9') return 0;
    return versionText[0] - '0';
}
