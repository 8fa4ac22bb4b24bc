/*
 * Runs imports on temporary stores and reads the files back, to show what the disk holds after a
 * crash, a stale index or an odd record. One test stops inside a full run on the sample feed;
 * others hand built records to WriteAll and call Finish before looking at the files, and the last
 * two call the record reader and the realtime day writer directly. Several plant a file behind the
 * store's back first, so the order of planting, writing and finishing is what each of them tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "import/ClassGatewayCommon.h"
#include "import/ImportTestSupport.h"
#include "import/JVLinkTestSupport.h"
#include "store/ClassSortFileName.h"
#include "store/RbtreeRC.h"
#include "support/RecordBuilder.h"

namespace fs = std::filesystem;

namespace {

const std::string Race = "202405050511";

// Counts whole records only: the division drops a cut tail, so two and a half widths count as 2.
std::size_t Records(const std::string& path, std::size_t width)
{
    return TStoreFixture::ReadFile(path).size() / width;
}

} // namespace

TEST(ImportDurability, TheFromTimeIsSavedOnlyOverACommittedStore)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    TJVLinkFixture fx;
    bool checked = false;
    std::string savedFrom;
    std::size_t horses = 0, horseEntries = 0, runners = 0, runnerEntries = 0, refuged = 0;
    // The first step after the read: a crash from here on must find the store whole.
    fx.OnLine = [&](const std::string& line) {
        // Only the first such line counts; a later one would replace the picture taken right after
        // the read with a more finished one.
        if (line != "速報データ取得開始" || checked) return;
        checked = true;
        // Loaded afresh from the install folder, because the fixture's own config in memory would
        // not show what had been saved by then.
        TConfig saved;
        saved.InstallFolder = fx.Folder.Path();
        saved.LoadConfig();
        savedFrom = saved.strJvFromTime;
        horses = Records(GetUMDatPath(), StoreWidth::UM);
        horseEntries = Records(GetUMIdxPath(), IdxLayout::UM.Width);
        runnerEntries = Records(GetSEIdxPath(), IdxLayout::SE.Width);
        // The path for "000" serves only to find the folder. Runners are spread over several .DAT
        // files there, so their records are summed before they are compared with the one index.
        for (const auto& e : fs::directory_iterator(fs::path(GetSEDatPath("000")).parent_path()))
            if (e.path().extension() == ".DAT") runners += Records(e.path().string(), StoreWidth::SE);
        refuged = TStoreFixture::ReadFile(fx.Folder / "Temp/KettoRefuge.dat").size() / 12;
    };
    fx.RunSabun();
    // Had the line never come, all counts would still be zero and the checks below would fail for
    // a misleading reason.
    ASSERT_TRUE(checked);
    EXPECT_FALSE(savedFrom.empty());
    EXPECT_GT(horses, 0u);
    EXPECT_EQ(horseEntries, horses) << "every stored horse is indexed on disk";
    EXPECT_EQ(runnerEntries, runners);
    EXPECT_GT(refuged, 0u) << "the pedigree write-back of this run waits in its refuge";
    EXPECT_FALSE(fs::exists(fx.Folder / "Temp/KettoRefuge.dat")) << "and is done by the end of the run";
}

TEST(ImportDurability, AFoundRowHoldingAnotherKeyIsNeverOverwritten)
{
    TImportFixture fx;
    TConfig config;
    Config = &config;
    const std::string a = MakeRA(Race, '1', "20240101");
    ASSERT_EQ(fx.WriteAll({a}), 0);
    fx.Finish();
    fx.Rs->Commit();
    // The index says race A is at row 0, but the file holds race B there.
    const std::string b = MakeRA("202405050512", '1', "20240101").substr(0, StoreWidth::RA);
    // Replaces the file after the commit, so the index in memory still leads race A to row 0. B is
    // cut to the stored width to fill exactly that row.
    fx.WriteFile(GetRADatPath(), b);
    // WriteAll still returns 0: the refused row shows only in the flag, the log and
    // TakeWriteFailure.
    ASSERT_EQ(fx.WriteAll({MakeRA(Race, '1', "20240105")}), 0);
    fx.Finish();
    EXPECT_EQ(fx.ReadFile(GetRADatPath()), b);
    EXPECT_TRUE(config.RAImportFlg) << "the index is rebuilt by the next import";
    EXPECT_TRUE(fx.LogContains("holds the record of another key"));
    EXPECT_TRUE(fx.Tables.TakeWriteFailure()) << "the run is not complete, so the record comes again";
    // The global pointer must not outlive the local config it points to.
    Config = nullptr;
}

TEST(ImportDurability, ANewKeyGetsTheRowAfterEveryRecordOfTheFile)
{
    // UM.DAT holds two horses, UM.IDX lost its entries (a crash before the index was
    // written): the next new horse must not land on a stored one.
    TImportFixture fx;
    const std::string one = MakeUM("2019100001", "1").substr(0, StoreWidth::UM);
    const std::string two = MakeUM("2019100002", "1").substr(0, StoreWidth::UM);
    fx.WriteFile(GetUMDatPath(), one + two);
    const std::string three = MakeUM("2019100003", "1");
    ASSERT_EQ(fx.WriteAll({three}), 0);
    fx.Finish();
    // Rows count from zero, so two stored horses make the next row 2. Going by the empty index
    // would give row 0 and overwrite the first horse.
    EXPECT_EQ(fx.Rs->FindUM("2019100003"), 2);
    EXPECT_EQ(fx.ReadFile(GetUMDatPath()), one + two + three.substr(0, StoreWidth::UM));
}

TEST(ImportDurability, ResultsOfRecordKindsAreWrittenInTheOrderOfTheirSort)
{
    TImportFixture fx;
    // Kind, date and course lie side by side (one byte at 11, eight at 12, then 20) and all else
    // is equal, so the order can rest on these fields alone.
    auto rc = [](const char* kind, const char* date, const char* course) {
        return TRecordBuilder("RC").MakeDate("20240101").Set(11, kind).Set(12, date).Set(20, course).Str();
    };
    ASSERT_EQ(fx.WriteAll({rc("1", "20230101", "05"), rc("2", "20220101", "06"), rc("1", "20240101", "05")}), 0);
    fx.Finish();
    const std::string path = GetRCDatPath();
    // The records arrived as 2023, 2022, 2024 and must stand as 2024, 2023, 2022.
    EXPECT_EQ(fx.ReadFile(path), rc("1", "20240101", "05") + rc("1", "20230101", "05") + rc("2", "20220101", "06"));
    TRbtreeRC tree;
    tree.LoadFile(path);
    EXPECT_TRUE(tree.LoadedInOrder()) << "the sort finds nothing to change";
}

TEST(ImportDurability, ARecordLengthBeyondTheBufferIsCutToIt)
{
    char buffer[16] = {};
    std::vector<std::string> log;
    std::string file;
    // The reader claims 116 bytes for a buffer of 16. The result must be 16, as a caller using the
    // claimed length would read past the end, and the cut is logged once.
    const int n = ReadLinkRecord(
        buffer, sizeof buffer, file, [](char* b, int size, std::string&) { return size + 100; },
        [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(n, static_cast<int>(sizeof buffer));
    EXPECT_EQ(log.size(), 1u);
}

TEST(ImportDurability, ARealtimeDayIsReplacedWholeByItsNewFolder)
{
    TTempProgramFolder folder;
    TSokuho sokuho("test");
    sokuho.SetPauseMs(0);
    const std::string day = "20240106";
    const std::string dayFolder = TSokuho::DayFolder(day);
    // Two leftovers that must not survive: a file of the old day, and one in the .new folder that
    // an unfinished write left behind.
    TStoreFixture::WriteFile(dayFolder + "/OLD.dat", "old\r\n");
    TStoreFixture::WriteFile(dayFolder + ".new/HALF.dat", "left by a crash\r\n");
    sokuho.PrepareSokuho(day);
    const std::string we = TRecordBuilder("WE", 42).Set(RecRace::JyoCD, "05").Str();
    sokuho.CollectSokuho(we);
    ASSERT_EQ(sokuho.WriteSokuho(day), 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dayFolder))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"WE05.dat"});
    // The last two bytes of the record give way to the line end, so the line is as long as the
    // record.
    EXPECT_EQ(TStoreFixture::ReadFile(dayFolder + "/WE05.dat"), we.substr(0, we.size() - 2) + "\r\n");
    EXPECT_FALSE(fs::exists(dayFolder + ".new"));
}
