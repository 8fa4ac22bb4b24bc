/*
 * Rebuilds index files from data files whose import flags are set, and checks them byte by byte or
 * by lookups through the same TReadStructure. An index entry ends in the row its record has in the
 * data file, so data must be sorted before the rebuild, not after it. A flag is cleared once its
 * index is complete; after a stop or a missing data file it stays set, so that a later run can do
 * the work.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"
#include "SortTestSupport.h"

using namespace sorttest;
namespace fs = std::filesystem;

namespace {

struct MakeIndexFixture : ::testing::Test
{
    TTempProgramFolder folder;
    TConfig config;
    TTestHooks h;
    TSortView view;
    TReadStructure rs;
    std::vector<std::pair<int, std::string>> status;

    MakeIndexFixture()
    {
        // The import flags are read through the global Config, so it must point to this fixture's
        // object before a rebuild runs.
        Config = &config;
        view.Status = [this](int panel, const std::string& t) { status.emplace_back(panel, t); };
        EXPECT_EQ(rs.OpenIndexFiles(), 0);
    }
    ~MakeIndexFixture() override
    {
        // The index files are closed while the folder still exists. Clearing the global keeps it
        // from pointing to a destroyed config.
        rs.CloseIndexFiles();
        Config = nullptr;
    }
    int Rebuild(TMakeIndex& mi) { return mi.RebuildIndexes(h.hooks, view, true); }
};

// Gives eight digits and CR LF, 10 bytes in all. With a 10-character horse key an entry is 20
// bytes, with a 12-character race key 22.
std::string Row(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.8d\r\n", n);
    return buf;
}

} // namespace

TEST_F(MakeIndexFixture, NothingFlaggedLogsOnlyStartAndEnd)
{
    TMakeIndex mi(&rs);
    EXPECT_EQ(Rebuild(mi), 0);
    EXPECT_EQ(h.lines,
              (std::vector<std::string>{"", "> インデックスファイル作成開始", "> インデックスファイル作成終了"}));
}

TEST_F(MakeIndexFixture, HorseFileGivesItsIndexAndTheSortedDamIndex)
{
    WriteFile(GetUMDatPath(), MakeUM("2019100001", "1990000009") + MakeUM("2019100002", "1990000001") +
                                  MakeUM("2019100003", "1990000009"));
    config.UMImportFlg = true;
    TMakeIndex mi(&rs);
    EXPECT_EQ(Rebuild(mi), 0);
    EXPECT_EQ(ReadFile(GetUMIdxPath()), "2019100001" + Row(0) + "2019100002" + Row(1) + "2019100003" + Row(2));
    // Sorted by dam, then by horse: dam 1990000001 comes first although her foal is in row 1, and
    // the foals of 1990000009 follow with rows 0 and 2.
    EXPECT_EQ(ReadFile(GetUM2IdxPath()),
              "19900000012019100002" + Row(1) + "19900000092019100001" + Row(0) + "19900000092019100003" + Row(2));
    EXPECT_FALSE(config.UMImportFlg);
    EXPECT_TRUE(h.Logged("> 競走馬インデックスファイル"));
    // The fixture opened rs before the rebuild and nothing reopens it here, so the hit shows that
    // rs reads the new index.
    EXPECT_EQ(rs.FindUM("2019100003"), 2);
}

TEST_F(MakeIndexFixture, SplitFilesGiveTaggedEntriesAndRowCounters)
{
    const char* race1 = "202401060601";
    const char* race2 = "202312240601";
    // The cut-off tail is not a full record: it gets no entry and is not counted, which leaves 201
    // with four rows.
    WriteFile(folder / "Data/SE/201.DAT", MakeSE(race1, "01", "2019100002") + MakeSE(race2, "02", "2019100002") +
                                              MakeSE(race1, "03", "2019100001") + MakeSE(race2, "04", "2019100003") +
                                              "SE1partial");
    WriteFile(folder / "Data/SE/200.DAT", MakeSE(race1, "05", "2005100001") + MakeSE(race2, "06", "2005100001"));
    WriteFile(folder / "Data/SE/SE.IDX.sort", "leftover");
    config.SEImportFlg = true;
    TMakeIndex mi(&rs);
    EXPECT_EQ(Rebuild(mi), 0);
    // Entries of both files are sorted together and carry the file's tag, because rows start at 0
    // in each file. Horse 2005100001 ran race2 in 2023, so its row 1 comes before its row 0.
    EXPECT_EQ(ReadFile(GetSEIdxPath()), "2005100001" + std::string(race2) + "06200" + Row(1) + "2005100001" + race1 +
                                            "05200" + Row(0) + "2019100001" + race1 + "03201" + Row(2) + "2019100002" +
                                            race2 + "02201" + Row(1) + "2019100002" + race1 + "01201" + Row(0) +
                                            "2019100003" + race2 + "04201" + Row(3));
    EXPECT_EQ(ReadFile(GetSEMaxRowIdxPath()), "20000000002\r\n20100000004\r\n");
    EXPECT_FALSE(config.SEImportFlg);
}

TEST_F(MakeIndexFixture, OffspringOfOnePedigreeKeepTheOlderYear)
{
    WriteFile(GetSKDatPath("2016"), MakeSanku("2015100001", "2015") + MakeSanku("2016100001", "2016"));
    WriteFile(GetSKDatPath("2015"), MakeSanku("2015100001", "2015"));
    config.SKImportFlg = true;
    TMakeIndex mi(&rs);
    EXPECT_EQ(Rebuild(mi), 0);
    // Horse 2015100001 is in both files, and the entry for 2015 wins. The counters below count
    // records, not entries, so 2016 has 2 although only its row 1 is indexed.
    EXPECT_EQ(ReadFile(GetSKIdxPath()), "20151000012015" + Row(0) + "20161000012016" + Row(1));
    EXPECT_EQ(ReadFile(GetSKMaxRowIdxPath()), "201500000001\r\n201600000002\r\n");
}

TEST_F(MakeIndexFixture, StopKeepsFlagsAndTheNextRebuildCompletes)
{
    std::string um, ra;
    for (int i = 0; i < 10; ++i) {
        um += MakeUM("20191000" + std::to_string(10 + i), "1990000001");
        ra += MakeRA("2024010606" + std::to_string(10 + i));
    }
    WriteFile(GetUMDatPath(), um);
    WriteFile(GetRADatPath(), ra);
    WriteFile(folder / "Data/SE/201.DAT", MakeSE("202401060601", "01", "2019100010"));
    config.UMImportFlg = config.RAImportFlg = config.SEImportFlg = true;
    int yields = 0;
    // Cancel goes up at the fourth yield and then stays up until the test lowers it.
    h.onYield = [&] { h.cancel = h.cancel || ++yields == 4; };
    TMakeIndex mi(&rs);
    mi.UseRebuildWindow();
    EXPECT_EQ(Rebuild(mi), 0);
    // Three 20-byte entries were written before the stop. The result is still 0, so a caller can't
    // tell a stopped run by it; the flags show that work is left.
    EXPECT_EQ(ReadFile(GetUMIdxPath()).size(), 3u * 20);
    EXPECT_EQ(ReadFile(GetRAIdxPath()), "");
    EXPECT_EQ(ReadFile(GetSEIdxPath()), "");
    EXPECT_TRUE(config.UMImportFlg && config.RAImportFlg && config.SEImportFlg);
    EXPECT_TRUE(h.Logged("> インデックスファイル作成終了"));

    h.cancel = false;
    h.onYield = nullptr;
    // The second run starts over: it ends with ten entries, not with ten added to the three.
    EXPECT_EQ(Rebuild(mi), 0);
    EXPECT_EQ(ReadFile(GetUMIdxPath()).size(), 10u * 20);
    EXPECT_EQ(ReadFile(GetRAIdxPath()).size(), 10u * 22);
    EXPECT_EQ(rs.FindRA("202401060619"), 9);
    EXPECT_FALSE(config.UMImportFlg || config.RAImportFlg || config.SEImportFlg);
}

TEST_F(MakeIndexFixture, MissingDataFileKeepsItsIndexAndFlag)
{
    WriteFile(GetRAIdxPath(), "202401060601" + Row(0));
    rs.CloseRAIndex();
    rs.OpenRAIndex();
    WriteFile(GetHRDatPath(), TRecordBuilder("HR").Race("202401060601").Str());
    config.RAImportFlg = config.HRImportFlg = true;
    TMakeIndex mi(&rs);
    // The error does not end the run: HR is still indexed and its flag cleared, while the race
    // index keeps its old entry.
    EXPECT_EQ(Rebuild(mi), -902);
    EXPECT_FALSE(h.Logged("> レース詳細インデックスファイル"));
    EXPECT_EQ(ReadFile(GetRAIdxPath()), "202401060601" + Row(0));
    EXPECT_TRUE(config.RAImportFlg);
    EXPECT_FALSE(config.HRImportFlg);
    EXPECT_EQ(ReadFile(GetHRIdxPath()), "202401060601" + Row(0));

    // After a deletion a removed data file is an empty one.
    EXPECT_EQ(mi.RebuildAfterDelete(h.hooks, view, true, false), 0);
    EXPECT_EQ(ReadFile(GetRAIdxPath()), "");
    EXPECT_FALSE(config.RAImportFlg);
}

TEST_F(MakeIndexFixture, RawImportSortedAndRebuiltIsFoundThroughTheReadLayer)
{
    // Raw records as a set-up import appends them: unsorted, with repeats.
    std::vector<std::string> races, horses;
    // The loop counts down, so race keys run from 202401060617 to 202401060610. Odd i gives a 2019
    // horse for file 201, even i a 2008 horse for file 200, four records each; sd202 takes all
    // eight.
    std::string ra, um, se201, se200, sd202;
    for (int i = 7; i >= 0; --i) {
        std::string key = "2024010606" + std::to_string(10 + i);
        races.push_back(key);
        ra += MakeRA(key, '1', "20240101");
        std::string ketto = (i % 2 ? "2019" : "2008") + std::string("10000") + std::to_string(i);
        horses.push_back(ketto);
        um += MakeUM(ketto, "1990000001");
        std::string se = MakeSE(key, "0" + std::to_string(1 + i % 9), ketto);
        (i % 2 ? se201 : se200) += se;
        sd202 += se;
    }
    ra += MakeRA(races[0], '1', "20240201"); // a newer repeat
    // This is horse 2008100004 (i = 4) again, with another dam, so the dam read back later tells
    // which record was kept.
    um += MakeUM(horses[3], "1990000002", '1', "20240301");
    WriteFile(GetRADatPath(), ra);
    WriteFile(GetUMDatPath(), um);
    WriteFile(GetSEDatPath("201"), se201);
    WriteFile(GetSEDatPath("200"), se200);
    WriteFile(GetSDDatPath("202"), sd202);

    TSortFileName sorter;
    for (const auto& p :
         {GetRADatPath(), GetUMDatPath(), GetSEDatPath("201"), GetSEDatPath("200"), GetSDDatPath("202")})
        sorter.AddSortFileName(p);
    // Sorting comes first because the rebuild takes row numbers from the order in the file. The
    // test sets no import flag itself; the sorter raises those the rebuild needs.
    sorter.SortJVFiles(true, h.hooks, view);
    TMakeIndex mi(&rs);
    EXPECT_EQ(Rebuild(mi), 0);

    std::string buf;
    ASSERT_EQ(rs.OpenRA(), 0);
    for (const auto& key : races) {
        auto row = rs.FindRA(key);
        ASSERT_GE(row, 0) << key;
        ASSERT_EQ(rs.ReadRA(row, buf), 0);
        EXPECT_EQ(buf.substr(11, 8) + buf.substr(19, 2) + buf.substr(25, 2), key);
    }
    ASSERT_EQ(rs.ReadRA(rs.FindRA(races[0]), buf), 0);
    EXPECT_EQ(buf.substr(3, 8), "20240201");
    rs.CloseRA();
    ASSERT_EQ(rs.OpenUM(), 0);
    for (const auto& ketto : horses) {
        ASSERT_EQ(rs.ReadUM(rs.FindUM(ketto), buf), 0);
        EXPECT_EQ(buf.substr(11, 10), ketto);
    }
    ASSERT_EQ(rs.ReadUM(rs.FindUM(horses[3]), buf), 0);
    EXPECT_EQ(buf.substr(250, 10), "1990000002");
    rs.CloseUM();
    for (std::size_t i = 0; i < horses.size(); ++i) {
        std::vector<std::string> runs;
        EXPECT_EQ(rs.ListSE(horses[i], runs), 0) << horses[i];
        ASSERT_EQ(runs.size(), 1u);
        // Both lists were filled in the same pass, so equal positions belong together.
        EXPECT_EQ(runs[0].substr(11, 8) + runs[0].substr(19, 2) + runs[0].substr(25, 2), races[i]);
    }
    // The row counters match the files' record counts.
    EXPECT_EQ(ReadFile(GetSEMaxRowIdxPath()), "20000000004\r\n20100000004\r\n");
    EXPECT_EQ(ReadFile(GetSDMaxRowIdxPath()), "20200000008\r\n");
    // This is the smallest of the eight races; padded with zeros to 24 characters, it is located
    // at row 0.
    EXPECT_EQ(rs.LocateSD("202401060610000000000000"), 0);
    EXPECT_EQ(ReadFile(GetSDIdxPath()).size(), 8u * 37);
}
