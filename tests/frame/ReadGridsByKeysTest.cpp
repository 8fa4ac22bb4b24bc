// Grids the user only reads are reached and scrolled by keys alone, and a tab bar's scroll
// arrows are no stop of the tab order: through the real main window over the sample store,
// on a laptop's screen and a desktop's.
#include <cstdio>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/AdvStringGrid.h"
#include "search/FormRaceResultSearch.h"
#include "services/DataServiceFactory.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"
#include "ScreenRuns.h"

namespace {

constexpr const char* ScreenVariable = "HOOF_READ_GRIDS_SCREEN";
constexpr const char* StoreVariable = "HOOF_READ_GRIDS_STORE";

// Whether a cell shows in the grid's view: whole, or over the whole view where it is larger.
bool Shows(const TAdvStringGrid& grid, const QModelIndex& index)
{
    const QRect cell = grid.visualRect(index);
    const QRect view = grid.viewport()->rect();
    auto along = [](int from, int to, int viewFrom, int viewTo) {
        return to - from <= viewTo - viewFrom ? from >= viewFrom && to <= viewTo : from <= viewFrom && to >= viewTo;
    };
    return along(cell.left(), cell.right(), view.left(), view.right()) &&
           along(cell.top(), cell.bottom(), view.top(), view.bottom());
}

QModelIndex LastCell(const TAdvStringGrid& grid)
{
    const QAbstractItemModel* model = grid.model();
    return model->index(model->rowCount() - 1, model->columnCount() - 1);
}

struct ReadGridsInner : testing::Test, TKeyRoad, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by the tests on the screens";
        // The central service installed: its set-up opens.
        DataServiceFactory::SetPresence(TFeedService::JV, TDataServicePresence::Present);
        Start(StoreVariable);
    }
    void TearDown() override { Stop(); }

    QWidget* FrontNamed(const char* form)
    {
        QWidget* front = Front();
        return front && front->objectName() == QLatin1String(form) ? front : nullptr;
    }
    // Tab, as a user presses it, until the keyboard is on the widget; false when it never is.
    // Every stop on the way is a control: no box that only holds one.
    bool TabTo(const QWidget* target, int presses = 60)
    {
        for (int i = 0; i < presses && QApplication::focusWidget() != target; ++i) {
            Press(Qt::Key_Tab);
            if (testing::Test::HasFatalFailure()) return false;
            EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget()))
                << "Tab stops on " << Described(QApplication::focusWidget());
        }
        return QApplication::focusWidget() == target;
    }
    // The list's first row opened by Enter: Tab to the grid, Ctrl+Home, Enter.
    void OpenFirstRow(const char* gridName)
    {
        QWidget* front = Front();
        ASSERT_NE(front, nullptr);
        auto* grid = front->findChild<TAdvStringGrid*>(QLatin1String(gridName));
        ASSERT_TRUE(grid && grid->RowCount() > grid->FixedRows()) << gridName << " has no rows";
        ASSERT_TRUE(TabTo(grid)) << "Tab reaches no " << gridName;
        Press(Qt::Key_Home, Qt::ControlModifier);
        Press(Qt::Key_Return);
    }

    // Each grid named, on whichever page of the window holds it: Tab takes the keyboard into
    // it, Ctrl+End makes its last row's last cell current and scrolls it into view, and
    // Ctrl+Home brings back the first. The grid shows no selection meanwhile.
    void ScrollByKeys(const char* window, const std::vector<QString>& grids)
    {
        QWidget* front = FrontNamed(window);
        ASSERT_NE(front, nullptr) << window << " is not in front";
        for (const QString& name : grids) {
            SCOPED_TRACE(name.toStdString());
            auto* grid = front->findChild<TAdvStringGrid*>(name);
            ASSERT_NE(grid, nullptr);
            auto* pages = front->findChild<QTabWidget*>();
            ASSERT_NE(pages, nullptr);
            // The page that holds the grid, turned to by Ctrl+PageDown.
            for (int i = 0; i < pages->count() && !grid->isVisible(); ++i)
                Press(Qt::Key_PageDown, Qt::ControlModifier);
            if (!grid->isVisible()) continue; // a page this person has none of
            ASSERT_TRUE(TabTo(grid)) << "Tab never reaches the grid";
            const QModelIndex last = LastCell(*grid);
            const bool cut = !Shows(*grid, last) || grid->horizontalScrollBar()->isVisible();
            Press(Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(grid->currentIndex(), last) << "Ctrl+End stops short of the last cell";
            EXPECT_TRUE(Shows(*grid, grid->currentIndex()))
                << "the last cell is not scrolled into view: cell " << grid->visualRect(grid->currentIndex()).x() << ","
                << grid->visualRect(grid->currentIndex()).y() << " " << grid->visualRect(grid->currentIndex()).width()
                << "x" << grid->visualRect(grid->currentIndex()).height() << " in a view of "
                << grid->viewport()->width() << "x" << grid->viewport()->height();
            EXPECT_FALSE(grid->selectionModel()->hasSelection()) << "the grid shows a selection it draws none of";
            Press(Qt::Key_Home, Qt::ControlModifier);
            EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
            EXPECT_TRUE(Shows(*grid, grid->currentIndex()));
            std::printf("%s %s: %s, reached and scrolled by keys\n", window, qPrintable(name), cut ? "cut" : "whole");
            if (cut) ++CutGrids;
        }
    }

    int CutGrids = 0;
};

} // namespace

TEST_F(ReadGridsInner, PersonProfilesAndPedigreeScrollByKeys)
{
    struct TProfile
    {
        const char* Button;
        const char* List;
        const char* ListGrid;      // of central people
        const char* LocalListGrid; // of local people, on the list's next page
        const char* Window;
        std::vector<QString> Grids;
    };
    auto person = [](const char* p) {
        std::vector<QString> grids;
        for (const char* year : {"Honnen", "Zennen"})
            for (const char* kind : {"Jyo", "Kyori"})
                grids.push_back(QStringLiteral("grd%1ChakuKaisu%2%3")
                                    .arg(QLatin1String(p), QLatin1String(year), QLatin1String(kind)));
        return grids;
    };
    auto jockeyGrids = person("JRA");
    for (const QString& g : person("NAR"))
        jockeyGrids.push_back(g);
    const TProfile profiles[] = {
        {"btnKisyu", "frmKisyuIchiran", "grdKihonKS", "grdKihonNK_Chiho", "frmKisyuInfo", jockeyGrids},
        {"btnChokyosi", "frmChokyosiIchiran", "grdKihonCH", "grdKihonNC_Chiho", "frmChokyosiInfo", jockeyGrids},
        {"btnBanusi",
         "frmBanusiIchiran",
         "grdKihonBN",
         "grdKihonNN_Chiho",
         "frmBanusiInfo",
         {QStringLiteral("grdJRAChakuKaisu"), QStringLiteral("grdNARChakuKaisu")}},
        {"btnSeisansya",
         "frmSeisansyaIchiran",
         "grdKihonBR",
         "grdKihonNB_Chiho",
         "frmSeisansyaInfo",
         {QStringLiteral("grdJRAChakuKaisu"), QStringLiteral("grdNARChakuKaisu")}},
    };
    for (const TProfile& profile : profiles) {
        SCOPED_TRACE(profile.Window);
        StartButton(profile.Button);
        ASSERT_NE(FrontNamed(profile.List), nullptr);
        OpenFirstRow(profile.ListGrid);
        ScrollByKeys(profile.Window, profile.Grids);
        if (HasFatalFailure()) return;
        Press(Qt::Key_F12);
        // A local person, whose racecourses sit in a scroll box of their own.
        Press(Qt::Key_PageDown, Qt::ControlModifier);
        OpenFirstRow(profile.LocalListGrid);
        ScrollByKeys(profile.Window, profile.Grids);
        if (HasFatalFailure()) return;
        Press(Qt::Key_F12);
        Press(Qt::Key_F12);
    }

    // A horse's pedigree, from 競走馬一覧's search.
    StartButton("btnKyosoba");
    ASSERT_NE(FrontNamed("frmKyosobaIchiran"), nullptr);
    auto* search = Front()->findChild<QAbstractButton*>(QStringLiteral("btnSearch"));
    ASSERT_TRUE(TabTo(search));
    Press(Qt::Key_Space);
    OpenFirstRow("grdKihonUM");
    ScrollByKeys("frmKyosobaInfo", {QStringLiteral("grdGodai")});
    if (HasFatalFailure()) return;

    // At the laptop's screen the window's first size cuts them.
    if (qEnvironmentVariable(ScreenVariable) == QLatin1String("1366x768"))
        EXPECT_GT(CutGrids, 0) << "no grid was cut: the test shows nothing";
}

TEST_F(ReadGridsInner, TabGoesFromTheTabBarToThePageNeverToItsArrows)
{
    StartButton("btnRaceResultSearch");
    if (auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch"))))
        search->SetThisYearProvider([] { return 2026; });
    ASSERT_NE(FrontNamed("frmRaceResultSearch"), nullptr);
    ASSERT_TRUE(TabTo(Front()->findChild<QWidget*>(QStringLiteral("edtYear1"))));
    Type("2024");
    Press(Qt::Key_Return);
    QWidget* result = FrontNamed("frmRaceResultData");
    ASSERT_NE(result, nullptr);
    auto* pages = result->findChild<QTabWidget*>(QStringLiteral("pagRaceResult"));
    ASSERT_NE(pages, nullptr);
    QTabBar* bar = pages->tabBar();
    bool arrows = false;
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
        arrows = arrows || arrow->isVisible();
    std::printf("frmRaceResultData: %s\n", arrows ? "the tab bar shows its arrows" : "the tabs fit");
    if (!arrows) GTEST_SKIP() << "the tabs fit: no arrows to pass";

    // Forwards from 選択行抽出 and back from the page's grid.
    ASSERT_TRUE(TabTo(result->findChild<QWidget*>(QStringLiteral("btnExtractSelectRow"))));
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar) << "Tab goes to " << Described(QApplication::focusWidget());
    Press(Qt::Key_Tab);
    QWidget* page = pages->currentWidget();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (focus == page || page->isAncestorOf(focus)))
        << "Tab from the tab bar goes to " << Described(focus);
    Press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), bar) << "Backtab goes to " << Described(QApplication::focusWidget());
}

TEST_F(ReadGridsInner, SimpleSetupOutlineScrollsByKeys)
{
    // 中央簡易セットアップ from the start menu's ▼, by keys.
    if (!FrontNamed("frmMainManu")) WindowMenu("frmMainManu");
    ASSERT_TRUE(TabTo(Front()->findChild<QWidget*>(QStringLiteral("btnPopupDownload"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr) << "no menu opened";
    auto chosen = [popup] {
        return popup->activeAction() &&
               popup->activeAction()->text().startsWith(QStringLiteral("中央簡易セットアップ"));
    };
    for (int i = 0; i < 20 && !chosen(); ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_TRUE(chosen());
    bool opened = false, reached = false, last = false, shown = false, selection = true, cut = false;
    AnswerNextModal([&](QWidget* dialog) {
        opened = true;
        auto* grid = dialog->findChild<TAdvStringGrid*>(QStringLiteral("grdSimpleSetupOutline"));
        if (grid) {
            for (int i = 0; i < 30 && QApplication::focusWidget() != grid; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QApplication::processEvents();
            }
            reached = QApplication::focusWidget() == grid;
            cut = !Shows(*grid, LastCell(*grid));
            if (reached) {
                QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
                QApplication::processEvents();
                last = grid->currentIndex() == LastCell(*grid);
                shown = Shows(*grid, grid->currentIndex());
                selection = grid->selectionModel()->hasSelection();
            }
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    QTest::keyClick(popup, Qt::Key_Return);
    Settle();
    ASSERT_TRUE(opened) << "the set-up did not open";
    std::printf("frmJVLink grdSimpleSetupOutline: %s\n", cut ? "cut" : "whole");
    EXPECT_TRUE(reached) << "Tab never reaches the outline";
    EXPECT_TRUE(last) << "Ctrl+End stops short of the last cell";
    EXPECT_TRUE(shown) << "the last cell is not scrolled into view";
    EXPECT_FALSE(selection) << "the outline shows a selection it draws none of";
}

// The tests above on a laptop's screen and a desktop's.
TEST(ReadGridsOnTheScreens, OnLaptopAndDesktopScreens)
{
    RunOverSampleStoreOnScreens(ScreenVariable, StoreVariable, QStringLiteral("ReadGridsInner.*"));
}
