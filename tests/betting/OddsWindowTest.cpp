#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/FormKaimeIchiran.h"
#include "betting/FormOdds.h"
#include "betting/OddsTestSupport.h"
#include "betting/UnitBettingWindows.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "import/FormJVLink.h"
#include "import/JVLinkTestSupport.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassRace.h"
#include "races/FormDenma.h"
#include "support/StandInFrame.h"

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body, ahead
// of anything that would need tearing down. In a helper it would end only the helper.
#define REQUIRE_FEED()                                                                                                 \
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built"

using namespace OddsFixture;

namespace {

// Boxes answered and recorded, a stand-in main window, the betting windows registered.
struct TOddsWindowScope
{
    // The box handler reads Answer at the moment a box appears, so a test can change the reply
    // between two clicks. Shown and Answer are declared before Boxes, and Stand before Frame,
    // because each later member uses the earlier ones and is destroyed first.
    TOddsWindowScope()
        : Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              Shown.push_back(text.toStdString());
              return Answer;
          }),
          Frame(&Stand)
    {
        Openers::ClearOpeners();
        RegisterBettingWindows();
    }
    ~TOddsWindowScope()
    {
        // Form can also be in Children, so the loop passes over it and it is deleted once, below.
        // A test that never opened the view leaves Form null, and deleting null does nothing.
        for (QWidget* w : Stand.Children)
            if (w != Form) delete w;
        delete Form;
        Openers::ClearOpeners();
    }
    TfrmOdds* OpenView(const std::string& ra)
    {
        Form = ShowOddsView(ra);
        // Closing would otherwise let Qt delete the form, and both the test's pointer and the
        // destructor's delete would then refer to a dead object.
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        return Form;
    }

    std::vector<std::string> Shown;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    TScopedMessageBoxInterceptor Boxes;
    TStandInFrame Stand;
    TScopedFrameServices Frame;
    TfrmOdds* Form = nullptr;
};

// Base order matters: the store fixture is constructed before the window scope and destroyed after
// it, so windows never outlive the records they show.
class OddsWindowTest : public ::testing::Test, public TOddsStoreFixture, public TOddsWindowScope
{
protected:
    OddsWindowTest() { BuildOddsSample(true); }

    void Screenshot(const char* name)
    {
        // Kept beside the test program, one picture a tab.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        Form->resize(1192, 554);
        // Lets the pending resize and layout events run, so that the grab shows the final size.
        QApplication::processEvents();
        EXPECT_TRUE(Form->grab().save(folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(name))));
    }
};

} // namespace

TEST_F(OddsWindowTest, TheGridsShowTheSheetsWithTheirColours)
{
    TfrmOdds* f = OpenView(RA(BigKey));
    ASSERT_EQ(Stand.Children.size(), 1u) << "a child of the main window's area";
    EXPECT_EQ(f->windowTitle(), QStringLiteral("オッズ・中山11R テスト記念[発走 15：40]"));
    EXPECT_EQ(f->pagOdds->currentIndex(), 0);
    EXPECT_EQ(f->grdTanpuku->FixedRows(), 0);
    // Row 0 holds the headings and row n holds horse n, so 18 runners give 19 rows. Cell arguments
    // are column first, then row: (7, 1) is the win odds of horse 1.
    EXPECT_EQ(f->grdTanpuku->RowCount(), 19);
    EXPECT_EQ(f->grdTanpuku->Cells(7, 1), QStringLiteral("  1.3"));
    EXPECT_EQ(f->grdTanpuku->Cells(2, 0), QStringLiteral("印"));
    EXPECT_EQ(f->grdTanpuku->ColWidths(10), 0);
    EXPECT_EQ(f->grdUmaren->Cells(29, 10), QStringLiteral("11番"));
    EXPECT_EQ(f->grdUmatan->RowHeights(2), 0);
    EXPECT_FALSE(f->grdTanpuku->ShowSelection());
    // Stored colours and the events on top of them.
    EXPECT_EQ(f->grdTanpuku->StoredCellStyle(7, 1).background, QColor(0xFF, 0xFF, 0x80));
    EXPECT_EQ(f->grdTanpuku->CellStyle(0, 3).background, QColor(0, 0, 0));
    EXPECT_EQ(f->grdTanpuku->CellStyle(0, 3).foreground, QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(f->grdTanpuku->CellStyle(7, 7).background, QColor(0xFF, 0x40, 0x00)) << "the paid win";
    EXPECT_EQ(f->grdUmaren->CellStyle(1, 1).background, QColor(0xFF, 0x40, 0x00)) << "the paid quinella's number";
    EXPECT_EQ(f->grdUmaren->CellStyle(29, 1).foreground, QColor(0, 0, 0xFF)) << "101.1 in blue";
    ASSERT_TRUE(f->grdUmatan->CellStyle(1, 1).font);
    EXPECT_EQ(f->grdUmatan->CellStyle(1, 1).font->pointSize(), 7);
    EXPECT_TRUE(f->grdUmatan->CellStyle(3, 5).alignment & Qt::AlignRight);
    EXPECT_EQ(f->cmbSanrenpuku->count(), 18);
    EXPECT_EQ(f->cmbSanrenpuku->currentIndex(), 0);
    EXPECT_EQ(f->cmbSanrenpuku->itemText(0).toStdString(), f->Data().TrioItems[0]);
    EXPECT_TRUE(f->lblKaimeList->isVisible());
    EXPECT_FALSE(f->grdKaimeList->isVisible());
    EXPECT_EQ(f->lblTensu->text(), QStringLiteral("0　点"));

    // Indexed by tab, so the order must follow the pages of pagOdds.
    const char* const names[6] = {"odds-1-tanpuku", "odds-2-umaren", "odds-3-wide",
                                  "odds-4-umatan", "odds-5-sanrenpuku", "odds-6-sanrentan"};
    f->cmbSanrenpuku->setCurrentIndex(4);
    f->cmbSanrenpukuChange(4);
    // With combo index 4 the axis is horse 5. Columns are horse numbers and rows are the number
    // plus 3, so (3, 10) picks 3 and 7 with axis 5. The same trio also sits at column 7, row 6,
    // and row 8 belongs to the axis itself.
    f->GridClickCell(ogSanrenpuku, 3, 10);
    f->GridClickCell(ogTanpuku, 7, 3);
    f->GridClickCell(ogUmaren, 2, 1);
    for (int tab = 0; tab < 6; ++tab) {
        f->pagOdds->setCurrentIndex(tab);
        Screenshot(names[tab]);
    }
    EXPECT_EQ(f->grdSanrenpuku->ColWidths(5), 0) << "axis 5 hidden";
    EXPECT_EQ(f->grdSanrenpuku->RowHeights(8), 0);
    EXPECT_EQ(f->grdSanrenpuku->StoredCellStyle(7, 6).background, QColor(0, 0, 0xFF)) << "the mirror cell";
    ASSERT_TRUE(f->grdKaimeList->isVisible());
    EXPECT_EQ(f->grdKaimeList->RowCount(), 4);
    // The trio was clicked first, yet it stands in row 3 behind the win bet in row 1: the list
    // does not follow the order of the clicks.
    EXPECT_EQ(f->grdKaimeList->Cells(1, 1), QStringLiteral("単勝  3"));
    EXPECT_EQ(f->grdKaimeList->Cells(1, 3), QStringLiteral("３連複 03-05-07"));
    EXPECT_EQ(f->grdKaimeList->Cells(3, 3), QStringLiteral("7"));
    EXPECT_EQ(f->grdKaimeList->Cells(6, 3), QStringLiteral("7"));
    EXPECT_EQ(f->lblTensu->text(), QStringLiteral("3　点"));

    // "全マーククリア" asks first; No keeps the picks.
    Answer = QMessageBox::No;
    f->btnClearAllClick();
    EXPECT_EQ(Shown.back(), "全ての買い目の指定をクリアしますか？");
    EXPECT_EQ(f->grdKaimeList->RowCount(), 4);
    Answer = QMessageBox::Yes;
    f->btnClearAllClick();
    // The heading row remains in an emptied list, so a count of 1 means no picks, and the label
    // takes the grid's place.
    EXPECT_EQ(f->grdKaimeList->RowCount(), 1);
    EXPECT_TRUE(f->lblKaimeList->isVisible());
    EXPECT_EQ(f->cmbSanrenpuku->currentIndex(), 4) << "the axis stays across rebuilds";
}

TEST_F(OddsWindowTest, TransferAppendsToTheBetListAndKeepsThePicks)
{
    TfrmOdds* f = OpenView(RA(BigKey));
    f->btnKaimeTransferClick();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "買い目が指定されていません");
    EXPECT_EQ(Stand.Children.size(), 1u) << "no bet list without picks";

    f->GridClickCell(ogTanpuku, 7, 7);
    f->GridClickCell(ogSanrentan, 2, 5);
    f->btnKaimeTransferClick();
    ASSERT_EQ(Stand.Children.size(), 2u);
    auto* list = qobject_cast<TfrmKaimeIchiran*>(Stand.Children[1]);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->PointCount(), 2);
    EXPECT_EQ(f->grdKaimeList->RowCount(), 3) << "the picks stay";
    // The same two picks go over again. The bet list does not merge duplicates, so its points go
    // from 2 to 2 + 2 = 4.
    f->btnKaimeTransferClick();
    EXPECT_EQ(Stand.Children.size(), 2u) << "the open list is reused";
    EXPECT_EQ(list->PointCount(), 4) << "appended after the rows it held";
    EXPECT_EQ(list->Race().EntryCount, 18);
}

TEST_F(OddsWindowTest, FunctionKeysResultsAndMarks)
{
    std::vector<std::string> opened;
    TfrmOdds* f = OpenView(RA(BigKey));
    QAction dummy;
    // Occupies the F10 slot beforehand, so the null found after activation proves that the window
    // cleared it and did not merely leave it unset.
    Stand.Keys[10] = &dummy;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f, &activate);
    EXPECT_EQ(Stand.Keys[9], f->actCallFormSeiseki);
    EXPECT_EQ(Stand.Keys[10], nullptr) << "F10 is blank here";
    EXPECT_EQ(Stand.Keys[11], f->actCallFormKaimeIchiran);
    EXPECT_FALSE(f->actCallFormSeiseki->isEnabled()) << "no results view registered";

    Openers::SetSeisekiListOpener([&](const std::vector<std::string>& ras, int) { opened = ras; });
    Openers::SetSeisekiOpener([](const std::string&, const std::string&, const std::string&) {});
    // F9 needs both a registered opener and a race whose DataKubun allows results. The opener
    // alone is not enough at \"2\"; changing the value to \"7\" in the view's data enables it. The
    // state is refreshed by hand after each change.
    f->UpdateF9Button();
    EXPECT_FALSE(f->actCallFormSeiseki->isEnabled()) << "kubun 2: not run yet";
    f->Data().Race->DataKubun = "7";
    f->UpdateF9Button();
    EXPECT_TRUE(f->actCallFormSeiseki->isEnabled());
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(f, &f9);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], RA(BigKey));

    // A mark through the menu's action, then Delete.
    f->grdTanpuku->SetCurrentCell(3, 4);
    f->actUmaSignNo[2]->trigger();
    EXPECT_EQ(f->grdTanpuku->Cells(2, 4), QStringLiteral("○"));
    // The signs are indexed from 0, so horse 4 in grid row 4 is element 3. Reading them back shows
    // that the mark reached the store as well as the cell.
    EXPECT_EQ(ReadUmaSigns("20240106", "06", 11, 18)[3], "○");
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(f->grdTanpuku, &del);
    EXPECT_EQ(f->grdTanpuku->Cells(2, 4), QString());
    // An absent mark is a full-width space in the store but an empty string in the grid.
    EXPECT_EQ(ReadUmaSigns("20240106", "06", 11, 18)[3], "　");

    // The profile: a double click on a runner row; a horse in neither store says so.
    std::vector<std::string> asked;
    Openers::SetHorseProfileOpener([&](const std::string& ketto, const std::string& year, int preference) {
        asked = {ketto, year, std::to_string(preference)};
        // Returning false reports that no profile was found, which makes the view show its
        // message.
        return false;
    });
    f->grdTanpukuDblClickCell(7, 2);
    EXPECT_TRUE(asked.empty()) << "not on the odds columns";
    f->grdTanpukuDblClickCell(3, 2);
    EXPECT_EQ(asked, (std::vector<std::string>{"2021100002", "2021", "0"}));
    EXPECT_EQ(Shown.back(), "競走馬データが見つかりません");
    EXPECT_TRUE(f->isEnabled());

    // F12 closes.
    f->setAttribute(Qt::WA_DeleteOnClose, true);
    QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(f, &f12);
    // Deletion on close is only posted, and no event loop runs here, so the deferred deletes are
    // delivered explicitly before frmOdds is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmOdds, nullptr);
    // The form is already deleted. Its pointers must be dropped here, or the scope's destructor
    // would delete it a second time.
    Stand.Children.clear();
    Form = nullptr;
}

TEST_F(OddsWindowTest, EntryTableOpensTheViewWithF10)
{
    TfrmDenma denma;
    // denma lives on the stack, so Qt must not delete it when it closes.
    denma.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(denma.OpenRace("20240106", "06", "11"), 0);
    QAction* f10 = denma.findChild<QAction*>(QStringLiteral("actCallFormOdds"));
    ASSERT_TRUE(f10);
    EXPECT_TRUE(f10->isEnabled());
    f10->trigger();
    ASSERT_TRUE(frmOdds);
    // This view was opened by the entry table and not through OpenView, so the scope is given the
    // pointer and the same close setting by hand.
    Form = frmOdds;
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(Form->Data().N(), 18);
    denma.btnFormOdds->click();
    EXPECT_EQ(frmOdds, Form) << "one view, given the race again";
    ASSERT_EQ(Stand.Children.size(), 1u);
}

TEST_F(OddsWindowTest, LocalRacesWithoutTheLocalService)
{
    std::string ra = RA(TwelveKey);
    // Overwrites the course code in a copy of the record, keeping its length, so that the view
    // treats the race as a local one. Each button then stops with its own message.
    ra.replace(19, 2, "44");
    TfrmOdds* f = OpenView(ra);
    f->btnOddsGetClick();
    f->btnSokuhoGetClick();
    EXPECT_EQ(Shown, (std::vector<std::string>{"地方競馬ＤＡＴＡに登録する必要があります",
                                               "UmaConnがインストールされていません"}));
}

// Realtime fetches through the simulated central control, over the sample feed.
TEST(OddsFetch, FetchesUnderTheGuard)
{
    REQUIRE_FEED();
    TJVLinkFixture fx;
    fx.RunSabun();
    SetReadStructure(fx.Rs.get());
    // Filled in when the gateway calls the factory below. It points into a link the gateway owns,
    // so it is usable only while that link exists.
    TSimulatedLink* sim = nullptr;
    auto* gateway = new TfrmJVLink(nullptr, fx.Rs.get(), [&sim] {
        auto link = std::make_unique<TRecordingJVLink>();
        sim = &link->Link();
        return link;
    });
    // Both pauses are set to zero so that polling does not slow the test.
    gateway->Import().SetPollPauseMs(0);
    gateway->Import().Tables().Sokuho().SetPauseMs(0);
    frmJVLink = gateway;
    auto taggedLines = [&](const std::string& text) {
        int n = 0;
        for (const std::string& l : ErrorLog->Lines())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    {
        // The inner block destroys the windows while the gateway and the store still exist.
        TOddsWindowScope scope;
        std::string ra;
        ASSERT_EQ(fx.Rs->LookupRA("202401060609", ra), 0);
        TfrmOdds* f = scope.OpenView(ra);
        EXPECT_EQ(f->grdTanpuku->Cells(7, 1), QString()) << "no odds before the fetch";
        f->GridClickCell(ogTanpuku, 3, 1);

        // Under another operation's hourglass: nothing, not even the log line.
        SetScreenCursor(TScreenCursor::crHourGlass);
        f->btnOddsGetClick();
        SetScreenCursor(TScreenCursor::crDefault);
        EXPECT_EQ(taggedLines("「オッズ読」ボタン"), 0);

        // A fetch: the odds come and the view is rebuilt.
        f->btnOddsGetClick();
        EXPECT_TRUE(scope.Shown.empty());
        EXPECT_EQ(taggedLines("「オッズ読」ボタン"), 1);
        EXPECT_NE(f->grdTanpuku->Cells(7, 1), QString());
        // Blocks is the current nesting and must return to 0 after success and failure alike;
        // BlockCount, used further down, is a running total that reveals whether a fetch began.
        EXPECT_EQ(scope.Stand.Blocks, 0);
        EXPECT_FALSE(f->Guard().IsFetching());
        f->GridClickCell(ogTanpuku, 7, 1);
        ASSERT_EQ(f->grdKaimeList->RowCount(), 2);
        f->btnOddsGetClick();
        EXPECT_EQ(f->grdKaimeList->RowCount(), 1) << "a successful fetch empties the list";
        EXPECT_TRUE(f->lblKaimeList->isVisible());

        // A failure: its text, and the view as it was.
        f->GridClickCell(ogTanpuku, 7, 1);
        // The fault stays set until it is cleared, so it fails both the odds fetch and the flash
        // news fetch. The odds message reports -900, not the -502 raised here.
        sim->Faults().Set("RTOpen", -502);
        f->btnOddsGetClick();
        ASSERT_EQ(scope.Shown.size(), 1u);
        EXPECT_EQ(scope.Shown[0], "中央オッズデータを取得できませんでした\r\n\r\n内容 = -900 （その他エラー）");
        EXPECT_EQ(f->grdKaimeList->RowCount(), 2) << "not rebuilt";
        f->btnSokuhoGetClick();
        ASSERT_EQ(scope.Shown.size(), 2u);
        // rfind with position 0 tests only the beginning of the text, leaving the result code
        // open.
        EXPECT_EQ(scope.Shown[1].rfind("速報データを取得できませんでした\r\n\r\n内容 = ", 0), 0u);
        sim->Faults().Clear("RTOpen");
        EXPECT_EQ(scope.Stand.Blocks, 0);
        EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);

        // Final odds: the log line and nothing more.
        const int blocks = scope.Stand.BlockCount;
        for (const char* kubun : {"4", "5"}) {
            f->Data().Race->OddsKubun = kubun;
            f->btnOddsGetClick();
        }
        EXPECT_EQ(scope.Stand.BlockCount, blocks) << "no fetch";
        // One line for each press that got past the hourglass check: two successful fetches, one
        // failed fetch and two presses on final odds, 2 + 1 + 2 = 5.
        EXPECT_EQ(taggedLines("「オッズ読」ボタン"), 5);
        f->Data().Race->OddsKubun = "3";
        f->btnOddsGetClick();
        EXPECT_EQ(scope.Stand.BlockCount, blocks + 1) << "kubun 3 fetches";

        // The flash news of the day reloads the race.
        f->GridClickCell(ogTanpuku, 7, 1);
        f->btnSokuhoGetClick();
        EXPECT_EQ(scope.Shown.size(), 2u);
        EXPECT_EQ(f->grdKaimeList->RowCount(), 1);
        EXPECT_FALSE(f->Guard().IsFetching());
    }
    // The global is cleared before its object is deleted, and the gateway goes before fx, whose
    // store it was given. The read structure is reset last, while fx is still alive.
    frmJVLink = nullptr;
    delete gateway;
    SetReadStructure(nullptr);
}
