/*
 * Finds the data files of a deletion group, plans which records each one keeps, then removes files
 * whole or rewrites them. Files and FTrees run in parallel, one slot for each listed file, and an
 * empty slot means that the file goes whole. A group's Prepare calls the base one first, then
 * searches, marks where it compacts, and sums with Estimate; Delete relies on all of that having
 * run. A plan holds bare row numbers, so it fits only the file content it was taken from. The free
 * functions format sizes and times and keep one ini setting.
 */
#include "store/JVDataDelete.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "platform/IniFile.h"
#include "store/ClassSortFileName.h"
#include "store/RbtreeBynaryIndex.h"
#include "store/RbtreeFileIO.h"

namespace fs = std::filesystem;

namespace {

// Caps the end of a range before it is narrowed to 32 bits: year 500000 would give 5000001231,
// which does not fit.
constexpr std::uint32_t LastDate = 99991231;
constexpr std::size_t ChunkBytes = 4 << 20;

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// True for an empty span, so callers check the length themselves.
bool AllDigits(const std::string& s, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "nnn.DAT" (split files) or "nnnn.DAT" (year and day files), any case of "DAT".
bool IsNumberedDatName(const std::string& name)
{
    // Three or four digits plus the four characters of ".DAT".
    if (name.size() != 7 && name.size() != 8) return false;
    const std::size_t digits = name.size() - 4;
    return AllDigits(name, 0, digits) && EqualsIgnoringCase(name.substr(digits), ".DAT");
}

// A year folder's name as a number; a name that is not one counts as 65535.
std::int64_t FolderYear(const std::string& name)
{
    // "2015" gives 2015 and "0012" gives 12, while "old" gives 65535, which keeps such a folder
    // out of a search up to any ordinary year.
    if (name.empty() || name.size() > 9 || !AllDigits(name, 0, name.size())) return 65535;
    return std::stoll(name);
}

// Reads the kept records of a file: sequential chunks when they come in file order,
// the whole file or single records otherwise.
class TKeptReader
{
public:
    // Chooses how many rows one load brings in. RecordLength must not be zero, since it divides
    // the chunk size.
    TKeptReader(const std::string& path, const TKeptRecords& kept) : FPath(path), FLength(kept.RecordLength)
    {
        FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
        if (kept.Ascending) {
            // With records of 1000 bytes a chunk holds 4194 rows; a record longer than a chunk
            // still gets a buffer of one row.
            FChunkRows = std::max<std::size_t>(1, ChunkBytes / FLength);
        } else if (kept.WholeRecords * FLength <= SortMemoryBudget()) {
            // Rows that jump about would reload a chunk again and again, so a file within the sort
            // budget is loaded once and Record finds each row in memory.
            FChunkRows = static_cast<std::size_t>(kept.WholeRecords);
            Load(0);
        } else {
            FChunkRows = 1;
        }
    }
    ~TKeptReader() { ::close(FFd); }
    TKeptReader(const TKeptReader&) = delete;
    TKeptReader& operator=(const TKeptReader&) = delete;

    // The pointer leads into the shared buffer and holds only until the next call. A row outside
    // the loaded window starts a new window at itself: with 4194 rows loaded from 0, row 5000
    // loads rows 5000 to 9193.
    const char* Record(std::uint32_t row)
    {
        if (row < FFirst || row >= FFirst + FLoaded) Load(row);
        // Still outside after a fresh load means that the file ended before this row.
        if (row >= FFirst + FLoaded) throw std::runtime_error(FPath + " is shorter than when it was checked");
        return FBuffer.data() + (row - FFirst) * FLength;
    }

private:
    void Load(std::uint64_t first)
    {
        FBuffer.resize(FChunkRows * FLength);
        std::size_t done = 0;
        const off_t at = static_cast<off_t>(first * FLength);
        while (done < FBuffer.size()) {
            // A read may bring fewer bytes than asked for, so the loop goes on from what has
            // arrived.
            ssize_t r = ::pread(FFd, FBuffer.data() + done, FBuffer.size() - done, at + static_cast<off_t>(done));
            if (r < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "cannot read " + FPath);
            }
            // End of file is no error here: the last chunk is usually short.
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        FFirst = first;
        // A record cut off by the end of the file is not counted as loaded.
        FLoaded = done / FLength;
    }

    std::string FPath;
    std::size_t FLength;
    int FFd = -1;
    std::size_t FChunkRows = 1;
    std::vector<char> FBuffer;
    std::uint64_t FFirst = 0;
    std::uint64_t FLoaded = 0;
};

// Walks a tree in key order; the depth is bounded by its height.
template <class F> void InOrder(const TRbtree& tree, const TNode* node, F& visit)
{
    // Only left children recurse; the loop itself steps to the right, so a long right branch costs
    // no stack.
    while (!tree.IsSentinel(node)) {
        InOrder(tree, node->Left, visit);
        visit(node);
        node = node->Right;
    }
}

std::string IniPath()
{
    return Config ? Config->IniFileName() : GetProgramFolder() + "/hoofview.ini";
}

std::string GroupThousands(long long whole)
{
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567
        // becomes 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return whole < 0 ? "-" + out : out;
}

} // namespace

// Year 2015 gives 19010101 to 20151231. Year 1900 would end at 19001231, before From, so the
// default range with To = 0 comes back.
TDeleteRange DeleteRangeOfYear(std::int64_t year)
{
    TDeleteRange range;
    const std::int64_t to = year * 10000 + 1231;
    if (year < 0 || to < range.From) return range; // empty: nothing is that old
    range.To = static_cast<std::uint32_t>(std::min<std::int64_t>(to, LastDate));
    return range;
}

TJVDataDelete::TJVDataDelete() = default;
TJVDataDelete::~TJVDataDelete() = default;

// The base group plans nothing, which leaves its files to be deleted whole.
void TJVDataDelete::Mark(std::uint32_t, std::uint32_t) {}

// A file without a plan counts in full, a planned one less its kept rows: 1000 records of 100
// bytes with 400 kept free 60000 bytes. A partial record at the end counts as freed.
std::int64_t TJVDataDelete::Estimate()
{
    std::int64_t total = 0;
    for (std::size_t i = 0; i < Files.size(); ++i) {
        const TKeptRecords* kept = GetTree(i);
        std::int64_t freed = Files[i].Size;
        if (kept) freed -= static_cast<std::int64_t>(kept->Rows.size() * kept->RecordLength);
        total += std::max<std::int64_t>(0, freed);
    }
    return total;
}

// Must run before FindKinds, which builds its folders from DataRoot. The year matters only to the
// overrides.
void TJVDataDelete::Prepare(std::int64_t)
{
    FTrees.clear();
    Files.clear();
    TotalSize = 0;
    DataRoot = GetProgramFolder() + "/Data/";
}

// Needs the plans to be complete: a listed file whose plan was never set is removed here.
void TJVDataDelete::Delete()
{
    for (std::size_t i = 0; i < Files.size(); ++i)
        if (!GetTree(i)) RemoveFile(Files[i].Path);
    Compact();
}

void TJVDataDelete::Compact()
{
    for (std::size_t i = 0; i < Files.size(); ++i) {
        const TKeptRecords* kept = GetTree(i);
        if (!kept) continue;
        try {
            CompactFile(Files[i], *kept);
        } catch (const std::exception& e) {
            // The file stays as it was; the other files go on.
            FHooks.Log("削除失敗\t" + Files[i].Path + "\t" + e.what());
            if (ErrorLog) ErrorLog->WriteErrorQuiet(-900, "TJVDataDelete.Compact", e.what(), Files[i].Path);
        }
    }
}

void TJVDataDelete::CompactFile(const _FILE_INFO& file, const TKeptRecords& kept)
{
    // Tested before KeepsAll, which also holds for an empty file (0 rows of 0, size 0); that file
    // is removed, not left.
    if (kept.Rows.empty()) {
        RemoveFile(file.Path);
        return;
    }
    if (kept.KeepsAll(file.Size)) return; // nothing to take out: the file stays untouched
    // The planned rows would point at other records, or past the end, in a file of another length.
    if (StoreFileSize(file.Path) != file.Size) throw std::runtime_error(file.Path + " changed since the size check");
    TKeptReader in(file.Path, kept);
    TReplacingWriter out(file.Path, file.Path + ".sort");
    // Rows come in key order, so the new file is sorted by key even where the old one was not.
    for (std::uint32_t row : kept.Rows) {
        out.Write(in.Record(row), kept.RecordLength);
        FHooks.Yield();
    }
    out.Commit();
}

// A failure is logged and not thrown, so the remaining files still get their turn. A file already
// gone is no error to fs::remove and logs nothing.
void TJVDataDelete::RemoveFile(const std::string& path)
{
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) FHooks.Log("削除失敗\t" + path);
}

void TJVDataDelete::FindFiles(const std::string& folder, const std::string& kind, std::int64_t year)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A folder that is missing or cannot be read sets the error code and simply yields no entries.
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Directory order is unspecified; sorting by name makes the list come out the same each time.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });

    // Grows both lists together, so that a position means the same file in each. A size that
    // cannot be read counts as 0.
    auto add = [&](const fs::directory_entry& e) {
        std::error_code sec;
        const auto size = e.file_size(sec);
        Files.push_back({folder + e.path().filename().string(), kind, sec ? 0 : static_cast<std::int64_t>(size)});
        FTrees.emplace_back();
    };

    // A kind kept in one file: that file is all there is of the kind.
    const std::string own = kind + ".DAT";
    for (const auto& e : entries) {
        if (!EqualsIgnoringCase(e.path().filename().string(), own)) continue;
        std::error_code sec;
        // A folder or link bearing this name is not listed, yet it still ends the search of this
        // folder.
        if (fs::is_regular_file(e.symlink_status(sec))) add(e);
        return;
    }
    for (const auto& e : entries) {
        std::error_code sec;
        const fs::file_status st = e.symlink_status(sec);
        if (sec || fs::is_symlink(st)) continue;
        const std::string name = e.path().filename().string();
        if (fs::is_directory(st)) {
            // For year 2015 the folders "2014" and "2015" are entered, "2016" and "backup" are
            // not.
            if (FolderYear(name) <= year) FindFiles(folder + name + "/", kind, year);
        } else if (fs::is_regular_file(st) && IsNumberedDatName(name)) {
            // The year is compared for folders only; a numbered file lying directly in a searched
            // folder is listed whatever its number.
            add(e);
        }
    }
}

void TJVDataDelete::FindKinds(std::initializer_list<std::pair<const char*, const char*>> kinds, std::int64_t year)
{
    for (const auto& [folder, kind] : kinds)
        FindFiles(DataRoot + folder + "/", kind, year);
}

// Null for a position past the end as well as for an empty slot.
const TKeptRecords* TJVDataDelete::GetTree(std::size_t position) const
{
    return position < FTrees.size() ? FTrees[position].get() : nullptr;
}

void TJVDataDelete::SetTree(std::size_t position, std::unique_ptr<TKeptRecords> kept)
{
    if (position >= FTrees.size()) FTrees.resize(position + 1);
    FTrees[position] = std::move(kept);
}

void TJVDataDelete::MarkKinds(std::initializer_list<const char*> kinds, std::uint32_t from, std::uint32_t to)
{
    for (std::size_t i = 0; i < Files.size(); ++i) {
        // Kind is a std::string, so this compares the text and not the pointers.
        if (std::find_if(kinds.begin(), kinds.end(), [&](const char* k) { return Files[i].Kind == k; }) == kinds.end())
            continue;
        std::unique_ptr<TRbtreeBynaryIndex> tree = TSortFileName::CreateIndexTree(Files[i].Kind);
        // A kind that yields no tree gets no plan, so Delete removes its files whole.
        if (!tree) continue;
        tree->SetRunHooks(&FHooks);
        tree->BuildIndexExcept(Files[i].Path, from, to);
        Keep(i, *tree);
    }
}

void TJVDataDelete::Keep(std::size_t position, const TRbtreeBynaryIndex& tree)
{
    auto kept = std::make_unique<TKeptRecords>();
    const std::size_t L = tree.Spec().RecordLength;
    kept->RecordLength = L;
    // A negative size is taken as 0, which leaves no whole records.
    const std::int64_t size = std::max<std::int64_t>(0, StoreFileSize(Files[position].Path));
    kept->WholeRecords = static_cast<std::uint64_t>(size) / L;
    // Rows are stored in 32 bits, so a larger file is refused rather than its row numbers cut.
    if (kept->WholeRecords > UINT32_MAX) throw std::runtime_error(Files[position].Path + " holds too many records");
    // The size the plan belongs to; the compaction refuses a file that changed since.
    Files[position].Size = size;
    kept->Rows.reserve(tree.Count());
    std::int64_t last = -1;
    auto visit = [&](const TNode* node) {
        const auto* e = reinterpret_cast<const TIndexEntry*>(node->Data);
        // Position is a byte offset: 3000 with records of 1000 bytes is row 3.
        const std::int64_t row = e->Position / static_cast<std::int64_t>(L);
        // Starting from -1 lets row 0 pass. Rows 0, 2, 1 clear the flag, and so does a repeated
        // row; TKeptReader then gives up sequential chunks.
        if (row <= last) kept->Ascending = false;
        last = row;
        kept->Rows.push_back(static_cast<std::uint32_t>(row));
    };
    InOrder(tree, tree.Root(), visit);
    SetTree(position, std::move(kept));
}

// Rounds to hundredths, then pads on the left to six characters: 1572864 bytes give "1.50" behind
// two spaces, 1234567890 bytes give "1,177.38".
std::string FormatDeleteNodeMegabytes(std::int64_t bytes)
{
    const double mb = static_cast<double>(bytes) / 1024 / 1024;
    const long long hundredths = std::llround(mb * 100);
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%02lld", hundredths % 100);
    std::string text = GroupThousands(hundredths / 100) + frac;
    if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
    return text;
}

std::string FormatDeleteTotalMegabytes(std::int64_t bytes)
{
    // Whole hundredths, computed in integers so that the cut is exact.
    const long long hundredths =
        static_cast<long long>((static_cast<unsigned long long>(bytes < 0 ? 0 : bytes) * 100) / (1024ull * 1024ull));
    std::string text = std::to_string(hundredths / 100);
    const long long frac = hundredths % 100;
    // 2097151 bytes are 199 hundredths and give "1.99"; 150 gives "1.5", 105 keeps its inner zero
    // as "1.05", and 200 gives "2" with no point.
    if (frac) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02lld", frac);
        std::string f = digits;
        if (f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return text;
}

// 75007 ms give "075.007"; from 1000 seconds on the first part just grows wider. Negative times
// show as zero.
std::string FormatDeleteElapsed(std::int64_t milliseconds)
{
    if (milliseconds < 0) milliseconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%03lld.%.3lld", static_cast<long long>(milliseconds / 1000),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

bool ReadDataDeleteDontConfirm()
{
    TIniFile ini;
    std::string error;
    // A failed load is logged and answered with false, the same value as a setting that is absent.
    if (!ini.LoadFromFile(IniPath(), &error, SjisToUtf8)) {
        if (ErrorLog) ErrorLog->WriteLog("hoofview.ini: " + error);
        return false;
    }
    return ini.ReadBool("DataDelete", "DontConfirm", false);
}

bool WriteDataDeleteDontConfirm(bool value, std::string* error)
{
    TIniFile ini;
    std::string message;
    // Only a file read whole may be written back, or the other sections would be lost.
    bool ok = ini.LoadFromFile(IniPath(), &message, SjisToUtf8);
    if (ok) {
        ini.WriteBool("DataDelete", "DontConfirm", value);
        ok = ini.SaveToFile(IniPath(), &message);
    }
    // Reached by a failed load as well as a failed save; message holds the text of whichever it
    // was.
    if (!ok) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-900, "TfrmDataDelete.FormDestroy", message, IniPath());
        if (error) *error = message;
    }
    return ok;
}
