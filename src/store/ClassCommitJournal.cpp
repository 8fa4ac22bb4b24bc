#include "store/ClassCommitJournal.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "store/ClassKijunTime.h"
#include "store/MappedView.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreAgreement.h"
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
    std::string Name; // the kind as the counts file names it
    std::size_t Width = 0;
    std::string Index; // the kind's main index
    std::size_t EntryWidth = 0;
    std::string Counter; // split files: the row counter, whose line of Tag counts them
    std::string Tag;
    std::size_t TagAt = 0; // where an entry of the index names its file's tag
};

bool LengthKind(const std::string& rel, TLengthKind& out)
{
    const struct
    {
        const char* Name;
        std::string Data, Index;
        std::size_t Width, EntryWidth;
    } single[] = {{"RA", StoreName(GetRADatPath()), StoreName(GetRAIdxPath()), StoreWidth::RA, IdxLayout::RA.Width},
                  {"HR", StoreName(GetHRDatPath()), StoreName(GetHRIdxPath()), StoreWidth::HR, IdxLayout::HR.Width},
                  {"UM", StoreName(GetUMDatPath()), StoreName(GetUMIdxPath()), StoreWidth::UM, IdxLayout::UM.Width},
                  {"HN", StoreName(GetHNDatPath()), StoreName(GetHNIdxPath()), StoreWidth::HN, IdxLayout::HN.Width},
                  {"NU", StoreName(GetNUDatPath()), StoreName(GetNUIdxPath()), StoreWidth::NU, IdxLayout::NU.Width}};
    for (const auto& k : single)
        if (rel == k.Data) {
            out = {k.Name, k.Width, k.Index, k.EntryWidth, {}, {}, 0};
            return true;
        }
    const struct
    {
        const char* Name;
        std::string Counter, Index;
        std::size_t TagWidth, Width, EntryWidth, TagAt;
    } split[] = {
        {"SE", StoreName(GetSEMaxRowIdxPath()), StoreName(GetSEIdxPath()), 3, StoreWidth::SE, IdxLayout::SE.Width,
         IdxLayout::SE.KeyLength},
        {"SD", StoreName(GetSDMaxRowIdxPath()), StoreName(GetSDIdxPath()), 3, StoreWidth::SE, IdxLayout::SD.Width,
         IdxLayout::SD.KeyLength},
        {"SK", StoreName(GetSKMaxRowIdxPath()), StoreName(GetSKIdxPath()), 4, StoreWidth::SK, IdxLayout::SK.Width, 10}};
    for (const auto& k : split) {
        const std::string folder = fs::path(k.Counter).parent_path().generic_string();
        if (IsSplitFile(rel, folder, k.TagWidth)) {
            out = {k.Name, k.Width, k.Index, k.EntryWidth, k.Counter, rel.substr(folder.size() + 1, k.TagWidth),
                   k.TagAt};
            return true;
        }
    }
    return false;
}

// A file a commit replaces whole through its temporary: the indexes, the row counters
// and the counts file.
bool CommitReplaces(const std::string& rel)
{
    for (auto path :
         {GetUMIdxPath, GetUM2IdxPath, GetRAIdxPath, GetSEIdxPath, GetSDIdxPath, GetHRIdxPath, GetHNIdxPath,
          GetSKIdxPath, GetNUIdxPath, GetNU2IdxPath, GetSEMaxRowIdxPath, GetSDMaxRowIdxPath, GetSKMaxRowIdxPath})
        if (rel == StoreName(path())) return true;
    return rel == "IndexCounts.lst";
}

// The record width of a data file only an update replaces whole (a file of its reset
// list); 0 for another file.
std::size_t UpdateReplaces(const std::string& rel)
{
    const struct
    {
        std::string (*Path)();
        std::size_t Width;
    } files[] = {{GetHNDatPath, StoreWidth::HN},
                 {GetBRDatPath, StoreWidth::BR},
                 {GetBTDatPath, StoreWidth::BT},
                 {GetNUDatPath, StoreWidth::NU},
                 {GetUMDatPath, StoreWidth::UM}};
    for (const auto& f : files)
        if (rel == StoreName(f.Path())) return f.Width;
    const std::string years = fs::path(StoreName(GetSKDatPath("2000"))).parent_path().generic_string();
    const std::string standard = fs::path(StoreName(GetKijunTimeDatPath("2000"))).parent_path().generic_string();
    if (IsSplitFile(rel, years, 4)) return StoreWidth::SK;
    if (IsSplitFile(rel, standard, 4)) return static_cast<std::size_t>(TKijunTimeStore::StoreRecordLength);
    return 0;
}

// The kinds an update resets whole (their data, every index and the row counter): the
// counts file it leaves holds none of their counts.
constexpr const char* UpdateKinds[] = {"UM", "UM2", "NU", "NU2", "HN", "SK"};

bool IsUpdateKind(std::string_view kind)
{
    return std::find(std::begin(UpdateKinds), std::end(UpdateKinds), kind) != std::end(UpdateKinds);
}

// An index or row counter of a kind an update resets, or the counts file: what an
// update replaces besides its data files.
bool UpdateResets(const std::string& rel)
{
    if (rel == "IndexCounts.lst" || rel == StoreName(GetSKMaxRowIdxPath())) return true;
    for (const TIndexShape& k : IndexShapes())
        if (IsUpdateKind(k.Name) && rel == StoreName(k.IndexPath())) return true;
    return false;
}

// Why a line is not one the commit or the update writes (by its form alone); empty
// when it is. An update replaces the files of the kinds it resets and nothing else.
std::string BadRename(const std::string& temp, const std::string& file, bool update)
{
    if (temp != file + ".tmp") return "not the commit's temporary of the file it replaces";
    if (update) return UpdateReplaces(file) || UpdateResets(file) ? std::string() : "not a file an update replaces";
    if (CommitReplaces(file)) return {};
    if (UpdateReplaces(file) == 0) return "not a file a commit or an update replaces";
    return "a data file only an update replaces whole, in a commit's journal";
}

std::string BadLength(const std::string& file, std::int64_t bytes, TLengthKind& kind)
{
    if (!LengthKind(file, kind)) return "not a data file a commit appends to";
    if (bytes % static_cast<std::int64_t>(kind.Width) != 0)
        return "length " + std::to_string(bytes) + " is not whole records of " + std::to_string(kind.Width) + " bytes";
    return {};
}

// A commit writes a few dozen lines and an update one for each file of its reset list:
// a journal far beyond that is none of theirs, and is refused unread.
constexpr std::int64_t MaxJournalBytes = 256 * 1024;
constexpr std::size_t MaxJournalLines = 1000;
// The first field of a journal's first line: only an update replaces data files whole.
constexpr char CommitMark = 'J', UpdateMark = 'U';
const std::string CountsRel = "IndexCounts.lst";

// One line of the journal.
struct TStep
{
    char Form = 0;    // 'R' or 'L'
    std::string A, B; // relative: the temporary and the file, or the data file
    std::int64_t Bytes = 0;
    TLengthKind Kind; // L
};

// The journal's first line: who wrote it and the store states it leads from and to.
struct THead
{
    bool Update = false;
    std::string From, To;
};

std::uint64_t Fnv(std::string_view bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

bool IsHex(std::string_view text)
{
    return text.size() == 16 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A state as StateOf writes it: "<generation>/<hash>", "-" for no counts file.
bool IsState(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash > 18) return false;
    const std::string_view gen = text.substr(0, slash), hash = text.substr(slash + 1);
    return std::all_of(gen.begin(), gen.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (hash == "-" || IsHex(hash));
}

std::int64_t GenerationOfState(std::string_view state)
{
    std::int64_t gen = 0;
    std::from_chars(state.data(), state.data() + state.find('/'), gen);
    return gen;
}

// Reads the journal's lines into steps; gives why it cannot be obeyed, empty when it can.
// Only what the commit writes is taken: its head, its two line forms and the end line
// with the checksum of the lines before it, an R line renaming a file's own temporary
// onto it (the counts file's last), an L line naming a data file of an indexed kind with
// a length in whole records; no file named twice.
std::string ReadSteps(std::string_view text, std::vector<TStep>& steps, THead& head)
{
    const std::size_t endLine = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
    const std::size_t endAt = endLine == std::string_view::npos ? 0 : endLine + 1;
    const std::string_view end = text.substr(endAt);
    if (text.empty() || text.back() != '\n' || end.substr(0, 1) != "E") return "it has no end line";
    const std::string_view lines = text.substr(0, endAt);
    if (end == "E\n" || lines.substr(0, 2) == "R\t" || lines.substr(0, 2) == "L\t" || lines.substr(0, 2) == "U\n")
        return "it names no store state (a journal of an older version): nothing proves it is this store's";
    if (end.size() != 2 + 16 + 1 || end[1] != '\t' || !IsHex(end.substr(2, 16))) return "its end line is no checksum";
    if (end.substr(2, 16) != Hex(Fnv(lines))) return "its checksum does not match its lines (it was altered)";
    const std::size_t headEnd = lines.find('\n');
    const std::string_view first = lines.substr(0, headEnd);
    const std::size_t tab1 = first.find('\t'),
                      tab2 = tab1 == std::string_view::npos ? tab1 : first.find('\t', tab1 + 1);
    if (first.size() < 2 || (first[0] != CommitMark && first[0] != UpdateMark) || tab1 != 1 ||
        tab2 == std::string_view::npos || !IsState(first.substr(2, tab2 - 2)) || !IsState(first.substr(tab2 + 1)))
        return "line 1: not the head a commit writes";
    head.Update = first[0] == UpdateMark;
    head.From = std::string(first.substr(2, tab2 - 2));
    head.To = std::string(first.substr(tab2 + 1));
    if (GenerationOfState(head.To) != GenerationOfState(head.From) + 1)
        return "line 1: the state it leaves is not the next one";
    const bool update = head.Update;
    std::size_t start = headEnd + 1, number = 1;
    const std::size_t body = lines.size();
    std::set<std::string, std::less<>> named;
    while (start < body) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (++number > MaxJournalLines) return "more than " + std::to_string(MaxJournalLines) + " lines";
        const std::string where = "line " + std::to_string(number) + ": ";
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.emplace_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos || fields.size() > 3) break;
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
            if (const std::string bad = BadRename(s.A, s.B, update); !bad.empty()) return shown + bad;
            if (!steps.empty() && steps.back().Form == 'R' && steps.back().B == CountsRel)
                return shown + "a rename after the counts file's, which comes last";
        } else {
            const std::string& digits = fields[2];
            if (digits.empty() || digits.size() > 18 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return where + "length \"" + digits + "\" is not a length";
            s.A = fields[1];
            s.Bytes = std::stoll(digits);
            if (update) return shown + "a length in an update's journal (an update appends to no file)";
            if (const std::string bad = BadLength(s.A, s.Bytes, s.Kind); !bad.empty()) return shown + bad;
        }
        // A commit names each file once: a second line for one is no commit's.
        for (const std::string* name : {&s.A, &s.B})
            if (!name->empty() && !named.insert(*name).second) return shown + "names " + *name + " a second time";
        steps.push_back(std::move(s));
    }
    if (std::none_of(steps.begin(), steps.end(), [](const TStep& s) { return s.Form == 'R' && s.B == CountsRel; }))
        return "it does not rename the counts file, as every commit does";
    return {};
}

// What the roll-forward saw of a file: which file it was and its length.
struct TLook
{
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    std::int64_t Size = 0;
};

// The store's folder as the roll-forward opens it: every folder on a path opened in turn
// without following a link, every file looked at through what was opened. A file a
// link leads to (a symbolic link, a second name of a file: a hard link) is no file of
// the store, whatever its name. Only the folders stay open (a few): a file is opened
// when it is read or cut, and then must be the file looked at.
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
            FFolders[parent] = OpenBelow(parent, true, O_RDONLY | O_DIRECTORY, reason, nullptr);
            FWhy[parent] = reason;
        }
        if (!FWhy[parent].empty()) why = FWhy[parent];
        return FFolders[parent];
    }

    // Looks at the file: not there, or a plain file of the store (else why says what).
    TLook Look(const std::string& rel, bool write, std::string& why)
    {
        TLook look;
        const int fd = OpenBelow(rel, false, write ? O_RDWR : O_RDONLY, why, &look);
        if (fd >= 0) ::close(fd);
        return look;
    }

    // Opens the file looked at before (the caller closes it); raises when another stands
    // at its name now.
    int Reopen(const std::string& rel, const TLook& look, bool write)
    {
        std::string why;
        TLook now;
        const int fd = OpenBelow(rel, false, write ? O_RDWR : O_RDONLY, why, &now);
        if (fd >= 0 && now.Dev == look.Dev && now.Ino == look.Ino) return fd;
        if (fd >= 0) ::close(fd);
        throw std::system_error(EAGAIN, std::generic_category(), Full(rel) + " changed while the journal was read");
    }

    // The names of a folder's files (no link followed; "" the store's folder itself);
    // empty when it is not there.
    std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        std::string why;
        const int above = folder.empty() ? FRoot : FolderOf(folder + "/x", why);
        if (above < 0 || !why.empty()) return names;
        const int fd = ::openat(above, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0) ::close(fd);
            return names;
        }
        while (const dirent* e = ::readdir(dir))
            names.emplace_back(e->d_name);
        ::closedir(dir);
        return names;
    }

private:
    // Opens a file or folder of its folder as what it is looked at as, never following
    // a link: a name changed between the look and the open is no longer the same thing.
    // Nothing but a plain file or a folder is opened (a FIFO or a device would block or
    // act). -1 and no reason when it does not exist.
    int OpenBelow(const std::string& rel, bool folder, int flags, std::string& why, TLook* look)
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
        if (look) *look = {true, opened.st_dev, opened.st_ino, static_cast<std::int64_t>(opened.st_size)};
        return fd;
    }

    std::string FFolder;
    int FRoot = -1;
    std::map<std::string, int> FFolders;
    std::map<std::string, std::string> FWhy;
};

// Each step with what the roll-forward saw for it.
struct TOpened
{
    int Folder = -1;      // R: the folder of both names
    TLook File;           // R: the temporary (not there: renamed before the cut); L: the data file
    bool Skipped = false; // L: not cut, its kind left to the store check
};

// The store's files as they stand once the journal's renames are done, read through
// what the roll-forward looked at: a temporary still there stands for its file, a data
// file as far as its committed length. Views stay mapped while the journal is judged,
// and go before anything is cut.
class TInForce
{
public:
    // before: the files as they stand now, at their names, before any rename.
    TInForce(TStoreFolder& store, const std::vector<TStep>& steps, const std::vector<TOpened>& opened,
             bool before = false)
        : FStore(store), FSteps(steps), FOpened(opened), FBefore(before)
    {
    }

    // The step that puts the file in place with a temporary still there; -1 for none.
    std::ptrdiff_t Replacing(const std::string& rel) const
    {
        for (std::size_t i = 0; i < FSteps.size() && !FBefore; ++i)
            if (FSteps[i].Form == 'R' && FSteps[i].B == rel && FOpened[i].File.Exists)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    bool Replaced(const std::string& rel) const { return Replacing(rel) >= 0; }

    // The committed length the journal names for a data file; -1 for none.
    std::int64_t Committed(const std::string& rel) const
    {
        for (const TStep& s : FSteps)
            if (!FBefore && s.Form == 'L' && s.A == rel) return s.Bytes;
        return -1;
    }

    // The file's bytes as it will stand (nothing when it will not be there).
    std::optional<std::string_view> Bytes(const std::string& rel, std::string& why)
    {
        if (auto it = FViews.find(rel); it != FViews.end()) return View(*it->second);
        const std::ptrdiff_t step = Replacing(rel);
        const std::string& name = step >= 0 ? FSteps[static_cast<std::size_t>(step)].A : rel;
        const TLook look = step >= 0 ? FOpened[static_cast<std::size_t>(step)].File : FStore.Look(name, false, why);
        if (!why.empty() || !look.Exists) return std::nullopt;
        const int fd = FStore.Reopen(name, look, false);
        auto& held = FViews[rel];
        held = std::make_unique<THeld>();
        // A file too short to map (empty) is read instead.
        if (!held->Map.Map(fd, static_cast<std::size_t>(look.Size), TMappedView::TAccess::Random)) {
            held->Text.resize(static_cast<std::size_t>(look.Size));
            std::size_t got = 0;
            while (got < held->Text.size()) {
                const ssize_t n =
                    ::pread(fd, held->Text.data() + got, held->Text.size() - got, static_cast<off_t>(got));
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            held->Text.resize(got);
        }
        ::close(fd);
        return View(*held);
    }

    // A data file's records up to its committed length.
    std::optional<std::string_view> CommittedBytes(const std::string& rel, std::string& why)
    {
        std::optional<std::string_view> bytes = Bytes(rel, why);
        const std::int64_t committed = Committed(rel);
        if (bytes && committed >= 0 && static_cast<std::int64_t>(bytes->size()) > committed)
            bytes = bytes->substr(0, static_cast<std::size_t>(committed));
        return bytes;
    }

    // The split files of a folder as they will stand, by tag: their records.
    std::map<std::string, std::int64_t, std::less<>> SplitRecords(const std::string& folder, std::size_t tagWidth,
                                                                  std::size_t width, std::string& why)
    {
        std::set<std::string> names;
        for (const std::string& name : FStore.Names(folder))
            names.insert(name);
        for (const TStep& s : FSteps)
            if (s.Form == 'R' && IsSplitFile(s.B, folder, tagWidth)) names.insert(s.B.substr(folder.size() + 1));
        std::map<std::string, std::int64_t, std::less<>> files;
        for (const std::string& name : names) {
            if (!IsDigitName(name, tagWidth)) continue;
            const std::string rel = folder + "/" + name;
            const std::ptrdiff_t step = Replacing(rel);
            const TLook look = step >= 0 ? FOpened[static_cast<std::size_t>(step)].File : FStore.Look(rel, false, why);
            if (!why.empty()) return files;
            // The blank line an update writes holds no record.
            if (look.Exists) files[name.substr(0, tagWidth)] = look.Size / static_cast<std::int64_t>(width);
        }
        return files;
    }

private:
    struct THeld
    {
        TMappedView Map;
        std::string Text;
    };
    static std::string_view View(const THeld& h)
    {
        return h.Map.IsMapped() ? std::string_view(h.Map.Data(), h.Map.Size()) : std::string_view(h.Text);
    }

    TStoreFolder& FStore;
    const std::vector<TStep>& FSteps;
    const std::vector<TOpened>& FOpened;
    bool FBefore = false;
    std::map<std::string, std::unique_ptr<THeld>> FViews;
};

// The counts file as it will stand ("KIND count" lines); nothing when it is not there or
// holds anything else.
std::optional<std::map<std::string, std::int64_t, std::less<>>> CountsOf(std::optional<std::string_view> text,
                                                                         std::string* bad)
{
    if (!text) return std::nullopt;
    std::map<std::string, std::int64_t, std::less<>> counts;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string_view::npos) end = text->size();
        const std::string_view line = text->substr(start, end - start);
        start = end + 1;
        const std::size_t blank = line.find(' ');
        const std::string_view digits = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        std::int64_t count = 0;
        const auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        if (blank == std::string_view::npos || digits.empty() || digits.front() == '-' || digits.front() == '+' ||
            ec != std::errc() || at != digits.data() + digits.size() ||
            !counts.emplace(std::string(line.substr(0, blank)), count).second) {
            if (bad) *bad = "line \"" + PrintableText(line) + "\" is no count";
            return std::nullopt;
        }
    }
    return counts;
}

// Every temporary the journal puts in place, judged with what stands beside it once the
// renames are done: an index names rows of its data holding its keys, in key order, as
// many as the counts say; a row counter counts no more records than its files hold, and
// every file holding records; a data file an update replaces holds whole records. Gives
// why one fails, empty when all agree; culprit names the temporary that failed, if one did.
std::string JudgeTemporaries(TInForce& inForce, const std::vector<TStep>& steps, bool update, std::string& culprit)
{
    std::string why;
    const std::string countsRel = "IndexCounts.lst";
    std::string bad;
    const auto counts = CountsOf(inForce.Bytes(countsRel, why), &bad);
    if (!why.empty()) return why;
    auto blame = [&](const std::string& rel) {
        if (inForce.Replaced(rel)) culprit = rel + ".tmp";
        return culprit.empty() ? rel : culprit;
    };
    if (inForce.Replaced(countsRel) && !counts) return blame(countsRel) + ": " + bad;
    for (const TStep& s : steps) {
        if (s.Form != 'R' || !inForce.Replaced(s.B)) continue;
        if (const std::size_t width = UpdateReplaces(s.B)) {
            const auto bytes = inForce.Bytes(s.B, why);
            if (!why.empty()) return why;
            if (bytes && *bytes != UpdateBlankLine && bytes->size() % width != 0)
                return blame(s.B) + " holds " + std::to_string(bytes->size()) + " bytes, not whole records of " +
                       std::to_string(width);
        }
    }
    for (const TIndexShape& k : IndexShapes()) {
        const std::string indexRel = StoreName(k.IndexPath());
        const std::string folder = k.Folder ? std::string(k.Folder) : std::string();
        bool dataReplaced = false;
        for (const TStep& s : steps)
            if (s.Form == 'R' && inForce.Replaced(s.B) &&
                (k.Folder ? IsSplitFile(s.B, folder, k.TagWidth) : s.B == StoreName(k.DataPath({}))))
                dataReplaced = true;
        if (!inForce.Replaced(indexRel) && !dataReplaced && !inForce.Replaced(countsRel)) continue;
        const auto index = inForce.Bytes(indexRel, why);
        if (!why.empty()) return why;
        // No index, or one an update reset: the store check builds it from the data.
        if (!index || (update && *index == UpdateBlankLine)) continue;
        // An index in force, not replaced, is judged by the store check; here only its
        // count in the counts file the journal puts in place.
        if (!inForce.Replaced(indexRel) && !dataReplaced) {
            std::int64_t counted = -1;
            if (counts)
                if (auto it = counts->find(std::string_view(k.Name)); it != counts->end()) counted = it->second;
            const std::int64_t entries =
                *index == UpdateBlankLine ? 0 : static_cast<std::int64_t>(index->size() / k.Layout.Width);
            if (counted >= 0 && counted != entries)
                return blame(countsRel) + " does not agree with " + indexRel + ": it counts " +
                       std::to_string(counted) + " entries where " + indexRel + " holds " + std::to_string(entries);
            continue;
        }
        const TDataBytes data = [&](std::string_view tag) -> std::optional<std::string_view> {
            const auto bytes = inForce.CommittedBytes(StoreName(k.DataPath(tag)), why);
            return why.empty() ? bytes : std::nullopt;
        };
        std::int64_t records = -1;
        if (update) {
            // An update leaves nothing to its check: every index names every record (the dam indexes too).
            records = 0;
            if (k.Folder) {
                for (const auto& [tag, n] : inForce.SplitRecords(folder, k.TagWidth, k.RecordWidth, why))
                    records += n;
            } else if (const auto bytes = data({})) {
                records = static_cast<std::int64_t>(bytes->size() / k.RecordWidth);
            }
        }
        // The dam indexes are counted too: a short one is no less a loss.
        std::int64_t counted = -1;
        if (counts)
            if (auto it = counts->find(std::string_view(k.Name)); it != counts->end()) counted = it->second;
        const std::string disagreement = IndexDisagreement(k, *index, data, records, counted);
        if (!why.empty()) return why;
        if (!disagreement.empty()) {
            // The temporary whose bytes are judged wrong: the index's, else the data's,
            // else the counts file's.
            if (!inForce.Replaced(indexRel))
                for (const TStep& s : steps)
                    if (s.Form == 'R' && inForce.Replaced(s.B) && UpdateReplaces(s.B)) blame(s.B);
            if (culprit.empty() && !inForce.Replaced(indexRel) && inForce.Replaced(countsRel))
                return blame(countsRel) + " does not agree with " + indexRel + ": " + disagreement;
            return blame(indexRel) + " does not agree: " + disagreement;
        }
    }
    const struct
    {
        std::string (*Path)();
        std::size_t TagWidth, Width;
    } counters[] = {{GetSEMaxRowIdxPath, 3, StoreWidth::SE},
                    {GetSDMaxRowIdxPath, 3, StoreWidth::SE},
                    {GetSKMaxRowIdxPath, 4, StoreWidth::SK}};
    for (const auto& c : counters) {
        const std::string rel = StoreName(c.Path());
        const std::string folder = fs::path(rel).parent_path().generic_string();
        bool involved = inForce.Replaced(rel);
        for (const TStep& s : steps)
            if (s.Form == 'R' && inForce.Replaced(s.B) && IsSplitFile(s.B, folder, c.TagWidth)) involved = true;
        if (!involved) continue;
        const auto text = inForce.Bytes(rel, why);
        if (!why.empty()) return why;
        // A counter an update reset: the store check counts the files anew.
        if (update && text && *text == UpdateBlankLine) continue;
        const auto files = inForce.SplitRecords(folder, c.TagWidth, c.Width, why);
        if (!why.empty()) return why;
        const auto fileOf = [&](std::string_view tag) { return folder + "/" + std::string(tag) + ".DAT"; };
        if (const std::string disagreement =
                CounterDisagreement(text.value_or(std::string_view()), c.TagWidth, files, update, fileOf);
            !disagreement.empty())
            return blame(rel) + " " + disagreement;
    }
    return {};
}

// The committed rows of a data file as the committed sources give them, as they stand
// once the renames are done: the counts file, the kind's index and, for a split file, its
// row counter. Gives the most any of them says; which is set when one is missing or
// cannot be read or they disagree: nothing may then be cut by the journal's word alone.
std::int64_t CommittedRows(TInForce& inForce, const TStep& s, std::string& which, std::string& why)
{
    const TLengthKind& k = s.Kind;
    const std::int64_t most = 0;
    auto doubt = [&](const std::string& text) {
        if (which.empty()) which = text;
    };
    std::string bad;
    const auto counts = CountsOf(inForce.Bytes("IndexCounts.lst", why), &bad);
    if (!why.empty()) return -1;
    std::int64_t counted = -1;
    if (!counts)
        doubt(bad.empty() ? "no counts file" : "the counts file unreadable (" + bad + ")");
    else if (const auto it = counts->find(std::string_view(k.Name)); it == counts->end())
        doubt("the counts file holds no count of " + k.Name);
    else
        counted = it->second;
    const auto index = inForce.Bytes(k.Index, why);
    if (!why.empty()) return -1;
    std::int64_t entries = -1;
    if (!index)
        doubt(k.Index + " missing");
    else
        entries = static_cast<std::int64_t>(index->size() / k.EntryWidth);
    if (entries >= 0 && counted >= 0 && entries != counted)
        doubt(k.Index + " holds " + std::to_string(entries) + " entries where the counts say " +
              std::to_string(counted));
    if (k.Counter.empty()) return std::max({most, counted, entries});
    // A split file: the rows its counter and the index name of it.
    const auto text = inForce.Bytes(k.Counter, why);
    if (!why.empty()) return -1;
    std::map<std::string, std::int64_t, std::less<>> rows;
    std::int64_t sum = 0;
    const std::size_t lineWidth = k.Tag.size() + 10;
    if (!text) doubt(k.Counter + " missing");
    for (std::size_t at = 0; text && at + lineWidth <= text->size(); at += lineWidth) {
        const std::string_view line = text->substr(at, lineWidth);
        if (line.substr(lineWidth - 2) != "\r\n" ||
            !std::all_of(line.begin(), line.end() - 2, [](char c) { return c >= '0' && c <= '9'; })) {
            doubt(k.Counter + " unreadable");
            break;
        }
        std::int64_t n = 0;
        for (char c : line.substr(k.Tag.size(), 8))
            n = n * 10 + (c - '0');
        rows[std::string(line.substr(0, k.Tag.size()))] = n;
        sum += n;
    }
    std::int64_t own = -1;
    if (const auto it = rows.find(std::string_view(k.Tag)); it != rows.end())
        own = it->second;
    else if (text)
        doubt(k.Counter + " holds no counter of " + k.Tag);
    // The index's entries of the file: each names one of its counted records (the
    // offspring index keeps one entry for a horse found in two year files).
    std::int64_t ofTag = 0;
    for (std::int64_t i = 0; index && i < entries; ++i)
        if (index->substr(static_cast<std::size_t>(i) * k.EntryWidth + k.TagAt, k.Tag.size()) == k.Tag) ++ofTag;
    const bool fewerAllowed = k.Name == "SK";
    if (own >= 0 && (ofTag > own || (!fewerAllowed && (ofTag != own || sum != entries))))
        doubt(k.Counter + " counts " + std::to_string(own) + " records of " + k.Tag + " where " + k.Index + " names " +
              std::to_string(ofTag));
    return std::max({most, own, ofTag});
}

// Judges every L line against the committed sources: one whose sources are missing or
// disagree cuts nothing, and its kind is left to the store check (flagged); one that would
// cut what they name, as they stand after the renames or as they stand now, is refused
// (the journal is then not obeyed).
std::string JudgeLengths(TInForce& inForce, TInForce& standing, const std::vector<TStep>& steps,
                         std::vector<TOpened>& opened, std::vector<std::string>& notCut)
{
    std::string why;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TStep& s = steps[i];
        if (s.Form != 'L' || !opened[i].File.Exists) continue;
        const std::int64_t now = opened[i].File.Size;
        if (now <= s.Bytes) continue; // nothing to cut
        std::string which, held;
        const std::int64_t before = CommittedRows(standing, s, held, why);
        if (!why.empty()) return why;
        const std::int64_t rows = std::max(before, CommittedRows(inForce, s, which, why));
        if (!why.empty()) return why;
        if (!which.empty()) {
            opened[i].Skipped = true;
            notCut.push_back(s.Kind.Name + "\t" + s.A + " not cut to " + std::to_string(s.Bytes) + " bytes (" + which +
                             ")");
            continue;
        }
        const std::int64_t width = static_cast<std::int64_t>(s.Kind.Width);
        if (s.Bytes < std::min(now, rows * width))
            return s.A + ": length " + std::to_string(s.Bytes) + " would cut records its index names (" +
                   std::to_string(rows) + " records)";
    }
    return {};
}

// Whether the journal was written on the store as it stands: the counts file in force is
// the state it was written on (its renames are still to do, the counts temporary the
// state it leaves) or the state it leaves (every rename done: no temporary may be left).
// Gives why not, empty when it was; done says the renames are done.
std::string JudgeState(TInForce& now, TInForce& after, const std::vector<TStep>& steps,
                       const std::vector<TOpened>& opened, const THead& head, bool& done, std::string& culprit)
{
    std::string why;
    const std::string state = TCommitJournal::StateOf(now.Bytes(CountsRel, why));
    if (!why.empty()) return why;
    if (state == head.From) {
        done = false;
        if (!after.Replaced(CountsRel))
            return "its counts temporary is gone, yet the store is at the state it was written on";
        const std::string next = TCommitJournal::StateOf(after.Bytes(CountsRel, why));
        if (!why.empty()) return why;
        if (next == head.To) return {};
        culprit = CountsRel + ".tmp";
        return culprit + " is not the counts file the journal names";
    }
    if (state == head.To) {
        done = true;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].Form == 'R' && opened[i].File.Exists)
                return steps[i].A + " is there, yet the counts file renamed after it is in place";
        return {};
    }
    const std::int64_t written = GenerationOfState(head.From), stands = GenerationOfState(state);
    return std::string("it was written for ") + (written < stands ? "an older state of the store" : "another store") +
           " (at commit " + std::to_string(written) + "; the store is at commit " + std::to_string(stands) + ")";
}

// A row counter's lines by tag; lines of another form are left out (the counter is
// judged by its checker).
std::map<std::string, std::int64_t, std::less<>> CounterLines(std::optional<std::string_view> text,
                                                              std::size_t tagWidth)
{
    std::map<std::string, std::int64_t, std::less<>> lines;
    const std::size_t width = tagWidth + 10;
    for (std::size_t at = 0; text && at + width <= text->size(); at += width) {
        const std::string_view line = text->substr(at, width);
        if (!std::all_of(line.begin(), line.end() - 2, [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::int64_t n = 0;
        std::from_chars(line.data() + tagWidth, line.data() + tagWidth + 8, n);
        lines[std::string(line.substr(0, tagWidth))] = n;
    }
    return lines;
}

// A commit only adds: after its renames no count, index (every index of a kind, the dam
// indexes too) or row counter line may hold less than the store in force holds. An
// update replaces the kinds it resets whole, and their counts go; every other count
// stays. Gives why the journal would take something away, empty when it would not.
std::string JudgeAdds(TInForce& now, TInForce& after, bool update, std::string& culprit)
{
    std::string why;
    if (after.Replaced(CountsRel)) {
        const auto held = CountsOf(now.Bytes(CountsRel, why), nullptr);
        if (!why.empty()) return why;
        const auto next = CountsOf(after.Bytes(CountsRel, why), nullptr);
        if (!why.empty()) return why;
        for (const auto& [kind, count] : held ? *held : std::map<std::string, std::int64_t, std::less<>>()) {
            if (update && (IsUpdateKind(kind) || kind == TCommitJournal::GenerationKey)) continue;
            const auto it =
                next ? next->find(kind) : std::map<std::string, std::int64_t, std::less<>>::const_iterator();
            const std::int64_t left = next && it != next->end() ? it->second : -1;
            if (left >= count) continue;
            culprit = CountsRel + ".tmp";
            return culprit + " would leave the count of " + kind + " at " +
                   (left < 0 ? std::string("none") : std::to_string(left)) + " where the store holds " +
                   std::to_string(count);
        }
    }
    for (const TIndexShape& k : IndexShapes()) {
        const std::string rel = StoreName(k.IndexPath());
        if (!after.Replaced(rel) || (update && IsUpdateKind(k.Name))) continue;
        auto entries = [&](TInForce& view) -> std::int64_t {
            const auto bytes = view.Bytes(rel, why);
            return !bytes || *bytes == UpdateBlankLine ? 0 : static_cast<std::int64_t>(bytes->size() / k.Layout.Width);
        };
        const std::int64_t held = entries(now), left = entries(after);
        if (!why.empty()) return why;
        if (left >= held) continue;
        culprit = rel + ".tmp";
        return culprit + " would leave " + std::to_string(left) + " entries where " + rel + " holds " +
               std::to_string(held);
    }
    const struct
    {
        std::string (*Path)();
        std::size_t TagWidth;
    } counters[] = {{GetSEMaxRowIdxPath, 3}, {GetSDMaxRowIdxPath, 3}, {GetSKMaxRowIdxPath, 4}};
    for (const auto& c : counters) {
        const std::string rel = StoreName(c.Path());
        if (!after.Replaced(rel) || (update && UpdateResets(rel))) continue;
        const auto held = CounterLines(now.Bytes(rel, why), c.TagWidth);
        const auto left = CounterLines(after.Bytes(rel, why), c.TagWidth);
        if (!why.empty()) return why;
        for (const auto& [tag, count] : held) {
            const auto it = left.find(tag);
            if (it != left.end() && it->second >= count) continue;
            culprit = rel + ".tmp";
            return culprit + " would count " + (it == left.end() ? std::string("none") : std::to_string(it->second)) +
                   " records of " + tag + " where " + rel + " counts " + std::to_string(count);
        }
    }
    return {};
}

// Every temporary an R line of the text names that stands at its name as a plain file of
// the store goes aside with a journal that is not obeyed, for inspection: none of them
// ever came into force, and none may be taken up by a later journal. Read from the text
// as it is, so the temporaries of a journal of another form go too.
std::string SetAsideTemporaries(TStoreFolder& store, std::string_view text)
{
    std::string kept;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t', 2);
        if (line.substr(0, 2) != "R\t" || tab == std::string_view::npos) continue;
        const std::string temp(line.substr(2, tab - 2)), file(line.substr(tab + 1));
        if (!BadRelative(temp).empty() || !BadRelative(file).empty() || temp != file + ".tmp" ||
            (!CommitReplaces(file) && UpdateReplaces(file) == 0))
            continue;
        std::string why;
        if (!store.Look(temp, false, why).Exists || !why.empty()) continue;
        const std::string aside = SetAsideFile(store.Full(temp));
        kept += aside.empty() ? "; " + temp + " could not be moved aside" : "; " + temp + " kept as " + aside;
    }
    return kept;
}

std::function<void(const std::string&)>& BeforeRenameHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Looks at every file the steps name; gives why the journal cannot be obeyed, empty
// when it can. Only then is anything done.
std::string LookAtSteps(TStoreFolder& store, const std::vector<TStep>& steps, std::vector<TOpened>& opened)
{
    std::string why;
    for (const TStep& s : steps) {
        TOpened o;
        if (s.Form == 'R') {
            o.File = store.Look(s.A, false, why);
            if (!why.empty()) return why;
            // The file replaced must be a plain file of the store too (or not there yet).
            store.Look(s.B, false, why);
            if (!why.empty()) return why;
            o.Folder = store.FolderOf(s.B, why);
        } else {
            o.File = store.Look(s.A, true, why);
        }
        if (!why.empty()) return why;
        opened.push_back(o);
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
                           const std::vector<TLength>& lengths, TWriter writer)
{
    const std::string folder = FolderOf(path);
    const bool update = writer == TWriter::Update;
    // Nothing is written that the roll-forward would refuse to obey.
    auto refuse = [&](const std::string& line, const std::string& why) {
        throw std::invalid_argument("commit journal line \"" + line + "\" would not be obeyed: " + why);
    };
    // The states it leads from and to: the counts file in force and the one it renames in
    // last.
    if (renames.empty() || Relative(folder, renames.back().Path) != CountsRel)
        throw std::invalid_argument("commit journal would not be obeyed: the counts file is not renamed last");
    auto stateOf = [](const std::string& file) {
        std::string bytes;
        const TSideFile side = ReadSideFile(file, bytes);
        if (side.State == TSideFile::NotRead) throw std::system_error(EIO, std::generic_category(), side.Notice);
        return StateOf(side.State == TSideFile::Read ? std::optional<std::string_view>(bytes) : std::nullopt);
    };
    const std::string from = stateOf(folder + "/" + CountsRel), to = stateOf(renames.back().Tmp);
    if (GenerationOfState(to) != GenerationOfState(from) + 1)
        throw std::invalid_argument("commit journal would not be obeyed: " + renames.back().Tmp +
                                    " does not name the next commit");
    std::string text = std::string(1, update ? UpdateMark : CommitMark) + "\t" + from + "\t" + to + "\n";
    for (const TReplaceGroup::TRename& r : renames) {
        const std::string line = "R\t" + Relative(folder, r.Tmp) + "\t" + Relative(folder, r.Path);
        if (const std::string bad = BadRename(Relative(folder, r.Tmp), Relative(folder, r.Path), update); !bad.empty())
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
    text += "E\t" + Checksum(text) + "\n";
    std::vector<TStep> steps;
    THead read;
    if (const std::string bad = ReadSteps(text, steps, read); !bad.empty())
        throw std::invalid_argument("commit journal would not be obeyed: " + bad);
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

std::vector<std::string> TCommitJournal::RollForward(const std::string& path, std::vector<std::string>* flagged)
{
    std::vector<std::string> log;
    // A journal whose own write was cut off never came into force: it goes as every
    // leftover temporary goes (something else than a file there is set aside).
    if (const std::string line = ClearLeftoverTemporary(path + ".tmp"); !line.empty()) log.push_back(line);
    // A folder, FIFO, device or link in the journal's place names nothing a commit wrote.
    TSideFile side;
    const int fd = OpenSideFile(path, side);
    if (side.State == TSideFile::Missing) return log;
    if (side.State == TSideFile::SetAside)
        throw TJournalRejected(path, "it is " + side.What + ", not a file", side.KeptAs);
    if (fd < 0) throw std::system_error(EIO, std::generic_category(), side.Notice);
    // Read no further than any commit's journal reaches.
    std::string text;
    std::int64_t size = 0;
    {
        struct stat st
        {
        };
        size = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
        if (size >= 0 && size <= MaxJournalBytes) {
            text.resize(static_cast<std::size_t>(size) + 1);
            std::size_t got = 0;
            while (got < text.size()) {
                const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (n < 0) size = -1;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            text.resize(got);
            if (size >= 0) size = static_cast<std::int64_t>(got);
        }
        ::close(fd);
    }
    if (size < 0) throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    if (size > MaxJournalBytes)
        throw TJournalRejected(
            path, "it is longer than any commit writes (more than " + std::to_string(MaxJournalBytes) + " bytes)",
            SetAsideFile(path));
    std::vector<TStep> steps;
    THead head;
    std::string why = ReadSteps(text, steps, head);
    const std::string folder = FolderOf(path);
    TStoreFolder store(folder);
    if (!store.IsOpen()) throw std::system_error(errno, std::generic_category(), "cannot open " + folder);
    std::vector<TOpened> opened;
    std::vector<std::string> notCut;
    if (why.empty()) why = LookAtSteps(store, steps, opened);
    std::string culprit;
    if (why.empty()) {
        // Judged on views that go before anything is cut: the store as it stands and as
        // it will stand once the renames are done.
        TInForce now(store, steps, opened, true), after(store, steps, opened);
        bool done = false;
        why = JudgeState(now, after, steps, opened, head, done, culprit);
        if (why.empty()) why = JudgeTemporaries(after, steps, head.Update, culprit);
        if (why.empty() && !done) why = JudgeAdds(now, after, head.Update, culprit);
        if (why.empty()) why = JudgeLengths(after, now, steps, opened, notCut);
    }
    if (!why.empty()) {
        // The temporary judged wrong and every other the journal names go aside with it,
        // for inspection; none of them is ever put in place.
        if (!culprit.empty()) {
            const std::string kept = SetAsideFile(store.Full(culprit));
            why += kept.empty() ? "; it could not be moved aside" : "; it is kept as " + kept;
        }
        why += SetAsideTemporaries(store, text);
        throw TJournalRejected(path, why, SetAsideFile(path));
    }
    // Done through what was looked at, never through another file at the names.
    auto nameOf = [](const std::string& rel) {
        return rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    };
    std::vector<std::string> renamed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TStep& s = steps[i];
        const TOpened& o = opened[i];
        if (!o.File.Exists || o.Skipped) continue; // renamed before the cut, a data file never made, left
        if (s.Form == 'R') {
            const std::string file = store.Full(s.B);
            if (BeforeRenameHook()) BeforeRenameHook()(file);
            // What goes in place is the file judged: looked at again before the rename, and
            // after it at its new name. Anything else stops the commit, the journal kept.
            auto judged = [&](const std::string& name) {
                struct stat st
                {
                };
                return ::fstatat(o.Folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                       st.st_dev == o.File.Dev && st.st_ino == o.File.Ino;
            };
            if (!judged(nameOf(s.A)))
                throw TSyncError(ESTALE,
                                 store.Full(s.A) + " is not the file judged; the commit stopped, its journal kept",
                                 store.Full(s.A));
            DropKeptMapping(file);
            if (::renameat(o.Folder, nameOf(s.A).c_str(), o.Folder, nameOf(s.B).c_str()) != 0)
                throw TSyncError(errno, "cannot replace " + file, file);
            if (!judged(nameOf(s.B)))
                throw TSyncError(ESTALE, file + " is not the file judged; the commit stopped, its journal kept", file);
            renamed.push_back(file);
            log.push_back("commit finished: " + file + " put in place");
        } else {
            const std::string file = store.Full(s.A);
            const int data = store.Reopen(s.A, o.File, true);
            struct stat st
            {
            };
            const std::int64_t now = ::fstat(data, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
            if (now <= s.Bytes) {
                ::close(data);
                continue;
            }
            DropKeptMapping(data);
            if (::ftruncate(data, s.Bytes) != 0) {
                const int e = errno;
                ::close(data);
                throw std::system_error(e, std::generic_category(), "cannot cut " + file);
            }
            try {
                SyncTogether({data}, {file});
            } catch (...) {
                ::close(data);
                throw;
            }
            ::close(data);
            log.push_back("commit finished: " + file + " cut back from " + std::to_string(now) + " to " +
                          std::to_string(s.Bytes) + " bytes");
        }
    }
    SyncFoldersOf(renamed);
    Remove(path);
    // What was not cut is told, and its kind left to the store check's rebuild.
    for (const std::string& line : notCut) {
        const std::size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        log.push_back("commit finished: " + store.Full(line.substr(tab + 1)) + "; index " + kind +
                      " flagged for rebuild");
        if (flagged && std::find(flagged->begin(), flagged->end(), kind) == flagged->end()) flagged->push_back(kind);
    }
    return log;
}

std::vector<std::string> TCommitJournal::ClearLeftovers(const std::string& path)
{
    std::vector<std::string> log;
    // A journal still there owns its temporaries.
    if (struct stat st; ::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return log;
    const std::string folder = FolderOf(path);
    TStoreFolder store(folder);
    if (!store.IsOpen()) return log;
    // The folders of the files a commit or an update replaces, the store's own first.
    std::set<std::string> folders = {""};
    for (const std::string& file :
         {GetUMIdxPath(), GetRAIdxPath(), GetSEIdxPath(), GetSDIdxPath(), GetHRIdxPath(), GetHNIdxPath(),
          GetSKIdxPath(), GetNUIdxPath(), GetBRDatPath(), GetBTDatPath(), GetKijunTimeDatPath("2000")})
        folders.insert(fs::path(StoreName(file)).parent_path().generic_string());
    const std::string journalTemp = fs::path(path).filename().string() + ".tmp";
    for (const std::string& sub : folders) {
        std::vector<std::string> names = store.Names(sub);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string rel = sub.empty() ? name : sub + "/" + name;
            if (!name.ends_with(".tmp")) continue;
            const std::string file = rel.substr(0, rel.size() - 4);
            if (rel != journalTemp && !CommitReplaces(file) && !UpdateReplaces(file)) continue;
            if (const std::string line = ClearLeftoverTemporary(store.Full(rel)); !line.empty()) log.push_back(line);
        }
    }
    return log;
}

std::string TCommitJournal::PlacesRefusal(const std::string& path, const std::vector<std::string>& folders,
                                          const std::vector<std::string>& files)
{
    const std::string folder = FolderOf(path);
    TStoreFolder store(folder);
    if (!store.IsOpen()) {
        const int e = errno;
        struct stat st;
        if (e == ENOENT && ::lstat(folder.c_str(), &st) != 0) return {}; // no store yet
        return e == ENOTDIR ? folder + " is no folder" : "cannot open " + folder + ": " + std::strerror(e);
    }
    try {
        std::string why;
        for (const std::string& sub : folders) {
            store.FolderOf(sub + "/x", why);
            if (!why.empty()) return why;
        }
        for (const std::string& rel : files) {
            // The counts file's place is the side-file reader's: only a second name of a
            // file there is refused.
            struct stat st;
            if (rel == CountsRel && (::lstat(store.Full(rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
            store.Look(rel, false, why);
            if (!why.empty()) return why;
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::int64_t TCommitJournal::GenerationOf(std::string_view counts)
{
    const std::string key = std::string(GenerationKey) + " ";
    for (std::size_t start = 0; start < counts.size();) {
        std::size_t end = counts.find('\n', start);
        if (end == std::string_view::npos) end = counts.size();
        const std::string_view line = counts.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        std::int64_t gen = 0;
        const std::string_view digits = line.substr(key.size());
        const auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), gen);
        if (ec == std::errc() && at == digits.data() + digits.size() && !digits.empty() && digits.front() != '-' &&
            digits.front() != '+')
            return gen;
    }
    return 0;
}

std::string TCommitJournal::StateOf(const std::optional<std::string_view>& counts)
{
    if (!counts) return "0/-";
    return std::to_string(GenerationOf(*counts)) + "/" + Hex(Fnv(*counts));
}

std::string TCommitJournal::Checksum(std::string_view lines)
{
    return Hex(Fnv(lines));
}

void TCommitJournal::SetBeforeRenameForTesting(std::function<void(const std::string& file)> hook)
{
    BeforeRenameHook() = std::move(hook);
}
