/*
 * Checks the gateway code from its text, path and settings helpers up to whole calls against a
 * simulated control. The helper tests build at most a bare store or a temporary folder, while
 * those on TJVLinkFixture need the sample feed and skip themselves without it. There the import
 * talks to a control that records its calls in Rec->Calls and fails on demand through
 * Sim->Faults(), so a test can compare return code, call order, log and files on disk. Planted
 * faults, recorded calls and warnings carry over from one step to the next, so the steps inside a
 * test cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/ClassGatewayCommon.h"
#include "import/JVLinkTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on.
#define REQUIRE_FEED()                                                                                                 \
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built"

TEST(GatewayCommonTest, CodeTextsFollowTheTableOfEachControl)
{
    struct TCase
    {
        int Code;
        // Picks the wording of one control: true gives the texts naming NVInit, NVOpen and
        // UmaConn, false those naming JVInit and JV-Link. A code without a text of its own, such
        // as 12, still shows its number before the general text.
        bool Local;
        const char* Text;
    };
    const TCase cases[] = {
        {0, false, "0 （正常）"},
        {-1, false, "-1 （該当データなし）"},
        {-201, false, "-201 （JVInitが行われていない）"},
        {-201, true, "-201 （NVInitが行われていない）"},
        {-202, true, "-202 （前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない）"},
        {-401, false, "-401 （JV-Link内部エラー）"},
        {-401, true, "-401 （UmaConn内部エラー）"},
        {-504, true, "-504 （サーバメンテナンス中）"},
        {-999, false, "-999 （Hoofline 固有のエラー）"},
        {-900, false, "-900 （その他エラー）"},
        {12, false, "12 （その他エラー）"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GatewayErrorText(c.Code, c.Local), c.Text);
    EXPECT_EQ(TJVImport::GetErrorText(-504), "-504 （サーバメンテナンス中）");

    std::set<std::string> known;
    // Counting the codes with a text of their own catches a message added or dropped for a code
    // the cases above leave out. Codes that show the general text, -900 among them, are not
    // counted.
    for (int code = -1000; code <= 10; ++code)
        if (std::string(GatewayErrorMessage(code)) != "その他エラー") known.insert(std::to_string(code));
    EXPECT_EQ(known.size(), 34u);
}

TEST(GatewayCommonTest, FatalCodesAreTheRangesOfTheTable)
{
    std::vector<int> fatal;
    // Walking the whole range also tests the neighbours of each fatal code: -203 is fatal and -204
    // is not, -303 is and -304 is not. The loop counts upwards, so the expected list has to be in
    // ascending order.
    for (int code = -1000; code <= 0; ++code)
        if (IsFatalLinkCode(code)) fatal.push_back(code);
    const std::vector<int> expected = {-504, -503, -502, -501, -431, -421, -413, -412, -411, -403, -402,
                                       -401, -303, -302, -301, -211, -203, -202, -201, -103, -102, -101};
    EXPECT_EQ(fatal, expected);
}

TEST(GatewayCommonTest, ElapsedTimeShowsDaysOnlyForTheSetup)
{
    using namespace std::chrono;
    // 26 hours are one day and two hours. With true the day is split off; with false the hours
    // simply run past 24. Below one day the day part is left out even with true: 3725 seconds are
    // 3600 + 2 * 60 + 5.
    EXPECT_EQ(FormatElapsed(hours(26), true), "01日 02:00:00");
    EXPECT_EQ(FormatElapsed(hours(26), false), "26:00:00");
    EXPECT_EQ(FormatElapsed(seconds(3725), true), "01:02:05");
}

// The name comes from record text, so separators and control bytes are dropped before it becomes a
// file name: "../../etc/passwd" keeps its four dots and letters but no slash. Text that leaves
// nothing, or nothing but dots, gives an empty path.
TEST(GatewayCommonTest, SilksPathsStayInsideTheSilksFolder)
{
    TTempProgramFolder folder;
    struct TCase
    {
        std::string Text;
        std::string Name; // empty: no path
    };
    // Inputs are in Shift-JIS and the expected names in UTF-8. The length 7 in the control byte
    // case takes in the literal's closing zero byte after its six characters, so a zero byte must
    // be dropped as well.
    const TCase cases[] = {
        {Utf8ToSjis("　青，白袖 "), "青，白袖.BMP"},
        {"../../etc/passwd", "....etcpasswd.BMP"},
        {"..", ""},
        {" . ", ""},
        {Utf8ToSjis("　　"), ""},
        {std::string("a\x01/b\\c", 7), "abc.BMP"},
        {Utf8ToSjis("ソ"), "ソ.BMP"}, // its trail byte is 0x5C
    };
    for (const TCase& c : cases) {
        std::string trimmed;
        const std::string path = MakeFukuPath(c.Text, trimmed);
        if (c.Name.empty()) {
            EXPECT_EQ(path, "") << c.Text;
        } else {
            EXPECT_EQ(path, folder / ("Data/Fuku/" + c.Name)) << c.Text;
        }
    }
}

// The specification is a row of four-letter pieces such as RACE, BLDN and RCVN, joined without a
// separator. Which piece a tick adds depends on the import type, so ticks that mean nothing to
// type 1 (13, 17 and 21) leave it empty.
TEST(JVImportSettingsTest, DataSpecificationFollowsTheTicksAndTheImportType)
{
    TStoreFixture store;
    TJVImport import(store.Rs.get(), {});
    struct TCase
    {
        int Kubun;
        std::vector<int> Ticked; // empty with All: everything
        bool All;
        const char* Spec;
    };
    const TCase cases[] = {
        {0, {}, true, "TOKURACEDIFNBLDNMINGSLOPYSCHHOSNHOYUCOMM"},
        {2, {}, true, "TOKURACEDIFNBLDNMINGSLOPYSCHHOSNHOYUCOMM"},
        {1, {}, true, "TOKURACETCVNRCVN"},
        {1, {6}, false, "RCVN"},
        {1, {13, 17, 21}, false, ""},
        {0, {4}, false, "RACE"},
        {0, {22}, false, "MING"},
        {0, {20}, false, "BLDN"},
        {0, {}, false, ""},
    };
    // One import object serves all cases, so every tick is refilled from All before the listed
    // ones are set; otherwise ticks of an earlier case would leak into the next.
    for (const TCase& c : cases) {
        import.ShoriKubun = c.Kubun;
        import.Toroku.fill(c.All);
        for (int i : c.Ticked)
            import.Toroku[static_cast<std::size_t>(i)] = true;
        EXPECT_EQ(import.MakeDataSpec(), c.Spec) << c.Kubun;
    }
    import.ShoriKubun = 1;
    // Types 0 and 2 give the same full specification above, so it cannot tell a setup; the option
    // and IsSetupMode are checked for that.
    EXPECT_EQ(import.GetOption(), 2);
    import.ShoriKubun = 2;
    EXPECT_EQ(import.GetOption(), 4);
    EXPECT_TRUE(import.IsSetupMode());
}

TEST(JVImportSettingsTest, KindFilterLetsRealtimeKindsThroughWhateverIsTicked)
{
    TStoreFixture store;
    TJVImport import(store.Rs.get(), {});
    EXPECT_EQ(import.CheckDataKind("H1"), -903) << "votes are unticked at start";
    EXPECT_EQ(import.CheckDataKind("H6"), -903);
    EXPECT_EQ(import.CheckDataKind("O4"), 0);
    import.Toroku.fill(false);
    // With every tick off, a 0 can come only from the kind itself. The next loop shows that this
    // is no general pass: unknown and empty kinds are refused like unticked ones.
    for (const char* kind : {"WH", "WE", "AV", "JC", "TC", "CC"})
        EXPECT_EQ(import.CheckDataKind(kind), 0) << kind;
    for (const char* kind : {"RA", "O1", "DM", "ZZ", ""})
        EXPECT_EQ(import.CheckDataKind(kind), -903) << kind;
    import.Toroku[16] = true;
    EXPECT_EQ(import.CheckDataKind("O6"), 0);
}

TEST(JVImportCreationTest, AControlThatDoesNotStartSetsTheState)
{
    TStoreFixture store;
    SetSimulatorFolder("");
    // The factory's presence setting outlives this test, so it is reset on every way out, an
    // exception included. Declared before the two imports, this object is destroyed after them.
    struct TReset
    {
        ~TReset() { DataServiceFactory::Reset(); }
    } reset;
    DataServiceFactory::SetPresence(TFeedService::JV, TDataServicePresence::Failing);
    TJVImport failing(store.Rs.get(), [] { return DataServiceFactory::CreateJVLink(); });
    EXPECT_EQ(failing.GetState(), -999);
    // Has to be checked before the absent import is built: both log to the same store, and the
    // absent one does leave this entry.
    EXPECT_FALSE(store.LogContains("TfrmJVLink.FormCreate"));

    DataServiceFactory::SetPresence(TFeedService::JV, TDataServicePresence::Absent);
    TJVImport absent(store.Rs.get(), [] { return DataServiceFactory::CreateJVLink(); });
    EXPECT_EQ(absent.GetState(), -1);
    EXPECT_TRUE(store.LogContains("TfrmJVLink.FormCreate"));
    // The services answer as failed calls.
    EXPECT_EQ(absent.ImportJVRTData("0B30", "202401060601"), -900);
    EXPECT_EQ(absent.CheckJVOpen(), -999);
    EXPECT_FALSE(absent.CheckRacingViewer("06", 1, "20240106"));
}

TEST(JVGatewayTest, StartupProbeReportsMaintenanceAndExceptions)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    // Drops whatever building the fixture recorded, so the count below is that of the probe alone.
    fx.Rec->Calls.clear();
    EXPECT_EQ(fx.Import->CheckJVOpen(), -1) << "nothing new in the last week of an old feed";
    ASSERT_EQ(fx.Rec->Calls.size(), 1u);
    EXPECT_EQ(fx.Rec->Calls[0], "JVOpen RACE");
    EXPECT_FALSE(fx.Sim->IsOpen()) << "the probe closes what it opened";
    fx.Sim->Faults().Set("Open", -504);
    EXPECT_EQ(fx.Import->CheckJVOpen(), -504);
    // A code answered by the control is passed on as it is, but an exception is caught, logged and
    // turned into -999.
    fx.Sim->Faults().SetRaise("Open");
    EXPECT_EQ(fx.Import->CheckJVOpen(), -999);
    EXPECT_TRUE(fx.LogContains("CheckJVOpen 例外発生"));
}

TEST(JVGatewayTest, RealtimeImportTreatsNoDataAsSuccessAndFailuresAsMinus900)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    const auto before = fx.StoreBytes();
    EXPECT_EQ(fx.Import->ImportJVRTData("0B15", "20240301"), 0) << "no data for that day";
    EXPECT_EQ(fx.StoreBytes(), before);
    EXPECT_TRUE(fx.Lines.empty()) << "realtime reading is quiet";

    EXPECT_EQ(fx.Import->ImportJVRTData("0B15", "20240106"), 0);
    EXPECT_GE(fx.Rs->FindRA("202401060601"), 0) << "race records of the realtime data are stored";

    // Unlike the startup probe, the import hides the control's own code: a refused open, an
    // exception and a failed read all come back as -900.
    fx.Sim->Faults().Set("RTOpen", -502);
    EXPECT_EQ(fx.Import->ImportJVRTData("0B15", "20240106"), -900);
    fx.Sim->Faults().SetRaise("RTOpen");
    EXPECT_EQ(fx.Import->ImportJVRTData("0B15", "20240106"), -900);
    EXPECT_TRUE(fx.LogContains("速報系ダウンロード 例外発生"));
    // With the open still failing, the read would never be reached and the fault planted for it
    // would prove nothing.
    fx.Sim->Faults().Clear("RTOpen");
    fx.Sim->Faults().Set("Gets", -403);
    EXPECT_EQ(fx.Import->ImportJVRTData("0B15", "20240106"), -900);
}

TEST(JVGatewayTest, FlashNewsWritesTheDayFilesOrStopsAtTheFirstFailure)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    const std::string day = fx.Folder / "Sokuho/20240106";
    fx.Rec->Calls.clear();
    EXPECT_EQ(fx.Import->GetSokuhoKaisaiInfo("20240106"), 0);
    EXPECT_EQ(fx.Rec->Calls,
              (std::vector<std::string>{"JVRTOpen 0B12 20240106", "JVRTOpen 0B11 20240106", "JVRTOpen 0B14 20240106"}));
    ASSERT_TRUE(fs::exists(day));
    std::vector<std::string> names;
    ListFileNames(day, names);
    EXPECT_FALSE(names.empty());
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("WE", 0) == 0; }));

    // A day without any realtime data: -902 and the folder of the day stays empty.
    EXPECT_EQ(fx.Import->GetSokuhoKaisaiInfo("20240301"), -902);

    fx.Rec->Calls.clear();
    // The 1 lets one open pass before the fault strikes: 0B12 succeeds, 0B11 gets -502, and the
    // failed call is recorded too, which makes two.
    fx.Sim->Faults().Set("RTOpen", -502, 1);
    EXPECT_EQ(fx.Import->GetSokuhoKaisaiInfo("20240106"), -900);
    EXPECT_EQ(fx.Rec->Calls.size(), 2u) << "0B14 is not asked after 0B11 failed";
    EXPECT_TRUE(fx.LogContains("速報馬体重取得エラー"));
    std::vector<std::string> still;
    ListFileNames(day, still);
    EXPECT_EQ(still, names) << "a failed fetch writes no realtime file";
}

TEST(JVGatewayTest, SilksBitmapsAskTheControlOnlyWhenNeeded)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    int gatewayCalls = 0;
    // The control is handed over as a callback, so the counter shows whether a request got as far
    // as asking for it.
    auto gateway = [&]() -> IJVLink* {
        ++gatewayCalls;
        return &fx.Import->Link();
    };
    std::string path;
    EXPECT_EQ(GetJVFukuBitmap(Utf8ToSjis("　 "), path, gateway), -900);
    EXPECT_EQ(path, "");

    const std::string silks = Utf8ToSjis("赤，白星散らし");
    EXPECT_EQ(GetJVFukuBitmap(silks, path, gateway), 0);
    EXPECT_EQ(path, fx.Folder / "Data/Fuku/赤，白星散らし.BMP");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(gatewayCalls, 1);
    EXPECT_EQ(GetJVFukuBitmap(silks, path, gateway), 0);
    EXPECT_EQ(gatewayCalls, 1) << "an existing bitmap needs no gateway";

    // No bitmap was fetched for this colour, so the disk cannot answer. Maintenance and a missing
    // control must each refuse before the callback runs, hence the counter stays at 1.
    fx.Cfg.JVMaintenance = true;
    EXPECT_EQ(GetJVFukuBitmap(Utf8ToSjis("青"), path, gateway), -900);
    fx.Cfg.JVMaintenance = false;
    fx.Cfg.JVLinkInstalled = false;
    EXPECT_EQ(GetJVFukuBitmap(Utf8ToSjis("青"), path, gateway), -900);
    EXPECT_EQ(gatewayCalls, 1);

    fx.Cfg.JVLinkInstalled = true;
    fx.Sim->Faults().Set("FukuFile", -401);
    EXPECT_EQ(GetJVFukuBitmap(Utf8ToSjis("青"), path, gateway), -900);
    fx.Sim->Faults().SetRaise("FukuFile");
    std::vector<std::string> boxes;
    EXPECT_EQ(GetJVFukuBitmap(Utf8ToSjis("青"), path, gateway, [&](const std::string& t) { boxes.push_back(t); }),
              -999);
    EXPECT_EQ(boxes, std::vector<std::string>{"中央服色データ取得エラー"});
}

TEST(JVGatewayTest, RaceVideoBuildsItsKeyAndReportsWhatTheControlAnswers)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    const std::string first = [&] {
        std::string line = TStoreFixture::ReadFile(SampleJVFeed() + "/VideoList.txt");
        return line.substr(0, 12);
    }();
    // Guards the cuts below: on a shorter line substr or stoi could throw instead of failing with
    // a clear message.
    ASSERT_EQ(first.size(), 12u);
    const std::string date = first.substr(0, 8), course = first.substr(8, 2);
    const int race = std::stoi(first.substr(10, 2));
    EXPECT_TRUE(fx.Import->CheckRacingViewer(course, race, date));
    EXPECT_EQ(fx.Import->PlayRacingViewer(course, race, 1, date), 0);
    // The key is date, course and two-digit race, twelve characters in all, followed by the third
    // argument as two digits: 1 becomes "01".
    EXPECT_EQ(fx.Sim->LastPlayed(), first + "01");
    EXPECT_TRUE(fx.Warnings.empty());

    EXPECT_FALSE(fx.Import->CheckRacingViewer("06", 1, "19990101"));
    EXPECT_EQ(fx.Import->PlayRacingViewer("06", 1, 1, "19990101"), -1);
    EXPECT_EQ(fx.Warnings, std::vector<std::string>{"JRAレーシングビュアーで提供されていないレースです"});

    fx.Warnings.clear();
    fx.Sim->Faults().Set("MVPlay", -304);
    EXPECT_EQ(fx.Import->PlayRacingViewer(course, race, 2, date), -304);
    ASSERT_EQ(fx.Warnings.size(), 1u);
    // The message shows the date with slashes, 20240106 as 2024/01/06, and the race number without
    // the leading zero it has in the key.
    EXPECT_EQ(fx.Warnings[0],
              "JRAレーシングビュアー連携エラー\r\n\r\n-304 （JRAレーシングビュアー連携機能認証エラー）\r\n開催日 = " +
                  date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2) +
                  "\r\n競馬場コード = " + course + "\r\nレース番号 = " + std::to_string(race));
    fx.Sim->Faults().SetRaise("MVCheck");
    EXPECT_FALSE(fx.Import->CheckRacingViewer(course, race, date));
    EXPECT_TRUE(fx.LogContains("FormJVLink - レーシングビュアーチェック"));
}

TEST(JVGatewayTest, SetupPreparationSelectsTheSetupAndItsFromDate)
{
    TStoreFixture store;
    TJVImport import(store.Rs.get(), {});
    import.PrepareFullSetup();
    EXPECT_TRUE(import.IsSetupMode());
    EXPECT_EQ(import.LatestDate, "19860101");
    import.ShoriKubun = 0;
    import.PrepareSimpleSetup();
    EXPECT_TRUE(import.IsSetupMode());
    // addMonths falls back to the last day of a shorter month: 31 August 2024 gives 20240229.
    EXPECT_EQ(import.LatestDate, QDate::currentDate().addMonths(-6).toString("yyyyMMdd").toStdString());
}

} // namespace
