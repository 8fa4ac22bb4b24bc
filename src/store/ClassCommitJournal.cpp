#include "store/ClassCommitJournal.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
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

// A store file as the journal names it: below the store's own "Data" folder, whatever
// program folder the reader runs from (the updater runs from its package).
std::string StoreName(const std::string& path)
{
    return fs::path(path).lexically_relative(fs::path(GetProgramFolder()) / "Data").generic_string();
}

bool IsDigitName(std::string_view name, std::size_t digits)
{
    return name.size() == digits + 4 && name.substr(digits) == ".DAT" &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "<folder>/<digits>.DAT": a file of a kind split by a key.
bool IsSplitFile(std::string_view rel, const std::string& folder, std::size_t digits)
{
    return rel.size() > folder.size() + 1 && rel.compare(0, folder.size(), folder) == 0 && rel[folder.size()] == '/' &&
           IsDigitName(rel.substr(folder.size() + 1), digits);
}

// A data file the commit appends to and can name a length of: a file of an indexed
// kind, whose committed records its index (or row counter) names. Other kinds are
// appended to only by a set-up, whose files wait for the sort, which judges them.
struct TLengthKind
{
    std::size_t Width = 0;
    std::string Index; // single files: the index, whose entries count the rows
    std::size_t EntryWidth = 0;
    std::string Counter; // split files: the row counter, whose line of Tag counts them
    std::string Tag;
};

bool LengthKind(const std::string& rel, TLengthKind& out)
{
    const struct
    {
        std::string Data, Index;
        std::size_t Width, EntryWidth;
    } single[] = {{StoreName(GetRADatPath()), StoreName(GetRAIdxPath()), StoreWidth::RA, IdxLayout::RA.Width},
                  {StoreName(GetHRDatPath()), StoreName(GetHRIdxPath()), StoreWidth::HR, IdxLayout::HR.Width},
                  {StoreName(GetUMDatPath()), StoreName(GetUMIdxPath()), StoreWidth::UM, IdxLayout::UM.Width},
                  {StoreName(GetHNDatPath()), StoreName(GetHNIdxPath()), StoreWidth::HN, IdxLayout::HN.Width},
                  {StoreName(GetNUDatPath()), StoreName(GetNUIdxPath()), StoreWidth::NU, IdxLayout::NU.Width}};
    for (const auto& k : single)
        if (rel == k.Data) {
            out = {k.Width, k.Index, k.EntryWidth, {}, {}};
            return true;
        }
    const struct
    {
        std::string Counter;
        std::size_t TagWidth, Width;
    } split[] = {{StoreName(GetSEMaxRowIdxPath()), 3, StoreWidth::SE},
                 {StoreName(GetSDMaxRowIdxPath()), 3, StoreWidth::SE},
                 {StoreName(GetSKMaxRowIdxPath()), 4, StoreWidth::SK}};
    for (const auto& k : split) {
        const std::string folder = fs::path(k.Counter).parent_path().generic_string();
        if (IsSplitFile(rel, folder, k.TagWidth)) {
            out = {k.Width, {}, 0, k.Counter, rel.substr(folder.size() + 1, k.TagWidth)};
            return true;
        }
    }
    return false;
}

// A file a commit or an update replaces whole through its temporary: the indexes, the
// row counters and the counts file (a commit), the files an update resets.
bool ReplacedWhole(const std::string& rel)
{
    for (auto path : {GetUMIdxPath, GetUM2IdxPath, GetRAIdxPath, GetSEIdxPath, GetSDIdxPath, GetHRIdxPath, GetHNIdxPath,
                      GetSKIdxPath, GetNUIdxPath, GetNU2IdxPath, GetSEMaxRowIdxPath, GetSDMaxRowIdxPath,
                      GetSKMaxRowIdxPath, GetHNDatPath, GetBRDatPath, GetBTDatPath, GetNUDatPath, GetUMDatPath})
        if (rel == StoreName(path())) return true;
    if (rel == "IndexCounts.lst") return true;
    const std::string years = fs::path(StoreName(GetSKDatPath("2000"))).parent_path().generic_string();
    const std::string standard = fs::path(StoreName(GetKijunTimeDatPath("2000"))).parent_path().generic_string();
    return IsSplitFile(rel, years, 4) || IsSplitFile(rel, standard, 4);
}

// Why a line is not one the commit writes (by its form alone); empty when it is.
std::string BadRename(const std::string& temp, const std::string& file)
{
    if (temp != file + ".tmp") return "not the commit's temporary of the file it replaces";
    if (!ReplacedWhole(file)) return "not a file a commit or an update replaces";
    return {};
}

std::string BadLength(const std::string& file, std::int64_t bytes, TLengthKind& kind)
{
    if (!LengthKind(file, kind)) return "not a data file a commit appends to";
    if (bytes % static_cast<std::int64_t>(kind.Width) != 0)
        return "length " + std::to_string(bytes) + " is not whole records of " + std::to_string(kind.Width) + " bytes";
    return {};
}

// One line of the journal.
struct TStep
{
    char Form = 0;    // 'R' or 'L'
    std::string A, B; // relative: the temporary and the file, or the data file
    std::int64_t Bytes = 0;
    TLengthKind Kind; // L
};

// Reads the journal's lines into steps; gives why it cannot be obeyed, empty when it can.
// Only what the commit writes is taken: its two line forms and the end line, an R line
// renaming a file's own temporary onto it, an L line naming a data file of an indexed
// kind with a length in whole records.
std::string ReadSteps(const std::string& text, std::vector<TStep>& steps)
{
    const bool whole = text.size() >= 2 && text.compare(text.size() - 2, 2, "E\n") == 0 &&
                       (text.size() == 2 || text[text.size() - 3] == '\n');
    if (!whole) return "it has no end line";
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
        for (int i = 1; i <= (s.Form == 'R' ? 2 : 1); ++i)
            if (const std::string bad = BadRelative(fields[i]); !bad.empty()) return where + bad;
        const std::string shown = where + fields[0] + " " + fields[1] + " " + fields[2] + ": ";
        if (s.Form == 'R') {
            s.A = fields[1];
            s.B = fields[2];
            if (const std::string bad = BadRename(s.A, s.B); !bad.empty()) return shown + bad;
        } else {
            const std::string& digits = fields[2];
            if (digits.empty() || digits.size() > 18 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return where + "length \"" + digits + "\" is not a length";
            s.A = fields[1];
            s.Bytes = std::stoll(digits);
            if (const std::string bad = BadLength(s.A, s.Bytes, s.Kind); !bad.empty()) return shown + bad;
        }
        steps.push_back(std::move(s));
    }
    return {};
}

// The store's folder as the roll-forward opens it: every folder on a path opened in turn
// without following a link, every file looked at through what was opened. A file a
// link leads to (a symbolic link, a second name of a file: a hard link) is no file of
// the store, whatever its name.
class TStoreFolder
{
public:
    explicit TStoreFolder(const std::string& folder) : FFolder(folder)
    {
        FRoot = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~TStoreFolder()
    {
        for (auto& [rel, fd] : FFolders)
            if (fd >= 0) ::close(fd);
        for (int fd : FFiles)
            ::close(fd);
        if (FRoot >= 0) ::close(FRoot);
    }
    TStoreFolder(const TStoreFolder&) = delete;
    TStoreFolder& operator=(const TStoreFolder&) = delete;

    bool IsOpen() const { return FRoot >= 0; }
    std::string Full(const std::string& rel) const { return FFolder + "/" + rel; }

    // The folder holding the file (an open descriptor), -1 when a folder on its path does
    // not exist; a link or a non-folder on the way is why it is refused.
    int FolderOf(const std::string& rel, std::string& why)
    {
        const std::size_t slash = rel.rfind('/');
        if (slash == std::string::npos) return FRoot;
        const std::string parent = rel.substr(0, slash);
        if (auto it = FFolders.find(parent); it == FFolders.end()) {
            std::string reason;
            FFolders[parent] = OpenFolder(parent, reason);
            FWhy[parent] = reason;
        }
        if (!FWhy[parent].empty()) why = FWhy[parent];
        return FFolders[parent];
    }

    // Opens the file (for writing too when asked): -1 and no reason when it does not
    // exist, -1 and the reason when it is no plain file of the store.
    int Open(const std::string& rel, bool write, std::string& why)
    {
        const int fd = OpenBelow(rel, false, write ? O_RDWR : O_RDONLY, why);
        if (fd >= 0) FFiles.push_back(fd);
        return fd;
    }

private:
    int OpenFolder(const std::string& folder, std::string& why)
    {
        return OpenBelow(folder, true, O_RDONLY | O_DIRECTORY, why);
    }

    // Opens a file or folder of its folder as what it is looked at as, never following
    // a link: a name changed between the look and the open is no longer the same thing.
    // Nothing but a plain file or a folder is opened (a FIFO or a device would block or
    // act).
    int OpenBelow(const std::string& rel, bool folder, int flags, std::string& why)
    {
        const int above = FolderOf(rel, why);
        if (above < 0 || !why.empty()) return -1;
        const std::size_t slash = rel.rfind('/');
        const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        struct stat st
        {
        };
        // A file that cannot be looked at or opened (a failing disk, no permission) is no
        // reason to set the journal aside: it stays for the next open.
        if (::fstatat(above, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), "cannot open " + Full(rel));
            return -1;
        }
        if (S_ISLNK(st.st_mode) || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
            why = Full(rel) + (S_ISLNK(st.st_mode) ? " is a link" : folder ? " is no folder" : " is no file");
            return -1;
        }
        const int fd = ::openat(above, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened
        {
        };
        if (fd < 0 || ::fstat(fd, &opened) != 0) {
            const int e = errno;
            if (fd >= 0) ::close(fd);
            throw std::system_error(e, std::generic_category(), "cannot open " + Full(rel));
        }
        // A second name (a hard link) of a file leads out of the store as a symbolic link
        // does: what is done to one is done to the other.
        const bool same = opened.st_ino == st.st_ino && opened.st_dev == st.st_dev;
        if (!same || (!folder && opened.st_nlink != 1)) {
            ::close(fd);
            why = Full(rel) + (same ? " has another name (a hard link)" : " changed while it was opened");
            return -1;
        }
        return fd;
    }

    std::string FFolder;
    int FRoot = -1;
    std::map<std::string, int> FFolders;
    std::map<std::string, std::string> FWhy;
    std::vector<int> FFiles;
};

std::int64_t SizeOf(int fd)
{
    struct stat st
    {
    };
    return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// Rows of a split file its row counter names ("tag%.8d" lines); 0 when it has none.
std::int64_t CountedRows(int fd, const std::string& tag)
{
    if (fd < 0) return 0;
    std::string text(static_cast<std::size_t>(std::min<std::int64_t>(SizeOf(fd), 1 << 24)), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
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

// Each step with what the roll-forward opened for it.
struct TOpened
{
    int Folder = -1; // R: the folder of both names
    int File = -1;   // R: the temporary (-1: renamed before the cut); L: the data file
};

// Opens every file the steps name, and the indexes in force once the renames are done;
// gives why the journal cannot be obeyed, empty when it can. Only then is anything done.
std::string OpenSteps(TStoreFolder& store, const std::vector<TStep>& steps, std::vector<TOpened>& opened)
{
    std::string why;
    for (const TStep& s : steps) {
        TOpened o;
        if (s.Form == 'R') {
            o.File = store.Open(s.A, false, why);
            if (!why.empty()) return why;
            // The file replaced must be a plain file of the store too (or not there yet).
            store.Open(s.B, false, why);
            if (!why.empty()) return why;
            o.Folder = store.FolderOf(s.B, why);
        } else {
            o.File = store.Open(s.A, true, why);
            if (!why.empty()) return why;
        }
        opened.push_back(o);
    }
    // The index or counter in force once the renames are done: a temporary still there
    // takes the file's place.
    auto inForce = [&](const std::string& rel) {
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].Form == 'R' && steps[i].B == rel && opened[i].File >= 0) return opened[i].File;
        return store.Open(rel, false, why);
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TStep& s = steps[i];
        if (s.Form != 'L' || opened[i].File < 0) continue;
        const std::int64_t now = SizeOf(opened[i].File);
        if (now <= s.Bytes) continue; // nothing to cut
        const int index = inForce(s.Kind.Index.empty() ? s.Kind.Counter : s.Kind.Index);
        if (!why.empty()) return why;
        const std::int64_t width = static_cast<std::int64_t>(s.Kind.Width);
        const std::int64_t rows = s.Kind.Index.empty() ? CountedRows(index, s.Kind.Tag)
                                                       : SizeOf(index) / static_cast<std::int64_t>(s.Kind.EntryWidth);
        if (s.Bytes < std::min(now, rows * width))
            return store.Full(s.A) + ": length " + std::to_string(s.Bytes) + " would cut records its index names (" +
                   std::to_string(rows) + " records)";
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
    // Nothing is written that the roll-forward would refuse to obey.
    auto refuse = [&](const std::string& line, const std::string& why) {
        throw std::invalid_argument("commit journal line \"" + line + "\" would not be obeyed: " + why);
    };
    for (const TReplaceGroup::TRename& r : renames) {
        const std::string line = "R\t" + Relative(folder, r.Tmp) + "\t" + Relative(folder, r.Path);
        if (const std::string bad = BadRename(Relative(folder, r.Tmp), Relative(folder, r.Path)); !bad.empty())
            refuse(line, bad);
        text += line + "\n";
    }
    for (const TLength& l : lengths) {
        if (l.Bytes < 0) continue;
        const std::string line = "L\t" + Relative(folder, l.Path) + "\t" + std::to_string(l.Bytes);
        TLengthKind kind;
        if (const std::string bad = BadLength(Relative(folder, l.Path), l.Bytes, kind); !bad.empty()) refuse(line, bad);
        text += line + "\n";
    }
    text += "E\n";
    WriteFileDurably(path, text);
}

bool TCommitJournal::HoldsLength(const std::string& path, const TLength& length)
{
    try {
        TLengthKind kind;
        return length.Bytes >= 0 && BadLength(Relative(FolderOf(path), length.Path), length.Bytes, kind).empty();
    } catch (const std::invalid_argument&) {
        return false;
    }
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
    std::string text;
    // A folder, FIFO, device or link in the journal's place names nothing a commit wrote.
    const TSideFile side = ReadSideFile(path, text);
    if (side.State == TSideFile::Missing) return log;
    if (side.State == TSideFile::SetAside)
        throw TJournalRejected(path, "it is " + side.What + ", not a file", side.KeptAs);
    if (side.State != TSideFile::Read) throw std::system_error(EIO, std::generic_category(), side.Notice);
    std::vector<TStep> steps;
    std::string why = ReadSteps(text, steps);
    const std::string folder = FolderOf(path);
    TStoreFolder store(folder);
    std::vector<TOpened> opened;
    if (why.empty()) {
        if (!store.IsOpen()) throw std::system_error(errno, std::generic_category(), "cannot open " + folder);
        why = OpenSteps(store, steps, opened);
    }
    if (!why.empty()) throw TJournalRejected(path, why, SetAsideFile(path));
    // Done through what was opened and looked at, never through the names again.
    auto nameOf = [](const std::string& rel) {
        return rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    };
    std::vector<std::string> renamed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TStep& s = steps[i];
        const TOpened& o = opened[i];
        if (o.File < 0) continue; // renamed before the cut, or a data file never made
        if (s.Form == 'R') {
            const std::string file = store.Full(s.B);
            DropKeptMapping(file);
            if (::renameat(o.Folder, nameOf(s.A).c_str(), o.Folder, nameOf(s.B).c_str()) != 0)
                throw TSyncError(errno, "cannot replace " + file, file);
            renamed.push_back(file);
            log.push_back("commit finished: " + file + " put in place");
        } else {
            const std::string file = store.Full(s.A);
            const std::int64_t now = SizeOf(o.File);
            if (now <= s.Bytes) continue;
            DropKeptMapping(o.File);
            if (::ftruncate(o.File, s.Bytes) != 0)
                throw std::system_error(errno, std::generic_category(), "cannot cut " + file);
            SyncTogether({o.File}, {file});
            log.push_back("commit finished: " + file + " cut back from " + std::to_string(now) + " to " +
                          std::to_string(s.Bytes) + " bytes");
        }
    }
    SyncFoldersOf(renamed);
    Remove(path);
    return log;
}
