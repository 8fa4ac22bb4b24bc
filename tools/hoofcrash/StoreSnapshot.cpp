/*
 * Reduces a store on disk to a sorted map of named digests and a list of problems, so that two
 * stores can be compared without keeping their bytes. TakeSnapshot sets the program folder, lets
 * SnapIndex digest the indexes and their records, has SnapCounters check the row counters, then
 * hashes the remaining files and picks settings from the ini file. SnapIndex also collects the
 * data file paths it looked at, and the later file walk leaves those out, so the indexes must come
 * first. FirstDifference then walks two such maps side by side.
 */
#include "StoreSnapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_set>

#include "foundation/UnitGeneral.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreAgreement.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace {

// Takes the running state as h, so calls can be chained: hashing a key and passing the result on
// for its record equals hashing the two joined. The loop reads unsigned chars because a negative
// char would spread its sign into the upper bits. The product wraps modulo 2^64.
std::uint64_t FnvOf(std::string_view bytes, std::uint64_t h)
{
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hash(std::string_view bytes)
{
    const std::uint64_t h = FnvOf(bytes, 1469598103934665603ull);
    char text[40];
    // The size follows the hash, so contents of different length differ even when their hashes
    // collide. 16 hex digits, a slash, up to 20 decimal digits and the end mark make 38 of the 40
    // chars.
    std::snprintf(text, sizeof text, "%016llx/%zu", static_cast<unsigned long long>(h), bytes.size());
    return text;
}

// A missing file reads as empty, so callers see no difference between the two.
std::string ReadAll(const std::string& path)
{
    std::vector<char> bytes;
    if (StoreFileExists(path)) ReadWholeFile(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Works in three passes: the entries against the records they name, the data files against the
// keys those entries reached, then IndexDisagreement over the whole index.
void SnapIndex(const TIndexShape& k, TStoreSnapshot& snap, std::set<std::string>& dataFiles)
{
    const std::string idx = ReadAll(k.IndexPath());
    std::map<std::string, std::string> files; // data path -> bytes
    // Reads a file at its first use and keeps it until SnapIndex returns. The string views taken
    // below point into these strings, which stay in place because a std::map does not move its
    // values when others are added.
    auto bytesOf = [&](const std::string& path) -> const std::string& {
        dataFiles.insert(path);
        auto [it, added] = files.try_emplace(path);
        if (added) it->second = ReadAll(path);
        return it->second;
    };
    const std::size_t width = k.Layout.Width, keyLength = k.Layout.KeyLength;
    const std::size_t n = idx.size() / width;
    // Views into idx, which must stay unchanged while this set is used.
    std::unordered_set<std::string_view> keys;
    keys.reserve(n);
    // The entries as one hash of key and record each, summed: the same whatever their order.
    std::uint64_t sum = 0;
    std::string recordKey;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view e(idx.data() + i * width, width);
        const std::string_view key = e.substr(0, keyLength);
        const std::string& data = bytesOf(k.DataPath(e.substr(k.TagAt, k.TagWidth)));
        const TRecordField rowField{k.Layout.RowOffset, 8};
        // A row that is not digits becomes -1 and fails the next test like a row past the end.
        const std::int64_t row = rowField.IsDigits(e) ? rowField.AsInt(e) : -1;
        // The whole record must lie in the file: with records of 100 bytes and a file of 250, row
        // 1 needs 200 and passes, row 2 needs 300 and is skipped. A skipped entry still counts in
        // n.
        if (row < 0 || static_cast<std::size_t>(row + 1) * k.RecordWidth > data.size()) continue;
        const std::string_view rec(data.data() + static_cast<std::size_t>(row) * k.RecordWidth, k.RecordWidth);
        k.KeyOf(rec, recordKey);
        if (recordKey != key) continue;
        keys.insert(key);
        // The row number stays out of the hash, so records may move between rows. Adding keeps
        // repeated entries visible, where an exclusive or would cancel a pair.
        sum += FnvOf(rec, FnvOf(key, 1469598103934665603ull));
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    snap.Items[std::string("index ") + k.Name] = text;
    snap.Items[std::string("entries ") + k.Name] = std::to_string(n);
    // Every record of the kind's files is reached by an entry with its key.
    std::vector<std::string> paths;
    if (k.Folder) {
        const fs::path folder = fs::path(GetProgramFolder()) / "Data" / k.Folder;
        std::error_code ec;
        // Listing the folder also finds data files that no entry names. With ec set, a missing
        // folder gives no files instead of an exception.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == k.TagWidth + 4 && name.substr(name.size() - 4) == ".DAT")
                paths.push_back(entry.path().string());
        }
    } else {
        paths.push_back(k.DataPath(""));
    }
    std::int64_t records = 0;
    for (const std::string& path : paths) {
        // Called before the Main test on purpose: it also enters the path in dataFiles, which
        // keeps the file out of TakeSnapshot's byte comparison.
        const std::string& data = bytesOf(path);
        if (!k.Main) continue;
        if (data.size() % k.RecordWidth)
            snap.Problems.push_back(path + " ends in a cut record of " + std::to_string(data.size() % k.RecordWidth) +
                                    " bytes");
        // The records as a multiset: a copy of a record an entry reaches (a doubled
        // record) or a record in another place shows, the order of arrival does not.
        std::vector<std::string_view> recs;
        // A cut tail is not taken as a record: 250 bytes at width 100 give two records, and the 50
        // left over are reported above.
        for (std::size_t at = 0; at + k.RecordWidth <= data.size(); at += k.RecordWidth) {
            const std::string_view rec(data.data() + at, k.RecordWidth);
            recs.push_back(rec);
            k.KeyOf(rec, recordKey);
            if (!keys.count(recordKey))
                snap.Problems.push_back(std::string("index ") + k.Name + ": record " + PrintableText(recordKey) +
                                        " of " + path + " is reached by no entry");
        }
        records += static_cast<std::int64_t>(recs.size());
        std::sort(recs.begin(), recs.end());
        std::string joined;
        joined.reserve(recs.size() * k.RecordWidth);
        for (std::string_view r : recs)
            joined.append(r);
        // A file without a whole record gets no item, so it compares equal to a file that is
        // absent. The path is relative because the compared stores lie in different folders.
        if (!recs.empty())
            snap.Items["records " + fs::relative(path, GetProgramFolder()).string()] =
                Hash(joined) + " in " + std::to_string(recs.size());
    }
    // The index against its data by the store's own check: entries in key order, each
    // naming a row holding its key, a main index naming every record once.
    const TDataBytes data = [&](std::string_view tag) -> std::optional<std::string_view> {
        return std::string_view(bytesOf(k.DataPath(tag)));
    };
    // For a kind that is not Main the loop above counted nothing, so -1 is passed instead of a
    // misleading 0.
    if (const std::string why = IndexDisagreement(k, idx, data, k.Main ? records : -1); !why.empty())
        snap.Problems.push_back(why);
}

// Compares a counter file with the data files beside it in the same folder. It adds problems but
// no items, so counters are judged within their own store.
void SnapCounters(const char* name, const std::string& path, std::size_t tagWidth, std::size_t width,
                  TStoreSnapshot& snap)
{
    // A counter is committed with its records: it equals their count. Behind its file it
    // would leave uncommitted records counted by no one; ahead of it, it would hand out
    // rows past the end.
    std::map<std::string, std::int64_t, std::less<>> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path(), ec)) {
        const std::string file = e.path().filename().string();
        // The length test comes first because compare throws when tagWidth lies past the end of a
        // shorter name.
        if (file.size() != tagWidth + 4 || file.compare(tagWidth, 4, ".DAT") != 0) continue;
        const std::int64_t size = StoreFileSize(e.path().string());
        // Whole records count, a cut one does not: 250 bytes at width 100 give 2. A negative size
        // counts as no records.
        files[file.substr(0, tagWidth)] = size < 0 ? 0 : size / static_cast<std::int64_t>(width);
    }
    const auto fileOf = [&](std::string_view tag) {
        return (fs::path(path).parent_path() / (std::string(tag) + ".DAT")).string();
    };
    if (const std::string why = CounterDisagreement(ReadAll(path), tagWidth, files, true, fileOf); !why.empty())
        snap.Problems.push_back(std::string("counter ") + name + " " + why);
}

} // namespace

TStoreSnapshot TakeSnapshot(const std::string& programFolder)
{
    // Must come before the calls below, since SnapIndex builds paths from GetProgramFolder(). The
    // setting stays in force after the return.
    SetProgramFolder(programFolder);
    TStoreSnapshot snap;
    std::set<std::string> indexed;
    for (const TIndexShape& k : IndexShapes())
        SnapIndex(k, snap, indexed);
    SnapCounters("SE", GetSEMaxRowIdxPath(), 3, StoreWidth::SE, snap);
    SnapCounters("SD", GetSDMaxRowIdxPath(), 3, StoreWidth::SE, snap);
    SnapCounters("SK", GetSKMaxRowIdxPath(), 4, StoreWidth::SK, snap);
    // Every other file of the store, byte for byte.
    const fs::path data = fs::path(programFolder) / "Data";
    std::error_code ec;
    std::vector<std::string> others;
    for (auto it = fs::recursive_directory_iterator(data, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string path = it->path().string();
        const std::string name = it->path().filename().string();
        // The match is by path text, so both walks must spell a path alike.
        if (indexed.count(path)) continue;
        // Index bytes hold row numbers, which may differ between equal stores; SnapIndex compares
        // their content instead.
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".IDX" || name.substr(name.size() - 4) == ".idx"))
            continue;
        others.push_back(path);
    }
    std::sort(others.begin(), others.end());
    // What the next import starts from besides the store: the from-times and the flags.
    {
        const std::string ini = ReadAll((fs::path(programFolder) / "hoofview.ini").string());
        std::size_t start = 0;
        while (start < ini.size()) {
            std::size_t end = ini.find('\n', start);
            // The last line may lack a newline. In "A=1\r\nB=2" the first line ends at 4 and loses
            // its \r; the second ends at the size, 8, and start becomes 9, which ends the loop.
            if (end == std::string::npos) end = ini.size();
            std::string line = ini.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = line.substr(0, eq);
            if (name.find("FromTime") != std::string::npos || name.find("ImportFlg") != std::string::npos)
                snap.Items["setting " + name] = line.substr(eq + 1);
        }
    }
    for (const std::string& path : others) {
        if (path == GetSEMaxRowIdxPath() || path == GetSDMaxRowIdxPath() || path == GetSKMaxRowIdxPath()) continue;
        std::string bytes = ReadAll(path);
        // The counts file's generation counts the commits that led to the store, not what
        // it holds: a run resumed after a cut commits more often.
        if (fs::path(path).filename() == "IndexCounts.lst" && bytes.rfind("Commit ", 0) == 0)
            bytes.erase(0, bytes.find('\n') + 1);
        snap.Items["file " + fs::relative(path, programFolder).string()] = Hash(bytes);
    }
    return snap;
}

// Problems of the actual store win over any difference; those of the expected store are not looked
// at, so the caller checks them itself.
std::string FirstDifference(const TStoreSnapshot& expected, const TStoreSnapshot& actual)
{
    if (!actual.Problems.empty()) return actual.Problems.front();
    auto e = expected.Items.begin();
    auto a = actual.Items.begin();
    while (e != expected.Items.end() || a != actual.Items.end()) {
        // Both maps are sorted, so the smaller name is the one the other side lacks. With expected
        // a, c and actual a, b, c the walk passes a, then finds b before c and returns "b: extra".
        // The end tests must precede each dereference.
        if (a == actual.Items.end() || (e != expected.Items.end() && e->first < a->first))
            return e->first + ": missing";
        if (e == expected.Items.end() || a->first < e->first) return a->first + ": extra";
        if (e->second != a->second) return e->first + ": differs";
        ++e;
        ++a;
    }
    return {};
}
