/*
 * Tests the race card's texts and its window on records stored afresh for each test. The data
 * fixture points the global configuration and read structure at its own store; its Show loads a
 * race and then that race's runners, and the tests compare the resulting texts. The window fixture
 * adds a real form and catches message boxes, so that refusals can be compared as text. Because
 * those globals are shared, a second fixture takes them over from the first and clears them when
 * it ends.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "platform/UrlOpener.h"
#include "races/ClassDenma.h"
#include "races/FormDenma.h"
#include "races/UnitRaceTexts.h"
#include "support/RaceFixture.h"
#include "support/StandInFrame.h"

using namespace RaceFixture;

namespace
{

// Builds one master record with a code and an affiliation. The region goes into the 20 bytes after
// the one-byte affiliation code, converted to Shift-JIS; when it is empty, those bytes stay as the
// builder made them.
std::string Rec(std::string_view kind, const TRecordField& code, std::string_view value, const TRecordField& syozoku,
                std::string_view s, std::string_view region = "")
{
    TRecordBuilder b(kind);
    b.Set(code, value).Set(syozoku, s);
    if (!region.empty()) b.Set(TRecordField{syozoku.Offset + 1, 20}, Utf8ToSjis(region));
    return b.Str();
}

// A store, a quiet configuration and the read layer installed for windows.
struct TDenmaFixture : TRaceStoreFixture
{
    // The globals receive the addresses of this fixture's own members, so the fixture must stay in
    // place while they are in use.
    TDenmaFixture()
    {
        Cfg.InstallFolder = Folder.Path();
        Config = &Cfg;
        SetReadStructure(Rs.get());
        Data.SetReadStructure(Rs.get());
    }
    // This body runs before the members and the base's store are destroyed, so the globals are
    // cleared while their targets still exist.
    ~TDenmaFixture()
    {
        SetReadStructure(nullptr);
        Config = nullptr;
    }
    void Show(const std::string& key)
    {
        std::string ra;
        // A failed lookup ends only this helper. The test goes on, with the data still as the race
        // before left it.
        ASSERT_EQ(Rs->LookupRA(key, ra), 0);
        Data.LoadRaceFromRecord(ra);
        Data.LoadRunners();
    }
    TConfig Cfg;
    TDenmaData Data;
};

} // namespace

TEST(Denma, RunnerTextsFromTheRecordsAndMasters)
{
    TDenmaFixture fx;
    const std::string key = CentralKey, local = LocalKey;
    // Runners before the draw take slots 1, 2; jockey 01001 is in KS (Miho) and NK
    // (a local region); trainers in CH only, NC only and both.
    fx.Store({RaceRA(key, 3).Str(),
              RunnerSE(key, 0, 0, "2021000001", "ミハタ").Set(RecSE::ChokyosiCode, "01101").Str(),
              RunnerSE(key, 0, 0, "2021000002", "ミハタニ").Set(RecSE::ChokyosiCode, "05001").Str(),
              RunnerSE(key, 3, 3, "2021000003", "サンバン")
                  .Set(RecSE::ChokyosiCode, "01102")
                  .Set(RecSE::SexCD, "2")
                  .Set(RecSE::MinaraiCD, "3")
                  .Str(),
              RaceRA(local, 1).Str(), RunnerSE(local, 1, 1, "2021000009", "チホウ").Str(),
              HorseUM("2021000003", "父", "母", "母父").Set(RecUM::UmaKigoCD, "03").Str(),
              Rec("KS", RecKS::Code, "01003", RecKS::SyozokuCD, "2"),
              Rec("CH", RecCH::Code, "01101", RecCH::SyozokuCD, "1"),
              Rec("CH", RecCH::Code, "01102", RecCH::SyozokuCD, "2")});
    // These two masters are files of their own, not records in the store. Affiliation 3 takes its
    // text from the region bytes, whereas 1 and 2 come out below as 美浦 and 栗東.
    TStoreFixture::WriteFile(GetNKDatPath(), Rec("NK", RecKS::Code, "01001", RecKS::SyozokuCD, "3", "大井"));
    TStoreFixture::WriteFile(GetNCDatPath(), Rec("NC", RecCH::Code, "01102", RecCH::SyozokuCD, "3", "浦和") +
                                                 Rec("NC", RecCH::Code, "05001", RecCH::SyozokuCD, "3", "船橋"));
    fx.Show(key);
    const TDenmaData& d = fx.Data;
    // A horse number of 0 means that there is nothing to show yet, so the two cells get 未 and 確
    // instead of numbers.
    EXPECT_EQ(d.SEInfo[1].FrameNo, "未");
    EXPECT_EQ(d.SEInfo[1].HorseNo, "確");
    EXPECT_EQ(d.SEInfo[2].HorseName, "ミハタニ");
    // One-digit numbers are padded to two places.
    EXPECT_EQ(d.SEInfo[3].HorseNo, " 3");
    EXPECT_EQ(d.SEInfo[3].SexAgeText, "牝3");
    // The apprentice code 3 set above puts the ▲ before the weight.
    EXPECT_EQ(d.SEInfo[3].WeightText, "▲57.0");
    EXPECT_EQ(d.SEInfo[3].JockeySyozoku, "栗東") << "central: KS";
    EXPECT_EQ(d.KisyuText(3, false).ColorClass, 1);
    EXPECT_EQ(d.KisyuText(3, true).Text, "*騎手") << "no past run: changed";
    EXPECT_EQ(d.SEInfo[1].TrainerSyozoku, "美浦") << "CH only";
    EXPECT_EQ(d.SEInfo[2].TrainerSyozoku, "船橋") << "NC only";
    // The name cell shortens the region to its first character, here 船 for 船橋.
    EXPECT_EQ(d.ChokyosiText(2).Text, "(船)調教師");
    EXPECT_EQ(d.ChokyosiText(2).ColorClass, 2);
    EXPECT_EQ(d.SEInfo[3].TrainerSyozoku, "浦和") << "both, different: the affiliation rule takes NC";
    EXPECT_EQ(d.UMInfo[3].HorseSymbol, "(父)");
    EXPECT_EQ(d.UMInfo[3].SireName, "父");
    EXPECT_EQ(d.UMInfo[3].BirthMonthDay, "04/01");
    // Only the third horse has a UM record; without one the text stays empty instead of failing.
    EXPECT_EQ(d.UMInfo[1].SireName, "");

    fx.Show(local);
    EXPECT_FALSE(fx.Data.IsJRA);
    EXPECT_EQ(fx.Data.SEInfo[1].JockeySyozoku, "大井") << "local: NK";
    // A local jockey gets no colour of his own in a local race, while the local trainer in the
    // central race above got class 2.
    EXPECT_EQ(fx.Data.KisyuText(1, false).ColorClass, 0);
    // This race has a single runner, so slot 2 is empty only if loading clears what the central
    // race put there.
    EXPECT_EQ(fx.Data.SEInfo[2].HorseName, "") << "the previous race's runners are gone";
}

TEST(Denma, HeaderTexts)
{
    struct Case
    {
        const char* what;
        // Amounts are in units of 100 yen. 999 is written out as 99,900円, and 1000, which is
        // 100,000 yen, turns into 10万円. With 0 for the first place nothing is listed, even though
        // the second has 5.
        std::vector<int> prizes;
        const char* expected;
    };
    for (const Case& c : {Case{"two prizes", {5500, 830, 0}, "本賞金 [1着]55万円 [2着]83,000円 "},
                          Case{"999 and 1000", {1000, 999, 0}, "本賞金 [1着]10万円 [2着]99,900円 "},
                          Case{"none", {0, 5, 0}, "本賞金 "}}) {
        // Places count from 1, so element 0 is unused; places without a prize in the case stay 0.
        int prize[6] = {};
        for (std::size_t i = 0; i < c.prizes.size(); ++i)
            prize[i + 1] = c.prizes[i];
        EXPECT_EQ(FormatHonsyokin(prize), c.expected) << c.what;
    }
    EXPECT_EQ(FormatKaisaibi("20240106"), "2024年01月06日(土)");
    // A date with anything but digits gives an empty text, not a partial one.
    EXPECT_EQ(FormatKaisaibi("2024013x"), "");

    TDenmaFixture fx;
    fx.BuildSample();
    fx.Show(CentralKey);
    const TDenmaData& d = fx.Data;
    EXPECT_EQ(d.RaceNameText(), " 第85回テスト記念 ");
    EXPECT_EQ(d.JokenInfoText(), "サラ系３歳上･オープン･Ｇ３(馬齢)");
    EXPECT_EQ(d.JyoKaijiNichijiText(), " 1回中山 1日目");
    EXPECT_EQ(d.HassoTimeText(), "15：40発走");
    EXPECT_EQ(d.TrackKyoriText(), "芝1600m");
    EXPECT_EQ(d.BabaLabelText(), "馬場:");
    EXPECT_TRUE(d.SeisekiKeyEnabled() == false) << "data kind 2";
    fx.Show(BaneiKey);
    EXPECT_EQ(fx.Data.BabaLabelText(), "水分:");
    EXPECT_EQ(fx.Data.BabaText(), "2.5");
    // 750 is 2EE in hexadecimal: 2 x 256 + 14 x 16 + 14.
    EXPECT_EQ(fx.Data.SEInfo[1].WeightText, "750") << "hexadecimal carried weight";

    // The data kind rule of F9, and a race without title or type.
    struct Kind
    {
        char kubun;
        bool enabled;
    };
    for (const Kind& k : {Kind{'2', false}, Kind{'9', false}, Kind{'7', true}, Kind{'A', true}}) {
        // Its end clears the global configuration and read structure, so nothing after this loop
        // may rely on fx to load a race.
        TDenmaFixture f2;
        f2.Store({RaceRA(CentralKey, 0, k.kubun).Set(RecRA::Hondai, "").Set(RecRA::SyubetuCD, "00").Str()});
        f2.Show(CentralKey);
        EXPECT_EQ(f2.Data.SeisekiKeyEnabled(), k.enabled) << k.kubun;
        EXPECT_EQ(f2.Data.RaceNameText(), "");
        // The missing type takes its separator with it, so the text starts straight at オープン.
        EXPECT_EQ(f2.Data.JokenInfoText(), "オープン･Ｇ３(馬齢)");
    }
}

TEST(Denma, OddsAndBodyWeightCells)
{
    TDenmaFixture fx;
    fx.BuildSample();
    std::string av = RealtimeLine("AV", CentralKey, '1');
    // Only horse 2 is named in the line, so horse 1 keeps its odds while the odds cell of horse 2
    // turns into 取消し.
    Put(av, RecRT::AVUmaban, "02");
    fx.StoreRealtime(Day, {av});
    fx.Show(CentralKey);
    // A reference into the loaded race: the cases below change its fields directly, and the text
    // is made anew at each call without a reload.
    TRace& r = *fx.Data.Race;
    EXPECT_EQ(fx.Data.TanshoOddsText(1), "  1.3 ");
    EXPECT_EQ(fx.Data.TanshoOddsText(2), "取消し");
    EXPECT_TRUE(fx.Data.IsScratched(2));
    struct Case
    {
        const char* course;
        int weight;
        const char* text;
    };
    // The value for a failed weighing depends on the course: 999 at 06, but 4095 (FFF in
    // hexadecimal) at 83, where 999 is an ordinary weight. A weight of 0 leaves the cell blank.
    for (const Case& c : {Case{"06", 999, "計量 不能 "}, Case{"83", 4095, "計量 不能 "}, Case{"83", 999, "999 + 4 "},
                          Case{"06", 0, "    "}, Case{"06", 480, "480 + 4 "}}) {
        r.CourseCode = c.course;
        r.Member[1].BodyWeight = c.weight;
        EXPECT_EQ(fx.Data.BataijuText(1), c.text) << c.course << " " << c.weight;
    }
}

TEST(Denma, LocalVideoAddress)
{
    // The date is followed by 2015 for course 44 and then by the three numbers in two digits each:
    // 10, 3 and 5 give 100305.
    EXPECT_EQ(NarRaceMovieUrl("20240106", "44", 10, 3, 5),
              std::string(NarRaceMovieBase) + "archivemovie/RACEID/20240106" + "2015" + "100305");
    // A course without such a code gives no address at all, not one with a gap.
    EXPECT_EQ(NarRaceMovieUrl("20240106", "33", 1, 1, 1), "") << "no video code";
}

// ---------------------------------------------------------------------------------------
// The window

namespace
{

struct TWindowFixture : TDenmaFixture
{
    TWindowFixture()
    {
        // Each box is answered with OK at once and its text kept; a real modal box would wait for
        // a user and stop the test.
        Boxes = std::make_unique<TScopedMessageBoxInterceptor>(
            [this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
                Messages.push_back(text.toStdString());
                return QMessageBox::Ok;
            });
    }
    // The form goes first, while the box interceptor and the globals set by the base fixture are
    // still in place.
    ~TWindowFixture() { delete Form; }
    TfrmDenma* Make()
    {
        // Meant to be called once per fixture, since only the form in this pointer is deleted at
        // the end.
        Form = new TfrmDenma();
        // The fixture deletes the form itself; a form that also deleted itself on close would be
        // freed twice.
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        return Form;
    }
    void Screenshot(const char* name)
    {
        Form->resize(1029, 663);
        // Kept beside the test program, for a look at the three kinds of race.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        // The picture is rendered without the form being shown on screen. The result of saving is
        // not checked, so a folder that cannot be written does not fail the test.
        Form->grab().save(folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
    }
    std::vector<std::string> Messages;
    std::unique_ptr<TScopedMessageBoxInterceptor> Boxes;
    TfrmDenma* Form = nullptr;
};

} // namespace

TEST(DenmaWindow, OpensRacesAndReplacesEveryCell)
{
    TWindowFixture fx;
    fx.BuildSample();
    TfrmDenma* f = fx.Make();
    // Race 12 is not among the sample records, so the open reports -902 and leaves the panels
    // hidden.
    EXPECT_EQ(f->OpenRace("20240106", "06", "12"), -902);
    // The form is never shown, so plain visibility would be false for every child; this asks
    // whether the panel would appear if the form did.
    EXPECT_FALSE(f->pnlDenma->isVisibleTo(f)) << "a new window stays empty";
    EXPECT_FALSE(f->pnlHeader->isVisibleTo(f));

    ASSERT_EQ(f->OpenRace("20240106", "06", "11"), 0);
    EXPECT_TRUE(f->pnlDenma->isVisibleTo(f));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("出馬表・中山11R テスト記念"));
    EXPECT_EQ(f->lblKaisaibi->text(), QStringLiteral("2024年01月06日(土)"));
    EXPECT_EQ(f->lblHonsyokin->text(), QStringLiteral("本賞金 [1着]55万円 [2着]83,000円 [3着]55,000円 [4着]33,000円 [5着]22,000円 "));
    // The extra row is the heading, so a horse's number is also its row. Cells takes the column
    // first: column 3, row 12 is the name of horse 12.
    EXPECT_EQ(f->grdKihon->RowCount(), CentralRunners + 1);
    EXPECT_EQ(f->grdKihon->Cells(3, 12), QStringLiteral("テストホース12"));
    EXPECT_EQ(f->grdKihon->Cells(7, 3), QStringLiteral("  3.3 "));
    EXPECT_EQ(f->grdKihon->Cells(8, 3), QStringLiteral("480 + 4 "));
    EXPECT_EQ(f->grdKihon->CellStyle(0, 2).background, QColor("#000000"));
    EXPECT_TRUE(f->grdKihon->IsHiddenColumn(11)) << "no horse symbols";
    EXPECT_FALSE(f->btnPrior->isEnabled());
    fx.Screenshot("denma-central");

    // A tab is filled once per race.
    EXPECT_FALSE(f->TabLoaded[3]);
    f->pagDenma->setCurrentIndex(3);
    EXPECT_TRUE(f->TabLoaded[3]);
    EXPECT_EQ(f->grdKetto->Cells(10, 12), QStringLiteral("父馬12"));
    // Text that no race would produce: it survives leaving the tab and coming back only if the
    // grid is not filled again.
    f->grdKetto->SetCells(10, 12, QStringLiteral("marker"));
    f->pagDenma->setCurrentIndex(0);
    f->pagDenma->setCurrentIndex(3);
    EXPECT_EQ(f->grdKetto->Cells(10, 12), QStringLiteral("marker"));

    ASSERT_EQ(f->OpenRace("20240106", "83", "03"), 0);
    EXPECT_EQ(f->grdKetto->RowCount(), BaneiRunners + 1);
    // Column 10 held the sires' names of the first race. This race leaves the cell blank, so old
    // text would show if it were not cleared.
    EXPECT_EQ(f->grdKetto->Cells(10, 8), QString()) << "every cell of the first race is gone";
    EXPECT_EQ(f->grdKetto->Cells(3, 8), QStringLiteral("テストホース08"));
    EXPECT_EQ(f->grdKetto->Cells(6, 1), QStringLiteral("750"));
    EXPECT_EQ(f->lblBabaJotai->text(), QStringLiteral("水分:"));
    fx.Screenshot("denma-banei");
    ASSERT_EQ(f->OpenRace("20240106", "44", "05"), 0);
    EXPECT_EQ(f->lblBabaJotai->text(), QStringLiteral("馬場:"));
    fx.Screenshot("denma-local");
}

TEST(DenmaWindow, StepsThroughItsListAndShowsMarksOfTheRunners)
{
    TWindowFixture fx;
    fx.BuildSample();
    TfrmDenma* f = fx.Make();
    std::vector<std::string> list;
    for (const std::string& key : {CentralKey, LocalKey, BaneiKey}) {
        std::string ra;
        fx.Rs->LookupRA(key, ra);
        // The window's list takes whole race records, not keys.
        list.push_back(ra);
    }
    f->SetRaceCount(3);
    for (int i = 0; i < 3; ++i)
        f->SetRaceItem(i, list[static_cast<std::size_t>(i)]);
    f->ShowRace(0);
    // With a list the button is enabled even on the first race, unlike after OpenRace above; there
    // the click simply has no effect.
    EXPECT_TRUE(f->btnPrior->isEnabled());
    // Set by hand as a telltale: the index is 0 whether the click did nothing or loaded the first
    // race again, so the index alone would not tell.
    f->txtHVValue->setVisible(true);
    f->btnPriorClick();
    EXPECT_EQ(f->Data().RaceIndex, 0);
    EXPECT_TRUE(f->txtHVValue->isVisibleTo(f)) << "nothing happens on the first race";
    f->btnNextClick();
    f->btnNextClick();
    EXPECT_EQ(f->Data().RaceIndex, 2);
    EXPECT_EQ(f->Data().Race->CourseCode, "83");
    // The list ends at index 2, so a third step forward stays there and the step back lands on
    // index 1, the local race.
    f->btnNextClick();
    EXPECT_EQ(f->Data().RaceIndex, 2);
    f->btnPriorClick();
    EXPECT_EQ(f->Data().Race->CourseCode, "44");

    // The local race's video opens the archive page.
    TRecordingUrlOpener urls;
    // Addresses are recorded instead of opened in a browser until the end of the test. The
    // recorder is declared first, so it outlives this scope.
    TScopedUrlOpener scoped(urls);
    EXPECT_TRUE(f->btnRacingViewer->isEnabled());
    f->btnRacingViewerClick();
    ASSERT_EQ(urls.Opened.size(), 1u);
    // The last 18 characters are the date (8), the course's 2015 (4) and 01, 01, 05 (6).
    EXPECT_EQ(urls.Opened[0].substr(urls.Opened[0].size() - 18), "202401062015010105");
    // A central race without JV-Link keeps the button disabled.
    f->btnPriorClick();
    EXPECT_FALSE(f->btnRacingViewer->isEnabled());
}

TEST(DenmaWindow, FetchesRefuseWithoutTheControlAndWhileBusy)
{
    TWindowFixture fx;
    fx.BuildSample();
    TfrmDenma* f = fx.Make();
    ASSERT_EQ(f->OpenRace("20240106", "06", "11"), 0);
    // The configuration says that no control is installed, which refuses both fetches of the
    // central race. The local race is refused with a text of its own, so three clicks give two
    // different messages.
    f->btnOddsGetClick();
    f->btnSokuhoGetClick();
    ASSERT_EQ(f->OpenRace("20240106", "44", "05"), 0);
    f->btnOddsGetClick();
    EXPECT_EQ(fx.Messages, (std::vector<std::string>{"JV-Linkがインストールされていません",
                                                      "JV-Linkがインストールされていません",
                                                      "地方競馬ＤＡＴＡに登録する必要があります"}));
    // During a fetch: a second fetch and the video are refused; the hourglass ends both.
    ASSERT_EQ(f->OpenRace("20240106", "06", "11"), 0);
    // With the control present, being busy is the only reason left to refuse.
    fx.Cfg.JVLinkInstalled = true;
    fx.Messages.clear();
    f->Guard().Run("test", [&] {
        // The guard puts up the hourglass, and a click under it is dropped without a word. Taking
        // it down lets the clicks reach the check for a running fetch, which does answer.
        SetScreenCursor(TScreenCursor::crDefault);
        f->btnOddsGetClick();
        f->btnRacingViewerClick();
    });
    EXPECT_EQ(fx.Messages, (std::vector<std::string>{"他のデータを取得中です", "他のデータを取得中です"}));
    fx.Messages.clear();
    // Here the hourglass stays up, so the click ends before any message.
    f->Guard().Run("test", [&] { f->btnOddsGetClick(); });
    EXPECT_TRUE(fx.Messages.empty()) << "the hourglass comes first";
    // Once the work returns, the guard must have let go of both the input and the cursor, or the
    // window would stay blocked.
    EXPECT_FALSE(f->Guard().IsInputBlocked());
    EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);
}
