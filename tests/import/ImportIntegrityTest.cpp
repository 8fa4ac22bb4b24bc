#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "import/ClassGatewayCommon.h"
#include "import/ClassSokuho.h"
#include "import/JVLinkTestSupport.h"
#include "support/RecordBuilder.h"

namespace fs = std::filesystem;

namespace {

// The data files of the indexed kinds, their record widths and index files.
struct TKind
{
    const char* Folder;
    std::size_t Width;
    const char* Index;
    std::size_t EntryWidth;
};
const TKind Kinds[] = {{"RA", StoreWidth::RA, "RA.IDX", 22},  {"HR", StoreWidth::HR, "HR.IDX", 22},
                       {"UM1", StoreWidth::UM, "UM.IDX", 20}, {"HN1", StoreWidth::HN, "HN.IDX", 20},
                       {"SE", StoreWidth::SE, "SE.IDX", 37},  {"SD", StoreWidth::SE, "SD.IDX", 37},
                       {"SK1", StoreWidth::SK, "SK.IDX", 24}};

// What a resumed store must share with an uninterrupted one: per data file its records
// as a multiset (a doubled record shows, the order of arrival does not), per index its
// entry count, per split folder its row counters; and entries = records = counters.
struct TSnapshot
{
    std::map<std::string, std::vector<std::string>> Records;
    std::map<std::string, std::size_t> Entries;
    std::map<std::string, std::string> Counters;
    std::vector<std::string> Faults;

    bool operator==(const TSnapshot& o) const
    {
        return Records == o.Records && Entries == o.Entries && Counters == o.Counters;
    }
};

TSnapshot Take(const fs::path& data)
{
    TSnapshot s;
    for (const TKind& k : Kinds) {
        const fs::path folder = data / k.Folder;
        std::size_t records = 0, counted = 0;
        if (fs::exists(folder)) {
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                if (e.path().extension() != ".DAT") continue;
                const std::string bytes = TStoreFixture::ReadFile(e.path().string());
                if (bytes.size() % k.Width) s.Faults.push_back(name + " ends in a cut record");
                std::vector<std::string>& recs = s.Records[std::string(k.Folder) + "/" + name];
                for (std::size_t at = 0; at + k.Width <= bytes.size(); at += k.Width)
                    recs.push_back(bytes.substr(at, k.Width));
                std::sort(recs.begin(), recs.end());
                records += recs.size();
            }
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                if (name.find("MaxRow") == std::string::npos) continue;
                const std::string text = TStoreFixture::ReadFile(e.path().string());
                s.Counters[k.Folder] = text;
                for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
                    const std::size_t end = text.find('\r', at);
                    counted += std::stoull(text.substr(end - 8, 8));
                }
            }
        }
        const std::size_t entries = TStoreFixture::ReadFile((folder / k.Index).string()).size() / k.EntryWidth;
        s.Entries[k.Index] = entries;
        // One offspring entry stands for a horse found in two year files.
        if (std::string(k.Folder) != "SK1" && entries != records)
            s.Faults.push_back(std::string(k.Index) + ": " + std::to_string(entries) + " entries for " +
                               std::to_string(records) + " records");
        if (s.Counters.count(k.Folder) && counted != records)
            s.Faults.push_back(std::string(k.Folder) + " counters count " + std::to_string(counted) + " of " +
                               std::to_string(records) + " records");
    }
    return s;
}

// One import of the sample week into an empty store, and what it left.
struct TReference
{
    std::map<std::string, std::string> Bytes;
    TSnapshot Snapshot;
};

const TReference& Reference()
{
    static const TReference ref = [] {
        TJVLinkFixture fx;
        fx.RunSabun();
        return TReference{fx.StoreBytes(), Take(fs::path(fx.Folder.Path()) / "Data")};
    }();
    return ref;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

bool IsIndexOrCounter(const std::string& name)
{
    return name.size() > 4 && (name.compare(name.size() - 4, 4, ".IDX") == 0 || name == "IndexCounts.lst");
}

} // namespace

// A run killed after its data files reached the disk and before its indexes (or before
// its counters) were put in place: the next run writes the same records again, at the
// same rows, and the store is the uninterrupted one.
TEST(ImportIntegrity, ARunResumedAfterAKillLeavesNoDoubledRecord)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    const TReference& ref = Reference();
    ASSERT_TRUE(ref.Snapshot.Faults.empty()) << ref.Snapshot.Faults.front();
    struct TCase
    {
        const char* Name;
        std::function<bool(const std::string& name)> Left; // the killed run's files on disk
    } cases[] = {
        {"after the data step",
         [](const std::string& n) { return !IsIndexOrCounter(fs::path(n).filename().string()); }},
        {"between the index and counter renames",
         [](const std::string& n) {
             const std::string f = fs::path(n).filename().string();
             return f.find("MaxRow") == std::string::npos && f != "IndexCounts.lst";
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TJVLinkFixture fx;
        for (const auto& [name, bytes] : ref.Bytes)
            if (c.Left(name)) TStoreFixture::WriteFile(fx.Folder.Path() + "/Data/" + name, bytes);
        fx.Reload();
        fx.MakeImport();
        fx.RunSabun();
        EXPECT_TRUE(fx.Logged("全件ファイルに保存されました")) << Joined(fx.Lines);
        const TSnapshot s = Take(fs::path(fx.Folder.Path()) / "Data");
        EXPECT_TRUE(s.Faults.empty()) << s.Faults.front();
        EXPECT_TRUE(s == ref.Snapshot);
        EXPECT_EQ(s.Records.at("RA/RA.DAT").size(), ref.Snapshot.Records.at("RA/RA.DAT").size());
    }
}

// A sync that fails (a data file, or a folder) stops the commit: no index is put in
// place, the run says it did not save everything, the from-time stays, a shutdown
// writes nothing of the run, and the next run imports the week whole.
TEST(ImportIntegrity, AFailedSyncFailsTheRunAndKeepsTheFromTime)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    const TReference& ref = Reference();
    const std::function<std::string()> failing[] = {
        [] { return GetRADatPath(); },
        [] { return fs::path(GetSEIdxPath()).parent_path().string(); },
    };
    for (const auto& name : failing) {
        TJVLinkFixture fx;
        SCOPED_TRACE(name());
        {
            TScopedSyncFailure failure([&](const std::string& n) { return n == name(); });
            fx.RunSabun();
            fx.Restart();
        }
        EXPECT_FALSE(fx.Logged("全件ファイルに保存されました"));
        EXPECT_TRUE(fx.Logged("ファイルに保存されなかったデータがあります"));
        EXPECT_EQ(fx.Cfg.strJvFromTime, "");
        EXPECT_EQ(fx.ReadFile(GetRAIdxPath()), "") << "no index names rows the disk may not hold";
        EXPECT_EQ(fx.ReadFile(GetSEMaxRowIdxPath()), "");

        fx.Lines.clear();
        fx.MakeImport();
        fx.RunSabun();
        EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
        EXPECT_FALSE(fx.Cfg.strJvFromTime.empty());
        const TSnapshot s = Take(fs::path(fx.Folder.Path()) / "Data");
        EXPECT_TRUE(s.Faults.empty()) << s.Faults.front();
        EXPECT_TRUE(s == ref.Snapshot);
    }
}

// A damaged store is repaired before the import writes to it (a cut tail cut back, a
// kind whose index does not match rebuilt), and the import then stores the week whole.
TEST(ImportIntegrity, ADamagedStoreIsRepairedAndTheWeekStoredWhole)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    const TReference& ref = Reference();
    auto cut = [](const std::string& path, std::size_t bytes) {
        const std::string b = TStoreFixture::ReadFile(path);
        TStoreFixture::WriteFile(path, b.substr(0, b.size() - bytes));
    };
    struct TCase
    {
        const char* Name;
        std::function<void()> Damage;
    } cases[] = {
        {"a cut runner at the end of a day file",
         [&] {
             for (const auto& e : fs::directory_iterator(fs::path(GetSDIdxPath()).parent_path()))
                 if (e.path().extension() == ".DAT") cut(e.path().string(), 100);
         }},
        {"a cut race at the end of RA.DAT", [&] { cut(GetRADatPath(), StoreWidth::RA / 2); }},
        {"an emptied payout index", [] { TStoreFixture::WriteFile(GetHRIdxPath(), ""); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TJVLinkFixture fx;
        for (const auto& [name, bytes] : ref.Bytes)
            TStoreFixture::WriteFile(fx.Folder.Path() + "/Data/" + name, bytes);
        c.Damage();
        fx.Reload();
        fx.MakeImport();
        fx.RunSabun();
        EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
        const TSnapshot s = Take(fs::path(fx.Folder.Path()) / "Data");
        EXPECT_TRUE(s.Faults.empty()) << s.Faults.front();
        EXPECT_TRUE(s == ref.Snapshot);
    }
}

// A replacement of a realtime day cut off between its renames (where the file system
// cannot exchange two folders in one step): readers meanwhile read the old day, and
// the next write finishes the swap, keeping the newest whole day.
TEST(ImportIntegrity, ARealtimeDayCutOffBetweenItsRenamesIsFinished)
{
    struct TCase
    {
        const char* Name;
        bool NewInPlace; // the new day made it to its place before the cut
        const char* Kept;
    } cases[] = {{"cut before the new day was in place", false, "old"}, {"cut after it", true, "new"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempProgramFolder folder;
        const std::string day = "20240106";
        const std::string place = GetProgramFolder() + "/Sokuho/" + day;
        TStoreFixture::WriteFile(place + ".old/WE05.dat", "old\r\n");
        if (c.NewInPlace) TStoreFixture::WriteFile(place + "/WE05.dat", "new\r\n");
        EXPECT_EQ(TSokuho::DayFolder(day), c.NewInPlace ? place : place + ".old");
        TSokuho sokuho("test");
        sokuho.PrepareSokuho(day);
        EXPECT_EQ(TSokuho::DayFolder(day), place);
        EXPECT_EQ(TStoreFixture::ReadFile(place + "/WE05.dat"), std::string(c.Kept) + "\r\n");
        EXPECT_FALSE(fs::exists(place + ".old"));
    }
}

// A key or code field holding a control byte would file its record where no search in
// byte order finds it: the record is refused with an error block, whatever its kind.
TEST(ImportIntegrity, AKeyWithAControlByteIsRefused)
{
    struct TCase
    {
        const char* Kind;
        std::size_t At; // a byte of its key
        char Byte;
        bool Clean;
    } cases[] = {{"CH", 12, '\x01', false}, {"CH", 12, '5', true},   {"RA", 26, '\x1f', false},
                 {"BN", 90, '\x7f', false}, {"UM", 20, '\t', false}, {"UM", 300, '\x01', true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " byte " + std::to_string(c.At));
        TStoreFixture fx;
        std::string rec = TRecordBuilder(c.Kind).Str();
        rec[c.At] = c.Byte;
        EXPECT_EQ(RecordKeyIsClean(c.Kind, rec, "ClassTablesJV", "TEST.txt", 3), c.Clean);
        EXPECT_EQ(fx.LogContains("制御文字"), !c.Clean);
    }
}
