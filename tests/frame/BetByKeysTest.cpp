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
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "KeyRoad.h"
#include "ScreenRuns.h"

namespace {

constexpr const char* ScreenVariable = "HOOF_BETKEYS_SCREEN";
constexpr const char* StoreVariable = "HOOF_BETKEYS_STORE";

std::string Described(const QWidget* w)
{
    if (!w) return "nothing";
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && w->objectName().isEmpty())
        name += " \"" + b->text().toStdString() + "\"";
    return name;
}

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

    // The entry table of the last racing day's second race, by keys from the main menu.
    void OpenEntryTable()
    {
        MainMenu("出馬表");
        Press(Qt::Key_End, Qt::ControlModifier);
        Press(Qt::Key_Return);
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_NE(Front(), nullptr);
        ASSERT_EQ(Front()->objectName().toStdString(), "frmDenma");
    }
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

// The tests above on a laptop's screen and a desktop's.
TEST(BetByKeysOnTheScreens, PicksAndBetsByKeysOnLaptopAndDesktopScreens)
{
    if (!qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "the run on one screen";
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SampleStore::Sample().Ready);
    TTempProgramFolder folder;
    RunOnScreensUsersHave(folder.Path(), ScreenVariable, QStringLiteral("BetByKeysInner.*"),
                          {{QString::fromLatin1(StoreVariable), QString::fromStdString(SampleStore::Sample().Root)}});
}
