/*
 * Drives the import along its less smooth roads: stops, download errors, failed commits, a blocked
 * folder, nothing to import, the realtime sweep and a set-up. Faults come from the simulated link,
 * from failing syncs, or from a log line that triggers an action in the middle of a run through
 * OnLine. Work a run could not finish waits in refuge files below "Temp", and the from-time tells
 * the next run where to begin reading. The recovery tests therefore break one run, restart, run
 * again and compare the store with that of a single undisturbed import.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "import/JVLinkTestSupport.h"
#include "store/UnitRecordTeigi.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"

namespace fs = std::filesystem;

namespace {

#define REQUIRE_FEED()                                                                                                 \
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built"

// Compared as a whole, CR LF included, with the one box that a stopped run shows.
const char* const Interrupted = "処理を中断しました。\r\nこのままではソフトをお使いになれませんので、\r\n"
                                "次回お使いになる前に必ずデータのインポートを行ってください。";

// Gives the yardstick for the recovery tests: the files one uninterrupted import makes from
// nothing. The bytes are copied out, so they outlive the fixture and its folder.
std::map<std::string, std::string> CleanStore()
{
    TJVLinkFixture fx;
    fx.RunSabun();
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
    return fx.StoreBytes();
}

// Compares both ways, so that missing and extra files both fail. The skipped name is exempt in the
// first loop alone: it may be absent or differ, but if it turns up in the actual store it must be
// in the expected one too. The default empty name skips nothing.
void ExpectSameStore(const std::map<std::string, std::string>& expected,
                     const std::map<std::string, std::string>& actual, const std::string& skip = {})
{
    // The counts file's generation counts the commits that led there, not what the store
    // holds: a stopped run and the next one commit more often than one whole run.
    auto held = [](const std::string& name, std::string bytes) {
        // Drops the first line alone: "Commit 3\nrest" becomes "rest". Without a line end, npos +
        // 1 wraps to 0 and nothing is erased.
        if (name.ends_with("IndexCounts.lst") && bytes.rfind("Commit ", 0) == 0) bytes.erase(0, bytes.find('\n') + 1);
        return bytes;
    };
    for (const auto& [name, bytes] : expected) {
        if (name == skip) continue;
        auto it = actual.find(name);
        ASSERT_NE(it, actual.end()) << name << " missing";
        EXPECT_TRUE(held(name, it->second) == held(name, bytes)) << name << " differs";
    }
    for (const auto& [name, bytes] : actual)
        EXPECT_TRUE(expected.count(name)) << name << " is extra";
}

TEST(JVLinkRoadTest, AStopWhileReadingKeepsTheFromTimeAndTheNextRunCompletesTheStore)
{
    REQUIRE_FEED();
    const auto clean = CleanStore();

    TJVLinkFixture fx;
    fx.OnLine = [&](const std::string& line) {
        // The log sink calls OnLine as the line is written, so the stop arrives while the run is
        // still inside ExecDownload.
        if (line.rfind("> UMDW2019", 0) == 0) fx.Import->Stop();
    };
    fx.RunSabun();
    EXPECT_TRUE(fx.Logged("> 読込処理 キャンセル"));
    EXPECT_TRUE(fx.Logged("ファイルに保存されなかったデータがあります"));
    EXPECT_TRUE(fx.Logged("読込処理エラーコード = -901"));
    EXPECT_FALSE(fx.Logged("速報データ取得開始")) << "no realtime sweep after a stop";
    EXPECT_TRUE(fx.Logged("JRA-VAN Data Lab.蓄積系データ インポート終了")) << "the steps after the reading still run";
    EXPECT_EQ(fx.Warnings, std::vector<std::string>{Interrupted});
    // Had the from-time moved on here, the next run would start after records that were never
    // stored.
    EXPECT_EQ(fx.Cfg.strJvFromTime, "") << "the from-time advances only after a complete read";
    EXPECT_EQ(fx.Import->LatestDate, "");

    // The next window takes up what was left and reads the feed again from the same time.
    fx.OnLine = nullptr;
    fx.Warnings.clear();
    fx.Restart();
    // Restart alone is not enough: the stopped import object is replaced too, so the second run
    // depends on files and settings.
    fx.MakeImport();
    fx.RunSabun();
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
    EXPECT_TRUE(fx.Warnings.empty());
    EXPECT_FALSE(fs::exists(fx.Folder / "Temp/KettoRefuge.dat"));
    EXPECT_FALSE(fs::exists(fx.Folder / "Temp/SaleRefuge.dat"));
    EXPECT_FALSE(fs::exists(fx.Folder / "Temp/SortRefuge.dat"));
    // Nothing of the interruption may show in the data, apart from the commit number that the
    // comparison leaves out.
    ExpectSameStore(clean, fx.StoreBytes());
}

TEST(JVLinkRoadTest, AFatalDownloadCodeEndsTheRunAndKeepsTheRefuges)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    // Work a stopped run left: a pedigree to write back and a sale to merge.
    const std::string ketto = "2021100001";
    TStoreFixture::WriteFile(fx.Folder / "Temp/KettoRefuge.dat", ketto + "\r\n");
    const std::vector<std::string> sales = FeedRecords(SampleJVFeed(), "HS");
    ASSERT_FALSE(sales.empty());
    // FeedRecords keeps the CR LF of a record, so this is already a complete refuge line, unlike
    // the bare horse number above.
    TStoreFixture::WriteFile(fx.Folder / "Temp/SaleRefuge.dat", sales[0]);

    fx.Sim->Faults().Set("Open", -504);
    fx.RunSabun();
    EXPECT_TRUE(fx.Logged("> ダウンロード・エラー：-504 （サーバメンテナンス中）"));
    EXPECT_TRUE(fx.Logged("処理を中止します"));
    EXPECT_FALSE(fx.Logged("速報データ取得開始"));
    // The write-back must not begin, since it would use up the refuge whose bytes are checked
    // below.
    EXPECT_FALSE(fx.LoggedPart("５代血統書き込み中"));
    EXPECT_FALSE(fx.LoggedPart("インポート終了"));
    EXPECT_TRUE(fx.Warnings.empty());
    EXPECT_EQ(fx.Cfg.strJvFromTime, "");
    EXPECT_EQ(TStoreFixture::ReadFile(fx.Folder / "Temp/KettoRefuge.dat"), ketto + "\r\n");
    EXPECT_EQ(TStoreFixture::ReadFile(fx.Folder / "Temp/SaleRefuge.dat"), sales[0]);

    // Emptied so that the last line can only come from the direct call below.
    fx.Lines.clear();
    EXPECT_EQ(fx.Import->ExecImport("RACE", "19860101000000", 1), -905);
    EXPECT_EQ(fx.Lines.back(), "処理を中止します");
}

// The lines of a refuge file without their line ends.
std::vector<std::string> RefugeLines(const fs::path& path)
{
    std::vector<std::string> lines;
    const std::string bytes = TStoreFixture::ReadFile(path.string());
    // Splits at CR LF: "a\r\nb\r\n" gives "a" and "b", with no empty entry after the final line
    // end. A last line without CR LF is kept as it is, and an empty file gives no lines.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? bytes.size() : end + 2;
    }
    return lines;
}

TEST(JVLinkRoadTest, AFailedCommitLeavesTheRefugesForTheNextRunToRedo)
{
    REQUIRE_FEED();
    const auto clean = CleanStore();
    // Sets, because the feed may carry a horse or a sale more than once while the comparison asks
    // which ones are waiting, not how often.
    std::set<std::string> numbers, sales;
    for (const std::string& sk : FeedRecords(SampleJVFeed(), "SK"))
        numbers.insert(std::string(RecSK::KettoNum.Of(sk)));
    // The two bytes taken off are the CR LF, to match what RefugeLines returns.
    for (const std::string& hs : FeedRecords(SampleJVFeed(), "HS"))
        sales.insert(hs.substr(0, hs.size() - 2));
    ASSERT_FALSE(numbers.empty());
    ASSERT_FALSE(sales.empty());
    // The seeds come from the feed itself. A foreign number would stay in the refuge as an extra
    // entry and might add data that the clean store lacks.
    const std::string seedKetto = *numbers.begin() + "\r\n", seedSale = *sales.begin() + "\r\n";

    const struct
    {
        const char* Name;
        // The failing syncs start at this log line (from the start when empty) and hit
        // the data files whose paths hold the text (not folders: a new one would fail
        // the record's write instead).
        const char* From;
        const char* Files;
    } cases[] = {
        // The write-back's and the merge's writes to the year files never become durable.
        {"write-back and merge", "> ５代血統書き込み中", "/Data/SK1/"},
        // The reading's commit fails: the run commits nothing, an earlier run's work waits.
        {"reading", "", "/Data/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJVLinkFixture fx;
        TStoreFixture::WriteFile(fx.Folder / "Temp/KettoRefuge.dat", seedKetto);
        TStoreFixture::WriteFile(fx.Folder / "Temp/SaleRefuge.dat", seedSale);
        // An empty From arms the failure before the run starts. OnLine then returns at once and
        // durable stays empty, which is how the checks below tell the two cases apart.
        bool armed = *c.From == '\0';
        // The year files as the last commit left them: a power cut would bring them back.
        std::map<std::string, std::string> durable;
        fx.OnLine = [&](const std::string& line) {
            if (armed || line != c.From) return;
            armed = true;
            // Taken as the write-back announces itself, before the writes whose syncs will fail,
            // so these are the bytes of the reading's commit.
            for (const auto& e : fs::recursive_directory_iterator(fx.Folder / "Data/SK1"))
                if (e.is_regular_file()) durable[e.path().string()] = TStoreFixture::ReadFile(e.path().string());
        };
        {
            // The predicate sees armed by reference, so syncs succeed until the log line flips it.
            // The block ends the failure before the next import, which must be able to commit.
            TScopedSyncFailure failure([&](const std::string& name) {
                return armed && name.find(c.Files) != std::string::npos && name.ends_with(".DAT");
            });
            fx.RunSabun();
        }
        EXPECT_TRUE(fx.Logged("ファイルに保存されなかったデータがあります"));
        const fs::path ketto = fx.Folder / "Temp/KettoRefuge.dat", sale = fx.Folder / "Temp/SaleRefuge.dat";
        // Nothing was committed, so the from-time stays empty and the earlier run's refuges must
        // be byte for byte as seeded.
        if (durable.empty()) {
            EXPECT_EQ(fx.Cfg.strJvFromTime, "");
            EXPECT_EQ(TStoreFixture::ReadFile(ketto.string()), seedKetto);
            EXPECT_EQ(TStoreFixture::ReadFile(sale.string()), seedSale);
        } else {
            // The from-time has already passed these records, so the refuges are what still tells
            // the next run about the unfinished work.
            EXPECT_NE(fx.Cfg.strJvFromTime, "") << "the reading was committed";
            const std::vector<std::string> kept = RefugeLines(ketto);
            EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), numbers) << "every horse waits";
            const std::vector<std::string> keptSales = RefugeLines(sale);
            EXPECT_EQ(std::set<std::string>(keptSales.begin(), keptSales.end()), sales) << "every sale waits";
            // The failed syncs did not undo the writes, so the files may hold the new bytes.
            // Putting the old ones back makes the next run depend on the refuges instead of
            // finding its work already done.
            for (const auto& [path, bytes] : durable)
                TStoreFixture::WriteFile(path, bytes);
        }
        // A leftover here would mean that a refuge was written beside its place and never moved or
        // cleared away.
        EXPECT_FALSE(fs::exists(ketto.string() + ".tmp"));
        EXPECT_FALSE(fs::exists(sale.string() + ".tmp"));

        // The next import, from the from-time the run saved, does the work again.
        fx.OnLine = nullptr;
        fx.Restart();
        fx.MakeImport();
        // After the write-back case this is the saved stamp; after the reading case nothing was
        // saved, so the whole feed is read again.
        fx.RunSabun(fx.Cfg.strJvFromTime.empty() ? "19860101000000" : fx.Cfg.strJvFromTime);
        EXPECT_TRUE(fx.Logged("> ５代血統書き込み中"));
        EXPECT_FALSE(fs::exists(ketto));
        EXPECT_FALSE(fs::exists(sale));
        // The counts file names a kind once a commit has changed its index: a run that
        // committed nothing leaves local horses unnamed.
        ExpectSameStore(clean, fx.StoreBytes(), "IndexCounts.lst");
    }
}

TEST(JVLinkRoadTest, AFailureWhilePreparingStillGivesTheWindowBack)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    // The refuges cannot be opened: "Temp" is taken by a file.
    TStoreFixture::WriteFile(fx.Folder / "Temp", "");
    fx.RunSabun();
    EXPECT_TRUE(fx.LogContains("TfrmJVLink.btnExecDownloadClick"));
    EXPECT_FALSE(fx.Logged("> ダウンロード開始"));
    // One true and one false, in that order: the buttons are disabled once and given back once,
    // although the run broke off before the download.
    EXPECT_EQ(fx.Running, (std::vector<bool>{true, false}));
    EXPECT_EQ(fx.Import->State, 0);
}

TEST(JVLinkRoadTest, DownloadFailuresThatAreNotFatalLetTheRoadGoOn)
{
    REQUIRE_FEED();
    struct TCase
    {
        const char* Op;
        int Code;
        int Result;
        std::vector<std::string> Lines;
    };
    // Result is what ExecImport returns, which need not be the injected code. For "Gets" -403 the
    // log names -403 while the result is -900; for "Open" -1 there is simply no new data and the
    // result is 0.
    const TCase cases[] = {
        {"Open", -1, 0, {"新規データはありません"}},
        {"Open", -116, -900, {"ダウンロードできませんでした", "ダウンロード・エラーコード = -900"}},
        {"Status", 99, -900, {"ダウンロードできませんでした", "ダウンロード・エラーコード = -900"}},
        {"Status", -502, -905, {"> ダウンロード・エラー：-502 （ダウンロード失敗）", "処理を中止します"}},
        {"Gets", -403, -900, {"ファイルに保存されなかったデータがあります", "読込処理エラーコード = -403"}},
    };
    TJVLinkFixture fx;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Op) + " " + std::to_string(c.Code));
        // Comes before the fault is set, because it points Sim at the link of the new import; a
        // fault set earlier would go to the old one.
        fx.MakeImport();
        fx.Sim->Faults().Set(c.Op, c.Code);
        // Logged searches all lines kept so far, so a line from an earlier row could satisfy this
        // one.
        fx.Lines.clear();
        // A fresh cache folder each time, so that the download is polled.
        std::error_code ec;
        fs::remove_all(fx.Sim->SavePath(), ec);
        EXPECT_EQ(fx.Import->ExecImport("TOKU", "19860101000000", 1), c.Result);
        for (const std::string& line : c.Lines)
            EXPECT_TRUE(fx.Logged(line)) << line;
        // ExecImport leaves the from-time alone in each row, even where it returns 0.
        EXPECT_EQ(fx.Cfg.strJvFromTime, "");
    }
}

TEST(JVLinkRoadTest, NothingTickedWarnsAndCallsNoControl)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    // The other settings are those of a normal accumulated run, so the unticked kinds are the sole
    // reason for the warning.
    fx.Import->Toroku.fill(false);
    fx.Rec->Calls.clear();
    fx.Import->ShoriKubun = 0;
    fx.Import->LatestDate = "19860101";
    fx.Import->LatestTime = "000000";
    fx.Import->ExecDownload();
    EXPECT_EQ(fx.Warnings, std::vector<std::string>{"登録対象データが指定されていません"});
    EXPECT_TRUE(fx.Rec->Calls.empty());
    EXPECT_TRUE(fx.Lines.empty());
    // The fixture has already set up a store, so the folder is not expected to be empty.
    EXPECT_TRUE(fx.StoreBytes().size() <= 20u) << "only the empty index files of the start-up";
    EXPECT_FALSE(fs::exists(fx.Folder / "hoofview.ini"));
}

TEST(JVLinkRoadTest, TheSweepOpensTwelveRealtimeSpecificationsInOrderAndStopsAtAFailure)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    fx.Rec->Calls.clear();
    EXPECT_EQ(fx.Import->ImportSokuho(), 0);
    std::vector<std::string> expected;
    // The fixture fixes today as 2024-01-06, so the sweep runs from the day before to two days
    // after: four days of three specifications make twelve calls.
    for (const char* day : {"20240105", "20240106", "20240107", "20240108"})
        for (const char* spec : {"0B15", "0B13", "0B17"})
            expected.push_back(std::string("JVRTOpen ") + spec + " " + day);
    // The whole list is compared, so an additional recorded call or a changed order fails as well.
    EXPECT_EQ(fx.Rec->Calls, expected);
    EXPECT_EQ(fx.LinesFrom("RaceDate:").size(), 12u);
    EXPECT_TRUE(fx.Logged("RaceDate:20240106 DataSpec:0B13"));
    EXPECT_EQ(fx.Lines.back(), "速報データ取得終了");

    fx.Rec->Calls.clear();
    fx.Lines.clear();
    // Four opens go through and the fifth fails. The first day takes three and 20240106 0B15 is
    // the fourth, so the sweep ends at 20240106 0B13.
    fx.Sim->Faults().Set("RTOpen", -502, 4);
    EXPECT_EQ(fx.Import->ImportSokuho(), -900);
    EXPECT_EQ(fx.Rec->Calls.size(), 5u);
    EXPECT_EQ(fx.Lines.back(), "RaceDate:20240106 DataSpec:0B13");

    fx.Rec->Calls.clear();
    // A stop given before the sweep starts must hold: ImportSokuho returns -901 without opening
    // anything.
    fx.Import->Stop();
    EXPECT_EQ(fx.Import->ImportSokuho(), -901);
    EXPECT_TRUE(fx.Rec->Calls.empty());
}

TEST(JVLinkRoadTest, ASetupImportSortsEveryTouchedFileAndRebuildsTheIndexes)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    // RunSabun would set this to 0, so the set-up run fills in the fields and calls ExecDownload
    // itself.
    fx.Import->ShoriKubun = 2;
    fx.Import->LatestDate = "19860101";
    fx.Import->LatestTime = "000000";
    fx.Import->ExecDownload();
    EXPECT_TRUE(fx.Logged("JRA-VAN Data Lab.蓄積系セットアップデータ インポート開始"));
    EXPECT_TRUE(fx.Logged("全件ファイルに保存されました"));
    EXPECT_TRUE(fx.Logged("> ソート開始"));
    EXPECT_TRUE(fx.Logged("> ソート終了"));
    EXPECT_TRUE(fx.Logged("> 競走馬インデックスファイル"));
    EXPECT_TRUE(fx.Logged("> 馬毎レース情報インデックスファイル"));
    EXPECT_FALSE(fx.Logged("速報データ取得開始")) << "a set-up has no realtime sweep";
    EXPECT_TRUE(fx.Logged("JRA-VAN Data Lab.蓄積系セットアップデータ インポート終了"));
    // A flag still set would mean that the kind's index has yet to be rebuilt.
    for (const char* kind : {"UM", "RA", "SE", "SD", "HR", "HN", "SK"})
        EXPECT_FALSE(GetImportFlag(kind)) << kind << " rebuilt";
    EXPECT_FALSE(fs::exists(fx.Folder / "Temp/SortRefuge.dat"));

    // Each sorted file holds one record per key, in key order.
    const std::string ra = TStoreFixture::ReadFile(GetRADatPath());
    // A remainder would mean a torn record, and the fixed-width steps below would then read keys
    // from the wrong bytes.
    ASSERT_EQ(ra.size() % StoreWidth::RA, 0u);
    std::string last;
    for (std::size_t at = 0; at < ra.size(); at += StoreWidth::RA) {
        const std::string key = RaceKeyOf(std::string_view(ra).substr(at, StoreWidth::RA));
        // Strictly less, so a repeated key fails as well as a wrong order. The empty start value
        // sorts before the first key.
        EXPECT_LT(last, key);
        last = key;
    }
    // The feed can carry the same race several times, so the file is measured against distinct
    // race keys and not against the number of records.
    EXPECT_EQ(ra.size() / StoreWidth::RA, [] {
        std::set<std::string> keys;
        for (const std::string& r : FeedRecords(SampleJVFeed(), "RA"))
            keys.insert(RaceKeyOf(r));
        return keys.size();
    }());
    // These searches go through the read layer after the sort, so they would miss if an index
    // still pointed to the places the records had before it.
    for (const std::string& um : FeedRecords(SampleJVFeed(), "UM"))
        ASSERT_GE(fx.Rs->FindUM(RecUM::KettoNum.Of(um)), 0);
    for (const std::string& se : FeedRecords(SampleJVFeed(), "SE")) {
        const std::string key = std::string(RecSE::KettoNum.Of(se)) + RaceKeyOf(se) + std::string(RecSE::Umaban.Of(se));
        ASSERT_GE(fx.Rs->FindSE(key), 0) << key;
    }
}

} // namespace
