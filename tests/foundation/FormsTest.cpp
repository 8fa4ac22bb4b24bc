/*
 * Runs window and widget helpers against real Qt objects: finding open windows by object name,
 * setting progress bars and panel texts, and inserting columns or deleting rows in a grid. A
 * QApplication must exist before any of these widgets is made. The grid tests build a fresh grid
 * for each case with FillGrid, change it once, and compare whole rows as text through RowText.
 */
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/UnitGeneralForms.h"
#include "platform/AdvStringGrid.h"

namespace {

TEST(IsFormOpen, FindsOpenFormsByExactName)
{
    QMainWindow main;
    main.setObjectName("frmMain");
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    auto* child = new QWidget;
    child->setObjectName("frmDenma");
    // The area wraps the child in a sub-window, so the form is no longer a top-level window but
    // must still be found by its own name.
    area->addSubWindow(child);
    auto* button = new QPushButton(child);
    button->setObjectName("btnOK");
    main.show();
    QApplication::processEvents();

    EXPECT_TRUE(IsFormOpen("frmMain"));
    EXPECT_TRUE(IsFormOpen("frmDenma"));
    EXPECT_FALSE(IsFormOpen("frmdenma"));
    EXPECT_FALSE(IsFormOpen("FRMMAIN"));
    EXPECT_FALSE(IsFormOpen("btnOK")); // a control is no form
    EXPECT_FALSE(IsFormOpen(""));      // unnamed windows are no match

    // A form closed with delete-on-close is gone once its deletion has run.
    auto* dialog = new QWidget;
    dialog->setObjectName("frmOdds");
    // Qt deletes the window itself after the close, so it has to be on the heap, and the pointer
    // must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    EXPECT_TRUE(IsFormOpen("frmOdds"));
    dialog->hide();
    EXPECT_TRUE(IsFormOpen("frmOdds")) << "a hidden form still exists";
    dialog->close();
    // close() only posts the deletion; this call delivers it, and without it the window could
    // still be found.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsFormOpen("frmOdds"));
}

// A 3 x 3 grid whose cells read "<col><row>".
void FillGrid(TAdvStringGrid& grid)
{
    grid.SetColCount(3);
    grid.SetFixedRows(1);
    grid.SetRowCount(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid.SetCells(c, r, QString("%1%2").arg(c).arg(r));
}

QString RowText(const TAdvStringGrid& grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells << grid.Cells(c, row);
    return cells.join('|');
}

TEST(StatusRoutines, BarsNeverSpinAndPanelsShowTheWholeText)
{
    QProgressBar bar;
    // The bar counts in int, so 2^40 can't be passed on as it is. Maximum and position shrink by
    // the same factor, 2^20, and the bar still stands at half. One bar serves all the cases, so
    // each call must set both range and value again.
    struct
    {
        long long max, pos;
        int minimum, maximum, value;
    } cases[] = {
        {0, 0, 0, 1, 0},             // nothing to count: empty, not the busy animation
        {1, 1, 0, 1, 1},             // full
        {10, 20, 0, 10, 10},         // kept within the maximum
        {1LL << 40, 1LL << 39, 0, 1 << 20, 1 << 19}, // scaled down together
    };
    for (const auto& c : cases) {
        SetProgressBar(&bar, c.max, c.pos);
        EXPECT_EQ(bar.minimum(), c.minimum) << c.max;
        EXPECT_EQ(bar.maximum(), c.maximum) << c.max;
        EXPECT_EQ(bar.value(), c.value) << c.max;
    }

    QLabel panel;
    // The narrow fixed width forces the long text to be shortened; the tool tip then keeps it
    // whole.
    panel.setFixedWidth(120);
    const QString spec = QStringLiteral("TOKURACESEDIFFBLODSNAPSLOPWOODYSCHHOSEHOYUCOMMMINGSLC");
    SetPanelText(&panel, spec);
    EXPECT_TRUE(panel.text().startsWith(QStringLiteral("TOKU")));
    EXPECT_TRUE(panel.text().endsWith(QStringLiteral("GSLC"))); // elided in the middle
    EXPECT_LT(panel.text().size(), spec.size());
    EXPECT_EQ(panel.toolTip(), spec);
    SetPanelText(&panel, QStringLiteral("短い"));
    EXPECT_EQ(panel.text(), QStringLiteral("短い"));
}

TEST(GridRoutines, InsertGridCols)
{
    struct Case
    {
        int col, count, colCount;
        const char* row0;
        const char* row1;
    };
    // The column at the given index moves right with those after it, and index 3, one past the
    // last, appends. A count of 0 or a negative index changes nothing.
    const Case cases[] = {
        {1, 2, 5, "00|||10|20", "01|||11|21"}, {0, 1, 4, "|00|10|20", "|01|11|21"}, {3, 1, 4, "00|10|20|", "01|11|21|"},
        {1, 0, 3, "00|10|20", "01|11|21"},     {-1, 2, 3, "00|10|20", "01|11|21"},
    };
    for (const Case& c : cases) {
        TAdvStringGrid grid;
        FillGrid(grid);
        InsertGridCols(grid, c.col, c.count);
        EXPECT_EQ(grid.ColCount(), c.colCount) << c.col << "," << c.count;
        EXPECT_EQ(RowText(grid, 1), c.row1) << c.col << "," << c.count;
        EXPECT_EQ(RowText(grid, 0), c.row0) << c.col << "," << c.count;
    }
}

TEST(GridRoutines, DeleteGridRow)
{
    struct Case
    {
        int row;
        const char* rows; // the grid's rows afterwards, joined by "/"
    };
    // Row 0 is the fixed row, yet it is deleted like the others. With an index outside the grid no
    // row moves up, so the last row is the one lost.
    const Case cases[] = {
        {1, "00|10|20/02|12|22"},                            // the rows below move up
        {2, "00|10|20/01|11|21"},                            // the last row: only the count drops
        {0, "01|11|21/02|12|22"},  {7, "00|10|20/01|11|21"}, // outside: the count still drops
        {-1, "00|10|20/01|11|21"},
    };
    for (const Case& c : cases) {
        TAdvStringGrid grid;
        FillGrid(grid);
        DeleteGridRow(grid, c.row);
        QStringList rows;
        for (int r = 0; r < grid.RowCount(); ++r)
            rows << RowText(grid, r);
        EXPECT_EQ(rows.join('/'), c.rows) << c.row;
    }
}

} // namespace
