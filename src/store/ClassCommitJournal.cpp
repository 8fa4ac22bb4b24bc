#include "store/ClassCommitJournal.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// Why a path the journal names is not one of a file below its folder; empty when it is.
std::string BadRelative(std::string_view rel)
{
    if (rel.empty()) return "an empty path";
    if (rel.front() == '/') return "an absolute path";
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        const std::string_view part = rel.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return "a path leading out of its folder";
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f) return "a control character in a path";
        start = end + 1;
    }
    return {};
}

std::string Relative(const std::string& folder, const std::string& path)
{
    const std::string prefix = folder + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 || !BadRelative(path.substr(prefix.size())).empty())
        throw std::invalid_argument("commit of a file outside " + folder + ": " + path);
    return path.substr(prefix.size());
}

bool Within(const fs::path& root, const fs::path& p)
{
    const std::string r = root.string(), s = p.string();
    return s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/';
}

// One line of the journal with its paths made absolute.
struct TStep
{
    char Form = 0; // 'R' or 'L'
    std::string A, B;
    std::int64_t Bytes = 0;
};

// The data files whose committed rows an index or a row counter names.
struct TIndexedFile
{
    std::size_t Width = 0, EntryWidth = 0;
    std::string Index;   // single files: the index, whose entries count the rows
    std::string Counter; // split files: the row counter, whose line of Tag counts them
    std::string Tag;
};

bool IsSplitName(const std::string& name, std::size_t digits)
{
    if (name.size() != digits + 4 || name.compare(digits, 4, ".DAT") != 0) return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool IndexedFile(const std::string& path, TIndexedFile& out)
{
    const struct
    {
        std::string Data, Index;
        std::size_t Width, EntryWidth;
    } single[] = {{GetRADatPath(), GetRAIdxPath(), StoreWidth::RA, IdxLayout::RA.Width},
                  {GetHRDatPath(), GetHRIdxPath(), StoreWidth::HR, IdxLayout::HR.Width},
                  {GetUMDatPath(), GetUMIdxPath(), StoreWidth::UM, IdxLayout::UM.Width},
                  {GetHNDatPath(), GetHNIdxPath(), StoreWidth::HN, IdxLayout::HN.Width},
                  {GetNUDatPath(), GetNUIdxPath(), StoreWidth::NU, IdxLayout::NU.Width}};
    for (const auto& k : single)
        if (path == k.Data) {
            out = {k.Width, k.EntryWidth, k.Index, {}, {}};
            return true;
        }
    const struct
    {
        std::string Counter;
        std::size_t TagWidth, Width;
    } split[] = {{GetSEMaxRowIdxPath(), 3, StoreWidth::SE},
                 {GetSDMaxRowIdxPath(), 3, StoreWidth::SE},
                 {GetSKMaxRowIdxPath(), 4, StoreWidth::SK}};
    const fs::path p(path);
    for (const auto& k : split)
        if (p.parent_path() == fs::path(k.Counter).parent_path() && IsSplitName(p.filename().string(), k.TagWidth)) {
            out = {k.Width, 0, {}, k.Counter, p.filename().string().substr(0, k.TagWidth)};
            return true;
        }
    return false;
}

// Rows of a split file its row counter names ("tag%.8d" lines); 0 when it has none.
std::int64_t CountedRows(const std::string& counter, const std::string& tag)
{
    std::string text;
    if (ReadWholeText(counter, text) != TReadOutcome::Read) return 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.size() >= tag.size() + 8 && line.substr(0, tag.size()) == tag) {
            std::int64_t rows = 0;
            for (char c : line.substr(tag.size(), 8)) {
                if (c < '0' || c > '9') return 0;
                rows = rows * 10 + (c - '0');
            }
            return rows;
        }
    }
    return 0;
}

// Reads the journal's lines into steps; gives why it cannot be obeyed, empty when it can.
// Only what the commit writes is taken: its two line forms and the end line, paths of
// files below the journal's folder (no link leading out), lengths in digits that cut no
// record the index in force after the renames names.
std::string ReadSteps(const std::string& path, const std::string& text, std::vector<TStep>& steps)
{
    const bool whole = text.size() >= 2 && text.compare(text.size() - 2, 2, "E\n") == 0 &&
                       (text.size() == 2 || text[text.size() - 3] == '\n');
    if (!whole) return "it has no end line";
    const std::string folder = FolderOf(path);
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return "its folder cannot be resolved";
    std::size_t start = 0, number = 0;
    const std::size_t body = text.size() - 2;
    while (start < body) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (fields.size() != 3 || (fields[0] != "R" && fields[0] != "L")) return where + "not a line the commit writes";
        TStep s;
        s.Form = fields[0][0];
        for (int i = 1; i <= (s.Form == 'R' ? 2 : 1); ++i) {
            if (const std::string bad = BadRelative(fields[i]); !bad.empty()) return where + bad;
            const std::string full = folder + "/" + fields[i];
            const fs::path real = fs::weakly_canonical(full, ec);
            if (ec || !Within(root, real)) return where + full + " leads out of " + folder;
            const fs::file_status st = fs::symlink_status(full, ec);
            if (fs::is_directory(st) || (i == 1 && fs::is_symlink(st))) return where + full + " is no file to replace";
            (i == 1 ? s.A : s.B) = full;
        }
        if (s.Form == 'L') {
            const std::string& digits = fields[2];
            if (digits.empty() || digits.size() > 18 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return where + "length \"" + digits + "\" is not a length";
            s.Bytes = std::stoll(digits);
        }
        steps.push_back(std::move(s));
    }
    // The index and row counters in force once the renames are done.
    auto inPlace = [&](const std::string& file) {
        for (const TStep& s : steps)
            if (s.Form == 'R' && s.B == file && fs::exists(fs::symlink_status(s.A, ec))) return s.A;
        return file;
    };
    for (const TStep& s : steps) {
        TIndexedFile k;
        if (s.Form != 'L' || !IndexedFile(s.A, k)) continue;
        const std::int64_t now = StoreFileSize(s.A);
        if (now <= s.Bytes) continue; // nothing to cut
        const std::int64_t width = static_cast<std::int64_t>(k.Width);
        const std::int64_t rows = k.Index.empty() ? CountedRows(inPlace(k.Counter), k.Tag)
                                                  : std::max<std::int64_t>(0, StoreFileSize(inPlace(k.Index))) /
                                                        static_cast<std::int64_t>(k.EntryWidth);
        if (s.Bytes % width != 0) return s.A + ": length " + std::to_string(s.Bytes) + " is not whole records";
        if (s.Bytes < std::min(now, rows * width))
            return s.A + ": length " + std::to_string(s.Bytes) + " would cut records its index names (" +
                   std::to_string(rows) + " records)";
    }
    return {};
}

// Moves a journal that is not obeyed beside itself; gives its new name, empty when it
// could not be moved.
std::string SetAside(const std::string& path)
{
    std::error_code ec;
    for (int n = 0; n < 100; ++n) {
        const std::string kept = path + ".rejected" + (n == 0 ? std::string() : "." + std::to_string(n));
        if (fs::exists(fs::symlink_status(kept, ec))) continue;
        if (::rename(path.c_str(), kept.c_str()) != 0) return {};
        try {
            SyncFolderOf(path);
        } catch (const std::exception&) {
            // the journal is out of the way for this run; a cut may bring it back
        }
        return kept;
    }
    return {};
}

} // namespace

TJournalRejected::TJournalRejected(const std::string& journal, const std::string& why, const std::string& keptAs)
    : std::runtime_error("commit journal " + journal + " not obeyed (" + why + "); nothing it names was done" +
                         (keptAs.empty() ? std::string("; it could not be moved aside") : "; kept as " + keptAs)),
      Journal(journal), KeptAs(keptAs)
{
}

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
    if (!fs::exists(fs::symlink_status(path, ec))) return log;
    std::string text;
    if (ReadWholeText(path, text) != TReadOutcome::Read)
        throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    std::vector<TStep> steps;
    const std::string why = ReadSteps(path, text, steps);
    if (!why.empty()) throw TJournalRejected(path, why, SetAside(path));
    std::vector<std::string> renamed;
    for (const TStep& s : steps) {
        if (s.Form == 'R') {
            if (!fs::exists(fs::symlink_status(s.A, ec))) continue; // renamed before the cut
            if (::rename(s.A.c_str(), s.B.c_str()) != 0) throw TSyncError(errno, "cannot replace " + s.B, s.B);
            renamed.push_back(s.B);
            log.push_back("commit finished: " + s.B + " put in place");
        } else {
            const std::int64_t now = StoreFileSize(s.A);
            if (now > s.Bytes) {
                CutFile(s.A, s.Bytes);
                log.push_back("commit finished: " + s.A + " cut back from " + std::to_string(now) + " to " +
                              std::to_string(s.Bytes) + " bytes");
            }
        }
    }
    SyncFoldersOf(renamed);
    Remove(path);
    return log;
}
