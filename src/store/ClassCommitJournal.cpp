#include "store/ClassCommitJournal.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "store/RbtreeFileIO.h"

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

std::string Relative(const std::string& folder, const std::string& path)
{
    const std::string prefix = folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

std::string Absolute(const std::string& folder, const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : folder + "/" + path;
}

} // namespace

std::string TCommitJournal::DefaultPath()
{
    return GetProgramFolder() + "/Data/Commit.jnl";
}

void TCommitJournal::Write(const std::string& path, const std::vector<TReplaceGroup::TRename>& renames,
                           const std::vector<TLength>& lengths)
{
    const std::string folder = FolderOf(path);
    std::string text;
    for (const TReplaceGroup::TRename& r : renames)
        text += "R\t" + Relative(folder, r.Tmp) + "\t" + Relative(folder, r.Path) + "\n";
    for (const TLength& l : lengths)
        if (l.Bytes >= 0) text += "L\t" + Relative(folder, l.Path) + "\t" + std::to_string(l.Bytes) + "\n";
    text += "E\n";
    WriteFileDurably(path, text);
}

void TCommitJournal::Remove(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "cannot remove " + path);
    SyncFolderOf(path);
}

std::vector<std::string> TCommitJournal::RollForward(const std::string& path)
{
    std::vector<std::string> log;
    std::error_code ec;
    // A journal whose own write was cut off never came into force.
    fs::remove(path + ".tmp", ec);
    if (!fs::exists(path, ec)) return log;
    std::string text;
    if (ReadWholeText(path, text) != TReadOutcome::Read)
        throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    const std::string folder = FolderOf(path);
    const bool whole = text.size() >= 2 && text.compare(text.size() - 2, 2, "E\n") == 0 &&
                       (text.size() == 2 || text[text.size() - 3] == '\n');
    if (!whole) {
        log.push_back("commit journal without its end removed: " + path);
        Remove(path);
        return log;
    }
    std::vector<std::string> renamed;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;
        const std::string a = Absolute(folder, line.substr(t1 + 1, t2 - t1 - 1));
        const std::string b = line.substr(t2 + 1);
        if (line[0] == 'R') {
            const std::string target = Absolute(folder, b);
            if (!fs::exists(a, ec)) continue; // renamed before the cut
            if (::rename(a.c_str(), target.c_str()) != 0) throw TSyncError(errno, "cannot replace " + target, target);
            renamed.push_back(target);
            log.push_back("commit finished: " + target + " put in place");
        } else if (line[0] == 'L') {
            const std::int64_t bytes = std::strtoll(b.c_str(), nullptr, 10);
            const std::int64_t now = StoreFileSize(a);
            if (now > bytes) {
                CutFile(a, bytes);
                log.push_back("commit finished: " + a + " cut back from " + std::to_string(now) + " to " +
                              std::to_string(bytes) + " bytes");
            }
        }
    }
    SyncFoldersOf(renamed);
    Remove(path);
    return log;
}
