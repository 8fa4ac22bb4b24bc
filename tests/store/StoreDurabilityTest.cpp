#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassSortFileName.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"
#include "SortTestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string Race = "202405050511";

std::string Entries(const std::string& path, std::size_t width)
{
    return TStoreFixture::ReadFile(path).substr(0, TStoreFixture::ReadFile(path).size() / width * width);
}

} // namespace

TEST(DataFileWriter, GatheredWritesReachTheFileAtFlushAndReadsSeeThemMeanwhile)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/X/X.DAT";
    TStoreFixture::WriteFile(path, "AAAA" "BBBB" "DDDD" "EE"); // three records and a partial tail
    TDataFileWriter w;
    w.Open(path, 4);
    EXPECT_EQ(w.Count(), 3);
    w.Append("CCCC", 4);      // over the partial tail
    w.WriteAt(0, "aaaa", 4);  // rewrites of stored records
    w.WriteAt(8, "dddd", 4);
    w.WriteAt(0, "a1a1", 4);  // the same record again
    w.WriteAt(12, "cc", 2);   // inside the appended bytes
    char back[12];
    ASSERT_TRUE(w.ReadAt(4, back, 4));
    EXPECT_EQ(std::string(back, 4), "BBBB");
    ASSERT_TRUE(w.ReadAt(0, back, 12)) << "a read across rewrites and stored bytes";
    EXPECT_EQ(std::string(back, 12), "a1a1" "BBBB" "dddd");
    ASSERT_TRUE(w.ReadAt(12, back, 4));
    EXPECT_EQ(std::string(back, 4), "ccCC");
    EXPECT_EQ(TStoreFixture::ReadFile(path), "AAAA" "BBBB" "DDDD" "EE") << "nothing gathered is on disk before the flush";

    // A write over part of a gathered rewrite puts the rewrites first, then lies over them.
    w.WriteAt(6, "xxxx", 4);
    EXPECT_EQ(TStoreFixture::ReadFile(path), "a1a1" "BBBB" "dddd" "EE");
    ASSERT_TRUE(w.ReadAt(4, back, 8));
    EXPECT_EQ(std::string(back, 8), "BBxx" "xxdd");
    w.Flush();
    EXPECT_EQ(TStoreFixture::ReadFile(path), "a1a1" "BBxx" "xxdd" "ccCC");
    EXPECT_EQ(w.Count(), 4);
    EXPECT_EQ(w.PendingBytes(), 0u);
}

// The head start of a commit's writeback only hints the kernel: gathered bytes stay
// gathered, so nothing reaches a file before the hook that guards it (a set-up's refuge),
// and a noted file gone since is passed over.
TEST(DataFileSet, AWritebackHeadStartWritesNothingGatheredAndPassesOverMissingFiles)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/X/X.DAT";
    TStoreFixture::WriteFile(path, "AAAA");
    TDataFileSet files;
    int hooks = 0;
    files.SetBeforeWrite([&] { ++hooks; });
    TDataFileWriter& w = files.Get(path, 4);
    w.Append("BBBB", 4);
    w.WriteAt(0, "aaaa", 4);
    files.NoteWritten(folder / "Data/Y/Y.DAT");
    files.StartWriteback();
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(TStoreFixture::ReadFile(path), "AAAA");
    files.Sync();
    EXPECT_GT(hooks, 0);
    EXPECT_EQ(TStoreFixture::ReadFile(path), "aaaa" "BBBB");
}

// Reads of stored records through the writer's spans, against a plain copy of what the
// file must hold, under a seeded mix of reads near each other and far apart, rewrites,
// appends, flushes, commits and writes past the end. The record width does not divide
// the span size, so records straddle spans.
TEST(DataFileWriter, ReadsThroughItsSpansAlwaysGiveTheNewestBytes)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/X/X.DAT";
    constexpr std::size_t W = 100;
    std::string plain;
    for (int i = 0; i < 2500; ++i) {
        std::string rec(W, static_cast<char>('a' + i % 26));
        std::snprintf(rec.data(), 8, "%07d", i);
        plain += rec;
    }
    plain += "partial"; // a partial tail, written over by the first append
    TStoreFixture::WriteFile(path, plain);
    plain.resize(plain.size() / W * W);
    TDataFileWriter w;
    w.Open(path, W);
    std::mt19937 rng(18);
    std::int64_t near = 0;
    std::string back(2 * W, '\0');
    for (int op = 0; op < 20000; ++op) {
        const std::int64_t count = static_cast<std::int64_t>(plain.size() / W);
        const unsigned pick = rng() % 100;
        // Mostly records near the last one, as a race's runners are.
        const std::int64_t row = rng() % 4 == 0 ? static_cast<std::int64_t>(rng() % count)
                                                : std::clamp<std::int64_t>(near + rng() % 41 - 20, 0, count - 1);
        near = row;
        if (pick < 60) {
            const std::size_t n = pick < 5 ? 2 * W : W; // now and then two records in one read
            const std::int64_t at = std::min<std::int64_t>(row * W, static_cast<std::int64_t>(plain.size() - n));
            ASSERT_TRUE(w.ReadAt(at, back.data(), n)) << "op " << op;
            ASSERT_EQ(back.substr(0, n), plain.substr(static_cast<std::size_t>(at), n)) << "op " << op;
        } else if (pick < 85) {
            std::string rec(W, static_cast<char>('A' + op % 26));
            std::snprintf(rec.data(), 8, "%07d", op);
            w.WriteAt(row * W, rec.data(), W);
            plain.replace(static_cast<std::size_t>(row) * W, W, rec);
        } else if (pick < 95) {
            std::string rec(W, '+');
            std::snprintf(rec.data(), 8, "%07d", op);
            w.Append(rec.data(), W);
            plain += rec;
        } else if (pick < 97) {
            w.Flush();
        } else if (pick < 99) {
            w.Sync();
        } else {
            // A write past the end leaves a gap of zero bytes.
            std::string rec(W, '#');
            const std::int64_t at = static_cast<std::int64_t>(plain.size() + W);
            w.WriteAt(at, rec.data(), W);
            plain += std::string(W, '\0') + rec;
        }
    }
    w.Close();
    EXPECT_EQ(TStoreFixture::ReadFile(path), plain);
}

// Spans read before a file was replaced, or before a commit after which another writer
// changed it, are never served.
TEST(DataFileWriter, NothingReadBeforeAReplaceOrACommitIsServedAfterIt)
{
    struct Case
    {
        const char* name;
        bool reopen;
    };
    for (const Case c : {Case{"replaced while closed, then opened again", true},
                         Case{"changed by another writer after a commit", false}}) {
        SCOPED_TRACE(c.name);
        TTempProgramFolder folder;
        const std::string path = folder / "Data/X/X.DAT";
        TStoreFixture::WriteFile(path, std::string(4000, 'o'));
        TDataFileWriter w;
        w.Open(path, 10);
        char back[10];
        for (int i = 0; i < 40; ++i) // close reads: the spans fill
            ASSERT_TRUE(w.ReadAt(i * 10, back, 10));
        if (c.reopen) {
            w.Close();
            TStoreFixture::WriteFile(path, std::string(4000, 'n'));
            w.Open(path, 10);
        } else {
            w.Sync();
            TStoreFile other;
            ASSERT_TRUE(other.Open(path, true));
            other.WriteAt(0, std::string(4000, 'n').data(), 4000);
        }
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(w.ReadAt(i * 10, back, 10));
            ASSERT_EQ(std::string(back, 10), std::string(10, 'n')) << "record " << i;
        }
    }
}

TEST(StoreCommit, IndexesAndCountersReachTheDiskOnlyWithTheirRecords)
{
    TStoreFixture fx;
    TReadStructure& rs = *fx.Rs;
    const std::string se = MakeSE(Race, "07", "2019104321");
    ASSERT_EQ(rs.SetIndexSE(se), 1);
    TDataFileWriter& file = rs.DataFiles.Get(GetSEDatPath("201"), StoreWidth::SE);
    file.Append(se.data(), StoreWidth::SE);
    EXPECT_EQ(fx.ReadFile(GetSEIdxPath()), "");
    EXPECT_EQ(fx.ReadFile(GetSEDatPath("201")), "");
    EXPECT_EQ(fx.ReadFile(GetSEMaxRowIdxPath()), "");

    bool refugeSeenLast = false;
    ASSERT_EQ(rs.Commit([&] {
        // Refuges are saved after everything else is on disk.
        refugeSeenLast = fx.ReadFile(GetSEMaxRowIdxPath()) == "20100000001\r\n";
    }),
              0);
    EXPECT_TRUE(refugeSeenLast);
    EXPECT_EQ(fx.ReadFile(GetSEDatPath("201")), se.substr(0, StoreWidth::SE));
    EXPECT_EQ(fx.ReadFile(GetSEIdxPath()), "2019104321" + Race + "07" "201" "00000000\r\n");
}

TEST(MaxRowList, ClearForgetsWhichTagsWereCheckedAgainstTheirFiles)
{
    TMaxRowList list(3, 555);
    EXPECT_EQ(list.NextRow("201", 5, nullptr), 5);
    list.Clear();
    // After a stopped rebuild the counter line is gone: the file's records count again.
    std::string correction;
    EXPECT_EQ(list.NextRow("201", 7, &correction), 7);
    EXPECT_NE(correction.find("missing"), std::string::npos);
}

// A save that would write the bytes the file already holds from this list's last save
// leaves it alone; any other content on disk is written over.
TEST(MaxRowList, ASaveOfUnchangedCountersLeavesTheFileAloneUnlessItChanged)
{
    TTempProgramFolder folder;
    const std::string path = folder / "Data/SE/SEMaxRow.IDX";
    TMaxRowList list(3, 555);
    EXPECT_EQ(list.NextRow("201", 0, nullptr), 0);
    list.Save(path);
    EXPECT_EQ(TStoreFixture::ReadFile(path), "20100000001\r\n");
    const auto written = std::filesystem::last_write_time(path);
    TStoreFixture::WriteFile(path + ".tmp", "left over"); // a rewrite would replace it
    list.Save(path);
    EXPECT_TRUE(std::filesystem::exists(path + ".tmp")) << "the unchanged counters were written again";
    EXPECT_EQ(std::filesystem::last_write_time(path), written);

    // The same holds for counters as loaded from the file (the load takes away the
    // temporary, as one a killed save left).
    TMaxRowList loaded(3, 555);
    loaded.Load(path);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    loaded.Save(path);
    EXPECT_EQ(std::filesystem::last_write_time(path), written) << "the loaded counters were written again";

    TStoreFixture::WriteFile(path, "20100000000\r\n"); // changed behind the list's back
    list.Save(path);
    EXPECT_EQ(TStoreFixture::ReadFile(path), "20100000001\r\n");
    EXPECT_EQ(list.NextRow("201", 0, nullptr), 1);
    list.Save(path);
    EXPECT_EQ(TStoreFixture::ReadFile(path), "20100000002\r\n");
}

TEST(RaceWalk, StartsAtTheFirstEntryOfTheRaceWhereverAProbeHits)
{
    struct Case
    {
        const char* Name;
        std::vector<std::string> Keys; // 24-character keys of SD.IDX, ascending
        std::int64_t First;
    };
    const std::string none = "0000000000";
    const Case cases[] = {
        {"equal entries: the probe meets the second",
         {Race + "00" + none, Race + "00" + none, Race + "01" + "2019100001"},
         0},
        {"bytes below the digits come first", {Race + "  " + "2019100009", Race + "00" + none, Race + "01" + none}, 0},
        {"after another race", {"202405050510" "01" "2019100001", Race + "00" + none, Race + "00" + none}, 1},
        {"race absent: where it would stand", {"202405050510" "01" "2019100001", "202405050512" "01" "2019100002"}, 1},
    };
    for (const Case& c : cases) {
        TStoreFixture fx;
        std::string bytes;
        for (std::size_t i = 0; i < c.Keys.size(); ++i)
            bytes += MakeIndexEntry(c.Keys[i] + "202", static_cast<std::int64_t>(i));
        fx.WriteFile(GetSDIdxPath(), bytes);
        fx.Reload();
        EXPECT_EQ(fx.Rs->FirstSDEntry(Race), c.First) << c.Name;
    }

    // A runner without pedigree number given again finds the race's first such entry.
    TStoreFixture fx;
    std::string bytes;
    const std::vector<std::string> keys = {Race + "00" + none, Race + "00" + none, Race + "01" + "2019100001"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        bytes += MakeIndexEntry(keys[i] + "202", static_cast<std::int64_t>(i));
    fx.WriteFile(GetSDIdxPath(), bytes);
    fx.Reload();
    EXPECT_EQ(fx.Rs->SetIndexSD(MakeSE(Race, "00", none)), 2);
    EXPECT_EQ(fx.Rs->FindSDRunner(Race), 0);
}

TEST(OneFileIndex, ARebuildOverKeysHeldTwiceKeepsEveryRecordReachable)
{
    TTempProgramFolder folder;
    TConfig config;
    Config = &config;
    {
        TReadStructure rs;
        ASSERT_EQ(rs.OpenIndexFiles(), 0);
        // A sort that never ran: B, then A twice (the later delivery is newer).
        const std::string a1 = MakeRA("202405050501", '1', "20240101").substr(0, StoreWidth::RA);
        const std::string b = MakeRA("202405050502", '1', "20240101").substr(0, StoreWidth::RA);
        const std::string a2 = MakeRA("202405050501", '2', "20240102").substr(0, StoreWidth::RA);
        TStoreFixture::WriteFile(GetRADatPath(), b + a1 + a2);
        config.RAImportFlg = true;
        TMakeIndex mi(&rs);
        sorttest::TTestHooks h;
        EXPECT_EQ(mi.RebuildIndexes(h.hooks, TSortView{}, true), 0);
        EXPECT_FALSE(config.RAImportFlg);
        // One record per key, each entry on its own key's record, the newer A kept.
        EXPECT_EQ(TStoreFixture::ReadFile(GetRADatPath()), a2 + b);
        EXPECT_EQ(Entries(GetRAIdxPath(), 22), "202405050501" "00000000\r\n" "202405050502" "00000001\r\n");
        // The next new race goes after them.
        ASSERT_EQ(rs.SetIndexRA(MakeRA("202405050503")), 1);
        EXPECT_EQ(rs.FindRA("202405050503"), 2);
        rs.CloseIndexFiles();
    }
    Config = nullptr;
}

TEST(SortRun, TheFlagIsOnDiskBeforeTheFileIsReplacedAndTheRefugeListsWhatIsLeft)
{
    TTempProgramFolder folder;
    TConfig config;
    config.InstallFolder = folder.Path();
    Config = &config;
    const std::vector<std::string> paths = {folder / "Data/UM1/UM.DAT", folder / "Data/RA/RA.DAT",
                                            folder / "Data/HR/HR.DAT"};
    sorttest::WriteFile(paths[0], MakeUM("2019100002", "1") + MakeUM("2019100001", "1"));
    sorttest::WriteFile(paths[1], MakeRA("202401060602") + MakeRA("202401060601"));
    sorttest::WriteFile(paths[2], TRecordBuilder("HR").Race("202401060602").Str() +
                                      TRecordBuilder("HR").Race("202401060601").Str());
    TSortFileName s;
    for (const std::string& p : paths)
        s.AddSortFileName(p);
    sorttest::TTestHooks h;
    std::vector<std::string> refugeAtSecond;
    bool umFlagOnDisk = false;
    h.hooks.log = [&](const std::string& line) {
        if (line != "> " + paths[1]) return;
        // The first file is replaced by now: its flag is in the settings file, and the
        // refuge still names the files not yet done.
        TConfig saved;
        saved.InstallFolder = folder.Path();
        saved.LoadConfig();
        umFlagOnDisk = saved.UMImportFlg;
        const std::string refuge = sorttest::ReadFile(s.RefugePath());
        for (const std::string& p : paths)
            if (refuge.find(p + "\r\n") != std::string::npos) refugeAtSecond.push_back(p);
    };
    s.SortJVFiles(true, h.hooks, TSortView{});
    EXPECT_TRUE(umFlagOnDisk);
    ASSERT_GE(refugeAtSecond.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(refugeAtSecond.end() - 2, refugeAtSecond.end()),
              (std::vector<std::string>{paths[1], paths[2]}));
    EXPECT_FALSE(fs::exists(s.RefugePath()));
    Config = nullptr;
}

TEST(SortRun, AFileThatCannotBeSortedStaysInTheRefuge)
{
    TTempProgramFolder folder;
    TConfig config;
    Config = &config;
    const std::string ra = folder / "Data/RA/RA.DAT";
    const std::string um = folder / "Data/UM1/UM.DAT";
    sorttest::WriteFile(ra, MakeRA("202401060602") + MakeRA("202401060601"));
    sorttest::WriteFile(um, MakeUM("2019100002", "1") + MakeUM("2019100001", "1"));
    // The sort's output cannot be made durable: the sync of its folder fails.
    TScopedSyncFailure failure([&](const std::string& name) { return name == fs::path(ra).parent_path().string(); });
    TSortFileName s;
    s.AddSortFileName(ra);
    s.AddSortFileName(um);
    sorttest::TTestHooks h;
    s.SortJVFiles(true, h.hooks, TSortView{});
    EXPECT_EQ(sorttest::ReadFile(s.RefugePath()), ra + "\r\n");
    EXPECT_EQ(sorttest::ReadFile(um), MakeUM("2019100001", "1") + MakeUM("2019100002", "1"));
    Config = nullptr;
}

// Every temporary file of a group is synced before the first rename: a failed sync
// leaves every old file; a failed rename leaves that file and the ones after it.
TEST(ReplaceGroup, AFailedSyncOrRenameLeavesTheOldFilesAndRemovesTheTemporaries)
{
    struct Case
    {
        const char* name;
        bool failSync; // otherwise the rename of b fails (b is a folder)
        const char* a;
        std::size_t renamed;
    };
    for (const Case c : {Case{"sync of b", true, "old a", 0}, Case{"rename of b", false, "new a", 1}}) {
        SCOPED_TRACE(c.name);
        TTempProgramFolder folder;
        const std::string a = folder / "X/a.DAT", b = folder / "X/b.DAT", z = folder / "Y/z.DAT";
        TStoreFixture::WriteFile(a, "old a");
        TStoreFixture::WriteFile(z, "old z");
        TStoreFixture::WriteFile(b, "old b");
        TScopedSyncFailure failure([&](const std::string& name) { return c.failSync && name == b + ".tmp"; });
        TReplaceGroup group;
        for (const std::string& path : {a, b, z})
            group.AddBytes(path, "new");
        // A folder in b's place after the files were added (one there before is set aside).
        if (!c.failSync) {
            fs::remove(b);
            TStoreFixture::WriteFile(b + "/in", "a folder in the way");
        }
        try {
            group.Commit();
            ADD_FAILURE() << "the commit succeeded";
        } catch (const TSyncError& e) {
            EXPECT_EQ(e.Path, b);
        }
        EXPECT_EQ(group.Renamed(), c.renamed);
        EXPECT_EQ(TStoreFixture::ReadFile(a), c.renamed ? "new" : "old a");
        EXPECT_EQ(TStoreFixture::ReadFile(z), "old z");
        for (const std::string& path : {a, b, z})
            EXPECT_FALSE(fs::exists(path + ".tmp")) << path;
    }
}

// A commit makes the data files durable, then writes every index and counter beside
// its file and syncs them, then the journal naming them, then renames them, then the
// refuges. A sync failing on the way puts nothing in place, and the run commits no more.
TEST(StoreCommit, EachStepIsDurableBeforeTheNextAndAFailedSyncStopsTheCommit)
{
    const std::string se = MakeSE(Race, "07", "2019104321");
    auto prepare = [&](TReadStructure& rs) {
        ASSERT_EQ(rs.SetIndexSE(se), 1);
        rs.DataFiles.Get(GetSEDatPath("201"), StoreWidth::SE).Append(se.data(), StoreWidth::SE);
    };
    std::vector<std::string> synced; // syncs run on several threads
    std::mutex mutex;
    auto at = [&](const std::string& name) {
        return std::find(synced.begin(), synced.end(), name) - synced.begin();
    };
    bool refuges = false;
    {
        TStoreFixture fx;
        prepare(*fx.Rs);
        {
            TScopedSyncFailure failure([&](const std::string& name) {
                std::lock_guard<std::mutex> lock(mutex);
                synced.push_back(name);
                return name == GetSEIdxPath() + ".tmp";
            });
            EXPECT_EQ(fx.Rs->Commit([&] { refuges = true; }), -999);
            EXPECT_EQ(fx.Rs->Commit(), -999) << "the run commits no more";
        }
        EXPECT_FALSE(refuges);
        EXPECT_LT(at(GetSEDatPath("201")), at(GetSEIdxPath() + ".tmp"));
        EXPECT_EQ(fx.ReadFile(GetSEIdxPath()), "");
        EXPECT_EQ(fx.ReadFile(GetSEMaxRowIdxPath()), "");
        EXPECT_FALSE(fs::exists(GetSEIdxPath() + ".tmp"));
        EXPECT_FALSE(fs::exists(GetSEMaxRowIdxPath() + ".tmp"));
        EXPECT_TRUE(fx.LogContains("TReadStructure.Commit"));
    }

    synced.clear();
    TStoreFixture fx;
    prepare(*fx.Rs);
    {
        TScopedSyncFailure record([&](const std::string& name) {
            std::lock_guard<std::mutex> lock(mutex);
            synced.push_back(name);
            return false;
        });
        ASSERT_EQ(fx.Rs->Commit([&] { refuges = true; }), 0);
    }
    EXPECT_TRUE(refuges);
    const std::string journal = GetProgramFolder() + "/Data/Commit.jnl.tmp";
    EXPECT_LT(at(GetSEDatPath("201")), at(GetSEIdxPath() + ".tmp"));
    EXPECT_LT(at(GetSEIdxPath() + ".tmp"), at(journal));
    EXPECT_LT(at(GetSEMaxRowIdxPath() + ".tmp"), at(journal));
    EXPECT_LT(at(journal), static_cast<std::ptrdiff_t>(synced.size()));
    EXPECT_FALSE(fs::exists(GetProgramFolder() + "/Data/Commit.jnl"));
    EXPECT_EQ(fx.ReadFile(GetSEIdxPath()), "2019104321" + Race + "07" "201" "00000000\r\n");
    EXPECT_EQ(fx.ReadFile(GetSEMaxRowIdxPath()), "20100000001\r\n");
}

// A rename failing once others are in place leaves the journal and every temporary it
// still names, so the next open finishes the commit instead of keeping it half done.
TEST(StoreCommit, ARenameFailingAfterTheFirstLeavesTheJournalWhatItNames)
{
    const std::string se = MakeSE(Race, "07", "2019104321");
    const std::string entry = "2019104321" + Race + "07" "201" "00000000\r\n";
    TStoreFixture fx;
    const std::string counter = GetSEMaxRowIdxPath(), counts = GetProgramFolder() + "/Data/IndexCounts.lst";
    const std::string journal = GetProgramFolder() + "/Data/Commit.jnl";
    ASSERT_EQ(fx.Rs->SetIndexSE(se), 1);
    fx.Rs->DataFiles.Get(GetSEDatPath("201"), StoreWidth::SE).Append(se.data(), StoreWidth::SE);
    {
        // A folder takes the counter's place once its temporary is written: the index
        // is renamed first, the counter's rename fails.
        TScopedSyncFailure failure([&](const std::string& name) {
            if (name != counter + ".tmp") return false;
            fs::remove(counter);
            TStoreFixture::WriteFile(counter + "/in", "a folder in the way");
            return false;
        });
        EXPECT_EQ(fx.Rs->Commit(), -999);
    }
    EXPECT_EQ(fx.ReadFile(GetSEIdxPath()), entry);
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(counter + ".tmp"));
    EXPECT_TRUE(fs::exists(counts + ".tmp"));

    fs::remove_all(counter);
    fx.Reload();
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(fx.ReadFile(counter), "20100000001\r\n");
    EXPECT_NE(fx.ReadFile(counts).find("SE"), std::string::npos) << fx.ReadFile(counts);
    EXPECT_EQ(fx.ReadFile(GetSEIdxPath()), entry);
    EXPECT_EQ(TStoreFixture::SortedRecords(GetSEDatPath("201"), StoreWidth::SE), std::vector<std::string>{se});
}

// A counter save killed between its temporary and the rename leaves the old counters in
// place; the next run, handing out no new row, must not leave the temporary behind.
TEST(StoreCommit, ACounterTemporaryLeftByAKilledSaveGoesAtTheNextLoad)
{
    TStoreFixture fx;
    TStoreFixture::WriteFile(GetSDMaxRowIdxPath(), "20200000001\r\n");
    TStoreFixture::WriteFile(GetSDMaxRowIdxPath() + ".tmp", "20200000002\r\n");
    fx.Reload();
    ASSERT_EQ(fx.Rs->Commit(), 0);
    EXPECT_FALSE(fs::exists(GetSDMaxRowIdxPath() + ".tmp"));
    EXPECT_EQ(fx.ReadFile(GetSDMaxRowIdxPath()), "20200000001\r\n");
}
