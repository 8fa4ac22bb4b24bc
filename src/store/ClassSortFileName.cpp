/*
 * Sorts data files of the record store and keeps the list of files still waiting in a refuge file,
 * so a cancelled or failed run can be taken up later. A path is matched by folder and name shape
 * to a row of SortKinds, which picks a position-index or a whole-record tree and names the import
 * flag to raise. Paths enter through AddSortFileName or LoadRefuge, reach the disk through
 * NoteRefuge or SyncRefuge, and are worked off by SortRun. SortAllFiles walks fixed files and
 * folders instead of the list. Nested runs share one set of sort buffers, freed when the last user
 * ends.
 */
#include "store/ClassSortFileName.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "platform/RunHooks.h"
#include "store/RbtreeBN.h"
#include "store/UnitFolders.h"
#include "store/UnitSankuRecord.h"
#include "store/RbtreeBR.h"
#include "store/RbtreeBT.h"
#include "store/RbtreeBynaryIndexBN.h"
#include "store/RbtreeBynaryIndexCH.h"
#include "store/RbtreeBynaryIndexH1.h"
#include "store/RbtreeBynaryIndexH6.h"
#include "store/RbtreeBynaryIndexHD.h"
#include "store/RbtreeBynaryIndexHR.h"
#include "store/RbtreeBynaryIndexKS.h"
#include "store/RbtreeBynaryIndexNC.h"
#include "store/RbtreeBynaryIndexNK.h"
#include "store/RbtreeBynaryIndexNN.h"
#include "store/RbtreeBynaryIndexNU.h"
#include "store/RbtreeBynaryIndexO1.h"
#include "store/RbtreeBynaryIndexO2.h"
#include "store/RbtreeBynaryIndexO3.h"
#include "store/RbtreeBynaryIndexO4.h"
#include "store/RbtreeBynaryIndexO5.h"
#include "store/RbtreeBynaryIndexO6.h"
#include "store/RbtreeBynaryIndexRA.h"
#include "store/RbtreeBynaryIndexSD.h"
#include "store/RbtreeBynaryIndexSE.h"
#include "store/RbtreeBynaryIndexUM.h"
#include "store/RbtreeCS.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreFile.h"
#include "store/RbtreeHN.h"
#include "store/RbtreeHS.h"
#include "store/RbtreeHY.h"
#include "store/RbtreeJG.h"
#include "store/RbtreeNB.h"
#include "store/RbtreeNN.h"
#include "store/RbtreeNR.h"
#include "store/RbtreeNS.h"
#include "store/RbtreeRC.h"
#include "store/RbtreeSS.h"
#include "store/RbtreeTK.h"
#include "store/RbtreeWF.h"
#include "store/RbtreeYS.h"

namespace fs = std::filesystem;

namespace {

// How the files of one store folder are named.
enum class TNameShape
{
    Single, // the kind's one file, FileName
    Split3, // "201.DAT": SE and SD
    Year,   // "2015.DAT": SK1 and HC
    PerDay, // "2015/0412.DAT": H1, H6, O1 to O6, HD
};

using TRecordTreeFactory = std::unique_ptr<TRbtreeRecord> (*)();

// Each instantiation is a plain function, so its address fits the Record column; the tree is
// handed out through its base class.
template <class T> std::unique_ptr<TRbtreeRecord> MakeRecordTree()
{
    return std::make_unique<T>();
}

// One row of the folder table. Exactly one of Kind and Record is set: ExecSort tests Kind first
// and otherwise calls Record without a null check.
struct TSortKind
{
    const char* Folder;
    const char* Kind;          // position-index kind, or null for a whole-record kind
    TRecordTreeFactory Record; // whole-record tree, or null
    TNameShape Shape;
    // Null unless Shape is Single; FindSortKind compares it in that case alone.
    const char* FileName;
    const char* Flag; // import flag set by the sort, or null
};

// Folder and Kind may differ: folder "UM1" holds kind "UM". A Kind entered here needs its branch
// in CreateIndexTree, and a Flag its branch in ConfigFlag. A folder may stand here once, since
// FindSortKind decides on the first row whose folder matches.
const TSortKind SortKinds[] = {
    {"UM1", "UM", nullptr, TNameShape::Single, "UM.DAT", "UM"},
    {"HR", "HR", nullptr, TNameShape::Single, "HR.DAT", "HR"},
    {"H1", "H1", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"H6", "H6", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"O1", "O1", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"O2", "O2", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"O3", "O3", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"O4", "O4", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"O5", "O5", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"O6", "O6", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"KS", "KS", nullptr, TNameShape::Single, "KS.DAT", nullptr},
    {"CH", "CH", nullptr, TNameShape::Single, "CH.DAT", nullptr},
    {"BR1", nullptr, MakeRecordTree<TRbtreeBR>, TNameShape::Single, "BR.DAT", nullptr},
    {"BN", nullptr, MakeRecordTree<TRbtreeBN>, TNameShape::Single, "BN.DAT", nullptr},
    {"RA", "RA", nullptr, TNameShape::Single, "RA.DAT", "RA"},
    {"SE", "SE", nullptr, TNameShape::Split3, nullptr, "SE"},
    {"SD", "SD", nullptr, TNameShape::Split3, nullptr, "SD"},
    {"HN1", nullptr, MakeRecordTree<TRbtreeHN>, TNameShape::Single, "HN.DAT", "HN"},
    {"SK1", nullptr, MakeRecordTree<TRbtreeSS>, TNameShape::Year, nullptr, "SK"},
    {"HS1", nullptr, MakeRecordTree<TRbtreeHS>, TNameShape::Single, "HS.DAT", nullptr},
    {"HC", "HC", nullptr, TNameShape::Year, nullptr, nullptr},
    {"HD", "HD", nullptr, TNameShape::PerDay, nullptr, nullptr},
    {"BT1", nullptr, MakeRecordTree<TRbtreeBT>, TNameShape::Single, "BT.DAT", nullptr},
    {"HY", nullptr, MakeRecordTree<TRbtreeHY>, TNameShape::Single, "HY.DAT", nullptr},
    {"TK", nullptr, MakeRecordTree<TRbtreeTK>, TNameShape::Single, "TK.DAT", nullptr},
    {"YS", nullptr, MakeRecordTree<TRbtreeYS>, TNameShape::Single, "YS.DAT", nullptr},
    {"CS", nullptr, MakeRecordTree<TRbtreeCS>, TNameShape::Single, "CS.DAT", nullptr},
    {"WF", nullptr, MakeRecordTree<TRbtreeWF>, TNameShape::Single, "WF.DAT", nullptr},
    {"JG", nullptr, MakeRecordTree<TRbtreeJG>, TNameShape::Single, "JG.DAT", nullptr},
    {"RC", nullptr, MakeRecordTree<TRbtreeRC>, TNameShape::Single, "RC.DAT", nullptr},
    {"NU1", "NU", nullptr, TNameShape::Single, "NU.DAT", "NU"},
    {"NK", "NK", nullptr, TNameShape::Single, "NK.DAT", nullptr},
    {"NC", "NC", nullptr, TNameShape::Single, "NC.DAT", nullptr},
    {"NB1", nullptr, MakeRecordTree<TRbtreeNB>, TNameShape::Single, "NB.DAT", nullptr},
    {"NN", nullptr, MakeRecordTree<TRbtreeNN>, TNameShape::Single, "NN.DAT", nullptr},
    {"NR", nullptr, MakeRecordTree<TRbtreeNR>, TNameShape::Single, "NR.DAT", nullptr},
    {"NS", nullptr, MakeRecordTree<TRbtreeNS>, TNameShape::Single, "NS.DAT", nullptr},
};

bool SameText(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal reads as many characters of b as a has. The
    // casts keep bytes above 0x7F, negative in a signed char, out of tolower, which is undefined
    // for them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// digits characters of ASCII digits followed by ".DAT" (any case).
bool IsDigitsDat(std::string_view name, std::size_t digits)
{
    // With digits 3 the name must have 7 characters, as "201.DAT" has. The length is tested first,
    // so substr cannot start past the end of a short name.
    if (name.size() != digits + 4 || !SameText(name.substr(digits), ".DAT")) return false;
    return std::all_of(name.begin(), name.begin() + digits, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsDigits(std::string_view s, std::size_t n)
{
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at each slash and keeps empty parts, so "a//b" gives "a", "" and "b". The parts are views
// into rel and are valid only as long as its text is.
std::vector<std::string_view> SplitPath(std::string_view rel)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The test includes equality so that a trailing slash yields a last empty part, which
    // FindSortKind then refuses; an empty text gives one empty part.
    while (start <= rel.size()) {
        std::size_t slash = rel.find('/', start);
        if (slash == std::string_view::npos) slash = rel.size();
        parts.push_back(rel.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The kind of a data file below the store's folder "Data", or null for any other
// path. The name must have the shape of the kind's files, so that a refuge line can
// never make an index file or a foreign file pass for data.
const TSortKind* FindSortKind(const std::string& path)
{
    // The slash belongs to the prefix: without it a sibling folder whose name merely starts like
    // the program folder would pass. This part is compared with case, the names below it without.
    const std::string root = GetProgramFolder() + "/";
    if (path.compare(0, root.size(), root) != 0) return nullptr;
    auto parts = SplitPath(std::string_view(path).substr(root.size()));
    // Three parts are the least a data file has ("Data", folder, file); the test also covers the
    // reads of parts[1] and parts[2] below.
    if (parts.size() < 3 || !SameText(parts[0], "Data")) return nullptr;
    // Doubled or trailing slashes and dot steps are refused, so one file is not listed under
    // several spellings of its path.
    for (auto p : parts)
        if (p.empty() || p == "." || p == "..") return nullptr;
    for (const TSortKind& k : SortKinds) {
        if (!SameText(parts[1], k.Folder)) continue;
        switch (k.Shape) {
        case TNameShape::Single:
            // Once the folder matches, a wrong depth or name ends the search with null; later rows
            // are not tried.
            return parts.size() == 3 && SameText(parts[2], k.FileName) ? &k : nullptr;
        case TNameShape::Split3:
            return parts.size() == 3 && IsDigitsDat(parts[2], 3) ? &k : nullptr;
        case TNameShape::Year:
            return parts.size() == 3 && IsDigitsDat(parts[2], 4) ? &k : nullptr;
        case TNameShape::PerDay:
            // The one shape with a folder level of its own: "Data/O1/2015/0412.DAT" has four
            // parts, a year of four digits and a file name of four digits.
            return parts.size() == 4 && IsDigits(parts[2], 4) && IsDigitsDat(parts[3], 4) ? &k : nullptr;
        }
    }
    return nullptr;
}

// Maps a kind to its flag in the global Config, or null without a Config or for a kind that has no
// flag. Through it a missing flag reads as false and setting it does nothing.
bool* ConfigFlag(std::string_view kind)
{
    if (!Config) return nullptr;
    if (kind == "UM") return &Config->UMImportFlg;
    if (kind == "RA") return &Config->RAImportFlg;
    if (kind == "SE") return &Config->SEImportFlg;
    if (kind == "SD") return &Config->SDImportFlg;
    if (kind == "HR") return &Config->HRImportFlg;
    if (kind == "HN") return &Config->HNImportFlg;
    if (kind == "SK") return &Config->SKImportFlg;
    if (kind == "NU") return &Config->NUImportFlg;
    return nullptr;
}

void Show(const TSortView& view, int panel, const std::string& text)
{
    if (view.Status) view.Status(panel, text);
}

// Refuge lines are CP932 like the rest of the store's text; a path that CP932 cannot
// hold is kept in UTF-8 rather than broken.
std::string ToRefugeLine(const std::string& path)
{
    std::string sjis = Utf8ToSjis(path);
    // The way back shows whether the conversion lost a character: only a path that returns
    // unchanged is stored as CP932.
    return SjisToUtf8(sjis) == path ? sjis : path;
}

std::string FromRefugeLine(const std::string& line)
{
    std::string utf8 = SjisToUtf8(line);
    // The CP932 reading wins when it names a store file, and also when neither reading does. The
    // raw line is taken only when it alone names one, which is the case of a path ToRefugeLine had
    // to leave in UTF-8.
    return FindSortKind(utf8) || !FindSortKind(line) ? utf8 : line;
}

// Replaces the whole refuge with these paths, one per CR LF line, as LoadRefuge reads them;
// NoteRefuge is the one that appends.
void WriteRefugeLines(const std::string& path, const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& p : paths)
        text += ToRefugeLine(p) + "\r\n";
    WriteFileDurably(path, text);
}

} // namespace

bool GetImportFlag(std::string_view kind)
{
    bool* flag = ConfigFlag(kind);
    return flag && *flag;
}

void SetImportFlag(std::string_view kind, bool value)
{
    if (bool* flag = ConfigFlag(kind)) *flag = value;
}

TSortFileName::TSortFileName() : FRefugePath(GetProgramFolder() + "/Temp/SortRefuge.dat") {}

TSortFileName::~TSortFileName() = default;

// List and count go together: a count left over from a longer list would make NoteRefuge take new
// names for ones already on disk. The refuge file itself is not touched; ClearRefuge does that.
void TSortFileName::Clear()
{
    FFileNames.clear();
    FRefugeNoted = 0;
}

// A path already listed is not added again. New ones go to the end, which NoteRefuge relies on:
// the first FRefugeNoted names are the ones it treats as written.
void TSortFileName::AddSortFileName(const std::string& path)
{
    if (std::find(FFileNames.begin(), FFileNames.end(), path) == FFileNames.end()) FFileNames.push_back(path);
}

void TSortFileName::SortJVFiles(bool setupMode, const TRunHooks& hooks, const TSortView& view)
{
    SortRun(setupMode, hooks, view);
}

void TSortFileName::SortNVFiles(bool setupMode, const TRunHooks& hooks, const TSortView& view)
{
    SortRun(setupMode, hooks, view);
}

TSortFileName::TBuffersScope::TBuffersScope(TSortFileName& owner) : Owner(owner)
{
    // Counts nested users. SortAllFiles holds a scope while SortFolder opens its own, so the
    // buffers outlive the inner one and are reused for the next folder.
    ++Owner.FBufferUsers;
}

TSortFileName::TBuffersScope::~TBuffersScope()
{
    if (--Owner.FBufferUsers == 0) Owner.FBuffers.reset();
}

// Creates the buffers at first use, so a run that returns early, with an empty list or already
// cancelled, allocates none.
TSortBuffers& TSortFileName::Buffers()
{
    if (!FBuffers) FBuffers = std::make_unique<TSortBuffers>();
    return *FBuffers;
}

// Works through the list in order. Afterwards the list and the refuge hold just what is still to
// be sorted: nothing after full success, the failed files after a partial one, and also the files
// not reached after a cancel or an exception.
void TSortFileName::SortRun(bool setupMode, const TRunHooks& hooks, const TSortView& view)
{
    if (FFileNames.empty()) return;
    // Cancelled before the start: nothing is sorted, but the whole list is written so the next
    // import finds it.
    if (hooks.IsCancelled()) {
        SaveRefuge(0);
        return;
    }
    TBuffersScope buffers(*this);
    // Room for the largest file sorted in memory at once, rather than growing (and
    // faulting in) again and again.
    std::uint64_t largest = 0;
    for (const std::string& path : FFileNames) {
        const std::int64_t size = StoreFileSize(path);
        // The sign is tested before the cast, which would turn a negative size into a huge
        // unsigned one. Files above the memory budget do not raise the reservation.
        if (size > 0 && static_cast<std::uint64_t>(size) <= SortMemoryBudget())
            largest = std::max(largest, static_cast<std::uint64_t>(size));
    }
    Buffers().File.Reserve(static_cast<std::size_t>(largest));
    SetupMode = setupMode;
    Show(view, 2, "しばらくお待ちください");
    hooks.Log("");
    hooks.Log("> ソート開始");
    if (view.TotalCount) view.TotalCount(Count());
    // The whole list waits in the refuge before the first file is replaced, and the
    // refuge shrinks as files are done (now and then: sorting a file twice is harmless).
    SaveRefuge(0);
    auto lastSave = std::chrono::steady_clock::now();
    // Files whose ExecSort returned false. They are put before the unvisited ones whenever the
    // refuge is written again.
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < FFileNames.size(); ++i) {
        const std::string path = FFileNames[i];
        // At most once a second the refuge is cut down to the failed files and those from i on.
        // With 8 files, number 2 failed and i at 5, it then lists 2, 5, 6 and 7. FFileNames stays
        // whole here, since i still counts through it.
        if (std::chrono::steady_clock::now() - lastSave >= std::chrono::seconds(1)) {
            std::vector<std::string> rest(failed);
            rest.insert(rest.end(), FFileNames.begin() + static_cast<std::ptrdiff_t>(i), FFileNames.end());
            WriteRefugeLines(FRefugePath, rest);
            lastSave = std::chrono::steady_clock::now();
        }
        if (view.ReadingCount) view.ReadingCount(static_cast<int>(i + 1));
        hooks.Log("> " + path);
        Show(view, 1, path + "をソート中");
        hooks.Yield();
        // Asked after Yield, where a press of the cancel button can be taken in. File i is not yet
        // sorted, so it stays in the list.
        if (hooks.IsCancelled()) {
            Show(view, 1, "キャンセルボタンが押されました");
            failed.insert(failed.end(), FFileNames.begin() + static_cast<std::ptrdiff_t>(i), FFileNames.end());
            FFileNames = failed;
            SaveRefuge(0);
            return;
        }
        // A file that no longer exists is passed over without counting as failed, so it drops out
        // of the refuge too.
        if (!StoreFileExists(path)) continue;
        try {
            // A false result does not stop the run; the remaining files are still sorted.
            if (!ExecSort(path, hooks)) failed.push_back(path);
        } catch (...) {
            // Nothing pending may be lost: the file that failed and the rest wait for
            // the next import.
            failed.insert(failed.end(), FFileNames.begin() + static_cast<std::ptrdiff_t>(i), FFileNames.end());
            FFileNames = failed;
            SaveRefuge(0);
            throw;
        }
    }
    // ClearRefuge empties the list as well as removing the file, so a second call of SortRun finds
    // nothing to do.
    if (failed.empty()) {
        ClearRefuge();
    } else {
        // A file that could not be sorted is tried again by the next import.
        FFileNames = failed;
        SaveRefuge(0);
    }
    hooks.Log("> ソート終了");
}

// Gives null for an unknown kind. ExecSort uses the result without a test, so the Kind values of
// SortKinds must all be covered here. BN and NN have trees here too, though SortKinds sends their
// files to whole-record trees.
std::unique_ptr<TRbtreeBynaryIndex> TSortFileName::CreateIndexTree(std::string_view kind)
{
    if (kind == "UM") return std::make_unique<TRbtreeBynaryIndexUM>();
    if (kind == "HR") return std::make_unique<TRbtreeBynaryIndexHR>();
    if (kind == "H1") return std::make_unique<TRbtreeBynaryIndexH1>();
    if (kind == "H6") return std::make_unique<TRbtreeBynaryIndexH6>();
    if (kind == "O1") return std::make_unique<TRbtreeBynaryIndexO1>();
    if (kind == "O2") return std::make_unique<TRbtreeBynaryIndexO2>();
    if (kind == "O3") return std::make_unique<TRbtreeBynaryIndexO3>();
    if (kind == "O4") return std::make_unique<TRbtreeBynaryIndexO4>();
    if (kind == "O5") return std::make_unique<TRbtreeBynaryIndexO5>();
    if (kind == "O6") return std::make_unique<TRbtreeBynaryIndexO6>();
    if (kind == "KS") return std::make_unique<TRbtreeBynaryIndexKS>();
    if (kind == "CH") return std::make_unique<TRbtreeBynaryIndexCH>();
    if (kind == "RA") return std::make_unique<TRbtreeBynaryIndexRA>();
    if (kind == "SE") return std::make_unique<TRbtreeBynaryIndexSE>();
    if (kind == "SD") return std::make_unique<TRbtreeBynaryIndexSD>();
    if (kind == "HC") return std::make_unique<TRbtreeBynaryIndexHC>();
    if (kind == "HD") return std::make_unique<TRbtreeBynaryIndexHD>();
    if (kind == "NU") return std::make_unique<TRbtreeBynaryIndexNU>();
    if (kind == "NK") return std::make_unique<TRbtreeBynaryIndexNK>();
    if (kind == "NC") return std::make_unique<TRbtreeBynaryIndexNC>();
    if (kind == "BN") return std::make_unique<TRbtreeBynaryIndexBN>();
    if (kind == "NN") return std::make_unique<TRbtreeBynaryIndexNN>();
    return nullptr;
}

bool TSortFileName::SortRecordFile(const std::string& path, TRbtreeRecord& tree)
{
    tree.LoadFile(path);
    // A file whose records were read in order is not written again. An exception from loading or
    // saving is not caught here or in ExecSort; it reaches SortRun, which keeps the file and the
    // rest for later.
    if (!tree.LoadedInOrder()) tree.SaveFile(path);
    return true;
}

// Returns true when the file needs no further try, which includes a path that is no data file of
// the store, and false when a position-index sort failed. The two tree types differ in failure: a
// std::exception from the index tree is logged and becomes false, one from the record tree passes
// to the caller.
bool TSortFileName::ExecSort(const std::string& path, const TRunHooks& hooks)
{
    const TSortKind* kind = FindSortKind(path);
    if (!kind) return true;
    // Indexes from before point into the old order: the flag that has them rebuilt must
    // be on disk before the file is replaced.
    const bool replaced = kind->Kind || StoreFileExists(path);
    // A flag already up is neither set nor saved again, so a folder of many SE files costs one
    // SaveConfig rather than one per file.
    if (kind->Flag && replaced && !GetImportFlag(kind->Flag)) {
        SetImportFlag(kind->Flag, true);
        // (A configuration without a folder, in tests, has no settings file.)
        if (Config && !Config->InstallFolder.empty()) Config->SaveConfig();
    }
    bool ok = true;
    if (kind->Kind) {
        auto tree = CreateIndexTree(kind->Kind);
        tree->SetHooks(&hooks);
        tree->SetSortBuffers(&Buffers());
        try {
            int r = tree->SortJVFile(path);
            if (r != 0) {
                ok = false;
                hooks.Log("TSortFileName.ExecSort Rb.SortJVFile(" + path + ") = " + std::to_string(r) +
                          " ソートに失敗");
            }
        } catch (const std::exception& e) {
            ok = false;
            hooks.Log("TSortFileName.ExecSort Rb.SortJVFile(" + path + ")" + " Exception Error " +
                      ExceptionClassName(e) + " " + e.what());
        }
    } else if (StoreFileExists(path)) {
        // A missing master file is nothing to sort; it must not stop a full re-sort.
        auto tree = kind->Record();
        tree->SetHooks(&hooks);
        tree->SetSortBuffers(&Buffers());
        SortRecordFile(path, *tree);
    }
    hooks.Yield();
    return ok;
}

// Writes the names from first on, which must not exceed the list's size, and counts the whole list
// as noted, including names before first.
void TSortFileName::SaveRefuge(std::size_t first)
{
    WriteRefugeLines(FRefugePath,
                     std::vector<std::string>(FFileNames.begin() + static_cast<std::ptrdiff_t>(first), FFileNames.end()));
    FRefugeNoted = FFileNames.size();
}

// Appends the names added since the last note. With 5 names and 3 noted it writes numbers 3 and 4,
// counted from 0. If it throws, the count stays, so the next call writes the same names again; a
// line doubled that way is harmless, as AddSortFileName drops the repeat on loading.
void TSortFileName::NoteRefuge()
{
    if (FRefugeNoted >= FFileNames.size()) return;
    std::string text;
    for (std::size_t i = FRefugeNoted; i < FFileNames.size(); ++i)
        text += ToRefugeLine(FFileNames[i]) + "\r\n";
    CreateFoldersDurably(fs::path(FRefugePath).parent_path().string());
    bool created = false;
    const int fd = OpenSideFileForAppend(FRefugePath, created);
    std::FILE* f = ::fdopen(fd, "ab");
    if (!f) {
        // Kept before close, which may change errno. The descriptor must be closed by hand here
        // because fdopen took it over only on success.
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "cannot open " + FRefugePath);
    }
    // The line guards data bytes about to be written: it is on disk before them.
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    const int e = errno;
    // fclose stands first in the condition so that it runs after a failed write too and the
    // descriptor is released.
    if (std::fclose(f) != 0 || !ok) throw std::system_error(e, std::generic_category(), "cannot write " + FRefugePath);
    // Syncing a file does not by itself secure its directory entry; a newly created refuge could
    // vanish in a crash without this.
    if (created) SyncFolderOf(FRefugePath);
    FRefugeNoted = FFileNames.size();
}

void TSortFileName::SyncRefuge()
{
    // Syncs even when there is nothing to append: lines taken over by LoadRefuge count as noted,
    // although this run has not synced them.
    NoteRefuge();
    if (StoreFileExists(FRefugePath)) {
        SyncFile(FRefugePath);
        SyncFolderOf(FRefugePath);
    }
}

// Adds the refuge's paths to the list and returns the notices for the user. Call it before new
// names are added, because at the end the whole list counts as noted, and NoteRefuge would then
// skip names that are not in the file. The file itself is left as it is.
std::vector<std::string> TSortFileName::LoadRefuge(const TRunHooks* hooks)
{
    std::vector<std::string> notices;
    std::string text;
    const TSideFile side = ReadSideFile(FRefugePath, text);
    // Going on with an empty list would lose the waiting files, since the next SaveRefuge writes
    // over the refuge.
    if (side.State == TSideFile::NotRead) throw std::runtime_error(side.Notice);
    if (side.State == TSideFile::SetAside) notices.push_back(side.Notice);
    std::size_t dropped = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // A last line without a line feed is still read; if it was cut short, the shape test of
        // FindSortKind decides whether it counts.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string path = FromRefugeLine(line);
        if (FindSortKind(path)) {
            AddSortFileName(path);
            continue;
        }
        // Each refused line is logged by itself, while the caller gets one notice with their
        // number.
        ++dropped;
        std::string msg = "SortRefuge.dat: ストアのデータファイルではない行を無視しました: " + SjisToUtf8(line);
        if (hooks) hooks->Log(msg);
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-900, "TSortFileName.LoadRefuge", msg, FRefugePath);
    }
    if (dropped) notices.push_back(DroppedRefugeLines(FRefugePath, dropped, "data file of the store"));
    FRefugeNoted = FFileNames.size();
    return notices;
}

void TSortFileName::ClearRefuge()
{
    Clear();
    std::error_code ec;
    // The overload with an error code does not throw when the removal fails, and a missing file is
    // no error to it.
    fs::remove(FRefugePath, ec);
    // Brings the removal itself to disk; otherwise a crash could bring the old list back and have
    // finished files sorted again.
    SyncFolderOf(FRefugePath);
}

// Sorts the main files and then the split files, whether listed or not, leaving the list and the
// refuge alone. 0 means the walk reached its end uncancelled, -901 that it was cancelled; files
// sorted until then stay sorted.
int TSortFileName::SortAllFiles(const TRunHooks& hooks, const TSortView& view)
{
    TBuffersScope buffers(*this);
    Show(view, 2, "しばらくお待ちください");
    hooks.Log("> データファイルソート開始");
    hooks.Yield();
    SetupMode = true;
    for (const std::string& path : {GetRADatPath(), GetHRDatPath(), GetUMDatPath(), GetNUDatPath(), GetHNDatPath()}) {
        hooks.Log("> " + path);
        ExecSort(path, hooks);
        if (hooks.IsCancelled()) return -901;
    }
    // The zero tags serve only to build a path whose parent is the kind's folder; no file of that
    // name has to exist.
    const std::pair<std::string, const char*> folders[] = {
        {fs::path(GetSDDatPath("000")).parent_path().string(), "SD"},
        {fs::path(GetSEDatPath("000")).parent_path().string(), "SE"},
        {fs::path(GetSKDatPath("0000")).parent_path().string(), "SK"},
    };
    for (const auto& [folder, kind] : folders)
        if (SortFolder(folder, kind, hooks) != 0 || hooks.IsCancelled()) return -901;
    hooks.Log("> データファイルソート終了");
    return 0;
}

int TSortFileName::SortFolder(const std::string& folder, const std::string& kind, const TRunHooks& hooks)
{
    TBuffersScope buffers(*this);
    std::vector<std::string> names;
    // The names are gathered before the first sort, so files that appear in the folder meanwhile
    // do not join the walk. Sorting them gives a fixed order, "201.DAT" before "202.DAT".
    ListFileNames(folder, names);
    std::sort(names.begin(), names.end());
    // Only the split files themselves: "201.DAT" for SE and SD, "2015.DAT" for SK. The
    // index, the row counter and any leftover such as "201.DAT.sort" stay out.
    const std::size_t digits = kind == "SK" ? 4 : 3;
    for (const std::string& name : names) {
        hooks.Yield();
        if (hooks.IsCancelled()) return -901;
        if (!IsDigitsDat(name, digits)) continue;
        const std::string path = folder + "/" + name;
        hooks.Log("> " + path);
        ExecSort(path, hooks);
    }
    return 0;
}
