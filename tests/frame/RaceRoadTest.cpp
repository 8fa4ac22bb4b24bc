/*
 * Drives the real main window over a sample store by menu actions and mouse double clicks. The
 * fixture builds the store, closes its index files and registers the race windows; only then does
 * a test create the main window, which opens the store again. Entries and results are reached the
 * same way: menu item, choice of day, list of races, then the race's own window. The second test
 * damages the store's files before the window opens and checks the notices shown.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/RightEdit.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "frame/FormMain.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassRaceIchiran.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormSeiseki.h"
#include "races/FormSelectKaisaibi.h"
#include "races/UnitRaceWindows.h"
#include "store/StoreLayout.h"
#include "support/RaceFixture.h"
#include "MainActionsSupport.h"

using namespace RaceFixture;

namespace {

// The sample store with one race of the sample day already run (horse 2 won), opened
// by the main window the way a user reaches races: from the main menu.
struct RaceRoadTest : testing::Test, TRaceStoreFixture, TBoxRecorder
{
    RaceRoadTest()
    {
        BuildSample();
        // Horse 2 has place 01 and horse 1 place 02, so a winner column filled from the first
        // runner instead of the place would show the wrong name.
        Store({RaceRA(RunKey, 3, '7').Str(),
               RunnerSE(RunKey, 1, 1, "2021400001", "二着馬").Set(RecSE::KakuteiJyuni, "02").Str(),
               RunnerSE(RunKey, 2, 2, "2021400002", "勝ち馬").Set(RecSE::KakuteiJyuni, "01").Str(),
               RunnerSE(RunKey, 3, 3, "2021400003", "三着馬").Set(RecSE::KakuteiJyuni, "03").Str()});
        // The main window opens the store itself and makes its own log (freeing the
        // one it finds).
        Rs->CloseIndexFiles();
        ErrorLog = nullptr;
        TMainWindowFixture::SetNoticeFlags(true, true);
        RegisterRaceWindows();
    }
    ~RaceRoadTest() override
    {
        // A braced list can hold pointers of one function type only, hence two loops. Cleared, the
        // openers cannot lead a later test into windows registered here.
        for (auto setter : {Openers::SetDenmaOpener, Openers::SetSeisekiOpener})
            setter(nullptr);
        for (auto setter : {Openers::SetDenmaListOpener, Openers::SetSeisekiListOpener})
            setter(nullptr);
        SetRaceSearchResultListProvider(nullptr);
    }

    static TfrmSelectKaisaibi* Choice()
    {
        // The menu action hands nothing back, so the dialog is looked for among the top-level
        // widgets; the visibility test passes over one that is closed but not yet deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<TfrmSelectKaisaibi*>(w); c && c->isVisible()) return c;
        return nullptr;
    }
    // Rows count as in the grid, with the heading as row 0, while the model has no heading: row 1
    // is model row 0.
    static void DoubleClickRow(TAdvStringGrid& grid, int row)
    {
        // Press, release, double click, release: as a user's double click arrives.
        const QPoint at = grid.visualRect(grid.model()->index(row - 1, 0)).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
        // An object given to deleteLater goes only when its DeferredDelete event is delivered;
        // sending it here lets the caller see at once that the dialog is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static int RowOf(TfrmRaceIchiran& list, const std::string& raceKey)
    {
        // Course and race number are enough because the list shows one day. For a key ending in
        // 0612 the course must be 06 and the number 12, compared as a number. No match gives -1,
        // which is no valid row.
        for (int r = 1; r < list.grdList->RowCount(); ++r)
            if (list.grdList->Cells(RaceIchiranCol::JyoCD, r).toStdString() == raceKey.substr(8, 2) &&
                list.grdList->Cells(RaceIchiranCol::RaceNo, r).toInt() == std::stoi(raceKey.substr(10, 2)))
                return r;
        return -1;
    }

    const std::string RunKey = Day + "0612";
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
};

} // namespace

TEST_F(RaceRoadTest, EntryTableAndResultsAreReachedFromTheMainMenu)
{
    TfrmMain window;
    window.show();
    auto* denmaItem = window.findChild<QAction*>(QStringLiteral("mnuSelectKaisaibi"));
    auto* seisekiItem = window.findChild<QAction*>(QStringLiteral("N5"));
    ASSERT_NE(denmaItem, nullptr);
    ASSERT_NE(seisekiItem, nullptr);
    ASSERT_TRUE(denmaItem->isEnabled());

    // "出馬表", the sample day, a race: its entry table.
    denmaItem->trigger();
    // A QPointer turns null when its dialog is deleted, so the check after the double click proves
    // deletion and not mere hiding.
    QPointer<TfrmSelectKaisaibi> choice(Choice());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("出馬表 開催日選択"));
    // Two rows are the heading and the single racing day on offer, so row 1 is that day.
    ASSERT_EQ(choice->grdKaisaibi->RowCount(), 2);
    EXPECT_EQ(choice->grdKaisaibi->Cells(0, 1), QStringLiteral("2024年01月06日(土)"));
    DoubleClickRow(*choice->grdKaisaibi, 1);
    EXPECT_TRUE(choice.isNull());
    TfrmRaceIchiran* list = CurrentRaceIchiran();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(list->parentWidget()), nullptr);
    EXPECT_EQ(list->edtRaceCount->text(), "4");
    const int central = RowOf(*list, CentralKey);
    ASSERT_GT(central, 0);
    DoubleClickRow(*list->grdList, central);
    ASSERT_NE(frmDenma, nullptr);
    EXPECT_EQ(frmDenma->Data().RaceKey(), CentralKey);
    EXPECT_EQ(frmDenma->Data().RaceList.size(), 4u);

    // "成績", the day, the race that was run: its results.
    seisekiItem->trigger();
    choice = Choice();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("成績 開催日選択"));
    ASSERT_EQ(choice->grdKaisaibi->RowCount(), 2);
    DoubleClickRow(*choice->grdKaisaibi, 1);
    list = CurrentRaceIchiran();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ListMode(), RaceIchiranSeisekiMode);
    const int run = RowOf(*list, RunKey);
    ASSERT_GT(run, 0);
    EXPECT_EQ(list->grdList->Cells(RaceIchiranCol::Kachiuma, run), QStringLiteral("勝ち馬"));
    DoubleClickRow(*list->grdList, run);
    TfrmSeiseki* seiseki = CurrentSeiseki();
    ASSERT_NE(seiseki, nullptr);
    EXPECT_EQ(std::string(RecRA::RaceNum.Of(seiseki->Data().RaceRecord)), "12");
    // RaceIndex counts from 0 and the grid's rows from 1 below the heading, so row 4 would be
    // index 3.
    EXPECT_EQ(seiseki->Data().RaceIndex, run - 1);
    EXPECT_TRUE(Boxes.empty());
    window.close();
}

TEST_F(RaceRoadTest, TheListAndTheResultsSayWhatTheStoreCouldNotGive)
{
    // One more race of the day, written last, and the run race's payouts and horses.
    Rs->OpenIndexFiles();
    // The win payout is 350 on horse 2. It is stored in full here, so the empty payout cell
    // expected later comes from the emptied index.
    std::string hr = TRecordBuilder("HR").Race(RunKey).Str();
    Put(hr, RecHR::Tansyo.Kumi(0), "02");
    Put(hr, RecHR::Tansyo.Pay(0), "000000350");
    std::vector<std::string> recs = {hr};
    for (int u = 1; u <= 3; ++u)
        recs.push_back(HorseUM("202140000" + std::to_string(u), "父", "母", "母父").Str());
    recs.push_back(RaceRA(Day + "0601", 10).Str());
    Store(recs);
    Rs->CloseIndexFiles();
    // A cut store: the last race and the last two horses past the end of their files,
    // the payout index emptied.
    auto cut = [](const std::string& path, std::size_t width, std::size_t records) {
        // Only the data files are shortened this way, not their indexes, which still name the lost
        // records. Cutting 2 horses takes 2 * StoreWidth::UM bytes off the end, which loses horses
        // 2 and 3 of the run race.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - width * records);
    };
    cut(GetRADatPath(), StoreWidth::RA, 1);
    cut(GetUMDatPath(), StoreWidth::UM, 2);
    std::filesystem::resize_file(GetHRIdxPath(), 0);

    TfrmMain window;
    window.show();
    window.findChild<QAction*>(QStringLiteral("N5"))->trigger();
    TfrmSelectKaisaibi* choice = Choice();
    ASSERT_NE(choice, nullptr);
    DoubleClickRow(*choice->grdKaisaibi, 1);
    TfrmRaceIchiran* list = CurrentRaceIchiran();
    ASSERT_NE(list, nullptr);
    // The day now has five races; the unreadable one is left out of the count as well as the list.
    EXPECT_EQ(list->edtRaceCount->text(), "4");
    EXPECT_FALSE(list->lblNotice->isHidden());
    EXPECT_EQ(list->lblNotice->text(),
              QStringLiteral(
                  "レースデータを読めないため、1レースを一覧に表示していません（詳しくはエラーログをご覧ください）"));

    const int run = RowOf(*list, RunKey);
    ASSERT_GT(run, 0);
    DoubleClickRow(*list->grdList, run);
    TfrmSeiseki* seiseki = CurrentSeiseki();
    ASSERT_NE(seiseki, nullptr);
    EXPECT_EQ(seiseki->grdHaito1->Cells(2, 0), QString());
    EXPECT_FALSE(seiseki->lblNotice->isHidden());
    EXPECT_EQ(seiseki->lblNotice->text(), QStringLiteral("出走馬2頭の競走馬データと払戻データを読めないため表示していま"
                                                         "せん（詳しくはエラーログをご覧ください）"));

    // The line follows the race shown: the central race's horses are all there.
    DoubleClickRow(*list->grdList, RowOf(*list, CentralKey));
    seiseki = CurrentSeiseki();
    ASSERT_NE(seiseki, nullptr);
    // The emptied payout index affects each race, so that part of the notice stays while the count
    // of horses goes.
    EXPECT_EQ(seiseki->lblNotice->text(),
              QStringLiteral("払戻データを読めないため表示していません（詳しくはエラーログをご覧ください）"));
    for (const QString& box : Boxes)
        EXPECT_FALSE(box.contains(QStringLiteral("読めない"))) << "told in the windows, not in a box";
    window.close();
}
