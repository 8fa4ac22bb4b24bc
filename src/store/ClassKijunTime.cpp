/*
 * Keeps standard times in sorted year files of fixed-length records and scores a runner's time
 * against them. A lookup opens the year named by the first four characters of the race key and
 * probes it by binary search; the file index and position it returns are what WriteKijunTime
 * expects. Downloads go through UpdateKijunTime, which has MergeYear join a downloaded year with
 * the stored one in memory and replace the stored file. Both paths share the list of open files,
 * whose slot numbers are the file indexes. Records must stay in key order, since search and merge
 * rely on it.
 */
#include "store/ClassKijunTime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <strings.h>
#include <unistd.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "store/StoreFile.h"

namespace {

// A downloaded record is 12 + 4 + 2 = 18 bytes. A stored one has the origin flag in front, so its
// key starts at byte 1 and its time at byte 13, which makes 19.
constexpr int KeyLength = 12;
constexpr int TimeLength = 4;
const char* const UpdateProcess = "TReadStructure.UpdateKijunTime";
const char* const WriteProcess = "TReadStructure.WriteKijunTime";

bool IsDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TempKijunTimeFolder()
{
    return GetProgramFolder() + "/Temp/KijunTime";
}

std::int64_t FileSize(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0) throw std::system_error(errno, std::generic_category(), "seek");
    off_t size = ftello(f);
    if (size < 0) throw std::system_error(errno, std::generic_category(), "tell");
    return size;
}

// A failed seek and a short read are not thrown but show up as a got smaller than length, which
// the caller has to compare. The seek also meets the C rule that a stream open for update is
// repositioned between writing and reading.
void ReadAt(std::FILE* f, std::int64_t offset, char* buffer, size_t length, size_t& got)
{
    got = 0;
    if (fseeko(f, offset, SEEK_SET) != 0) return;
    got = std::fread(buffer, 1, length, f);
}

void WriteAt(std::FILE* f, std::int64_t offset, const char* data, size_t length)
{
    if (fseeko(f, offset, SEEK_SET) != 0 || std::fwrite(data, 1, length, f) != length || std::fflush(f) != 0)
        throw std::system_error(errno, std::generic_category(), "write");
}

// Midpoint of a probe, halves rounded to the even neighbour.
std::int64_t Midpoint(std::int64_t lo, std::int64_t hi)
{
    std::int64_t sum = lo + hi;
    std::int64_t mid = sum / 2;
    // Between 0 and 3 the half is 1, which is odd and goes up to 2; between 0 and 5 it is 2 and
    // stays. The result cannot pass hi, as an odd sum means hi is at least lo + 1.
    if (sum % 2 != 0 && mid % 2 != 0) ++mid;
    return mid;
}

// A downloaded record that may enter the store: digits where digits belong, CR LF.
bool IsValidTempRecord(const char* r)
{
    return IsDigits(std::string_view(r, KeyLength + TimeLength)) && r[16] == '\r' && r[17] == '\n';
}

void LogError(int code, const std::string& process, const std::string& content, const std::string& detail)
{
    if (ErrorLog) ErrorLog->WriteError(code, process, content, detail);
}

void LogErrorQuiet(int code, const std::string& process, const std::string& content, const std::string& detail)
{
    if (ErrorLog) ErrorLog->WriteErrorQuiet(code, process, content, detail);
}

} // namespace

int KijunTimeToTenths(std::string_view time)
{
    return RaceTimeToTenths(StrToIntDef(time, 0));
}

TKijunTimeStore::TKijunTimeStore() = default;

TKijunTimeStore::~TKijunTimeStore()
{
    CloseKijunTime();
    CloseTempKijunTime();
}

// Serves the store list and the temporary list alike. Exceptions from the file calls end here as a
// log entry and -999, so callers can go by the return code.
int TKijunTimeStore::OpenYear(std::vector<_KijunTimeInfo>& list, bool temp, const std::string& year, int& fileIndex)
{
    fileIndex = -1;
    try {
        for (size_t i = 0; i < list.size(); ++i) {
            // A slot with a null handle does not count as open. It is passed over here and filled
            // again further down, so the year keeps its index.
            if (list[i].Year == year && list[i].Handle) {
                fileIndex = static_cast<int>(i);
                return 0;
            }
        }
        std::string path;
        if (year.size() == 4) path = temp ? GetTempKijunTimeDatPath(year) : GetKijunTimeDatPath(year);
        if (path.empty()) {
            LogErrorQuiet(-999, temp ? "TReadStructure.OpenTempKijunTime" : "TReadStructure.OpenKijunTime",
                          "年が不正です", "年 = " + year);
            return -999;
        }
        // A folder, FIFO or link in the file's place is set aside (logged), never opened.
        ClearSideFilePlace(path);
        EnsureFileExists(path);
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (!f) throw std::system_error(errno, std::generic_category(), path);
        // A year whose earlier open failed keeps its place in the list.
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].Year == year) {
                list[i].Handle = f;
                fileIndex = static_cast<int>(i);
                return 0;
            }
        }
        list.push_back({year, f});
        fileIndex = static_cast<int>(list.size() - 1);
        return 0;
    } catch (const std::exception& e) {
        LogErrorQuiet(-999, temp ? "TReadStructure.OpenTempKijunTime" : "TReadStructure.OpenKijunTime", e.what(),
                      "年 = " + year);
        return -999;
    }
}

int TKijunTimeStore::OpenKijunTime(const std::string& year, int& fileIndex)
{
    return OpenYear(FKijunTimeFiles, false, year, fileIndex);
}

int TKijunTimeStore::OpenTempKijunTime(const std::string& year, int& fileIndex)
{
    return OpenYear(FTempKijunTimeFiles, true, year, fileIndex);
}

int TKijunTimeStore::CloseList(std::vector<_KijunTimeInfo>& list)
{
    // A failed fclose turns the result into -999 but the loop goes on, so the remaining handles
    // are closed too. Clearing the list ends the validity of file indexes handed out earlier.
    int result = 0;
    for (_KijunTimeInfo& info : list) {
        if (info.Handle && std::fclose(info.Handle) != 0) result = -999;
        info.Handle = nullptr;
    }
    list.clear();
    return result;
}

int TKijunTimeStore::CloseKijunTime()
{
    return CloseList(FKijunTimeFiles);
}

int TKijunTimeStore::CloseTempKijunTime()
{
    return CloseList(FTempKijunTimeFiles);
}

// Binary search over whole records; the division cuts off a partial one at the end. The outputs
// are reset first, so a year that cannot be opened leaves an empty time, position 0 and index -1,
// which WriteKijunTime then refuses.
int TKijunTimeStore::FindKijunTime(std::string_view raceKey, std::string& time, int& position, int& fileIndex)
{
    time.clear();
    position = 0;
    fileIndex = -1;
    if (raceKey.size() < 4 || OpenKijunTime(std::string(raceKey.substr(0, 4)), fileIndex) != 0) return 1;
    std::FILE* f = FKijunTimeFiles[fileIndex].Handle;
    std::int64_t lo = 0;
    std::int64_t hi = FileSize(f) / StoreRecordLength - 1;
    std::array<char, StoreRecordLength> record{};
    while (hi >= lo) {
        FHooks.Yield();
        std::int64_t mid = Midpoint(lo, hi);
        size_t got = 0;
        ReadAt(f, mid * StoreRecordLength, record.data(), record.size(), got);
        if (got < record.size()) break;
        int cmp = std::string_view(record.data() + 1, KeyLength).compare(raceKey);
        if (cmp == 0) {
            time.assign(record.data() + 1 + KeyLength, TimeLength);
            position = static_cast<int>(mid);
            return 2;
        }
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // When the range runs out, lo is hi + 1 and marks the first record with a greater key. Among
    // keys A, C, E a search for D probes records 1 and 2 and ends at position 2. An empty file
    // starts with hi = -1 and gives 0.
    position = static_cast<int>(std::max(lo, hi));
    return 1;
}

// Checks index, line length and position against the current file size before writing, and turns
// exceptions into -999. Sorted order is not checked, so the position should be the one
// FindKijunTime gave for the same key and file index.
int TKijunTimeStore::WriteKijunTime(const std::string& line, int fileIndex, int position, int mode)
{
    try {
        if (fileIndex < 0 || fileIndex >= static_cast<int>(FKijunTimeFiles.size()) ||
            !FKijunTimeFiles[fileIndex].Handle) {
            LogError(-999, WriteProcess, "ファイル番号が不正です", "ファイル番号 = " + std::to_string(fileIndex));
            return -999;
        }
        if (line.size() != static_cast<size_t>(StoreRecordLength)) {
            LogError(-999, WriteProcess, "書込み行の長さが不正です", "行 = " + line);
            return -999;
        }
        std::FILE* f = FKijunTimeFiles[fileIndex].Handle;
        std::int64_t count = FileSize(f) / StoreRecordLength;
        if (position < 0 || position > count) {
            LogError(-999, WriteProcess, "書込み位置が不正です", "位置 = " + std::to_string(position));
            return -999;
        }
        std::int64_t offset = static_cast<std::int64_t>(position) * StoreRecordLength;
        if (mode == 2 || position == count) {
            WriteAt(f, offset, line.data(), line.size());
            return 0;
        }
        // Insert: the tail moves one record back, written before the new line so an
        // interrupted write leaves a sorted file.
        std::string tail(static_cast<size_t>((count - position) * StoreRecordLength), '\0');
        // With 5 records and position 3 the tail is records 3 and 4: 38 bytes read at offset 57
        // and written back at 76, after which the new line goes to 57.
        size_t got = 0;
        ReadAt(f, offset, tail.data(), tail.size(), got);
        if (got != tail.size()) throw std::runtime_error("short read");
        WriteAt(f, offset + StoreRecordLength, tail.data(), tail.size());
        WriteAt(f, offset, line.data(), line.size());
        return 0;
    } catch (const std::exception& e) {
        LogError(-999, WriteProcess, e.what(), "");
        return -999;
    }
}

// Joins the two years in one pass over two sorted sequences. A year that cannot be opened is
// skipped, whereas an exception passes through UpdateKijunTime and ends the run.
void TKijunTimeStore::MergeYear(const std::string& fileName, const std::string& year)
{
    int tempIndex = -1;
    int storeIndex = -1;
    if (OpenTempKijunTime(year, tempIndex) != 0 || OpenKijunTime(year, storeIndex) != 0)
        return; // logged by the open; the other years go on

    // The downloaded records, whole and valid ones only.
    std::FILE* tf = FTempKijunTimeFiles[tempIndex].Handle;
    std::string download(static_cast<size_t>(FileSize(tf)), '\0');
    size_t got = 0;
    ReadAt(tf, 0, download.data(), download.size(), got);
    download.resize(got);
    struct TEntry
    {
        // Points into download, which must therefore stay unchanged until the merge is done.
        const char* Record;
        size_t Order;
    };
    std::vector<TEntry> entries;
    entries.reserve(download.size() / TempRecordLength);
    size_t skipped = 0;
    for (size_t off = 0; off + TempRecordLength <= download.size(); off += TempRecordLength) {
        FHooks.Yield();
        if (IsValidTempRecord(download.data() + off))
            entries.push_back({download.data() + off, entries.size()});
        else
            ++skipped;
    }
    if (skipped > 0)
        LogErrorQuiet(-900, UpdateProcess, "基準タイムの不正なレコードを読み飛ばしました",
                      "ファイル名 = " + fileName + " 件数 = " + std::to_string(skipped));
    if (entries.empty()) return;

    // One entry per race; of several, the last received wins, as each overwrote the one before.
    auto keyOf = [](const TEntry& e) { return std::string_view(e.Record, KeyLength); };
    // The stable sort keeps records of one race in the order received, which lets the loop below
    // pick the newest by taking the last of a run.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const TEntry& a, const TEntry& b) { return keyOf(a) < keyOf(b); });
    std::vector<TEntry> unique;
    unique.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && keyOf(entries[i + 1]) == keyOf(entries[i])) continue;
        unique.push_back(entries[i]);
    }

    std::FILE* sf = FKijunTimeFiles[storeIndex].Handle;
    // Rounds down to whole records, 40 bytes to 38. A short read is an error here, unlike with the
    // download, because merging a partial copy would drop stored races from the rewritten file.
    std::string stored(static_cast<size_t>(FileSize(sf) / StoreRecordLength * StoreRecordLength), '\0');
    ReadAt(sf, 0, stored.data(), stored.size(), got);
    if (got != stored.size()) throw std::runtime_error("short read: " + FKijunTimeFiles[storeIndex].Year);

    std::string merged;
    merged.reserve(stored.size() + unique.size() * StoreRecordLength);
    auto appendNew = [&](const TEntry& e) {
        merged += '0';
        merged.append(e.Record, KeyLength + TimeLength);
        merged += "\r\n";
    };
    size_t s = 0;
    size_t d = 0;
    while (s < stored.size() || d < unique.size()) {
        if (d == unique.size()) {
            merged.append(stored, s, std::string::npos);
            break;
        }
        if (s >= stored.size()) {
            appendNew(unique[d++]);
            continue;
        }
        std::string_view storedKey(stored.data() + s + 1, KeyLength);
        int cmp = storedKey.compare(keyOf(unique[d]));
        if (cmp < 0) {
            merged.append(stored, s, StoreRecordLength);
            s += StoreRecordLength;
        } else if (cmp > 0) {
            appendNew(unique[d++]);
        } else {
            if (stored[s] == '0')
                appendNew(unique[d]);
            else
                merged.append(stored, s, StoreRecordLength); // typed by the user
            s += StoreRecordLength;
            ++d;
        }
    }
    if (merged == stored) return;

    // Whole-file rewrite beside the target, then the handle follows the new file.
    const std::string path = GetKijunTimeDatPath(year);
    WriteFileDurably(path, merged);
    std::fclose(sf);
    // The new handle goes into the same slot, so the file index stays valid. If the fopen fails
    // the slot holds null, which OpenYear treats as a year to open again.
    FKijunTimeFiles[storeIndex].Handle = std::fopen(path.c_str(), "r+b");
    if (!FKijunTimeFiles[storeIndex].Handle) throw std::system_error(errno, std::generic_category(), path);
}

void TKijunTimeStore::UpdateKijunTime(const TKijunTimeProgress& progress)
{
    const std::string folder = TempKijunTimeFolder();
    std::vector<std::string> names;
    ListFileNames(folder, names);
    progress.SetMaxCount(static_cast<int>(names.size()));
    progress.SetCount(0);
    progress.Show("基準タイム更新中", true, false, true);
    // The destructor runs on a normal exit and on an exception. Temporary handles are closed
    // before the files are deleted, and being declared after folder, the object is destroyed
    // before the string it refers to.
    struct TCleanUp
    {
        TKijunTimeStore* Store;
        const TKijunTimeProgress& Progress;
        const std::string& Folder;
        ~TCleanUp()
        {
            Progress.Close();
            Store->CloseTempKijunTime();
            DeleteFolderFiles(Folder);
        }
    } cleanUp{this, progress, folder};

    for (const std::string& name : names) {
        progress.StepCount(1);
        // Only year files of our own naming; anything else is left for the clean-up.
        if (name.size() != 8 || !IsDigits(std::string_view(name).substr(0, 4)) ||
            strcasecmp(name.c_str() + 4, ".DAT") != 0) {
            if (ErrorLog) ErrorLog->WriteLog("基準タイム：対象外のファイルを無視しました " + name);
            continue;
        }
        MergeYear(name, name.substr(0, 4));
    }
}

void TKijunTimeStore::FormatTimeIndex(std::string_view raceKey, std::string_view raceTime, int surfaceKind, int ijoCode,
                                      std::string& out)
{
    out.clear();
    std::string kijunTime;
    int position = 0;
    int fileIndex = -1;
    FindKijunTime(raceKey, kijunTime, position, fileIndex);
    int s = KijunTimeToTenths(kijunTime);
    int t = KijunTimeToTenths(raceTime);
    if (s == 0 || t == 0) {
        FormatChakujun(0, ijoCode, out);
    } else {
        // A run faster than the standard gives a negative diff and an index above 100. With a
        // standard of 945 tenths and a run of 952 the diff is 7 and the index 93; on surface kind
        // 4 the 7 tenths round to 1 second and give 99.
        int diff = t - s;
        int value;
        if (surfaceKind == 4) {
            // Counted in whole seconds, halves away from zero.
            int seconds = diff >= 0 ? (diff + 5) / 10 : -((-diff + 5) / 10);
            value = 100 - seconds;
        } else {
            value = 100 - diff;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d", value);
        out = buf;
    }
    if (out.empty()) out = "  0";
}
