/*
 * Finds horse, breeder and foal records in fixed-width store files. A horse number is searched in
 * a sorted index held in memory, and the row found there, times the record width, gives the offset
 * in the data file. Foals are found by dam through a map built once per year file, and a folder
 * search runs that map over the year files that fit the dam's age. Open files, loaded indexes,
 * folder lists, dam maps and the set of paths already reported are kept in the object and shared
 * by its searches, so a failed open or load is remembered and not tried again.
 */
#include "import/ClassUmaLookup.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralFormat.h"
#include "import/UnitRecordBlocks.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"

namespace {

// An entry is a 10-byte horse number and 8 digits of row number; the last 2 bytes are not read
// here.
constexpr std::size_t IndexWidth = 20;
constexpr std::size_t HorseNumLength = 10;

bool IsFourDigits(std::string_view s)
{
    return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2015.DAT", "2015.dat": a year file's name; "2015.DAT.bak" is not.
bool IsYearFileName(const std::string& name)
{
    if (name.size() != 8 || !IsFourDigits(std::string_view(name).substr(0, 4))) return false;
    std::string ext = name.substr(4);
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext == ".DAT";
}

// Descends into subfolders and adds their year files at the place where the subfolder's name
// sorts. symlink_status does not follow links, so a linked file or folder is skipped and a link
// back to a parent cannot cause endless recursion.
void WalkYearFiles(const std::filesystem::path& folder, std::vector<TSankuYearFile>& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<std::string, fs::path>> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.emplace_back(it->path().filename().string(), it->path());
    // A directory iterator gives no particular order; sorting makes the order of the files, and so
    // of the foals reported later, repeatable.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, path] : entries) {
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec) continue;
        if (fs::is_directory(st)) {
            WalkYearFiles(path, out);
        } else if (fs::is_regular_file(st) && IsYearFileName(name)) {
            out.push_back({path.string(), StrToIntDef(name.substr(0, 4), 0)});
        }
    }
}

const TRecordField& DamField(TDamKey key)
{
    return key == TDamKey::Service ? LookupField::ServiceDam : LookupField::PedigreeDam;
}

} // namespace

TUmaLookup::TUmaLookup(std::string className, TMessageFunc message, TRunHooks hooks)
    : FClassName(std::move(className)), FMessage(std::move(message)), FHooks(std::move(hooks))
{
}

TUmaLookup::~TUmaLookup() = default;

// Opens each path once and owns the handle. A failed open is stored as null, so callers must test
// the result, and the path stays unavailable to later calls.
TStoreFile* TUmaLookup::File(const std::string& path)
{
    if (auto it = FFiles.find(path); it != FFiles.end()) return it->second.get();
    auto f = std::make_unique<TStoreFile>();
    if (!f->Open(path, false)) f.reset();
    return FFiles.emplace(path, std::move(f)).first->second.get();
}

void TUmaLookup::Report(const std::string& path, const std::string& text)
{
    // One box per failing file: a missing index would otherwise answer every lookup with one.
    if (!FReported.insert(path).second) return;
    if (FMessage) FMessage(text);
}

std::string TUmaLookup::ExceptionText(const std::string& path, const char* operation, const std::exception& e) const
{
    const char* kind = dynamic_cast<const std::system_error*>(&e) ? "EInOutError" : "Exception";
    return FClassName + "." + operation + " Exception Error;" + path + ";" + kind + ";" + e.what();
}

void TUmaLookup::ReportException(const std::string& path, const char* operation, const std::exception& e)
{
    Report(path, ExceptionText(path, operation, e));
}

// Returns the row of the horse in the data file, or -1 when the index is bad, the number is absent
// or the row field is not all digits. The entries must be in ascending byte order. With 60 bytes
// there are 3 entries: the search starts with low 0, high 2 and looks first at entry 1, offset 20.
// An empty image starts with high at -1 and finds nothing.
std::int64_t TUmaLookup::SearchUMIndex(std::string_view horseNum, const std::string& indexPath)
{
    TIndexCache& cache = FIndexes[indexPath];
    if (!cache.Loaded) LoadIndex(cache, indexPath);
    if (cache.Bad) {
        Report(indexPath, cache.Problem);
        return -1;
    }
    std::string key(horseNum.substr(0, HorseNumLength));
    // A short number is padded with spaces, so the 10-byte memcmp below never reads past the key.
    key.resize(HorseNumLength, ' ');
    const char* image = cache.Image.data();
    std::int64_t low = 0, high = static_cast<std::int64_t>(cache.Image.size() / IndexWidth) - 1;
    while (low <= high) {
        const std::int64_t middle = low + (high - low) / 2;
        const char* entry = image + middle * static_cast<std::int64_t>(IndexWidth);
        const int c = std::memcmp(key.data(), entry, HorseNumLength);
        if (c < 0) {
            high = middle - 1;
        } else if (c > 0) {
            low = middle + 1;
        } else {
            const std::string_view row(entry + HorseNumLength, 8);
            return std::all_of(row.begin(), row.end(), [](char ch) { return ch >= '0' && ch <= '9'; })
                       ? StrToInt64Def(row, -1)
                       : -1;
        }
    }
    return -1;
}

void TUmaLookup::LoadIndex(TIndexCache& cache, const std::string& indexPath)
{
    // The whole index is read once: a window or a run asks it for every relative.
    cache.Loaded = true;
    try {
        const TStoreFile* f = File(indexPath);
        if (!f) {
            cache.Bad = true;
            cache.Problem = "Not Found " + indexPath;
            return;
        }
        const std::int64_t size = f->Size();
        if (size % static_cast<std::int64_t>(IndexWidth) != 0) {
            cache.Bad = true;
            cache.Problem = "Wrong File Size = " + std::to_string(size) + " " + indexPath;
            return;
        }
        cache.Image.resize(static_cast<std::size_t>(size));
        if (f->ReadAt(0, cache.Image.data(), cache.Image.size()) != cache.Image.size())
            throw std::system_error(std::make_error_code(std::errc::io_error), "short read");
    } catch (const std::system_error& e) {
        // Drops a partly filled image; SearchUMIndex tests Bad before it looks at the entries.
        cache.Image.clear();
        cache.Bad = true;
        cache.Problem = ExceptionText(indexPath, "SearchUMIndex", e);
    }
}

// On success out holds exactly width bytes, otherwise it is empty. A missing file or a short read,
// such as a row past the end, returns false without a message; an I/O exception is reported.
bool TUmaLookup::ReadRecord(const std::string& dataPath, std::int64_t row, std::size_t width, std::string& out)
{
    out.clear();
    if (row < 0 || width == 0) return false;
    try {
        const TStoreFile* f = File(dataPath);
        if (!f) return false;
        out.resize(width);
        if (f->ReadAt(row * static_cast<std::int64_t>(width), out.data(), width) == width) return true;
    } catch (const std::system_error& e) {
        ReportException(dataPath, "SearchUMIndex", e);
    }
    out.clear();
    return false;
}

// The two masters are looked up independently. ReadRecord's result can be ignored because it
// leaves the member empty when it fails.
TUmaMasters TUmaLookup::ReadMasters(std::string_view horseNum)
{
    TUmaMasters m;
    const std::int64_t um = SearchUMIndex(horseNum, GetUMIdxPath());
    if (um >= 0) ReadRecord(GetUMDatPath(), um, StoreWidth::UM, m.UM);
    const std::int64_t nu = SearchUMIndex(horseNum, GetNUIdxPath());
    if (nu >= 0) ReadRecord(GetNUDatPath(), nu, StoreWidth::NU, m.NU);
    return m;
}

// The field counts hundreds of yen: 12345 gives 1234500. A field that is not a number gives 0.
std::int64_t TUmaLookup::PrizeYen(std::string_view rec)
{
    return StrToInt64Def(LookupField::MasterPrize.Of(rec), 0) * 100;
}

// Returns 0 for no master, 1 for UM, 2 for NU. When both exist the order of the tests matters:
// MasterSyozoku "3" picks NU before the retired field is looked at, and only then do the dates
// decide. Equal dates keep UM.
int TUmaLookup::ChooseMaster(const TUmaMasters& m)
{
    if (!m.HasNU()) return m.HasUM() ? 1 : 0;
    if (!m.HasUM()) return 2;
    if (LookupField::MasterSyozoku.Of(m.UM) == "3") return 2;
    if (LookupField::MasterRetired.Of(m.UM) == "0") return 1;
    return LookupField::MasterCreateDate.Of(m.NU) > LookupField::MasterCreateDate.Of(m.UM) ? 2 : 1;
}

// Searches the file itself, one record read per probe, so it must be sorted by code. On any miss
// or failure buffer stays a full record of spaces, and callers can still take fields from it.
void TUmaLookup::SearchBRRecord(std::string_view code, const std::string& path, std::string& buffer)
{
    buffer.assign(StoreWidth::BR, ' ');
    try {
        const TStoreFile* file = File(path);
        if (!file) {
            Report(path, "Not Found " + path);
            return;
        }
        const TStoreFile& f = *file;
        const std::int64_t size = f.Size();
        const auto width = static_cast<std::int64_t>(StoreWidth::BR);
        if (size % width != 0) {
            Report(path, "Wrong File Size = " + std::to_string(size) + " " + path);
            return;
        }
        std::string key(code.substr(0, 8));
        key.resize(8, ' ');
        // Probes go into a separate record, so buffer stays blank unless the code matches.
        std::string rec(StoreWidth::BR, ' ');
        std::int64_t low = 0, high = size / width - 1;
        while (low <= high) {
            const std::int64_t middle = low + (high - low) / 2;
            if (f.ReadAt(middle * width, rec.data(), rec.size()) != rec.size())
                throw std::system_error(std::make_error_code(std::errc::io_error), "short read");
            const int c = key.compare(LookupField::BRCode.Of(rec));
            if (c < 0) {
                high = middle - 1;
            } else if (c > 0) {
                low = middle + 1;
            } else {
                buffer = rec;
                return;
            }
        }
    } catch (const std::system_error& e) {
        ReportException(path, "SearchUMIndex", e);
    }
}

// The folder is walked on the first request only; a year file added later is not in the list.
const std::vector<TSankuYearFile>& TUmaLookup::SankuYearFiles(const std::string& folder)
{
    auto it = FYearFiles.find(folder);
    if (it != FYearFiles.end()) return it->second;
    std::vector<TSankuYearFile> files;
    WalkYearFiles(std::filesystem::path(folder), files);
    return FYearFiles.emplace(folder, std::move(files)).first->second;
}

// Builds, once per path and key, a list sorted by dam with the row of that dam's first foal. A
// missing file or one shorter than a record gives an empty map without a message; a wrong size or
// I/O error marks it Bad.
TUmaLookup::TDamMap& TUmaLookup::DamMap(const std::string& path, TDamKey key)
{
    const auto id = std::make_pair(path, static_cast<int>(key));
    if (auto it = FDamMaps.find(id); it != FDamMaps.end()) {
        if (it->second.Bad) Report(path, it->second.Problem);
        return it->second;
    }
    TDamMap& map = FDamMaps[id];
    const auto width = static_cast<std::int64_t>(StoreWidth::SK);
    try {
        const TStoreFile* file = File(path);
        if (!file) return map;
        const TStoreFile& f = *file;
        const std::int64_t size = f.Size();
        // A file without one whole record holds no foal (the updater's reset files).
        if (size < width) return map;
        if (size % width != 0) {
            map.Bad = true;
            map.Problem = "Wrong File Size = " + std::to_string(size) + " " + path;
            Report(path, map.Problem);
            return map;
        }
        const TRecordField& dam = DamField(key);
        map.Entries.reserve(static_cast<std::size_t>(size / width));
        std::int64_t row = 0;
        ForEachStoreRecord(f, StoreWidth::SK, FHooks, [&](std::string_view rec) {
            TDamEntry e{};
            // The field must not be wider than Dam, and a narrower one would leave zero bytes that
            // the space-padded key of SearchSK cannot match.
            std::memcpy(e.Dam.data(), rec.data() + dam.Offset, dam.Width);
            e.Row = row++;
            map.Entries.push_back(e);
        });
        // The first foal of each dam in file order, as a record-by-record scan stops at it.
        std::stable_sort(map.Entries.begin(), map.Entries.end(),
                         [](const TDamEntry& a, const TDamEntry& b) { return a.Dam < b.Dam; });
        // The stable sort left equal dams in row order, and unique keeps the first of each run.
        // Rows 0 to 2 with dams B, A, B sort to A1, B0, B2 and end as A1, B0.
        map.Entries.erase(std::unique(map.Entries.begin(), map.Entries.end(),
                                      [](const TDamEntry& a, const TDamEntry& b) { return a.Dam == b.Dam; }),
                          map.Entries.end());
        map.Entries.shrink_to_fit();
    } catch (const std::system_error& e) {
        // A partial map would make dams look as if they had no foal, so it is thrown away.
        map.Entries.clear();
        map.Bad = true;
        map.Problem = ExceptionText(path, "SearchSK", e);
        Report(path, map.Problem);
    }
    return map;
}

// Gives the dam's first foal in one year file. The map holds only dam and row, so the record
// itself is read from the file; rec is empty whenever the result is false.
bool TUmaLookup::SearchSK(std::string_view damNum, const std::string& path, TDamKey key, std::string& rec)
{
    rec.clear();
    const TDamMap& map = DamMap(path, key);
    if (map.Bad || map.Entries.empty()) return false;
    std::array<char, 10> dam;
    dam.fill(' ');
    std::memcpy(dam.data(), damNum.data(), std::min(damNum.size(), dam.size()));
    const auto it = std::lower_bound(map.Entries.begin(), map.Entries.end(), dam,
                                     [](const TDamEntry& e, const std::array<char, 10>& d) { return e.Dam < d; });
    // lower_bound stops at the first dam not less than the key, which may be a different one.
    if (it == map.Entries.end() || it->Dam != dam) return false;
    try {
        const TStoreFile* f = File(path);
        if (!f) return false;
        rec.resize(StoreWidth::SK);
        if (f->ReadAt(it->Row * static_cast<std::int64_t>(StoreWidth::SK), rec.data(), rec.size()) == rec.size())
            return true;
    } catch (const std::system_error& e) {
        ReportException(path, "SearchSK", e);
    }
    rec.clear();
    return false;
}

// Calls onFoal at most once per year file, in list order. The same string is reused for the next
// file, so the callback must copy what it wants to keep. A birth year that is not four digits
// finds nothing.
void TUmaLookup::SearchSankuFolder(std::string_view damNum, std::string_view damBirthYear, const std::string& folder,
                                   TDamKey key, int currentYear,
                                   const std::function<void(const std::string& rec)>& onFoal)
{
    if (!IsFourDigits(damBirthYear)) return;
    const int g = StrToIntDef(damBirthYear, 0);
    std::string rec;
    for (const TSankuYearFile& file : SankuYearFiles(folder)) {
        // Only files from 2 to 30 years after the dam's birth are searched: for 2000, the years
        // 2002 to 2030.
        if (file.Year < g + 2 || file.Year > g + 30) continue;
        // With currentYear 2015 the last file searched is 2013; zero or less turns this limit off.
        if (currentYear > 0 && currentYear - file.Year < 2) continue;
        FHooks.Yield();
        if (SearchSK(damNum, file.Path, key, rec)) onFoal(rec);
    }
}
