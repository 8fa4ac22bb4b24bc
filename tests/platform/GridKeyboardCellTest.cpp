#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "platform/AdvStringGrid.h"
#include "platform/DefaultButton.h"
#include "support/CellPicture.h"

namespace {

// A sheet of 8 rows of 4 columns whose captions are ordinary cells, shown and active, the
// keyboard in it.
struct TSheet
{
    explicit TSheet(int labelRows, int fixedCols = 0, std::vector<int> labelCols = {})
    {
        grid.SetColCount(4);
        grid.SetRowCount(8);
        grid.SetFixedCols(fixedCols);
        grid.SetLabelRows(labelRows);
        grid.SetLabelColumns(std::move(labelCols));
        grid.SetDefaultRowHeight(21);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 4; ++c)
                grid.SetCells(c, r, QStringLiteral("%1-%2").arg(r).arg(c));
        grid.resize(400, 240);
        grid.show();
        grid.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        QApplication::processEvents();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&grid, key, modifiers);
        QApplication::processEvents();
    }
    TAdvStringGrid grid;
};

} // namespace

// The rows and columns that caption a sheet as ordinary cells are no place for the
// keyboard: the first cell it takes lies below the label rows (past rows hidden or of no
// height) and right of the fixed and label columns and of columns of no width; the keys
// that go up stop there, those that go left (Left, Home, Ctrl+Home) stop at the first data
// column, and Right and Left pass over every label column. A click still reaches them.
TEST(GridKeyboardCellTest, TheKeyboardStaysOffTheRowsAndColumnsThatLabelTheSheet)
{
    struct TCase
    {
        int LabelRows;
        int FixedCols;
        std::vector<int> LabelCols;
        bool HideFirstDataRow;
        bool NarrowFirstColumn;
        int Row, Col;             // the first cell the keyboard takes
        std::vector<int> Columns; // the columns Right goes through from there
    };
    const TCase cases[] = {
        {0, 0, {}, false, false, 0, 0, {0, 1, 2, 3}},     {1, 0, {}, false, false, 1, 0, {0, 1, 2, 3}},
        {3, 0, {}, false, false, 3, 0, {0, 1, 2, 3}},     {1, 1, {}, false, false, 1, 1, {1, 2, 3}},
        {1, 0, {}, true, false, 2, 0, {0, 1, 2, 3}},      {2, 0, {}, false, true, 2, 1, {1, 2, 3}},
        {1, 0, {0}, false, false, 1, 1, {1, 2, 3}},       {1, 0, {0, 2}, false, false, 1, 1, {1, 3}},
        {1, 1, {1}, false, false, 1, 2, {2, 3}},          {1, 0, {1}, false, true, 1, 2, {2, 3}},
        {0, 0, {0, 1, 3}, false, false, 0, 2, {2}},
    };
    for (const TCase& c : cases) {
        std::string labelCols;
        for (const int col : c.LabelCols)
            labelCols += " " + std::to_string(col);
        SCOPED_TRACE(testing::Message() << c.LabelRows << " label rows, " << c.FixedCols << " fixed columns"
                                        << ", label columns" << (labelCols.empty() ? " none" : labelCols)
                                        << (c.HideFirstDataRow ? ", the first data row of no height" : "")
                                        << (c.NarrowFirstColumn ? ", the first column of no width" : ""));
        TSheet sheet(c.LabelRows, c.FixedCols, c.LabelCols);
        TAdvStringGrid& g = sheet.grid;
        if (c.HideFirstDataRow) g.SetRowHeights(c.LabelRows, 0);
        if (c.NarrowFirstColumn) g.SetColWidths(0, 0);
        const QModelIndex first = g.FirstKeyboardCell();
        ASSERT_TRUE(first.isValid());
        EXPECT_EQ(first.row(), c.Row);
        EXPECT_EQ(first.column(), c.Col);

        const QModelIndex low = g.model()->index(6, 2);
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Up, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_PageUp, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_Home, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            g.setCurrentIndex(low);
            for (int i = 0; i < 8; ++i)
                sheet.Key(key, modifiers);
            EXPECT_EQ(g.currentIndex().row(), c.Row) << "key " << key;
        }
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Left, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_Home, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_Home, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            g.setCurrentIndex(g.model()->index(6, c.Columns.back()));
            for (int i = 0; i < 8; ++i)
                sheet.Key(key, modifiers);
            EXPECT_EQ(g.currentIndex().column(), c.Col) << "key " << key;
        }
        std::vector<int> right{g.currentIndex().column()}, left;
        for (int i = 0; i < 5; ++i) {
            sheet.Key(Qt::Key_Right);
            if (g.currentIndex().column() != right.back()) right.push_back(g.currentIndex().column());
        }
        EXPECT_EQ(right, c.Columns) << "Right goes through the columns";
        left.push_back(g.currentIndex().column());
        for (int i = 0; i < 5; ++i) {
            sheet.Key(Qt::Key_Left);
            if (g.currentIndex().column() != left.back()) left.push_back(g.currentIndex().column());
        }
        EXPECT_EQ(left, std::vector<int>(c.Columns.rbegin(), c.Columns.rend())) << "Left goes back through them";
        if (c.LabelRows > 0) {
            const QRect label = g.visualRect(g.model()->index(0, 3));
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, label.center());
            EXPECT_EQ(g.Row(), 0) << "a click reaches a label row";
        }
        for (const int col : c.LabelCols) {
            const QRect label = g.visualRect(g.model()->index(5, col));
            if (label.width() == 0) continue;
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, label.center());
            EXPECT_EQ(g.Col(), col) << "a click reaches a label column";
        }
    }
    TAdvStringGrid empty;
    EXPECT_FALSE(empty.FirstKeyboardCell().isValid());
}

// The cell the keyboard is in has a frame that its own colour does not hide: on a cell of
// no colour, of the highlight's colour, black, white or a frame's colour, whether the grid
// shows its selection or not. Its inside keeps its own look; the mark goes with the keyboard.
TEST(GridKeyboardCellTest, TheKeyboardsCellIsFramedWhateverItsColour)
{
    TSheet sheet(1);
    TAdvStringGrid& g = sheet.grid;
    const QColor highlight = g.palette().color(QPalette::Active, QPalette::Highlight);
    for (const bool shown : {true, false}) {
        for (const QColor& own : {QColor(), highlight, QColor(Qt::black), QColor(Qt::white), QColor(0x0000FF),
                                  QColor(0xFFFF00), QColor(0xFF0000)}) {
            SCOPED_TRACE(testing::Message() << (shown ? "selection shown, " : "selection not shown, ")
                                            << (own.isValid() ? own.name().toStdString() : "no colour"));
            g.SetShowSelection(shown);
            for (int r = 1; r < 8; ++r)
                g.SetCellColor(1, r, own);
            g.SetCurrentCell(1, 3);
            QApplication::processEvents();
            const QRect cell = g.visualRect(g.currentIndex());
            const QImage marked = g.viewport()->grab().toImage();
            sheet.Key(Qt::Key_Down);
            const QImage moved = g.viewport()->grab().toImage();
            EXPECT_GE(EdgeChanged(marked, moved, cell), 0.9) << "the current cell's edge is hardly marked";
            if (!shown) {
                const QPoint inside = cell.center() + QPoint(cell.width() / 4, 0);
                EXPECT_EQ(marked.pixel(inside), moved.pixel(inside)) << "the inside keeps the cell's own look";
            }
        }
    }
    // Without the keyboard the grid shows no mark of it.
    g.SetShowSelection(false);
    g.SetCurrentCell(1, 3);
    QApplication::processEvents();
    const QRect cell = g.visualRect(g.currentIndex());
    const QImage focused = g.viewport()->grab().toImage();
    g.clearFocus();
    QApplication::processEvents();
    const QImage unfocused = g.viewport()->grab().toImage();
    EXPECT_GE(EdgeChanged(focused, unfocused, cell), 0.9);
}

// A grid is a list the user reads: Tab and Backtab go on to the window's next and previous
// control, in and out of it, and the arrows move its cell. The cell it takes from Tab is
// marked at once as an arrow key marks it (its row selected). A grid whose cells the user
// fills keeps Tab between them. Rows that replace the grid's own while it has the keyboard
// get a current cell.
TEST(GridKeyboardCellTest, TabLeavesAListGridAndTheCellItTakesIsMarked)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new TAdvStringGrid(&window);
    auto* after = new QPushButton(QStringLiteral("OK"), &window);
    for (QWidget* w : std::initializer_list<QWidget*>{before, grid, after})
        layout->addWidget(w);
    auto fill = [grid](int rows) {
        grid->SetColCount(3);
        grid->SetFixedCols(1);
        grid->SetFixedRows(1);
        grid->SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r)
            grid->SetRowTexts(r, {QString::number(r), QStringLiteral("a"), QStringLiteral("b")});
    };
    fill(5);
    grid->SetRowSelect(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
        QApplication::processEvents();
    };
    auto marked = [grid] {
        return grid->currentIndex().isValid() &&
               grid->selectionModel()->isRowSelected(grid->currentIndex().row(), QModelIndex());
    };

    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex(), grid->FirstKeyboardCell()) << "right of the fixed column";
    EXPECT_TRUE(marked()) << "the cell Tab brings the keyboard to is marked";
    key(Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->Row(), 2) << "the grid keeps its cell";
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // New rows while the grid has the keyboard.
    key(Qt::Key_Tab);
    fill(0);
    fill(4);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_TRUE(marked()) << "the new rows have a marked current cell";

    // Cells the user fills take Tab one after the other.
    grid->SetEditable(true);
    const int col = grid->Col();
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->Col(), col + 1);
}

// Enter on a grid's current cell does what a double-click on it does, once for a key held
// down, where the window has no default button; where it has one (a dialog's, or one named
// to take Enter), Enter presses that button and opens nothing.
TEST(GridKeyboardCellTest, EnterOpensTheCurrentCellWhereNoDefaultButtonTakesIt)
{
    struct TCase
    {
        const char* How;
        bool Dialog;
        bool NamedDefault;
        bool Opens;
    };
    const TCase cases[] = {
        {"a window with no default button", false, false, true},
        {"a window whose default button takes Enter", false, true, false},
        {"a dialog with a default button", true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.How);
        std::unique_ptr<QWidget> window(c.Dialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(window.get());
        auto* grid = new TAdvStringGrid(window.get());
        auto* ok = new QPushButton(QStringLiteral("OK"), window.get());
        layout->addWidget(grid);
        layout->addWidget(ok);
        grid->SetColCount(2);
        grid->SetFixedRows(1);
        grid->SetRowCount(4);
        int pressed = 0;
        std::vector<std::pair<int, int>> opened;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
        QObject::connect(grid, &TAdvStringGrid::cellDoubleClicked,
                         [&](int col, int row) { opened.emplace_back(col, row); });
        if (c.Dialog) ok->setDefault(true);
        if (c.NamedDefault) PressDefaultButtonOnEnter(window.get(), ok);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid, &held);
        if (c.Opens) {
            EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{grid->Col(), grid->Row()}}));
            EXPECT_EQ(grid->Row(), 2);
            EXPECT_EQ(pressed, 0);
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_GE(pressed, 1);
        }
    }
}
