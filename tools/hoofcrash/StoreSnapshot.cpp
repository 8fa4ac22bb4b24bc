#include "StoreSnapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_set>

#include "foundation/UnitGeneral.h"
#include "store/RbtreeFileIO.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"
#include "store/UnitSankuRecord.h"

namespace fs = std::filesystem;

namespace {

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
    std::snprintf(text, sizeof text, "%016llx/%zu", static_cast<unsigned long long>(h), bytes.size());
    return text;
}

std::string ReadAll(const std::string& path)
{
    std::vector<char> bytes;
    if (StoreFileExists(path)) ReadWholeFile(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string Printable(std::string_view key)
{
    std::string out;
    for (unsigned char c : key)
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

// One index: where its entries point and how a record's key is made.
struct TIndexKind
{
    const char* Name;
    std::string (*IndexPath)();
    std::size_t Width, KeyLength, TagWidth, RowOffset;
    std::size_t RecordWidth;
    std::function<std::string(std::string_view tag)> DataPath;
    std::function<std::string(std::string_view rec)> KeyOf;
    const char* Folder; // the data folder walked for records no entry reaches (split kinds)
};

std::string Join(std::initializer_list<std::string_view> parts)
{
    std::string s;
    for (std::string_view p : parts)
        s.append(p);
    return s;
}

std::vector<TIndexKind> IndexKinds()
{
    const auto single = [](std::string (*path)()) { return [path](std::string_view) { return path(); }; };
    return {
        {"UM", GetUMIdxPath, 20, 10, 0, 10, StoreWidth::UM, single(GetUMDatPath),
         [](std::string_view r) { return std::string(RecUM::KettoNum.Of(r)); }, nullptr},
        {"UM2", GetUM2IdxPath, 30, 20, 0, 20, StoreWidth::UM, single(GetUMDatPath),
         [](std::string_view r) { return Join({RecUM::DamBreedingNum.Of(r), RecUM::KettoNum.Of(r)}); }, nullptr},
        {"NU", GetNUIdxPath, 20, 10, 0, 10, StoreWidth::NU, single(GetNUDatPath),
         [](std::string_view r) { return std::string(RecNU::HorseNum.Of(r)); }, nullptr},
        {"NU2", GetNU2IdxPath, 30, 20, 0, 20, StoreWidth::NU, single(GetNUDatPath),
         [](std::string_view r) { return Join({RecNU::DamBreedingNum.Of(r), RecNU::HorseNum.Of(r)}); }, nullptr},
        {"HN", GetHNIdxPath, 20, 10, 0, 10, StoreWidth::HN, single(GetHNDatPath),
         [](std::string_view r) { return std::string(RecHN::BreedingNum.Of(r)); }, nullptr},
        {"RA", GetRAIdxPath, 22, 12, 0, 12, StoreWidth::RA, single(GetRADatPath),
         [](std::string_view r) { return RaceKeyOf(r); }, nullptr},
        {"HR", GetHRIdxPath, 22, 12, 0, 12, StoreWidth::HR, single(GetHRDatPath),
         [](std::string_view r) { return RaceKeyOf(r); }, nullptr},
        {"SK", GetSKIdxPath, 24, 14, 0, 14, StoreWidth::SK,
         [](std::string_view tag) { return GetSKDatPath(tag); },
         [](std::string_view r) { return Join({RecSanku::OwnKettoNum.Of(r), RecSanku::BirthYear.Of(r)}); }, "SK1"},
        {"SE", GetSEIdxPath, 37, 24, 3, 27, StoreWidth::SE, [](std::string_view tag) { return GetSEDatPath(tag); },
         [](std::string_view r) { return Join({RecSE::KettoNum.Of(r), RaceKeyOf(r), RecSE::Umaban.Of(r)}); }, "SE"},
        {"SD", GetSDIdxPath, 37, 24, 3, 27, StoreWidth::SE, [](std::string_view tag) { return GetSDDatPath(tag); },
         [](std::string_view r) { return Join({RaceKeyOf(r), RecSE::Umaban.Of(r), RecSE::KettoNum.Of(r)}); }, "SD"},
    };
}

void SnapIndex(const TIndexKind& k, TStoreSnapshot& snap, std::set<std::string>& dataFiles)
{
    const std::string idx = ReadAll(k.IndexPath());
    std::map<std::string, std::string> files; // data path -> bytes
    std::unordered_set<std::string_view> keys;
    std::map<std::string, std::pair<std::string, const std::string*>, std::less<>> byTag; // tag -> path, bytes
    const std::size_t n = idx.size() / k.Width;
    keys.reserve(n);
    // The entries as one hash of key and record each, summed: the same whatever their order.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view e(idx.data() + i * k.Width, k.Width);
        const std::string_view key = e.substr(0, k.KeyLength);
        // The offspring index names its year file by the birth year in its key.
        const std::string_view tag = k.TagWidth
                                         ? e.substr(k.KeyLength, k.TagWidth)
                                         : (std::string_view(k.Name) == "SK" ? e.substr(10, 4) : std::string_view());
        auto found = byTag.find(tag);
        if (found == byTag.end()) {
            std::string path = k.DataPath(tag);
            dataFiles.insert(path);
            auto [it, added] = files.try_emplace(path);
            if (added) it->second = ReadAll(path);
            found = byTag.emplace(std::string(tag), std::make_pair(path, &it->second)).first;
        }
        const std::string& path = found->second.first;
        const std::string& data = *found->second.second;
        const TRecordField rowField{k.RowOffset, 8};
        const std::int64_t row = rowField.IsDigits(e) ? rowField.AsInt(e) : -1;
        auto name = [&] { return std::string("index ") + k.Name + " " + Printable(key); };
        if (row < 0 || static_cast<std::size_t>(row + 1) * k.RecordWidth > data.size()) {
            snap.Problems.push_back(name() + ": row " + std::to_string(row) + " is not in " + path);
            continue;
        }
        const std::string_view rec(data.data() + static_cast<std::size_t>(row) * k.RecordWidth, k.RecordWidth);
        if (k.KeyOf(rec) != key) {
            snap.Problems.push_back(name() + ": row " + std::to_string(row) + " holds " + Printable(k.KeyOf(rec)));
            continue;
        }
        if (!keys.insert(key).second) snap.Problems.push_back(name() + ": entered twice");
        sum += FnvOf(rec, FnvOf(key, 1469598103934665603ull));
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    snap.Items[std::string("index ") + k.Name] = text;
    // Every record of the kind's files is reached by an entry with its key.
    if (std::string_view(k.Name) == "UM2" || std::string_view(k.Name) == "NU2") return;
    std::vector<std::string> paths;
    if (k.Folder) {
        const fs::path folder = fs::path(GetProgramFolder()) / "Data" / k.Folder;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == (k.TagWidth ? k.TagWidth : 4) + 4 && name.substr(name.size() - 4) == ".DAT")
                paths.push_back(entry.path().string());
        }
    } else {
        paths.push_back(k.DataPath(""));
    }
    std::size_t records = 0;
    for (const std::string& path : paths) {
        dataFiles.insert(path);
        auto [it, added] = files.try_emplace(path);
        if (added) it->second = ReadAll(path);
        const std::string& data = it->second;
        if (data.size() % k.RecordWidth)
            snap.Problems.push_back(path + " ends in a cut record of " + std::to_string(data.size() % k.RecordWidth) +
                                    " bytes");
        // The records as a multiset: a copy of a record an entry reaches (a doubled
        // record) or a record in another place shows, the order of arrival does not.
        std::vector<std::string_view> recs;
        for (std::size_t at = 0; at + k.RecordWidth <= data.size(); at += k.RecordWidth) {
            const std::string_view rec(data.data() + at, k.RecordWidth);
            recs.push_back(rec);
            const std::string key = k.KeyOf(rec);
            if (!keys.count(key))
                snap.Problems.push_back(std::string("index ") + k.Name + ": record " + Printable(key) + " of " + path +
                                        " is reached by no entry");
        }
        records += recs.size();
        std::sort(recs.begin(), recs.end());
        std::string joined;
        joined.reserve(recs.size() * k.RecordWidth);
        for (std::string_view r : recs)
            joined.append(r);
        if (!recs.empty())
            snap.Items["records " + fs::relative(path, GetProgramFolder()).string()] =
                Hash(joined) + " in " + std::to_string(recs.size());
    }
    // Entries = records (the offspring index keeps one entry for a horse found in two
    // year files, so there entries can only be fewer).
    const bool fewerAllowed = std::string_view(k.Name) == "SK";
    if (n > records || (!fewerAllowed && n != records))
        snap.Problems.push_back(std::string("index ") + k.Name + ": " + std::to_string(n) + " entries for " +
                                std::to_string(records) + " records");
    snap.Items[std::string("entries ") + k.Name] = std::to_string(n);
}

void SnapCounters(const char* name, const std::string& path, std::string (*dataPath)(std::string_view),
                  std::size_t tagWidth, std::size_t width, TStoreSnapshot& snap)
{
    const std::string text = ReadAll(path);
    std::set<std::string> tags;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        const std::string tag = line.substr(0, tagWidth);
        tags.insert(tag);
        const std::int64_t counter = TRecordField{tagWidth, 8}.AsInt(line);
        const std::int64_t size = StoreFileSize(dataPath(tag));
        const std::int64_t records = size < 0 ? 0 : size / static_cast<std::int64_t>(width);
        // A counter is committed with its records: it equals their count. Behind its
        // file it would leave uncommitted records counted by no one; ahead of it, it
        // would hand out rows past the end.
        if (counter != records)
            snap.Problems.push_back(std::string("counter ") + name + " " + tag + " is " + std::to_string(counter) +
                                    ", its file holds " + std::to_string(records));
    }
    // A split file with records but no counter line holds records no one counts.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path(), ec)) {
        const std::string file = e.path().filename().string();
        if (file.size() != tagWidth + 4 || file.compare(tagWidth, 4, ".DAT") != 0) continue;
        const std::int64_t size = StoreFileSize(e.path().string());
        if (size >= static_cast<std::int64_t>(width) && !tags.count(file.substr(0, tagWidth)))
            snap.Problems.push_back(std::string("counter ") + name + " " + file.substr(0, tagWidth) +
                                    " missing, its file holds " +
                                    std::to_string(size / static_cast<std::int64_t>(width)));
    }
}

} // namespace

TStoreSnapshot TakeSnapshot(const std::string& programFolder)
{
    SetProgramFolder(programFolder);
    TStoreSnapshot snap;
    std::set<std::string> indexed;
    for (const TIndexKind& k : IndexKinds())
        SnapIndex(k, snap, indexed);
    SnapCounters("SE", GetSEMaxRowIdxPath(), GetSEDatPath, 3, StoreWidth::SE, snap);
    SnapCounters("SD", GetSDMaxRowIdxPath(), GetSDDatPath, 3, StoreWidth::SE, snap);
    SnapCounters("SK", GetSKMaxRowIdxPath(), GetSKDatPath, 4, StoreWidth::SK, snap);
    // Every other file of the store, byte for byte.
    const fs::path data = fs::path(programFolder) / "Data";
    std::error_code ec;
    std::vector<std::string> others;
    for (auto it = fs::recursive_directory_iterator(data, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string path = it->path().string();
        const std::string name = it->path().filename().string();
        if (indexed.count(path)) continue;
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
        snap.Items["file " + fs::relative(path, programFolder).string()] = Hash(ReadAll(path));
    }
    return snap;
}

std::string FirstDifference(const TStoreSnapshot& expected, const TStoreSnapshot& actual)
{
    if (!actual.Problems.empty()) return actual.Problems.front();
    auto e = expected.Items.begin();
    auto a = actual.Items.begin();
    while (e != expected.Items.end() || a != actual.Items.end()) {
        if (a == actual.Items.end() || (e != expected.Items.end() && e->first < a->first))
            return e->first + ": missing";
        if (e == expected.Items.end() || a->first < e->first) return a->first + ": extra";
        if (e->second != a->second) return e->first + ": differs";
        ++e;
        ++a;
    }
    return {};
}
