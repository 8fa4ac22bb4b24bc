/*
 * Tests the import of local racing data: the realtime sweep, the Rakuten calls, the from-times and
 * data specification, a failed write, a whole run over a generated feed, and the window on top. A
 * subclass of the simulated control records calls and gives the answers a test has queued. The
 * importer owns that control while the fixture keeps a plain pointer to steer it. Settings and the
 * error log are reached through global pointers, which are set before an importer is built and
 * reset once the test is done.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "import/ClassNVImport.h"
#include "import/FormNVLink.h"
#include "services/FeedTestSupport.h"
#include "foundation/MessageBoxes.h"
#include "services/NVLinkControl.h"
#include "store/StoreTestSupport.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// The simulated control with its realtime opens and Rakuten calls recorded and
// answered as a test asks.
class TRecordingNVLink : public TSimulatedNVLink
{
public:
    int NVRTOpen(const std::string& spec, const std::string& key) override
    {
        RTCalls.push_back(spec + ":" + key);
        // The nth call gets the nth queued answer, and -1 once the queue is used up. The position
        // is the size of RTCalls, so clearing that list also restarts the answers.
        return RTCalls.size() <= RTAnswers.size() ? RTAnswers[RTCalls.size() - 1] : -1;
    }
    int NVRakutenLogin(const std::string& id, const std::string&) override
    {
        LoginIds.push_back(id);
        // Works like the realtime answers, except that a login without a queued answer succeeds
        // with 0.
        return LoginIds.size() <= LoginAnswers.size() ? LoginAnswers[LoginIds.size() - 1] : 0;
    }
    int NVRakutenLogout() override
    {
        ++Logouts;
        return 0;
    }
    int NVRakutenNyukin() override { return -10001; }
    // With records to serve, an open hands them out as one file of the feed.
    int NVOpen(const std::string& spec, const std::string& from, int option, int& readCount, int& downloadCount,
               std::string& stamp) override
    {
        if (Served.empty()) return TSimulatedNVLink::NVOpen(spec, from, option, readCount, downloadCount, stamp);
        readCount = 1;
        downloadCount = 0;
        stamp = ServedStamp;
        // Every open starts again at the first record, so a second run in the same test is served
        // the same data.
        Next = 0;
        return 0;
    }
    int NVGets(char* buffer, int size, std::string& fileName) override
    {
        if (Served.empty()) return TSimulatedNVLink::NVGets(buffer, size, fileName);
        fileName = "NKNW2024010620240105180000.nvd";
        // One record gives three answers in turn: its length, then -1 for the end of the file,
        // then 0 for the end of all data. Next goes from 0 to 1 to 2 on the way and stays past the
        // end.
        if (Next > Served.size()) return 0;
        if (Next == Served.size()) {
            ++Next;
            return -1;
        }
        const std::string& rec = Served[Next++];
        // copy writes no terminating zero; the returned length tells the reader how much of the
        // buffer is valid.
        rec.copy(buffer, rec.size());
        return static_cast<int>(rec.size());
    }
    // With served records the simulation was never opened, so it is not closed either.
    int NVClose() override { return Served.empty() ? TSimulatedNVLink::NVClose() : 0; }
    int NVRakutenVote(const std::string& pin, const std::string&, int, int& amount, int& purchasableCount,
                      int& limitAmount, std::string& flags) override
    {
        VotePins.push_back(pin);
        // The amounts are filled in whatever VoteAnswer is, which lets a test report an error
        // together with money spent.
        amount = VoteAmount;
        purchasableCount = 7;
        limitAmount = 50000;
        flags = "1";
        return VoteAnswer;
    }

    std::vector<std::string> RTCalls;
    std::vector<int> RTAnswers;
    std::vector<std::string> LoginIds;
    std::vector<int> LoginAnswers;
    int Logouts = 0;
    std::vector<std::string> VotePins;
    int VoteAmount = 0;
    int VoteAnswer = 0;
    std::vector<std::string> Served;
    std::string ServedStamp = "20240105180000";
    std::size_t Next = 0;
};

// A store, the settings and a local import over a recording control.
class NVImportFixture : public ::testing::Test
{
protected:
    NVImportFixture()
    {
        // The settings are complete and Config points at them before the importer is created.
        config.InstallFolder = store.Folder.Path();
        config.strNvFromTime = "20050101000000";
        config.strNvFromTimeCHAN = "19860101000000";
        Config = &config;
        auto owned = std::make_unique<TRecordingNVLink>();
        // The address is taken before ownership moves into the importer, and stays valid only as
        // long as the importer lives.
        link = owned.get();
        import = std::make_unique<TNVImport>(store.Rs.get(), std::move(owned));
        import->SetLogSink([this](const std::string& l) { lines.push_back(l);
    });
    import->SetPollPauseMs(0);
        import->SetToday([] { return QDate(2024, 1, 6); });
import->Tables().Sokuho().SetPauseMs(0);
} // namespace
~NVImportFixture() override
{
    // Config points at a member of this fixture and must not be left dangling for the next test.
    Config = nullptr;
}
bool Logged(const std::string& text) const
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TStoreFixture store;
TConfig config;
TRecordingNVLink* link = nullptr;
std::unique_ptr<TNVImport> import;
std::vector<std::string> lines;
}
;

} // namespace

TEST_F(NVImportFixture, LocalSweepAsksFiveDaysAndEndsAtTheFirstFailure)
{
    // With today fixed at 6 January, the sweep runs from the day before to three days after, the
    // 5th to the 9th. The default answer of -1 does not end it.
    EXPECT_EQ(import->ImportSokuho(), 0);
    EXPECT_EQ(link->RTCalls, (std::vector<std::string>{"0B15:20240105", "0B15:20240106", "0B15:20240107",
                                                       "0B15:20240108", "0B15:20240109"}));
    EXPECT_TRUE(Logged("RaceDate:20240109 DataSpec:0B15"));
    EXPECT_TRUE(Logged("速報データ取得終了"));

    link->RTCalls.clear();
    // The first day's -1 lets the sweep go on; the second day's -201 ends it, so only two of the
    // five days are asked and the result is -900.
    link->RTAnswers = {-1, -201};
    lines.clear();
    EXPECT_EQ(import->ImportSokuho(), -900);
    EXPECT_EQ(link->RTCalls.size(), 2u);
    EXPECT_TRUE(Logged("速報データ取得エラー:-900"));
    EXPECT_FALSE(Logged("速報データ取得終了"));

    link->RTCalls.clear();
    import->State = 9;
    // A state other than 0 is refused with -901 before the control is asked at all.
    EXPECT_EQ(import->ImportSokuho(), -901);
    EXPECT_TRUE(link->RTCalls.empty());
}

TEST_F(NVImportFixture, RakutenLoginOpenElsewhereIsRetriedOnceAfterALogout)
{
    config.RakutenId = "user01";
    config.RakutenPassword = "secret";
    const struct
    {
        std::vector<int> Answers;
        int Result;
        std::size_t Logins;
        int Logouts;
    } cases[] = {{{0}, 0, 1, 0}, {{-202, 0}, 0, 2, 1}, {{-202, -202}, -202, 2, 1}, {{-301}, -301, 1, 0}};
    // Only -202 brings a logout and one more login. A second -202 is returned as it is, so the
    // retry cannot loop, and -301 is returned at once without a logout.
    for (const auto& c : cases) {
        // Emptying the list also makes the next login take the first of this case's answers.
        link->LoginIds.clear();
        link->Logouts = 0;
        link->LoginAnswers = c.Answers;
        EXPECT_EQ(import->RakutenLogin(), c.Result);
        EXPECT_EQ(link->LoginIds.size(), c.Logins);
        EXPECT_EQ(link->Logouts, c.Logouts);
    }
    EXPECT_EQ(link->LoginIds.back(), "user01");

    link->LoginIds.clear();
    link->Logouts = 0;
    link->LoginAnswers = {0};
    // The deposit is wrapped in a login and a logout of its own, and the logout happens even
    // though the deposit fails.
    EXPECT_EQ(import->RakutenNyukin(), -10001) << "the deposit's own code";
    EXPECT_EQ(link->LoginIds.size(), 1u);
    EXPECT_EQ(link->Logouts, 1);
}

TEST_F(NVImportFixture, RakutenVoteCountsEveryPurchaseInTheBalance)
{
    config.RakutenPin = "1234";
    config.AutoZandakaKanri = true;
    std::int64_t purchase = -1, limit = -1;
    std::int32_t count = -1;
    std::string text = "x";

    link->VoteAmount = 0;
    EXPECT_EQ(import->RakutenVote("lines", purchase, count, limit, text), 0);
    EXPECT_EQ(config.NARLatestKonyuKingaku, 0) << "nothing bought, nothing counted";
    EXPECT_EQ(link->VotePins.back(), "1234");

    link->VoteAmount = 1000;
    EXPECT_EQ(import->RakutenVote("lines", purchase, count, limit, text), 0);
    link->VoteAmount = 500;
    // The vote reports an error but 500 were still bought. They have to be counted, giving 1000 +
    // 500 = 1500, or the balance would be too high.
    link->VoteAnswer = -10801;
    EXPECT_EQ(import->RakutenVote("lines", purchase, count, limit, text), -10801);
    EXPECT_EQ(purchase, 500);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(limit, 50000);
    EXPECT_EQ(config.NARLatestKonyuKingaku, 1500);
    EXPECT_TRUE(store.LogContains("楽天投票エラー エラーコード=-10801"));

    config.AutoZandakaKanri = false;
    EXPECT_EQ(import->RakutenVote("lines", purchase, count, limit, text), -10801);
    // With the automatic balance off, another 500 are bought but the total stays at 1500.
    EXPECT_EQ(config.NARLatestKonyuKingaku, 1500);

    // The error code decides whether the login may be kept after a vote: 0, -10801 and -801 keep
    // it, the other three do not.
    const struct
    {
        int Code;
        bool Keeps;
    } rules[] = {{0, true}, {-10801, true}, {-801, true}, {-10301, false}, {-301, false}, {-202, false}};
    for (const auto& r : rules)
        EXPECT_EQ(RakutenVoteKeepsLogin(r.Code), r.Keeps) << r.Code;
}

TEST_F(NVImportFixture, FromTimesAreClampedAndTheSpecificationFollowsTheTicks)
{
    const struct
    {
        const char* Data;
        const char* Chan;
        const char* Date;
        const char* Time;
        const char* ChanDate;
    } cases[] = {
        {"20030315123456", "20230101000000", "20050315", "123456", "20230101"},
        {"20240105200000", "19860101000000", "20240105", "200000", "20210101"},
        {"xxxx0607010203", "20210101000000", "xxxx0607", "010203", "20210101"}, // year read as 2005
        {"20231231235959", "20201231000000", "20231231", "235959", "20211231"},
    };
    // Only the year is raised, to at least 2005 for the data and 2021 for the changes; month, day
    // and time stay. So 20030315 becomes 20050315 and 20201231 becomes 20211231, while later years
    // pass unchanged.
    for (const auto& c : cases) {
        config.strNvFromTime = c.Data;
        config.strNvFromTimeCHAN = c.Chan;
        import->ShowLatestTime();
        import->ShowLatestTimeCHAN();
        EXPECT_EQ(import->LatestDate, c.Date) << c.Data;
        EXPECT_EQ(import->LatestTime, c.Time) << c.Data;
        EXPECT_EQ(import->LatestDateCHAN, c.ChanDate) << c.Chan;
    }

    import->LatestDate = "20041231";
    import->LatestTime = "101010";
    // Here the date as a whole is raised, unlike the year alone above: 20041231 becomes 20050101,
    // and the time 101010 is kept.
    ASSERT_EQ(import->MakeImportPara(), 0);
    EXPECT_EQ(import->ImportPara.FromTime, "20050101101010") << "never older than 2005";
    EXPECT_EQ(import->ImportPara.DataSpec, "RACEDIFNNOSI");
    EXPECT_EQ(import->ImportPara.Option, 1);

    const struct
    {
        std::set<int> Ticked;
        const char* Spec;
    } specs[] = {{{3}, "RACE"}, {{4}, "DIFN"}, {{0}, "RACEDIFN"}, {{12}, "NOSI"}, {{10, 11}, "RACENOSI"}, {{}, ""}};
    // Several ticks can ask for the same part of the specification, and one tick for two parts: 0
    // alone gives RACE and DIFN. Each part is named once, in the order RACE, DIFN, NOSI. The last
    // case leaves nothing ticked, which the checks after the loop rely on.
    for (const auto& s : specs) {
        for (int i = 0; i < TNVImport::TorokuCount; ++i)
            import->Toroku[static_cast<std::size_t>(i)] = s.Ticked.count(i) != 0;
        EXPECT_EQ(import->MakeDataSpec(), s.Spec);
    }
    std::string warning;
    TNVImportView view;
    view.Warning = [&](const std::string& t) { warning = t; };
    import->SetView(view);
    EXPECT_EQ(import->MakeImportPara(), -900);
    EXPECT_EQ(warning, "登録対象データが指定されていません");
    // These kinds are accepted although nothing is ticked, while RA and UM are turned away with
    // -903.
    for (const char* kind : {"WH", "WE", "AV", "JC", "TC", "CC"})
        EXPECT_EQ(import->CheckDataKind(kind), 0) << kind;
    EXPECT_EQ(import->CheckDataKind("RA"), -903);
    EXPECT_EQ(import->CheckDataKind("UM"), -903);
}

TEST_F(NVImportFixture, FileThatCannotBeWrittenBackLeavesTheRunIncomplete)
{
    // The records of a file whose write-back fails never reach the disk: the run must
    // not count as complete, or its from-time would move past them for good.
    const std::string nk = FeedRecord("NK", "00001");
    const std::string path = store.Folder / "Data/NK/NK.DAT";
    link->Served = {nk};
    {
        // The sync of the file's new content fails.
        TScopedSyncFailure failure([&](const std::string& name) { return name == path + ".tmp"; });
        EXPECT_EQ(import->ExecImport("DIFN", "20240101000000", 1), -900);
    }
    EXPECT_TRUE(Logged("ファイルに保存されなかったデータがあります"));
    EXPECT_FALSE(Logged("全件ファイルに保存されました"));
    EXPECT_EQ(config.strNvFromTime, "20050101000000");

    // The next run that writes its files is complete again.
    lines.clear();
    // The control serves the same record again, as it would for an unmoved from-time. Now the
    // write succeeds and the from-time takes the stamp that the open returned.
    EXPECT_EQ(import->ExecImport("DIFN", "20240101000000", 1), 0);
    EXPECT_TRUE(Logged("全件ファイルに保存されました"));
    EXPECT_EQ(config.strNvFromTime, "20240105180000");
    EXPECT_EQ(ReadFileBytes(path), nk);
}

namespace {

std::string HoofgenPath()
{
    return QCoreApplication::applicationDirPath().toStdString() + "/../tools/hoofgen";
}

// Every record of the feed files of one kind below a folder.
std::vector<std::string> FeedRecords(const std::string& folder, const std::string& kind)
{
    std::vector<std::string> out;
    const std::size_t length = FeedRecordLength(kind);
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // A feed file's kind is told by the start of its name; files of other kinds in the same
        // folder are passed over.
        if (!e.is_regular_file() || e.path().filename().string().rfind(kind, 0) != 0) continue;
        const std::string bytes = ReadFileBytes(e.path().string());
        // Records have a fixed length per kind, and an incomplete one at the end of a file is not
        // returned.
        for (std::size_t at = 0; at + length <= bytes.size(); at += length)
            out.push_back(bytes.substr(at, length));
    }
    return out;
}

} // namespace

TEST(NVImportFeed, SampleFeedIsFoundThroughTheReadLayerAndItsCodesChanged)
{
    if (!fs::exists(HoofgenPath())) GTEST_SKIP() << "hoofgen is not built";
    TFeedFixture feed;
    QProcess gen;
    // The generator runs as a process of its own, writes one day of feed into the temporary folder
    // and points the simulated controls at it.
    gen.start(QString::fromStdString(HoofgenPath()),
              {"--date", "20240106", "--days", "1", "--out", QString::fromStdString(feed.FFolder / "feed"),
               "--point-controls", QString::fromStdString(feed.FFolder.Path())});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0);

    TErrorLog log(feed.FFolder.Path());
    // Messages are switched off so that an error cannot open a box that nobody would answer.
    log.SetShowMessage(false);
    ErrorLog = &log;
    TConfig config;
    config.InstallFolder = feed.FFolder.Path();
    config.strNvFromTime = "20050101000000";
    config.strNvFromTimeCHAN = "19860101000000";
    Config = &config;
    {
        TReadStructure rs;
        ASSERT_EQ(rs.OpenIndexFiles(), 0);
        TNVImport import(&rs, DataServiceFactory::CreateNVLink());
        std::vector<std::string> lines;
        import.SetLogSink([&](const std::string& l) { lines.push_back(l);
    });
    import.SetPollPauseMs(0);
        import.SetToday([] { return QDate(2024, 1, 6);
});
import.ShowLatestTime();
import.ShowLatestTimeCHAN();
import.ExecDownloadSabun();
import.UpdateCode();
// Compares whole lines, unlike the fixture's search, which accepts a part of a line.
auto logged = [&](const std::string& t) {
    for (const std::string& l : lines)
        if (l == t) return true;
    return false;
};
EXPECT_TRUE(logged("全件ファイルに保存されました"));
EXPECT_TRUE(logged("コードが正常に更新されました"));
EXPECT_GT(config.strNvFromTime, "20240101000000");
EXPECT_GT(config.strNvFromTimeCHAN, "20240101000000");

const std::string nv = feed.NVFeed();
const auto races = FeedRecords(nv + "/RACE", "RA");
const auto runners = FeedRecords(nv + "/RACE", "SE");
const auto horses = FeedRecords(nv + "/DIFN", "NU");
ASSERT_GT(races.size(), 10u);
ASSERT_GT(runners.size(), 100u);
ASSERT_GT(horses.size(), 100u);
for (const std::string& ra : races)
    EXPECT_GE(rs.FindRA(RaceKeyOf(ra)), 0) << RaceKeyOf(ra);
for (const std::string& se : runners) {
    // The runner's key is built in the order the lookup expects: horse number, race key, then
    // Umaban.
    std::string key(RecSE::KettoNum.Of(se));
    key += RaceKeyOf(se);
    key.append(RecSE::Umaban.Of(se));
    EXPECT_GE(rs.FindSE(key), 0) << key;
}
for (const std::string& nu : horses)
    EXPECT_GE(rs.FindNU(RecNU::HorseNum.Of(nu)), 0);

// No stored runner keeps a jockey code that a change record replaced.
const auto changes = FeedRecords(nv + "/CHAN", "CD");
ASSERT_FALSE(changes.empty());
std::set<std::string> oldJockeys, newJockeys;
for (const std::string& cd : changes)
    if (RecCD::CodeKind.Of(cd) == "KS") {
        // For kind KS only the first five characters of the code field count, the width of the
        // codes compared in the stored runners below.
        oldJockeys.insert(std::string(RecCD::OldCode.Of(cd).substr(0, 5)));
        newJockeys.insert(std::string(RecCD::NewCode.Of(cd).substr(0, 5)));
    }
ASSERT_FALSE(oldJockeys.empty());
int rewritten = 0;
for (const auto& e : fs::directory_iterator(feed.FFolder / "Data/SE")) {
    const std::string bytes = ReadFileBytes(e.path().string());
    if (e.path().extension() != ".DAT") continue;
    // Runner records are 555 bytes long and carry two five-byte jockey codes, at 296 and 301; both
    // must have been changed.
    for (std::size_t at = 0; at + 555 <= bytes.size(); at += 555)
        for (std::size_t x : {296u, 301u}) {
            EXPECT_EQ(oldJockeys.count(bytes.substr(at + x, 5)), 0u) << e.path();
            rewritten += static_cast<int>(newJockeys.count(bytes.substr(at + x, 5)));
        }
}
// Finding no old code would prove little if no runner had ever carried one, so at least one new
// code has to be present as well.
EXPECT_GT(rewritten, 0);
rs.CloseIndexFiles();
}
// Both pointers refer to locals of this test and are reset before those go out of scope.
Config = nullptr;
ErrorLog = nullptr;
}

TEST(NVLinkWindow, CreatedHiddenWithItsTicksAndAnyControlVersion)
{
    TFeedFixture feed;
    TConfig config;
    config.InstallFolder = feed.FFolder.Path();
    Config = &config;
    // The window must come up with each of these control versions; the Rakuten account is shown
    // for 0301 alone.
    for (const char* version : {"0102", "0203", "0301"}) {
        auto link = std::make_unique<TRecordingNVLink>();
        link->Link().Settings().Version = version;
        TfrmNVLink form(nullptr, nullptr, std::move(link));
        EXPECT_FALSE(form.isVisible());
        ASSERT_NE(form.Import(), nullptr) << "a control older than 0203 does not stop the window";
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("地方競馬DATAからのデータ取得"));
        EXPECT_EQ(form.ShowsRakutenAccount(), std::string(version) == "0301");
        EXPECT_TRUE(form.btnExecDownload->isEnabled());
        EXPECT_FALSE(form.btnStop->isEnabled());
        ASSERT_EQ(form.lstTorokuTaisho->count(), TNVImport::TorokuCount);
        // Rows 3 and 9 are the ones left unticked at the start.
        for (int i = 0; i < TNVImport::TorokuCount; ++i)
            EXPECT_EQ(form.lstTorokuTaisho->item(i)->checkState() == Qt::Checked, i != 3 && i != 9) << i;
    }
    std::string version;
    {
        auto link = std::make_unique<TRecordingNVLink>();
        link->Link().Settings().Version = "0203";
        TfrmNVLink form(nullptr, nullptr, std::move(link));
        // The control's 0203 is turned into 2.0.3, both in the returned text and in the first
        // status panel.
        form.GetVersionText(version);
        EXPECT_EQ(form.PanelText(0), QString::fromUtf8("UmaConn : 2.0.3"));

        // Nothing ticked: the warning and no import; the code update follows all the same.
        QString warning;
        // Lives to the end of the block, so it catches the warning raised by the click below.
        TScopedMessageBoxInterceptor boxes([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
            warning = text;
            return QMessageBox::Ok;
        });
        form.btnClearAll->click();
        form.btnExecDownload->click();
        EXPECT_EQ(warning, QString::fromUtf8("登録対象データが指定されていません"));
        EXPECT_FALSE(form.memLog->toPlainText().contains(QString::fromUtf8("インポート開始")));
        EXPECT_TRUE(form.memLog->toPlainText().contains(QString::fromUtf8("コードの更新を開始します")));
        EXPECT_TRUE(form.btnExecDownload->isEnabled());
        std::string text;
        TfrmNVLink::GetErrorText(-202, text);
        EXPECT_EQ(text, "-202 （前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない）");
    }
    EXPECT_EQ(version, "2.0.3");
    Config = nullptr;
}
