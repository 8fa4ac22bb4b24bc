/*
 * Drives the bet list window and the stake keypad as a user would and checks grid cells, status
 * panels, message boxes, the log and the vote ledger. Most tests open the list on a sample race,
 * add points with AddKaime, call UpdateRowCount, write stakes into column 3 and then send. State
 * runs on within a test: the list keeps its rows and the ledger its lines from one step to the
 * next, so Shown is cleared before a step whose messages are checked afresh. Modal dialogs block
 * the call that opens them, so their answers are set up beforehand by a timer.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "betting/BetListFixture.h"
#include "betting/BettingTestSupport.h"
#include "betting/FormIpatNinshoCode.h"
#include "betting/FormKaimeIchiran.h"
#include "betting/FormKingakuInput.h"
#include "betting/UnitBettingWindows.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "platform/AdvStringGrid.h"
#include "races/FormDenma.h"
#include "support/RaceFixture.h"
#include "support/StandInFrame.h"

namespace fs = std::filesystem;
using namespace RaceFixture;

namespace {

// The sample store, the settings, one IPAT account, the betting windows registered.
class KaimeIchiranTest : public TBetListFixture
{
protected:
    // LookupRA returns 0 when the race is found. The check is an EXPECT because a function that
    // returns a value cannot use ASSERT, so a failed lookup still lets the caller go on.
    std::string RA(const std::string& key)
    {
        std::string ra;
        EXPECT_EQ(Rs->LookupRA(key, ra), 0);
        return ra;
    }
    // A second call in one test reuses the window with its points, which is what lets a test
    // change the race under an existing list.
    TfrmKaimeIchiran& Open(const std::string& ra)
    {
        if (!List) {
            List = new TfrmKaimeIchiran;
            // List is used again after a close, so the window must not delete itself.
            List->setAttribute(Qt::WA_DeleteOnClose, false);
            List->show();
        }
        // Eighteen empty runner records are passed, as these tests work from the race and its odds
        // and not from runner data.
        List->SetRace(ra, std::vector<std::string>(18));
        return *List;
    }
    // Writes the cell directly and bypasses ApplyKingaku, so the purchase total in panel 1 is not
    // brought up to date by this alone.
    void Stake(int row, const char* yen) { List->grdKaime->SetCells(3, row, QString::fromUtf8(yen)); }
    // Answers the next modal dialog.
    template <typename T> static void AnswerDialog(std::function<void(T&)> act)
    {
        // Must be called before the action that opens the dialog: the zero timer fires once the
        // dialog's own event loop runs. It fires a single time and does nothing if the active
        // modal window is not a T.
        QTimer::singleShot(0, [act] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) act(*d);
        });
    }
};

} // namespace

TEST_F(KaimeIchiranTest, PointsAreAddedNumberedAndShownWithTheirOdds)
{
    Open(RA(CentralKey));
    EXPECT_EQ(List->windowTitle(), QStringLiteral("買い目・1回中山1日目11R(2024年01月06日)"));
    // An empty list has two rows, the header and one blank row for the next input. With n points
    // the count is n + 2, so three points give 5.
    EXPECT_EQ(List->grdKaime->RowCount(), 2);
    EXPECT_EQ(Cell(0, 1), "1");
    EXPECT_EQ(List->PanelText(0), QStringLiteral("計0点"));

    // The arguments are the bet type and up to three numbers, with 0 for a leg the type does not
    // use.
    List->AddKaime(1, 2, 0, 0);
    List->AddKaime(4, 1, 2, 0);
    List->AddKaime(8, 1, 12, 7);
    List->UpdateRowCount();
    ASSERT_EQ(List->grdKaime->RowCount(), 5);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("単勝  2"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("馬連 01-02"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("３連単 01-12-07"));
    EXPECT_EQ(Cell(2, 1), "2.3");
    EXPECT_EQ(Cell(2, 2), "10.2");
    EXPECT_EQ(Cell(2, 3), "1120.7");
    EXPECT_EQ(Cell(0, 4), "4");
    EXPECT_EQ(Cell(1, 4), "");
    EXPECT_EQ(List->PanelText(0), QStringLiteral("計3点"));

    // Stakes, then "全ｸﾘｱ": the list is empty again, the purchase total stays.
    List->Kingaku = 5;
    // Mode 2 puts the same stake on every row. Kingaku counts units of 100 yen, so 5 units on
    // three rows make 1,500 yen.
    List->HaibunMode = 2;
    List->ApplyKingaku();
    EXPECT_EQ(List->PanelText(1), QStringLiteral("購入　1500円"));
    // The reply the next confirmation gets. "No" must leave all rows in place.
    Answer = QMessageBox::No;
    List->btnClearAll->click();
    EXPECT_EQ(List->grdKaime->RowCount(), 5);
    Answer = QMessageBox::Yes;
    List->btnClearAll->click();
    EXPECT_EQ(List->grdKaime->RowCount(), 2);
    EXPECT_EQ(List->PanelText(0), QStringLiteral("計0点"));
    EXPECT_EQ(List->PanelText(1), QStringLiteral("購入　1500円"));
}

TEST_F(KaimeIchiranTest, StakeModes)
{
    Open(RA(CentralKey));
    List->AddKaime(1, 1, 0, 0);  // 1.3
    List->AddKaime(1, 3, 0, 0);  // 3.3
    List->AddKaime(1, 13, 0, 0); // no odds
    List->UpdateRowCount();
    // The arguments are column, then row. Mode 0 stakes the current row alone, so row 2 has to be
    // current before ApplyKingaku.
    List->grdKaime->SetCurrentCell(3, 2);

    List->Kingaku = 3;
    List->HaibunMode = 0;
    List->ApplyKingaku();
    EXPECT_EQ(Cell(3, 1), "");
    EXPECT_EQ(Cell(3, 2), "300");
    // The payout is stake times odds: 300 x 3.3 = 990.
    EXPECT_EQ(Cell(4, 2), "990");
    EXPECT_EQ(List->PanelText(1), QStringLiteral("購入　300円"));

    List->HaibunMode = 2;
    List->Kingaku = 2;
    List->ApplyKingaku();
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(Cell(3, r), "200");
    EXPECT_EQ(Cell(4, 3), "0");

    // Mode 1 splits the total so that the payouts come out about equal. 1,000 yen over odds 1.3
    // and 3.3 gives shares near 717 and 283, which stand as 700 and 300 and pay 910 and 990.
    List->HaibunMode = 1;
    List->Kingaku = 10;
    List->ApplyKingaku();
    EXPECT_EQ(Cell(3, 1), "700");
    EXPECT_EQ(Cell(3, 2), "300");
    EXPECT_EQ(Cell(3, 3), "0") << "a row without odds gets 0";
    EXPECT_EQ(List->PanelText(1), QStringLiteral("購入　1000円"));

    // A stake of 0 changes no cell but refreshes the total.
    Stake(1, "100");
    // Row 1 was just set to 100 by hand and rows 2 and 3 still hold 300 and 0, hence the 400 yen
    // below.
    List->Kingaku = 0;
    List->ApplyKingaku();
    EXPECT_EQ(Cell(3, 1), "100");
    EXPECT_EQ(List->PanelText(1), QStringLiteral("購入　400円"));

    // Equal payout without odds anywhere: reported, nothing changes.
    List->InitGrid();
    List->AddKaime(1, 13, 0, 0);
    List->UpdateRowCount();
    Stake(1, "500");
    List->HaibunMode = 1;
    List->Kingaku = 10;
    List->ApplyKingaku();
    EXPECT_EQ(Cell(3, 1), "500");
    EXPECT_TRUE(LogContains("配分すべき買い目がありません"));

    // Delete empties a stake in column 3 and removes the row in column 1.
    List->grdKaime->setFocus();
    List->grdKaime->SetCurrentCell(3, 1);
    QTest::keyClick(List->grdKaime, Qt::Key_Delete);
    EXPECT_EQ(Cell(3, 1), "");
    List->grdKaime->SetCurrentCell(1, 1);
    QTest::keyClick(List->grdKaime, Qt::Key_Delete);
    EXPECT_EQ(List->grdKaime->RowCount(), 2);
    EXPECT_EQ(List->PanelText(0), QStringLiteral("計0点"));
}

// The field holds units of 100 yen and the display adds "00円", so the typed digits 1, 0, 0 read as
// 10,000 yen and are handed over as 100. A plain TEST is enough, as the keypad needs no race
// store.
TEST(KingakuInput, TheKeypadAndTheHandOver)
{
    TfrmKingakuInput f;
    f.show();
    EXPECT_EQ(f.grpHaibun->checkedId(), 0);
    // Leading zeros are dropped: after 0 and 00 the display is the same as for an empty entry.
    f.btnNumber[0]->click();
    f.btnNumber00->click();
    EXPECT_EQ(f.edtKingaku->text(), QStringLiteral("00円"));
    f.btnNumber[1]->click();
    f.btnNumber00->click();
    EXPECT_EQ(f.edtKingaku->text(), QStringLiteral("10,000円"));
    QTest::keyClicks(f.edtKingaku, "a.-x");
    EXPECT_EQ(f.edtKingaku->text(), QStringLiteral("10,000円")) << "letters change nothing";
    QTest::keyClicks(f.edtKingaku, "5");
    // KingakuText gives the bare units, without the thousands separator or the fixed "00".
    EXPECT_EQ(f.KingakuText(), "1005");
    QTest::keyClick(f.edtKingaku, Qt::Key_Backspace);
    f.grpHaibun->button(1)->click();
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.Kingaku, 100);
    EXPECT_EQ(f.HaibunMode, 1);

    TfrmKingakuInput g;
    g.btnNumber[7]->click();
    // Removing the last digit leaves an empty entry, which OK hands over as 0.
    g.btnBS->click();
    EXPECT_EQ(g.edtKingaku->text(), QStringLiteral("00円"));
    EXPECT_EQ(g.grpHaibun->checkedId(), 0) << "the mode starts at item 0 each time";
    g.btnOK->click();
    EXPECT_EQ(g.Kingaku, 0);
}

TEST_F(KaimeIchiranTest, TheStakeChainRunsRowByRowUntilCancel)
{
    Open(RA(CentralKey));
    List->AddKaime(1, 1, 0, 0);
    List->AddKaime(1, 2, 0, 0);
    List->UpdateRowCount();
    // Row 1: 2 units; row 2: Cancel ends the chain.
    int step = 0;
    // The chain opens several dialogs inside one emit, so a repeating timer is needed where
    // AnswerDialog would answer the first one only.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TfrmKingakuInput*>(QApplication::activeModalWidget());
        // Each dialog is answered once (one dialog may reuse the last one's address).
        if (!d || d->property("answered").toBool() || !d->isVisible()) return;
        // Set before the clicks, so that a later tick finding the same dialog still open does not
        // answer it twice.
        d->setProperty("answered", true);
        if (step++ == 0) {
            d->btnNumber[2]->click();
            d->btnOK->click();
        } else {
            d->btnCancel->click();
        }
    });
    poll.start(5);
    // Returns only when the chain has ended, so the checks below see its final state. Row 1 pays
    // 200 x 1.3 = 260.
    emit List->grdKaime->cellDoubleClicked(3, 1);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(Cell(3, 1), "200");
    EXPECT_EQ(Cell(4, 1), "260");
    EXPECT_EQ(Cell(3, 2), "");
}

TEST_F(KaimeIchiranTest, SendingChecksItsPointsAndLimits)
{
    Open(RA(CentralKey));
    List->btnTohyo->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"有効な買い目がありません"});
    List->AddKaime(4, 1, 2, 0);
    List->UpdateRowCount();
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"金額の入った有効な買い目がありません"});
    // Both refused sends blocked the main window, and the 0 below shows that each block was
    // released again.
    EXPECT_EQ(Stand.BlockCount, 2);
    EXPECT_EQ(Stand.Blocks, 0);

    // 2,701 rows are refused whatever their stakes; 2,700 are taken.
    UseIpat();
    // Together with the 馬連 point already in row 1 this makes 2,701. The remainder keeps the horse
    // between 1 and 12, and repeated points count separately.
    for (int i = 0; i < 2700; ++i)
        List->AddKaime(1, 1 + i % 12, 0, 0);
    List->UpdateRowCount();
    Stake(1, "100");
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"2700点を超える投票はできません"});
    EXPECT_EQ(Ledger(), "");
    // Takes out row 2 and keeps row 1, the one row with a stake, so the send has exactly 2,700
    // points and one line to form.
    List->grdKaime->RemoveRows(2, 1);
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_TRUE(Shown.empty());
    EXPECT_NE(Ledger().find("INET0001,BET,100,"), std::string::npos);

    // A stake that does not fit five digits is refused before anything is sent.
    List->InitGrid();
    List->AddKaime(4, 1, 2, 0);
    List->AddKaime(4, 1, 3, 0);
    List->UpdateRowCount();
    Stake(1, "1000");
    // 10,000,000 yen is 100,000 units, six digits; the highest stake is 99,999 units, or 9,999,900
    // yen. Row 1 is within the limit, yet it must not be sent either.
    Stake(2, "10000000");
    // The ledger already holds the earlier bet, so the refusal is checked against this copy and
    // not against an empty text.
    const std::string before = Ledger();
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"1点の金額は9,999,900円までです"});
    EXPECT_EQ(Ledger(), before);

    // A stake text "0" passes the check and gives no line: the empty batch is refused.
    Stake(1, "0");
    // Row 2 must lose its oversized stake, or the limit message would appear instead.
    Stake(2, "");
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Ledger(), before);
    EXPECT_TRUE(LogContains("dorazeruv - IPAT投票"));
}

TEST_F(KaimeIchiranTest, CentralAndLocalRoutes)
{
    // Course "10" goes to IPAT: without an account the dialog opens, Cancel sends nothing.
    std::string kokura = RaceRA("202401061011", 12).Str();
    Open(kokura);
    List->AddKaime(4, 3, 5, 0);
    List->UpdateRowCount();
    Stake(1, "1500");
    AnswerDialog<TfrmIpatNinshoCode>([](TfrmIpatNinshoCode& d) { d.btnCancel->click(); });
    List->btnTohyo->click();
    EXPECT_EQ(Ledger(), "");

    UseIpat();
    Cfg.IpatAccountNo = 1;
    // The cancelled send left the point and its stake in the list, so the same row goes out now.
    List->btnTohyo->click();
    EXPECT_NE(Ledger().find("INET0001,BET,1500,"), std::string::npos);
    bool logged = false;
    for (const auto& e : fs::directory_iterator(Folder / "TohyoLog")) {
        const std::string text = ReadBytes(e.path().string());
        // After date, course, race and bet type come 18 flags for each leg. The first block has
        // its 1 at place 3 and the second at place 5, for the point 03-05.
        logged = logged || text.find(",20240106,10,11,4,0,001000000000000000000010000000000000") != std::string::npos;
    }
    EXPECT_TRUE(logged) << "the accepted point is in the raw vote log";

    // Course "30" goes to Rakuten, which needs the local service.
    Open(RaceRA("202401063001", 10).Str());
    // The caption shows that the change of race went through, so the point below belongs to course
    // 30.
    EXPECT_EQ(List->windowTitle(), QStringLiteral("買い目・1回門別1日目1R(2024年01月06日)"));
    List->AddKaime(1, 3, 0, 0);
    List->UpdateRowCount();
    Stake(1, "100");
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"UmaConnがインストールされていません"});
}

TEST_F(KaimeIchiranTest, PointsBelongToTheRaceTheyWereChosenFor)
{
    const std::string kokura = RaceRA("202401061011", 12).Str();
    const QString nakayama = QStringLiteral("買い目・1回中山1日目11R(2024年01月06日)");
    UseIpat();
    Open(RA(CentralKey));
    List->AddKaime(4, 3, 5, 0);
    List->UpdateRowCount();
    Stake(1, "1500");

    // The same race again keeps the points without a question.
    Open(RA(CentralKey));
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(List->PointCount(), 1);

    // Another race: "No" leaves list, race and caption as they were; "Yes" empties it.
    Answer = QMessageBox::No;
    Open(kokura);
    ASSERT_EQ(Shown.size(), 1u);
    // The question names the race the points belong to, not the one being opened.
    EXPECT_NE(Shown[0].find("1回中山1日目11R(2024年01月06日) の買い目が 1点"), std::string::npos) << Shown[0];
    EXPECT_EQ(List->windowTitle(), nakayama);
    EXPECT_EQ(List->PointCount(), 1);
    EXPECT_EQ(List->RaceKey(), CentralKey);

    // However a point came to stand under another race, the send refuses it by name.
    List->grdKaime->SetCells(TfrmKaimeIchiran::ColRace, 1, QStringLiteral("202401061011"));
    Shown.clear();
    List->btnTohyo->click();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_NE(Shown[0].find("1行目　馬連 03-05"), std::string::npos) << Shown[0];
    EXPECT_EQ(Ledger(), "");

    Answer = QMessageBox::Yes;
    Shown.clear();
    Open(kokura);
    // The question still comes, although row 1 now carries this race's key: the list itself still
    // stands on the old race. The point is dropped, not taken over.
    EXPECT_EQ(Shown.size(), 1u);
    EXPECT_EQ(List->PointCount(), 0);
    EXPECT_EQ(List->windowTitle(), QStringLiteral("買い目・1回小倉1日目11R(2024年01月06日)"));
}

TEST_F(KaimeIchiranTest, APointThatCannotFormALineIsNamedAndNothingIsSent)
{
    UseIpat();
    Open(RA(CentralKey));
    List->AddKaime(4, 3, 5, 0);  // sound
    List->AddKaime(4, 3, 19, 0); // no horse 19
    List->AddKaime(5, 7, 7, 0);  // one horse twice
    List->AddKaime(9, 1, 2, 0);  // no such bet type
    List->AddKaime(1, 2, 0, 0);  // no stake: no line, nothing to say
    List->UpdateRowCount();
    Stake(1, "1000");
    // Rows 2 to 4 need stakes to be examined at all; row 5 shows that a point without one is
    // passed over.
    Stake(2, "500");
    Stake(3, "300");
    Stake(4, "200");
    List->btnTohyo->click();
    ASSERT_EQ(Shown.size(), 1u);
    const std::string& box = Shown[0];
    for (const char* named : {"2行目　馬連 03-19", "3行目　ワイド 07-07", "4行目　賭式9"})
        EXPECT_NE(box.find(named), std::string::npos) << named << "\n" << box;
    for (const char* sound : {"1行目", "5行目"})
        EXPECT_EQ(box.find(sound), std::string::npos) << sound << "\n" << box;
    // One bad row stops the whole batch, so the sound row 1 is not sent alone.
    EXPECT_EQ(Ledger(), "");
    EXPECT_EQ(List->PointCount(), 5) << "every point stays";

    // With the three deleted as a user deletes them, the rest is sent.
    for (int i = 0; i < 3; ++i) {
        // Rows move up after each deletion, so row 2 is the next bad point every time. Column 1
        // makes Delete remove the row instead of clearing a stake.
        List->grdKaime->SetCurrentCell(1, 2);
        QTest::keyClick(List->grdKaime, Qt::Key_Delete);
    }
    ASSERT_EQ(List->PointCount(), 2);
    Shown.clear();
    List->btnTohyo->click();
    EXPECT_TRUE(Shown.empty());
    EXPECT_NE(Ledger().find("INET0001,BET,1000,"), std::string::npos);
}

TEST_F(KaimeIchiranTest, TheOddsReloadSkipsFinalOddsAndNeedsItsService)
{
    Open(RA(CentralKey));
    List->btnOddsGet->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"JV-Linkがインストールされていません"});
    // With the service present its message cannot appear, so the silence below comes from the
    // final odds set in the next line.
    Cfg.JVLinkInstalled = true;
    List->Race().OddsKubun = "4";
    Shown.clear();
    List->btnOddsGet->click();
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(LogContains("「オッズ読」ボタン"));
    EXPECT_EQ(Stand.BlockCount, 0) << "no fetch for final odds";
}

TEST_F(KaimeIchiranTest, F11InTheEntryTableOpensTheListOnItsRace)
{
    TfrmDenma denma;
    // The form lives on the stack, so it must not delete itself on close.
    denma.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(denma.OpenRace("20240106", "06", "11"), 0);
    QAction* f11 = denma.findChild<QAction*>(QStringLiteral("actCallFormKaimeIchiran"));
    ASSERT_TRUE(f11);
    EXPECT_TRUE(f11->isEnabled());
    f11->trigger();
    ASSERT_EQ(Stand.Children.size(), 1u);
    auto* list = qobject_cast<TfrmKaimeIchiran*>(Stand.Children[0]);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("買い目・1回中山1日目11R(2024年01月06日)"));
    // Twelve runners in eight frames put two horses in each of frames 5 to 8. The count shows that
    // the entry table handed over its runner records too.
    EXPECT_EQ(list->RaceData().Waku[8].RunnerCount, 2);
    list->AddKaime(1, 1, 0, 0);
    list->UpdateRowCount();
    EXPECT_EQ(list->grdKaime->Cells(2, 1), "1.3");
    // The action created this window and the test holds it through a local pointer, so it is
    // deleted here.
    delete list;
}
