#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractItemModel>
#include <QApplication>
#include <QTest>

#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRows.h"
#include "search/RaceResultFixtures.h"
#include "search/RaceResultGrid.h"

// A screen reader is shown the cells in view of the statistics result, not its half a
// million rows: the table it reads is bounded by the view and follows the current cell.
TEST(RaceResultGridTest, AccessibilitySeesTheCellsInView)
{
    TRaceResultGrid grid(RaceResultColCount);
    for (int col = 0; col < RaceResultColCount; ++col)
        grid.SetColTitle(col, QStringLiteral("列%1").arg(col));
    const TRunnerRecords r("202405260511", "05", "2021104567");
    const std::string se = r.SE.Str(), nc = r.NC.Str(), hr = r.HR.Str(), nu = r.NU.Str(), um = r.UM.Str(),
                      ra = r.RA.Str();
    const int rows = 500000;
    for (int i = 0; i < rows; ++i)
        grid.Rows().AppendRecords(se, nc, hr, nu, um, ra);
    grid.Rows().SetCell(249999, RaceResultCol::HorseName, "中");
    grid.Rows().SetCell(250000, RaceResultCol::HorseName, "下");
    grid.RowsAppended();
    grid.resize(400, 300);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    QApplication::processEvents();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_TRUE(iface && iface->tableInterface());
    QAccessibleTableInterface* table = iface->tableInterface();
    const int rowsInView = grid.viewport()->height() / grid.rowHeight(0) + 1; // a part row counts
    const int colsInView = grid.viewport()->width() / grid.columnWidth(0) + 1;
    EXPECT_GT(table->rowCount(), 1);
    EXPECT_LE(table->rowCount(), rowsInView);
    EXPECT_GT(table->columnCount(), 1);
    EXPECT_LE(table->columnCount(), colsInView);
    const int cols = table->columnCount();
    EXPECT_EQ(iface->childCount(), (table->rowCount() + 1) * cols);
    // The headers first, then the cells row by row.
    ASSERT_TRUE(iface->child(0));
    EXPECT_EQ(iface->child(0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("列0"));
    EXPECT_EQ(iface->child(cols)->text(QAccessible::Name), QStringLiteral("2024"));
    EXPECT_EQ(table->cellAt(0, 3)->text(QAccessible::Name), QStringLiteral("東京"));

    // A current cell far down and to the right is scrolled to and has the focus; a key
    // moves it on.
    grid.setCurrentIndex(grid.model()->index(249999, RaceResultCol::HorseName));
    QApplication::processEvents();
    ASSERT_TRUE(iface->focusChild());
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), QStringLiteral("中"));
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_TRUE(iface->focusChild());
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), QStringLiteral("下"));
    EXPECT_EQ(grid.Row(), 250001);
    EXPECT_LE(table->rowCount(), rowsInView);
    EXPECT_LE(iface->childCount(), (rowsInView + 1) * colsInView);
}
