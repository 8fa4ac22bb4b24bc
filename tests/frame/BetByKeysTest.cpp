#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "betting/FormKaimeIchiran.h"
#include "betting/FormKaimeInput.h"
#include "betting/FormOdds.h"
#include "foundation/ClassConfig.h"
#include "platform/AdvStringGrid.h"
#include "services/SimulatedFeed.h"
#include "support/FileBytes.h"
#include "KeyRoad.h"
#include "ScreenRuns.h"

namespace {

constexpr const char* ScreenVariable = "HOOF_BETKEYS_SCREEN";
constexpr const char* StoreVariable = "HOOF_BETKEYS_STORE";

// A key where the keyboard is, inside a modal window: no settling of the main window.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the keyboard";
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    QApplication::processEvents();
}

// One bet as the service's ledger holds it: bet type, the numbers of its legs, yen.
using TBet = std::tuple<int, std::vector<int>, long long>;

std::string Text(const std::vector<TBet>& bets)
{
    std::ostringstream out;
    for (const auto& [type, numbers, yen] : bets) {
        out << "type " << type << " [";
        for (int n : numbers)
            out << ' ' << n;
        out << " ] " << yen << " yen\n";
    }
    return out.str();
}

// The central service's accepted lines: "when,id,BET,yen,line", the line's bet type at 10
// and its three legs of 18 flags from 11.
std::vector<TBet> LedgerBets()
{
    std::vector<TBet> bets;
    std::istringstream in(ReadFileBytes(SimulatorFolder() + "/IpatLedger.csv"));
    std::string row;
    while (std::getline(in, row)) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        std::vector<std::string> f;
        std::istringstream fields(row);
        for (std::string s; std::getline(fields, s, ',');)
            f.push_back(s);
        if (f.size() != 5 || f[2] != "BET" || f[4].size() != 72) continue;
        std::vector<int> numbers;
        for (int leg = 0; leg < 3; ++leg)
            for (int i = 0; i < 18; ++i)
                if (f[4][11 + leg * 18 + i] == '1') numbers.push_back(i + 1);
        bets.emplace_back(f[4][10] - '0', numbers, std::stoll(f[3]));
    }
    std::sort(bets.begin(), bets.end());
    return bets;
}

// Keys for the modal windows that come while it lives, in turn: each step waits until the
// dialog of its name is the active window, presses its keys and must leave it closed. Any
// other modal window, and one a step left open, is closed and noted, so that no key road
// hangs.
class TModalKeys
{
public:
    struct TStep
    {
        const char* Dialog;
        std::function<void(QDialog&)> Keys;
    };

    explicit TModalKeys(std::vector<TStep> steps) : FSteps(std::move(steps))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(5);
    }
    std::size_t Done() const { return FDone; }
    const std::vector<std::string>& Faults() const { return FFaults; }

private:
    void Tick()
    {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (FBusy || !modal || !modal->isVisible() || QApplication::activeWindow() != modal) return;
        FBusy = true;
        if (FDone < FSteps.size() && modal->objectName() == QLatin1String(FSteps[FDone].Dialog)) {
            const TStep& step = FSteps[FDone++];
            step.Keys(*modal);
            if (modal->isVisible()) {
                FFaults.push_back(std::string(step.Dialog) + " stayed open after its keys");
                modal->reject();
            }
        } else {
            FFaults.push_back("unexpected " + modal->objectName().toStdString());
            modal->reject();
        }
        FBusy = false;
    }

    std::vector<TStep> FSteps;
    std::size_t FDone = 0;
    std::vector<std::string> FFaults;
    bool FBusy = false;
    QTimer FTimer;
};

// The main window over the sample store, driven by keys, with an IPAT account kept in the
// settings and known to the simulated service.
struct BetByKeysInner : testing::Test, TKeyRoad, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by BetByKeysOnTheScreens";
        Start(StoreVariable);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SimulatorAccounts::AddIpat("INET0001", "12345678", "7391", "8264"));
        Config->IpatInetId = "INET0001";
        Config->IpatSubscriberNo = "12345678";
        Config->IpatPin = "7391";
        Config->IpatParsNo = "8264";
    }
    void TearDown() override { Stop(); }

    // The odds view of that race by F10, its keyboard in a grid.
    TAdvStringGrid* OpenOdds()
    {
        OpenEntryTable();
        if (HasFatalFailure()) return nullptr;
        Press(Qt::Key_F10);
        EXPECT_NE(frmOdds, nullptr);
        return KeyboardGrid();
    }
    static TAdvStringGrid* KeyboardGrid() { return qobject_cast<TAdvStringGrid*>(QApplication::focusWidget()); }
    static int Picks() { return frmOdds->lblTensu->text().section(QStringLiteral("　"), 0, 0).toInt(); }
    // Arrows until the keyboard's cell is in the column.
    void ToColumn(TAdvStringGrid& grid, int col)
    {
        for (int i = 0; i < 40 && grid.Col() < col; ++i)
            Press(Qt::Key_Right);
        for (int i = 0; i < 40 && grid.Col() > col; ++i)
            Press(Qt::Key_Left);
        ASSERT_EQ(grid.Col(), col);
    }
    // Tab until the keyboard is on the control of that name.
    void TabTo(const char* name)
    {
        auto on = [name] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(name);
        };
        std::string way;
        for (int i = 0; i < 30 && !on() && QApplication::focusWidget(); ++i) {
            way += Described(QApplication::focusWidget()) + " > ";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
        }
        ASSERT_TRUE(on()) << "Tab reaches no " << name << ": " << way << Described(QApplication::focusWidget());
    }
};

} // namespace

// A 単勝 and a 馬連 picked in オッズ by Space, transferred by its button, another 馬連 and
// 単勝 composed in 買い目入力, each staked in 金額入力 as typed, then sent: the service
// takes exactly these lines, by keys alone.
TEST_F(BetByKeysInner, ABetComposedByKeysAloneIsSentAsChosen)
{
    const QSize screen = QApplication::primaryScreen()->size();
    TAdvStringGrid* tanpuku = OpenOdds();
    ASSERT_TRUE(tanpuku && tanpuku->objectName() == QLatin1String("grdTanpuku"))
        << "the keyboard in " << Described(QApplication::focusWidget());
    const int runners = tanpuku->RowCount() - 1;
    ASSERT_GE(runners, 5);
    ToColumn(*tanpuku, 7);
    const int win = tanpuku->Cells(1, tanpuku->Row()).toInt();
    Press(Qt::Key_Space);
    EXPECT_EQ(frmOdds->lblTensu->text().toStdString(), "1　点") << "Space picks 単勝 " << win;

    Press(Qt::Key_PageDown, Qt::ControlModifier);
    TAdvStringGrid* umaren = KeyboardGrid();
    ASSERT_TRUE(umaren && umaren->objectName() == QLatin1String("grdUmaren"));
    const int col = umaren->Col(), row = umaren->Row();
    const int first = umaren->Cells(col - 2, row).toInt(), second = umaren->Cells(col - 1, row).toInt();
    Press(Qt::Key_Space);
    EXPECT_EQ(frmOdds->lblTensu->text().toStdString(), "2　点") << "Space picks 馬連 " << first << "-" << second;

    TabTo("btnKaimeTransfer");
    Press(Qt::Key_Space);
    ASSERT_NE(Front(), nullptr);
    ASSERT_EQ(Front()->objectName().toStdString(), "frmKaimeIchiran");
    auto* list = qobject_cast<TfrmKaimeIchiran*>(Front());
    ASSERT_EQ(KeyboardGrid(), list->grdKaime) << "the keyboard in " << Described(QApplication::focusWidget());
    ASSERT_EQ(list->PointCount(), 2);

    // The two points' stakes, then two bets composed on the blank rows below them, each
    // staked as it is made; Escape ends the chain on the next blank row.
    const int typedWin = std::min(runners, 12);
    auto stake = [](const char* digits) {
        return TModalKeys::TStep{"frmKingakuInput", [digits](QDialog&) {
                                     Type(digits);
                                     Key(Qt::Key_Return);
                                 }};
    };
    TModalKeys keys({
        stake("5"),
        stake("3"),
        {"frmKaimeInput",
         [](QDialog& dialog) {
             auto& input = static_cast<TfrmKaimeInput&>(dialog);
             EXPECT_EQ(QApplication::focusWidget(), input.grpKakeshiki->checkedButton())
                 << "opened with the keyboard on " << Described(QApplication::focusWidget());
             // 馬連 3-4 as 3 with 4 (１頭軸限定流し): 買い方 by Tab, its next option by Right.
             Key(Qt::Key_Tab);
             ASSERT_EQ(QApplication::focusWidget(), input.grpHoshiki->checkedButton())
                 << "Tab from 券種 to " << Described(QApplication::focusWidget());
             Key(Qt::Key_Right);
             EXPECT_EQ(input.HoshikiIndex(), 1);
             Key(Qt::Key_Tab);
             ASSERT_TRUE(input.BanToggle[1][1]->hasFocus())
                 << "Tab from 買い方 to " << Described(QApplication::focusWidget());
             Key(Qt::Key_Right);
             Key(Qt::Key_Right);
             Key(Qt::Key_Space);
             Key(Qt::Key_Down);
             Key(Qt::Key_Right);
             Key(Qt::Key_Space);
             Key(Qt::Key_Return);
         }},
        stake("2"),
        {"frmKaimeInput",
         [typedWin](QDialog& dialog) {
             auto& input = static_cast<TfrmKaimeInput&>(dialog);
             for (int i = 0; i < 3; ++i)
                 Key(Qt::Key_Left);
             EXPECT_EQ(input.BetType(), 1) << "Left on 馬連 three times: 単勝";
             Type(std::to_string(typedWin).c_str());
             Key(Qt::Key_Return);
         }},
        stake("1"),
        {"frmKaimeInput", [](QDialog&) { Key(Qt::Key_Escape); }},
    });
    for (int i = 0; i < 10 && list->grdKaime->Row() > 1; ++i)
        Press(Qt::Key_Up);
    ToColumn(*list->grdKaime, TfrmKaimeIchiran::ColKingaku);
    Press(Qt::Key_Return);
    EXPECT_EQ(keys.Done(), 7u);
    EXPECT_TRUE(keys.Faults().empty()) << keys.Faults().front();
    EXPECT_EQ(list->PointCount(), 4);

    TabTo("btnTohyo");
    Press(Qt::Key_Return);
    const std::vector<TBet> sent = LedgerBets();
    std::vector<TBet> chosen{{1, {win}, 500}, {4, {first, second}, 300}, {4, {3, 4}, 200}, {1, {typedWin}, 100}};
    std::sort(chosen.begin(), chosen.end());
    std::printf("%d x %d, sent by keys:\n%s", screen.width(), screen.height(), Text(sent).c_str());
    EXPECT_EQ(sent, chosen) << "sent:\n" << Text(sent) << "chosen:\n" << Text(chosen);
}

// Space on each sheet's odds picks the combination the cell stands for, as a click does, and
// drops it again; on a cell a click picks nothing on (a name, the empty cell of a horse with
// itself) it does nothing.
TEST_F(BetByKeysInner, SpaceOnAnOddsCellPicksItsCombinationAsAClickDoes)
{
    TAdvStringGrid* grid = OpenOdds();
    ASSERT_TRUE(grid && grid->objectName() == QLatin1String("grdTanpuku"))
        << "the keyboard in " << Described(QApplication::focusWidget());
    // The list's row of a combination: bet type and its three numbers.
    auto listed = [](const std::vector<int>& pick) {
        TAdvStringGrid* list = frmOdds->grdKaimeList;
        for (int r = 1; r < list->RowCount(); ++r)
            if (list->Cells(3, r).toInt() == pick[0] && list->Cells(4, r).toInt() == pick[1] &&
                list->Cells(5, r).toInt() == pick[2] && list->Cells(6, r).toInt() == pick[3])
                return true;
        return false;
    };
    auto nothing = [&](const char* where) {
        const int before = Picks();
        Press(Qt::Key_Space);
        EXPECT_EQ(Picks(), before) << "Space on " << where << " picks";
    };
    auto pickAndDrop = [&](const std::vector<int>& pick) {
        SCOPED_TRACE("bet type " + std::to_string(pick[0]) + ": " + std::to_string(pick[1]) + "-" +
                     std::to_string(pick[2]) + "-" + std::to_string(pick[3]));
        const int before = Picks();
        Press(Qt::Key_Space);
        EXPECT_EQ(Picks(), before + 1);
        EXPECT_TRUE(listed(pick));
        Press(Qt::Key_Space);
        EXPECT_EQ(Picks(), before);
        EXPECT_FALSE(listed(pick));
    };

    // The runners: 単勝 at column 7, 複勝 at 9, the horse's number at 1; its name picks nothing.
    ToColumn(*grid, 7);
    const int horse = grid->Cells(1, grid->Row()).toInt();
    pickAndDrop({1, horse, 0, 0});
    ToColumn(*grid, 9);
    pickAndDrop({2, horse, 0, 0});
    ToColumn(*grid, 3);
    nothing("a horse's name");

    // The other sheets by Ctrl+PageDown: pairs whose numbers stand left of their odds, then
    // matrices of a horse a column (the axis of the two lists first), another a row.
    struct TSheet
    {
        const char* Grid;
        int BetType;
    };
    const TSheet sheets[] = {
        {"grdUmaren", 4}, {"grdWide", 5}, {"grdUmatan", 6}, {"grdSanrenpuku", 7}, {"grdSanrentan", 8}};
    for (const TSheet& sheet : sheets) {
        SCOPED_TRACE(sheet.Grid);
        Press(Qt::Key_PageDown, Qt::ControlModifier);
        TAdvStringGrid* g = KeyboardGrid();
        ASSERT_TRUE(g && g->objectName() == QLatin1String(sheet.Grid))
            << "the keyboard in " << Described(QApplication::focusWidget());
        for (int i = 0; i < 3 && g->Cells(g->Col(), g->Row()).trimmed().isEmpty(); ++i) {
            nothing("an empty cell");
            Press(Qt::Key_Down);
        }
        const int col = g->Col(), row = g->Row();
        ASSERT_FALSE(g->Cells(col, row).trimmed().isEmpty()) << "no odds at " << col << "," << row;
        switch (sheet.BetType) {
        case 4:
        case 5:
            pickAndDrop({sheet.BetType, g->Cells(col - 2, row).toInt(), g->Cells(col - 1, row).toInt(), 0});
            break;
        case 6:
            pickAndDrop({6, col, row - 3, 0});
            break;
        case 7: {
            std::vector<int> trio{frmOdds->cmbSanrenpuku->currentIndex() + 1, col, row - 3};
            std::sort(trio.begin(), trio.end());
            pickAndDrop({7, trio[0], trio[1], trio[2]});
            break;
        }
        default:
            pickAndDrop({8, frmOdds->cmbSanrentan->currentIndex() + 1, col, row - 2});
        }
    }

    // 枠連 beside the runners, by Tab from their grid: the frames are its label's first and
    // third characters.
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    TabTo("grdWakuren");
    TAdvStringGrid* waku = KeyboardGrid();
    ASSERT_NE(waku, nullptr);
    const QString label = waku->Cells(waku->Col() - 1, waku->Row());
    ASSERT_GE(label.size(), 3);
    pickAndDrop({3, label.left(1).toInt(), label.mid(2, 1).toInt(), 0});
}

// 買い目入力 opened by Enter on a 買い目 cell: the keyboard on the bet type checked; Tab
// goes 券種, 買い方, the numbers (one stop), OK, キャンセル and Backtab back; the arrows move
// among the numbers and their row buttons as in a grid of check boxes, Space picks as a
// click does, a typed number picks its horse, and the keyboard's toggle is marked.
TEST_F(BetByKeysInner, TheBetInputsNumbersTakeTheKeyboardAsCheckBoxesDo)
{
    OpenEntryTable();
    Press(Qt::Key_F11);
    ASSERT_NE(Front(), nullptr);
    ASSERT_EQ(Front()->objectName().toStdString(), "frmKaimeIchiran");
    auto* list = qobject_cast<TfrmKaimeIchiran*>(Front());
    ASSERT_EQ(KeyboardGrid(), list->grdKaime) << "the keyboard in " << Described(QApplication::focusWidget());
    ToColumn(*list->grdKaime, TfrmKaimeIchiran::ColKaime);

    TModalKeys keys(
        {{"frmKaimeInput", [](QDialog& dialog) {
              auto& input = static_cast<TfrmKaimeInput&>(dialog);
              QWidget* const start = QApplication::focusWidget();
              ASSERT_EQ(start, input.grpKakeshiki->checkedButton())
                  << "opened with the keyboard on " << Described(start);
              EXPECT_EQ(input.BetType(), 4);

              // The tab order, forward and back.
              const std::vector<QWidget*> order{
                  start, input.grpHoshiki->checkedButton(), input.BanToggle[1][1], input.Button1, input.btnCancel,
                  start};
              for (std::size_t i = 1; i < order.size(); ++i) {
                  Key(Qt::Key_Tab);
                  EXPECT_EQ(QApplication::focusWidget(), order[i])
                      << "Tab " << i << ": " << Described(QApplication::focusWidget());
              }
              for (std::size_t i = order.size() - 1; i-- > 0;) {
                  Key(Qt::Key_Backtab);
                  EXPECT_EQ(QApplication::focusWidget(), order[i])
                      << "Backtab to " << i << ": " << Described(QApplication::focusWidget());
              }

              // The arrows from 1 of the first row: along it to Ｃ past 全 and 印, up
              // and down the rows, never out of the block.
              Key(Qt::Key_Tab);
              Key(Qt::Key_Tab);
              ASSERT_EQ(QApplication::focusWidget(), input.BanToggle[1][1]);
              int shown = 0;
              while (shown < TfrmKaimeInput::Numbers && input.BanToggle[1][shown + 1]->isVisible())
                  ++shown;
              struct TMove
              {
                  int Key, Times;
                  QWidget* To;
              };
              const TMove moves[] = {
                  {Qt::Key_Left, 1, input.BanToggle[1][1]},
                  {Qt::Key_Up, 1, input.BanToggle[1][1]},
                  {Qt::Key_Right, shown - 1, input.BanToggle[1][shown]},
                  {Qt::Key_Right, 1, input.AllButton[1]},
                  {Qt::Key_Right, 1, input.UmaSignButton[1]},
                  {Qt::Key_Right, 2, input.ClearButton[1]},
                  {Qt::Key_Down, 2, input.ClearButton[3]},
                  {Qt::Key_Down, 1, input.ClearButton[3]},
                  {Qt::Key_Up, 1, input.ClearButton[2]},
                  {Qt::Key_Left, 3, input.BanToggle[2][shown]},
                  {Qt::Key_Up, 1, input.BanToggle[1][shown]},
              };
              for (const TMove& move : moves) {
                  for (int i = 0; i < move.Times; ++i)
                      Key(move.Key);
                  EXPECT_EQ(QApplication::focusWidget(), move.To)
                      << "key " << move.Key << " x" << move.Times << ": " << Described(QApplication::focusWidget());
              }

              // Space on the numbers and the row buttons of row 1, as their clicks.
              auto picked = [&](int row) {
                  std::vector<int> numbers;
                  for (int n = 1; n <= TfrmKaimeInput::Numbers; ++n)
                      if (input.BanSelect[row][n]) numbers.push_back(n);
                  return numbers;
              };
              std::vector<int> all, marked;
              for (int n = 1; n <= TfrmKaimeInput::Numbers; ++n) {
                  const QString mark = input.lblUmaSignOf[n]->text();
                  if (input.BanToggle[1][n]->Label->text() == QStringLiteral("消") || mark == QStringLiteral("消"))
                      continue;
                  all.push_back(n);
                  if (!mark.isEmpty()) marked.push_back(n);
              }
              Key(Qt::Key_Space);
              EXPECT_EQ(picked(1), std::vector<int>{shown}) << "Space on " << shown;
              EXPECT_NE(input.BanToggle[1][shown]->Brush(), QColor(Qt::white)) << "painted picked";
              Key(Qt::Key_Space);
              EXPECT_TRUE(picked(1).empty()) << "Space again";
              Key(Qt::Key_Right);
              Key(Qt::Key_Space);
              EXPECT_EQ(picked(1), all) << "Space on 全";
              Key(Qt::Key_Right);
              Key(Qt::Key_Right);
              Key(Qt::Key_Space);
              EXPECT_TRUE(picked(1).empty()) << "Space on Ｃ";
              Key(Qt::Key_Left);
              Key(Qt::Key_Space);
              EXPECT_EQ(picked(1), marked) << "Space on 印";

              // Numbers typed in the second row; a number the digit before grew
              // into stays as it was.
              Key(Qt::Key_Down);
              Type(shown >= 12 ? "12" : "9");
              const int typed = shown >= 12 ? 12 : 9;
              EXPECT_EQ(picked(2), std::vector<int>{typed}) << "typed " << typed;
              EXPECT_EQ(QApplication::focusWidget(), input.BanToggle[2][typed]);
              Type("5");
              EXPECT_EQ(picked(2), (std::vector<int>{5, typed})) << "typed 5 after it";

              // The keyboard's mark: the toggle drawn apart from how it looks once
              // the keyboard has moved on.
              const QImage with = input.BanToggle[2][5]->grab().toImage();
              Key(Qt::Key_Left);
              EXPECT_NE(input.BanToggle[2][5]->grab().toImage(), with) << "no mark of the keyboard";
              Key(Qt::Key_Escape);
          }}});
    Press(Qt::Key_Return);
    EXPECT_EQ(keys.Done(), 1u);
    EXPECT_TRUE(keys.Faults().empty()) << keys.Faults().front();
}

// The tests above on a laptop's screen and a desktop's.
TEST(BetByKeysOnTheScreens, PicksAndBetsByKeysOnLaptopAndDesktopScreens)
{
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("BetByKeysInner.*"));
}
