#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RunHooks.h"
#include "store/UnitRecordTeigi.h"

// Which dam number a scan of the offspring year files compares: the service's own
// field (the horse profile) or the dam's slot of the pedigree block (the offspring
// search). The two can differ, so each kind keeps its own map.
enum class TDamKey
{
    Service,
    Pedigree
};

// A horse's master records as read through the horse indexes. Empty strings where
// the horse is not in that master (or its row could not be read).
struct TUmaMasters
{
    std::string UM, NU;
    bool HasUM() const { return !UM.empty(); }
    bool HasNU() const { return !NU.empty(); }
};

// One year file of the offspring store found by the folder walk.
struct TSankuYearFile
{
    std::string Path;
    int Year = 0;
};

// The direct lookups of the horse profile and the offspring search: horse numbers in
// the horse indexes, records by row, the breeder master, and the first foal of a dam
// in each offspring year file. Files are opened for reading only.
//
// One object serves one window or one search run: it holds the horse indexes read and,
// per year file and dam-number kind, a map from dam number to its first foal, read
// once in large sequential blocks. Answers are those of reading the files record by
// record. A failing file is reported once (missing, wrong size, read error) and then
// treated as holding nothing.
class TStoreFile;

class TUmaLookup
{
public:
    using TMessageFunc = std::function<void(const std::string& text)>;

    // className: the caller's window class, written in front of the exception texts.
    TUmaLookup(std::string className, TMessageFunc message, TRunHooks hooks = {});
    ~TUmaLookup();
    TUmaLookup(const TUmaLookup&) = delete;
    TUmaLookup& operator=(const TUmaLookup&) = delete;

    void SetRunHooks(const TRunHooks& hooks) { FHooks = hooks; }
    // A new tab or run: failing files are reported again, once each.
    void ResetReports() { FReported.clear(); }

    // The row of the horse in a 20-byte-entry horse index, or -1.
    std::int64_t SearchUMIndex(std::string_view horseNum, const std::string& indexPath);
    // Reads one record at row x width; false when the file is missing or the row lies
    // past its end (a stale index entry: the horse counts as not found).
    bool ReadRecord(const std::string& dataPath, std::int64_t row, std::size_t width, std::string& out);
    // The horse's records through "Data/UM1/UM.IDX" and "Data/NU1/NU.IDX".
    TUmaMasters ReadMasters(std::string_view horseNum);
    // The breeder's BR record, or blanks when it is not found.
    void SearchBRRecord(std::string_view code, const std::string& path, std::string& buffer);

    // The year files below the folder: names of four digits and ".DAT" (any case), in
    // the walk's order (names sorted, sub-folders walked where they stand, links never
    // followed). The walk is made once per object.
    const std::vector<TSankuYearFile>& SankuYearFiles(const std::string& folder);

    // Hands the first foal of the dam in each year file whose year Y lies in the dam's
    // window (birth year g: g + 2 <= Y <= g + 30; with a current year, also current -
    // Y >= 2) to onFoal, in walk order. A birth year that is not four digits finds
    // nothing. onFoal gets the whole 4694-byte record.
    void SearchSankuFolder(std::string_view damNum, std::string_view damBirthYear, const std::string& folder,
                           TDamKey key, int currentYear, const std::function<void(const std::string& rec)>& onFoal);
    // The first foal of the dam in one year file; false when there is none.
    bool SearchSK(std::string_view damNum, const std::string& path, TDamKey key, std::string& rec);

    // The prize total of a master record in yen (the 9-digit field at 1052, in 100 yen).
    static std::int64_t PrizeYen(std::string_view rec);
    // Which master stands for a horse in both: 1 the central record, 2 the local one.
    static int ChooseMaster(const TUmaMasters& m);

private:
    struct TIndexCache
    {
        bool Bad = false;
        std::string Problem;
        bool Loaded = false;
        std::string Image; // the index's entries
    };
    struct TDamEntry
    {
        std::array<char, 10> Dam;
        std::int64_t Row;
    };
    struct TDamMap
    {
        bool Bad = false;
        std::string Problem;
        std::vector<TDamEntry> Entries; // sorted by dam, the first foal of each
    };

    void Report(const std::string& path, const std::string& text);
    std::string ExceptionText(const std::string& path, const char* operation, const std::exception& e) const;
    void ReportException(const std::string& path, const char* operation, const std::exception& e);
    void LoadIndex(TIndexCache& cache, const std::string& indexPath);
    TDamMap& DamMap(const std::string& path, TDamKey key);
    // The file opened for reading, kept open for the object's life; null when missing.
    TStoreFile* File(const std::string& path);

    std::string FClassName;
    TMessageFunc FMessage;
    TRunHooks FHooks;
    std::set<std::string> FReported;
    std::map<std::string, TIndexCache> FIndexes;
    std::map<std::pair<std::string, int>, TDamMap> FDamMaps;
    std::map<std::string, std::vector<TSankuYearFile>> FYearFiles;
    std::map<std::string, std::unique_ptr<TStoreFile>> FFiles;
};

// Fields the lookups read.
namespace LookupField {
inline constexpr TRecordField SankuKetto{0, 10};
inline constexpr TRecordField ServiceDam{86, 10};
inline constexpr TRecordField PedigreeDam{249, 10};
inline constexpr TRecordField MasterFirst{0, 1};
inline constexpr TRecordField MasterCreateDate{3, 8};
inline constexpr TRecordField MasterHorseNum{11, 10};
inline constexpr TRecordField MasterRetired{21, 1};
inline constexpr TRecordField MasterSyozoku{848, 1};
inline constexpr TRecordField MasterPrize{1052, 9};
inline constexpr TRecordField BRCode{11, 8};
inline constexpr TRecordField BRName{91, 72};
} // namespace LookupField
