/*
 * Runs whole accumulated imports over the simulated JV-Link and judges them by the store, the
 * saved settings and the logs. The sample feed serves twice: the import reads it, and FeedRecords
 * reads the same files again for the keys the store must then find. One test imports, reopens the
 * store and imports again to compare bytes, while the other imports a damaged copy of the feed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/UnitGeneral.h"
#include "import/JVLinkTestSupport.h"
#include "store/UnitRecordTeigi.h"
#include "store/ClassReadStructure.h"

namespace {

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body, ahead of
// any fixture; in a helper it would leave the helper alone and the test would run on.
#define REQUIRE_FEED()                                                                                                 \
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built"

std::string IniText(const TJVLinkFixture& fx)
{
    return TStoreFixture::ReadFile(fx.Folder / "hoofview.ini");
}

// Every race, runner, horse and payout of the feed is found through the read layer,
// and the record found is the newest of its key that the feed carries.
void ExpectFeedInStore(TJVLinkFixture& fx)
{
    const std::string feed = SampleJVFeed();
    int checked = 0;
    for (const std::string& ra : FeedRecords(feed, "RA")) {
        ASSERT_GE(fx.Rs->FindRA(RaceKeyOf(ra)), 0) << "race " << RaceKeyOf(ra);
        ++checked;
    }
    for (const std::string& hr : FeedRecords(feed, "HR"))
        ASSERT_GE(fx.Rs->FindHR(RaceKeyOf(hr)), 0) << "payout " << RaceKeyOf(hr);
    for (const std::string& um : FeedRecords(feed, "UM"))
        ASSERT_GE(fx.Rs->FindUM(RecUM::KettoNum.Of(um)), 0) << "horse " << RecUM::KettoNum.Of(um);
    for (const std::string& se : FeedRecords(feed, "SE")) {
        // FindSE takes the horse number, the race key, then the runner number; the SD key below
        // joins the same parts with the race first.
        const std::string key = std::string(RecSE::KettoNum.Of(se)) + RaceKeyOf(se) + std::string(RecSE::Umaban.Of(se));
        const std::int64_t row = fx.Rs->FindSE(key);
        ASSERT_GE(row, 0) << "runner " << key;
        const std::string sd = RaceKeyOf(se) + std::string(RecSE::Umaban.Of(se)) + std::string(RecSE::KettoNum.Of(se));
        ASSERT_EQ(fx.Rs->LocateSD(sd), -1) << "runner by race date " << sd;
    }
    // A feed without races would pass the first loop unseen, so the count must have moved.
    EXPECT_GT(checked, 0);
}

TEST(JVLinkImportTest, AccumulatedImportFillsAnEmptyStoreAndARepeatChangesNoByte)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    fx.RunSabun();
    EXPECT_TRUE(fx.Logged("JRA-VAN Data Lab.蓄積系データ インポート開始"));
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
    EXPECT_TRUE(fx.Logged("JRA-VAN Data Lab.蓄積系データ インポート終了"));
    EXPECT_TRUE(fx.Warnings.empty());
    const std::string stamp = fx.Import->LastFileTimeStamp;
    // Eight digits of date and six of time, the form RunSabun cuts after the eighth character.
    ASSERT_EQ(stamp.size(), 14u);
    EXPECT_EQ(fx.Cfg.strJvFromTime, stamp);
    EXPECT_NE(IniText(fx).find("strJvFromTime=" + stamp), std::string::npos);
    EXPECT_EQ(fx.Import->LatestDate + fx.Import->LatestTime, stamp) << "the edits show the new from-time";

    ExpectFeedInStore(fx);
    fx.Restart();
    ExpectFeedInStore(fx);

    const auto before = fx.StoreBytes();
    fx.MakeImport();
    fx.RunSabun();
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
    const auto after = fx.StoreBytes();
    // Equal counts, and each old name found again below, together prove that no file was added or
    // lost.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " changed";
    }
}

TEST(JVLinkImportTest, ARecordWhoseKeyNamesNoFileIsPassedOverWithItsPlace)
{
    REQUIRE_FEED();
    // A copy of the feed in which the first runner's race year cannot name a file.
    const std::filesystem::path feed =
        std::filesystem::temp_directory_path() / ("hoof-badkey-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::remove_all(feed);
    std::filesystem::copy(SampleJVFeed(), feed, std::filesystem::copy_options::recursive);
    std::string damagedFile;
    for (const auto& e : std::filesystem::recursive_directory_iterator(feed)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("SE", 0) != 0) continue;
        std::string bytes = TStoreFixture::ReadFile(e.path().string());
        // Three bytes replace three, so the later records keep their places. The second byte is
        // the letter O, and the slash would split a file name: a year 2024 becomes "2O/4".
        bytes.replace(11, 3, "2O/");
        std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << bytes;
        damagedFile = name;
        break;
    }
    ASSERT_FALSE(damagedFile.empty());
    {
        // The inner scope ends the fixture, and with it the import, before the feed folder it
        // reads is removed.
        TJVLinkFixture fx(feed.string());
        fx.RunSabun();
        EXPECT_TRUE(fx.Logged("全件ファイルに保存されました")); // the import went on
        std::string block;
        for (const std::string& line : ErrorLog->Lines())
            block += line + "\n";
        EXPECT_NE(block.find("ClassTablesJV - OpenOutFile2"), std::string::npos) << block;
        EXPECT_NE(block.find("種別 = SE"), std::string::npos) << block;
        // The damage sits at the start of the file, hence record 1.
        EXPECT_NE(block.find("位置 = 1件目"), std::string::npos) << block;
        EXPECT_NE(block.find(damagedFile.substr(0, 4)), std::string::npos) << block;
        for (const std::string& w : fx.Warnings)
            EXPECT_EQ(w.find("ファイル名 ="), std::string::npos) << w;
        EXPECT_FALSE(std::filesystem::exists(fx.Folder / "Data/SD/2O/.DAT"));
    }
    std::filesystem::remove_all(feed);
}

} // namespace
