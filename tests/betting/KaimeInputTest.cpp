#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "betting/BetListFixture.h"
#include "betting/FormKaimeIchiran.h"
#include "betting/FormKaimeInput.h"
#include "betting/FormKingakuInput.h"
#include "betting/UnitBettingWindows.h"
#include "betting/UnitIpatUtility.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "platform/AdvStringGrid.h"
#include "races/UnitUmaSign.h"
#include "support/FileBytes.h"
#include "support/RaceFixture.h"
#include "support/StandInFrame.h"

namespace fs = std::filesystem;
using namespace RaceFixture;

namespace {

const std::vector<std::string> Captions = {"◎", "○", "▲", "△", "×", "注", "◆", "◇", "？", "", "消"};

// Answers modal dialogs in turn: each step waits for a dialog of its kind to be the
// active modal window and acts on it once.
class TModalScript
{
public:
    TModalScript()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(5);
    }
    template <typename T> TModalScript& Then(std::function<void(T&)> act)
    {
        FSteps.push_back([act](QWidget* w) {
            auto* d = qobject_cast<T*>(w);
            if (!d || !d->isVisible()) return false;
            act(*d);
            return true;
        });
        return *this;
    }
    std::size_t Done() const { return FDone; }

private:
    void Tick()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || FDone >= FSteps.size()) return;
        if (FSteps[FDone](w)) ++FDone;
    }

    QTimer FTimer;
    std::vector<std::function<bool(QWidget*)>> FSteps;
    std::size_t FDone = 0;
};

// The sample store (the central race of 12 runners, win popularity h for horse h),
// marks of the race's day, a bet list on that race and a stand-in main window.
class KaimeInputTest : public TBetListFixture
{
protected:
    KaimeInputTest()
    {
        Stand.UmaSigns = Captions;
        // Horse 5 is excluded (code 2) and marked "○"; horse 7 is marked "消"; frame 7
        // holds horses 9 "○" and 10 "◎".
        Runners = SampleRunners(CentralRunners, {{5, 2}});
        SaveMarks({{2, "◎"}, {5, "○"}, {7, "消"}, {9, "○"}, {10, "◎"}});
        EXPECT_EQ(Rs->LookupRA(CentralKey, Ra), 0);
        List = new TfrmKaimeIchiran;
        List->setAttribute(Qt::WA_DeleteOnClose, false);
        List->show();
        List->SetRace(Ra, Runners);
    }
    void SaveMarks(const std::map<int, std::string>& marks)
    {
        std::vector<TUmaSignSlot> runners;
        for (int h = 1; h <= CentralRunners; ++h)
            runners.push_back({std::to_string(WakuOf(CentralRunners, h)), Num(h, 2),
                               marks.count(h) ? marks.at(h) : std::string(UmaSignNone)});
        // The race's whole line, as the windows' marks leave it.
        const std::string path = GetUmaSignDatPath(Day);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, MakeUmaSignLine("06", 11, runners, CentralRunners) + "\r\n");
    }

    // A bet input on the list's race, shown without its own modal loop.
    std::unique_ptr<TfrmKaimeInput> Input(const std::string& ra, const std::vector<std::string>& runners)
    {
        auto d = std::make_unique<TfrmKaimeInput>(List);
        d->SetRace(ra, runners);
        d->show();
        return d;
    }
    static void Choose(TfrmKaimeInput& d, int betType, int method = -1)
    {
        d.grpKakeshiki->button(betType - 1)->click();
        if (method >= 0) d.grpHoshiki->button(method)->click();
    }
    static void Mark(TfrmKaimeInput& d, int row, std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            QTest::mouseClick(d.BanToggle[row][n]->Label, Qt::LeftButton);
    }
    static std::vector<int> Selected(const TfrmKaimeInput& d, int row)
    {
        std::vector<int> list;
        for (int n = 1; n <= 18; ++n)
            if (d.BanSelect[row][n]) list.push_back(n);
        return list;
    }
    std::vector<QString> Column(int col)
    {
        std::vector<QString> cells;
        for (int r = 1; r < List->grdKaime->RowCount(); ++r)
            cells.push_back(Cell(col, r));
        return cells;
    }

    std::string Ra;
    std::vector<std::string> Runners;
};

} // namespace

TEST_F(KaimeInputTest, NumbersMarksPopularityAndScratchedHorses)
{
    auto d = Input(Ra, Runners);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("買い目入力"));
    EXPECT_EQ(d->lblKakeshiki->text(), QStringLiteral("馬連"));
    EXPECT_EQ(d->HoshikiIndex(), 0);
    EXPECT_EQ(d->HoshikiCode, 0);
    EXPECT_FALSE(d->chkMulti->isVisible());
    EXPECT_EQ(d->RaceInfo().EntryCount, 12);

    // Numbers 13 to 18 are hidden in every row and label.
    for (int n = 1; n <= 18; ++n) {
        const bool shown = n <= 12;
        EXPECT_EQ(d->lblBanOf[n]->isVisible(), shown) << n;
        EXPECT_EQ(d->lblNinkiOf[n]->isVisible(), shown) << n;
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(d->BanToggle[r][n]->isVisible(), shown) << r << "," << n;
    }
    // Popularity from the O1 line; the excluded horse reads "消" there and in its toggles.
    for (int h = 1; h <= 12; ++h)
        EXPECT_EQ(d->lblNinkiOf[h]->text(), h == 5 ? QStringLiteral("消") : QString::number(h)) << h;
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(d->BanToggle[r][5]->Label->text(), QStringLiteral("消"));
        EXPECT_FALSE(d->BanToggle[r][5]->Shape->isVisible());
        EXPECT_TRUE(d->BanToggle[r][4]->Shape->isVisible());
    }
    Mark(*d, 1, {5});
    EXPECT_TRUE(Selected(*d, 1).empty()) << "a scratched horse cannot be toggled";

    // Marks of the day file, coloured where a horse has one.
    const std::map<int, QString> marks = {{2, "◎"}, {5, "○"}, {7, "消"}, {9, "○"}, {10, "◎"}};
    for (int h = 1; h <= 12; ++h) {
        const QString mark = marks.count(h) ? marks.at(h) : QString();
        EXPECT_EQ(d->lblUmaSignOf[h]->text(), mark) << h;
        EXPECT_EQ(d->lblUmaSignOf[h]->palette().color(QPalette::Window) == QColor(0xFF, 0xC1, 0xF6), !mark.isEmpty())
            << h;
    }

    // Painting: row 1 takes part (red, white text); row 2 does not in a box (gray, black).
    Mark(*d, 1, {3});
    Mark(*d, 2, {3});
    EXPECT_EQ(d->BanToggle[1][3]->Brush(), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(d->BanToggle[1][3]->FontColor(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(d->BanToggle[1][4]->Brush(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(d->BanToggle[2][3]->Brush(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(d->BanToggle[2][3]->FontColor(), QColor(0x00, 0x00, 0x00));
    Mark(*d, 1, {3});
    EXPECT_TRUE(Selected(*d, 1).empty()) << "a second click clears";

    // "全" skips the excluded horse and the horse marked "消"; "Ｃ" clears the row;
    // "印" takes every marked horse but "消", the excluded horse with "○" included.
    QTest::mouseClick(d->AllButton[1]->Label, Qt::LeftButton);
    std::vector<int> all = Selected(*d, 1);
    all.erase(std::remove_if(all.begin(), all.end(), [](int n) { return n > 12; }), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 6, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(Selected(*d, 3).empty()) << "the buttons work on their own row";
    QTest::mouseClick(d->ClearButton[1]->Label, Qt::LeftButton);
    EXPECT_TRUE(Selected(*d, 1).empty());
    QTest::mouseClick(d->ClearButton[2]->Label, Qt::LeftButton);
    QTest::mouseClick(d->UmaSignButton[2]->Label, Qt::LeftButton);
    EXPECT_EQ(Selected(*d, 2), (std::vector<int>{2, 5, 9, 10}));
    EXPECT_EQ(d->BanToggle[2][5]->Label->text(), QStringLiteral("消")) << "its flag is set although it reads 消";

    // A short runner record reads as blanks: no frame, no abnormality.
    std::vector<std::string> shortened = Runners;
    shortened[2].resize(20);
    auto s = Input(Ra, shortened);
    EXPECT_EQ(s->Waku()[3].RunnerCount, 0);
    EXPECT_EQ(s->lblNinkiOf[3]->text(), QStringLiteral("3"));
}

TEST_F(KaimeInputTest, BracketQuinellaReadsFrames)
{
    auto d = Input(Ra, Runners);
    Choose(*d, 3);
    EXPECT_EQ(d->lblKakeshiki->text(), QStringLiteral("枠連"));
    ASSERT_EQ(d->grpHoshiki->buttons().size(), 3);
    EXPECT_EQ(d->grpHoshiki->button(2)->text(), QStringLiteral("１頭軸総流し"));
    // The box: toggle 9 pairs within one frame, 10 to 18 are hidden.
    EXPECT_EQ(d->lblBanOf[9]->text(), QStringLiteral("ｿﾞﾛ"));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(d->BanToggle[r][9]->Label->text(), QStringLiteral("ｿﾞﾛ"));
        EXPECT_TRUE(d->BanToggle[r][9]->isVisible());
        EXPECT_FALSE(d->BanToggle[r][10]->isVisible());
    }
    // Toggle 5 is frame 5: the excluded horse 5 does not close it.
    EXPECT_EQ(d->BanToggle[1][5]->Label->text(), QStringLiteral("5"));
    for (int n = 1; n <= 18; ++n)
        EXPECT_EQ(d->lblNinkiOf[n]->text(), QString()) << "no popularity for frames";
    // Frame marks: the best-ranked mark of the frame's running horses.
    EXPECT_EQ(d->lblUmaSignOf[1]->text(), QString());
    EXPECT_EQ(d->lblUmaSignOf[2]->text(), QStringLiteral("◎"));
    EXPECT_EQ(d->lblUmaSignOf[5]->text(), QString()) << "the marked horse 5 does not run";
    EXPECT_EQ(d->lblUmaSignOf[7]->text(), QStringLiteral("◎"));
    EXPECT_EQ(d->lblUmaSignOf[6]->text(), QStringLiteral("消"));
    Stand.UmaSigns = {"○", "◎"};
    Choose(*d, 4);
    EXPECT_EQ(d->lblUmaSignOf[9]->text(), QStringLiteral("○")) << "horse types show each horse's mark";
    Choose(*d, 3);
    EXPECT_EQ(d->lblUmaSignOf[7]->text(), QStringLiteral("○")) << "○ now stands first among the captions";
    EXPECT_EQ(d->lblUmaSignOf[6]->text(), QString()) << "a mark without rank never wins";

    // The wheels hide toggle 9 too.
    Choose(*d, 3, 1);
    EXPECT_FALSE(d->BanToggle[1][9]->isVisible());
    EXPECT_EQ(d->lblKumi[1]->text(), QStringLiteral("軸馬"));
    Choose(*d, 3, 0);
    EXPECT_TRUE(d->BanToggle[1][9]->isVisible());

    // Eight runners: toggle 9 stays hidden in the box.
    std::string ra8 = RaceRA(CentralKey, 8).Str();
    auto e = Input(ra8, SampleRunners(8));
    Choose(*e, 3);
    EXPECT_FALSE(e->BanToggle[1][9]->isVisible());
    EXPECT_FALSE(e->lblBanOf[9]->isVisible());
}

TEST_F(KaimeInputTest, MethodsLayoutsAndTheirCarryOver)
{
    struct TCase
    {
        int fromType, fromIndex, toType;
        int index, code;
        const char* titles; // visible titles joined by "|", "-" for a hidden one
        bool multi;
        int rows;
    };
    const TCase cases[] = {
        {8, 5, 4, 3, 7, "-|-|-", false, 2},
        {6, 3, 8, 0, 0, "-|-|-", false, 1},
        {7, 5, 3, 0, 0, "-|-|-", false, 1},
        {4, 2, 6, 2, 2, "軸馬(1着)|相手|-", true, 1},
        {6, 4, 6, 4, 6, "軸馬(2着)|相手|-", true, 1},
        {7, 3, 8, 3, 3, "軸(1着)|軸(2着)|相手(3着)", true, 3},
        {8, 4, 7, 4, 4, "軸馬|相手|-", false, 1},
        {8, 4, 5, 0, 0, "-|-|-", false, 1},
        {6, 5, 8, 5, 7, "1着指定|2着指定|3着指定", true, 3},
        {4, 3, 7, 5, 7, "-|-|-", false, 3},
        {6, 3, 6, 3, 5, "相手(1着)|軸馬(2着)|-", true, 2},
        {4, 1, 1, -1, 0, "-|-|-", false, 1},
    };
    auto d = Input(Ra, Runners);
    for (const TCase& c : cases) {
        Choose(*d, c.fromType, c.fromIndex);
        Choose(*d, c.toType);
        const std::string what =
            std::to_string(c.fromType) + "/" + std::to_string(c.fromIndex) + " to " + std::to_string(c.toType);
        EXPECT_EQ(d->HoshikiIndex(), c.index) << what;
        EXPECT_EQ(d->HoshikiCode, c.code) << what;
        std::string titles;
        for (int r = 1; r <= 3; ++r)
            titles += (r > 1 ? "|" : "") + (d->lblKumi[r]->isVisible() ? d->lblKumi[r]->text().toStdString() : "-");
        EXPECT_EQ(titles, c.titles) << what;
        EXPECT_EQ(d->chkMulti->isVisible(), c.multi) << what;
        EXPECT_EQ(1 + d->Kumi2Enabled + d->Kumi3Enabled, c.rows) << what;
        EXPECT_EQ(d->rgrHoshiki->isVisible(), c.toType > 2) << what;
    }
    // A total wheel shows the partners' title in gray; a limited wheel in blue.
    Choose(*d, 4, 2);
    EXPECT_EQ(d->lblKumi[2]->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    Choose(*d, 4, 1);
    EXPECT_EQ(d->lblKumi[2]->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
    // Flags survive changes of type and method.
    Mark(*d, 2, {4});
    Choose(*d, 8, 5);
    EXPECT_EQ(Selected(*d, 2), std::vector<int>{4});
    EXPECT_EQ(d->BanToggle[2][4]->Brush(), QColor(0x00, 0x00, 0xFF));
}

TEST_F(KaimeInputTest, OkClosesOnlyOnOnePoint)
{
    List->AddKaime(1, 1, 0, 0);
    List->AddKaime(1, 2, 0, 0);
    List->UpdateRowCount();
    List->grdKaime->SetCurrentCell(1, 2);
    auto d = Input(Ra, Runners);

    // Nothing marked: the message, nothing inserted, the dialog stays.
    d->Button1->click();
    EXPECT_EQ(Shown, std::vector<std::string>{"買い目が指定されていないか、または有効な買い目がありません"});
    EXPECT_TRUE(d->isVisible());

    // Six points stand above the row where the input was opened, with their odds.
    Choose(*d, 6);
    Mark(*d, 1, {1, 2, 3});
    d->Button1->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(Column(1), (std::vector<QString>{"単勝  1", "馬単 01-02", "馬単 01-03", "馬単 02-01", "馬単 02-03",
                                               "馬単 03-01", "馬単 03-02", "単勝  2", ""}));
    EXPECT_EQ(Column(0).back(), "9");
    EXPECT_EQ(Cell(2, 2), "10.2");
    EXPECT_EQ(List->PanelText(0), QStringLiteral("計8点"));

    // One point closes the dialog with OK.
    Choose(*d, 4, 0);
    QTest::mouseClick(d->ClearButton[1]->Label, Qt::LeftButton);
    Mark(*d, 1, {4, 6});
    d->Button1->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Cell(1, 2), QStringLiteral("馬連 04-06"));
    EXPECT_EQ(List->grdKaime->RowCount(), 11);
}

TEST_F(KaimeInputTest, TheDoubleClickChainGoesRowByRow)
{
    // From the blank row: one point, a stake, then the input again on the next row;
    // Cancel there ends the chain.
    TModalScript script;
    script
        .Then<TfrmKaimeInput>([](TfrmKaimeInput& d) {
            Choose(d, 1);
            Mark(d, 1, {3});
            d.Button1->click();
        })
        .Then<TfrmKingakuInput>([](TfrmKingakuInput& d) {
            d.btnNumber[2]->click();
            d.btnOK->click();
        })
        .Then<TfrmKaimeInput>([](TfrmKaimeInput& d) { d.btnCancel->click(); });
    emit List->grdKaime->cellDoubleClicked(1, 1);
    EXPECT_EQ(script.Done(), 3u);
    EXPECT_EQ(List->KaimeInputResult, QDialog::Rejected);
    EXPECT_EQ(Column(1), (std::vector<QString>{"単勝  3", ""}));
    EXPECT_EQ(Cell(3, 1), "200");
    EXPECT_EQ(Cell(4, 1), "660");

    // Cancel in the stake input ends it too; the point stays without a stake.
    TModalScript second;
    second
        .Then<TfrmKaimeInput>([](TfrmKaimeInput& d) {
            Mark(d, 1, {1, 2});
            d.Button1->click();
        })
        .Then<TfrmKingakuInput>([](TfrmKingakuInput& d) { d.btnCancel->click(); })
        .Then<TfrmKaimeInput>([](TfrmKaimeInput& d) { d.btnCancel->click(); });
    emit List->grdKaime->cellDoubleClicked(1, 2);
    EXPECT_EQ(second.Done(), 2u);
    EXPECT_EQ(List->KingakuInputResult, QDialog::Rejected);
    EXPECT_EQ(Column(1), (std::vector<QString>{"単勝  3", "馬連 01-02", ""}));
    EXPECT_EQ(Cell(3, 2), "");
}

TEST_F(KaimeInputTest, ABoxDistributedAndSentReachesTheLedgerAndTheVoteLog)
{
    // Compose a 馬連 box of 1, 2 and 3: three points, the input stays open until Cancel.
    TModalScript compose;
    compose
        .Then<TfrmKaimeInput>([](TfrmKaimeInput& d) {
            Mark(d, 1, {1, 2, 3});
            d.Button1->click();
        })
        .Then<TfrmKaimeInput>([](TfrmKaimeInput& d) { d.btnCancel->click(); });
    emit List->grdKaime->cellDoubleClicked(1, 1);
    ASSERT_EQ(compose.Done(), 2u);
    ASSERT_EQ(List->PointCount(), 3);

    // 10,000 yen by equal payout over the three rows, from the first row's stake cell.
    TModalScript stake;
    stake
        .Then<TfrmKingakuInput>([](TfrmKingakuInput& d) {
            for (int digit : {1, 0, 0})
                d.btnNumber[digit]->click();
            d.grpHaibun->button(1)->click();
            d.btnOK->click();
        })
        .Then<TfrmKingakuInput>([](TfrmKingakuInput& d) { d.btnCancel->click(); });
    emit List->grdKaime->cellDoubleClicked(3, 1);
    ASSERT_EQ(stake.Done(), 2u);

    std::vector<std::string> expected;
    std::int64_t total = 0;
    const TTohyoRace race{"0106", "06", 11};
    for (int r = 1; r <= 3; ++r) {
        const std::int64_t yen = Cell(3, r).toLongLong();
        EXPECT_GT(yen, 0) << r;
        EXPECT_EQ(yen % 100, 0) << r;
        total += yen;
        expected.push_back(MakeTohyoLineJRA(race, 4, Cell(6, r).toInt(), Cell(7, r).toInt(), 0, yen / 100));
    }
    EXPECT_LE(total, 10000);
    EXPECT_GE(total, 9700);

    UseIpat();
    List->btnTohyo->click();

    // The ledger holds exactly the accepted lines.
    std::vector<std::string> bets;
    std::istringstream ledger(Ledger());
    for (std::string line; std::getline(ledger, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t at = line.find(",BET,");
        if (at != std::string::npos) bets.push_back(line.substr(line.find(',', at + 5) + 1));
    }
    EXPECT_EQ(bets, expected);

    // The raw vote log has one line for each of them.
    std::vector<std::string> logged;
    for (const auto& e : fs::directory_iterator(Folder / "TohyoLog")) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("ipat", 0) != 0) continue;
        std::istringstream in(ReadBytes(e.path().string()));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line != "\r") logged.push_back(line);
    }
    ASSERT_EQ(logged.size(), 3u);
    for (int r = 1; r <= 3; ++r) {
        const std::string legs = "," + MakeUmabanFlagJRA(static_cast<std::uint8_t>(Cell(6, r).toInt())) +
                                 MakeUmabanFlagJRA(static_cast<std::uint8_t>(Cell(7, r).toInt())) +
                                 MakeUmabanFlagJRA(0) + ",";
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [&](const std::string& l) { return l.find(legs) != std::string::npos; }),
                  1)
            << r;
    }
}
