#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "betting/FormOdds.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "races/FormDenma.h"
#include "races/FormSeiseki.h"
#include "support/FileBytes.h"
#include "support/RaceFixture.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"

using namespace RaceFixture;

namespace {

// Nakayama 11R's line of the day file as the first writer makes it: the runners' frames and
// numbers, the marks given by slot (0-based), "　" elsewhere.
std::string CentralLine(const std::vector<std::pair<int, const char*>>& marks)
{
    const std::string none = Utf8ToSjis("　");
    std::string line = "0611";
    for (int k = 0; k < 18; ++k) {
        const int u = k + 1;
        line += u <= CentralRunners ? std::to_string(WakuOf(CentralRunners, u)) + Num(u, 2) : std::string("000");
        line += none;
    }
    for (const auto& [k, mark] : marks)
        line.replace(7 + 5 * static_cast<std::size_t>(k), 2, Utf8ToSjis(mark));
    return line + "\r\n";
}

// The sample store in a real main window: the entry table of 11R opened as the race list
// opens it, every other step by the keys a user presses.
struct MarksRoadTest : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        Road.StartOverRaceSample();
        if (HasFatalFailure()) return;
        Openers::OpenDenma(Day, "06", "11");
        Settle();
    }
    void TearDown() override { Road.Stop(); }

    void Settle() { Road.Settle(); }
    QWidget* Front() const { return Road.Front(); }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Road.Press(key, modifiers); }
    // The grid that has the keyboard, its current cell moved by the arrows onto the runner's mark.
    TAdvStringGrid* ToMarkCell(int runner)
    {
        auto* grid = qobject_cast<TAdvStringGrid*>(QApplication::focusWidget());
        EXPECT_NE(grid, nullptr) << "the keyboard in no grid";
        if (!grid) return nullptr;
        for (int i = 0; i < 20 && grid->Row() != runner; ++i)
            Press(grid->Row() < runner ? Qt::Key_Down : Qt::Key_Up);
        for (int i = 0; i < 20 && grid->Col() != 2; ++i)
            Press(grid->Col() < 2 ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_EQ(grid->Row(), runner);
        EXPECT_EQ(grid->Col(), 2);
        return grid;
    }
    // Enter on the runner's mark cell, the mark chosen in the menu by the arrows and Enter.
    void GiveMark(int runner, const char* mark)
    {
        ASSERT_NE(ToMarkCell(runner), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QMenu* popup = PopupOn(QString::fromUtf8(mark));
        ASSERT_NE(popup, nullptr) << "no marks menu";
        ASSERT_EQ(popup->activeAction()->text(), QString::fromUtf8(mark));
        QTest::keyClick(popup, Qt::Key_Return);
        Settle();
    }
    void DeleteMark(int runner)
    {
        ASSERT_NE(ToMarkCell(runner), nullptr);
        Press(Qt::Key_Delete);
    }
    void WindowMenu(const char* window)
    {
        Road.WindowMenu(window);
        ASSERT_NE(Front(), nullptr);
        ASSERT_EQ(Front()->objectName(), QLatin1String(window));
    }
    static std::string DayFile() { return ReadFileBytes(GetUmaSignDatPath(Day)); }

    TKeyRoad Road;
};

} // namespace

// A mark given in オッズ is kept when the entry table gives, and takes away, its own marks;
// the entry table shows it as soon as it is in front again.
TEST_F(MarksRoadTest, AMarkGivenInTheOddsSurvivesTheEntryTable)
{
    ASSERT_EQ(Front(), frmDenma);
    Press(Qt::Key_F10);
    ASSERT_NE(frmOdds, nullptr);
    ASSERT_EQ(Front(), frmOdds);
    GiveMark(2, "◎");
    ASSERT_EQ(DayFile(), CentralLine({{1, "◎"}}));

    Press(Qt::Key_F12);
    ASSERT_EQ(Front(), frmDenma);
    TAdvStringGrid* kihon = frmDenma->grdKihon;
    const int row = kihon->Row(), col = kihon->Col();
    EXPECT_EQ(kihon->Cells(2, 2), QStringLiteral("◎")) << "the odds' mark shows on coming forward";
    EXPECT_EQ(kihon->Row(), row);
    EXPECT_EQ(kihon->Col(), col);

    // Delete on the unmarked runner 1, a mark on runner 3, then Delete on it.
    DeleteMark(1);
    EXPECT_EQ(DayFile(), CentralLine({{1, "◎"}}));
    GiveMark(3, "○");
    EXPECT_EQ(DayFile(), CentralLine({{1, "◎"}, {2, "○"}}));
    DeleteMark(3);
    EXPECT_EQ(DayFile(), CentralLine({{1, "◎"}}));
    EXPECT_EQ(kihon->Cells(2, 2), QStringLiteral("◎"));
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
}

// The other way round, with both windows open: a mark given in the entry table is kept by the
// odds view's own marks and Delete, and each window shows the other's mark while it is behind
// and when it comes forward by the window menu; so does the results view.
TEST_F(MarksRoadTest, AMarkGivenInTheEntryTableSurvivesTheOdds)
{
    GiveMark(4, "▲");
    ASSERT_EQ(DayFile(), CentralLine({{3, "▲"}}));
    Press(Qt::Key_F9);
    ASSERT_NE(FindOpenForm(QStringLiteral("frmSeiseki")), nullptr);
    auto* seiseki = static_cast<TfrmSeiseki*>(FindOpenForm(QStringLiteral("frmSeiseki")));
    WindowMenu("frmDenma");
    Press(Qt::Key_F10);
    ASSERT_EQ(Front(), frmOdds);
    TAdvStringGrid* tanpuku = frmOdds->grdTanpuku;
    EXPECT_EQ(tanpuku->Cells(2, 4), QStringLiteral("▲"));

    DeleteMark(1);
    EXPECT_EQ(DayFile(), CentralLine({{3, "▲"}}));
    GiveMark(5, "△");
    EXPECT_EQ(DayFile(), CentralLine({{3, "▲"}, {4, "△"}}));
    EXPECT_EQ(frmDenma->grdKihon->Cells(2, 5), QStringLiteral("△")) << "the entry table behind shows it";

    // The entry table forward: its Delete on ▲ leaves △; the odds behind shows it at once.
    WindowMenu("frmDenma");
    EXPECT_EQ(frmDenma->grdKihon->Cells(2, 5), QStringLiteral("△"));
    DeleteMark(4);
    EXPECT_EQ(DayFile(), CentralLine({{4, "△"}}));
    EXPECT_TRUE(tanpuku->Cells(2, 4).trimmed().isEmpty()) << "no mark";
    EXPECT_EQ(tanpuku->Cells(2, 5), QStringLiteral("△"));
    WindowMenu("frmOdds");
    EXPECT_TRUE(tanpuku->Cells(2, 4).trimmed().isEmpty());
    GiveMark(6, "×");
    EXPECT_EQ(DayFile(), CentralLine({{4, "△"}, {5, "×"}}));

    // The results view, its rows in finishing order, shows each runner's stored mark.
    WindowMenu("frmSeiseki");
    const TAdvStringGrid* results = seiseki->Grids[0];
    int marked = 0;
    for (int r = 1; r < results->RowCount(); ++r) {
        const int horse = results->Cells(2, r).toInt();
        const QString mark = results->Cells(SeisekiMarkColumn, r);
        EXPECT_EQ(mark, horse == 5   ? QStringLiteral("△")
                        : horse == 6 ? QStringLiteral("×")
                                     : QStringLiteral("　"))
            << "horse " << horse;
        marked += mark != QStringLiteral("　");
    }
    EXPECT_EQ(marked, 2);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
}
