#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"

namespace {

// A grid with one fixed row of captions and the given body rows, shown offscreen.
class GridFixture : public testing::Test
{
protected:
    void Fill(const std::vector<QStringList>& body, const QStringList& captions = {"名前", "数", "メモ"})
    {
        grid.SetColCount(static_cast<int>(captions.size()));
        grid.SetFixedRows(1);
        grid.SetRowCount(static_cast<int>(body.size()) + 1);
        grid.SetRowTexts(0, captions);
        for (size_t r = 0; r < body.size(); ++r)
            grid.SetRowTexts(static_cast<int>(r) + 1, body[r]);
        grid.resize(500, 400);
        grid.show();
        QApplication::processEvents();
    }

    QStringList Column(int col) const
    {
        QStringList out;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
            out << grid.Cells(col, r);
        return out;
    }

    static void Click(QWidget* target, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool twice = false)
    {
        auto send = [&](QEvent::Type type) {
            QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
            QApplication::sendEvent(target, &e);
        };
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonRelease);
        if (twice) {
            send(QEvent::MouseButtonDblClick);
            send(QEvent::MouseButtonRelease);
        }
    }

    void ClickHeader(int col, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QHeaderView* header = grid.horizontalHeader();
        QPoint pos(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
        Click(header->viewport(), pos, modifiers);
    }

    QPoint CellCenter(int col, int row) const
    {
        return grid.visualRect(grid.model()->index(row - grid.FixedRows(), col)).center();
    }

    TAdvStringGrid grid;
};

TEST_F(GridFixture, CellsSizesAndCaptions)
{
    Fill({{"a", "1", "x"}, {"b", "2", "y"}});
    EXPECT_EQ(grid.Cells(0, 0), "名前");
    EXPECT_EQ(grid.Cells(1, 2), "2");
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "名前");
    // Outside the grid: empty reads, ignored writes.
    EXPECT_EQ(grid.Cells(3, 1), "");
    EXPECT_EQ(grid.Cells(-1, 1), "");
    EXPECT_EQ(grid.Cells(0, 9), "");
    grid.SetCells(5, 1, "z");
    grid.SetCells(0, 9, "z");
    EXPECT_EQ(grid.Cells(5, 1), "");

    // Growing keeps texts and adds empty cells; shrinking drops the last rows.
    grid.SetRowCount(5);
    EXPECT_EQ(grid.Cells(0, 2), "b");
    EXPECT_EQ(grid.Cells(0, 4), "");
    grid.SetCells(0, 4, "e");
    EXPECT_EQ(grid.Cells(0, 4), "e");
    grid.SetRowCount(2);
    EXPECT_EQ(grid.model()->rowCount(), 1);
    grid.SetColCount(2);
    EXPECT_EQ(grid.Cells(2, 1), "");

    // Two fixed rows make a two-line header.
    grid.SetRowCount(3);
    grid.SetFixedRows(2);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "名前\na");
    EXPECT_EQ(grid.model()->rowCount(), 1);

    grid.InsertRows(1, 2);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.Cells(0, 3), "a");
    grid.RemoveRows(1, 2);
    EXPECT_EQ(grid.Cells(0, 1), "a");
    EXPECT_EQ(grid.RowCount(), 3);

    // The one editable grid writes typed text back into its cells.
    QModelIndex cell = grid.model()->index(0, 1);
    EXPECT_FALSE(cell.flags() & Qt::ItemIsEditable);
    grid.SetEditable(true);
    EXPECT_TRUE(cell.flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->setData(cell, "typed"));
    EXPECT_EQ(grid.Cells(1, 2), "typed");

    grid.ClearNormalCells();
    EXPECT_EQ(grid.Cells(0, 2), "");
    EXPECT_EQ(grid.Cells(0, 0), "名前");
    EXPECT_EQ(grid.RowCount(), 3);
}

TEST_F(GridFixture, SortsByTwoColumns)
{
    Fill({{"b", "10", "1"},
          {"a", "9", "2"},
          {"c", "10", "3"},
          {"a", "1,000", "4"},
          {"d", "", "5"},
          {"e", "x", "6"},
          {"a", "9", "7"}});

    struct Case
    {
        const char* name;
        std::vector<TSortKey> keys;
        QStringList memo;
    };
    const Case cases[] = {
        // Numbers by value (9 before 10, 1,000 last), texts after numbers, ties in input order.
        {"number then name", {{1, true}, {0, true}}, {"2", "7", "1", "3", "4", "5", "6"}},
        {"number descending then name", {{1, false}, {0, true}}, {"6", "5", "4", "1", "3", "2", "7"}},
        {"name then number descending", {{0, true}, {1, false}}, {"4", "2", "7", "1", "3", "5", "6"}},
    };
    for (const Case& c : cases) {
        grid.SortByColumns({{2, true}}); // back to the input order
        grid.SortByColumns(c.keys);
        EXPECT_EQ(Column(2), c.memo) << c.name;
        EXPECT_EQ(grid.SortIndexes(), c.keys) << c.name;
        EXPECT_EQ(grid.Cells(0, 0), "名前") << "fixed row stays";
    }

    grid.SetColSortFormat(1, TSortFormat::Alphabetic);
    grid.SortByColumns({{1, true}, {2, true}});
    EXPECT_EQ(Column(1), (QStringList{"", "1,000", "10", "10", "9", "9", "x"}));
}

TEST_F(GridFixture, HeaderClicksBuildTheSortIndex)
{
    Fill({{"b", "2", "1"}, {"a", "2", "2"}, {"a", "1", "3"}});
    std::vector<int> clicked;
    int sorts = 0;
    QObject::connect(&grid, &TAdvStringGrid::cellClicked, [&](int col, int row) { clicked.push_back(col * 10 + row); });
    QObject::connect(&grid, &TAdvStringGrid::sorted, [&] { ++sorts; });

    ClickHeader(0);
    EXPECT_EQ(Column(2), (QStringList{"2", "3", "1"}));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "名前 ▲");
    ClickHeader(0);
    EXPECT_EQ(Column(2), (QStringList{"1", "2", "3"}));
    ClickHeader(1, Qt::ControlModifier);
    EXPECT_EQ(grid.SortIndexes(), (std::vector<TSortKey>{{0, false}, {1, true}}));
    EXPECT_EQ(Column(2), (QStringList{"1", "3", "2"}));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "数 ▲2");
    EXPECT_EQ(clicked, (std::vector<int>{0, 0, 10}));
    EXPECT_EQ(sorts, 3);

    // A column that must not sort, and a grid that sorts only by code.
    grid.SetColSortFormat(2, TSortFormat::None);
    ClickHeader(2);
    EXPECT_EQ(grid.SortIndexes().size(), 2u);
    grid.SetSortOnHeaderClick(false);
    ClickHeader(0);
    EXPECT_EQ(grid.SortIndexes().size(), 2u);
    EXPECT_EQ(sorts, 3);
}

TEST_F(GridFixture, WindowSortIndexMarksOnlyTheUsersKeys)
{
    // A window that builds its own index: it hears the click with its modifiers and
    // adds tie-breaking keys that get no indicator.
    Fill({{"b", "2", "1"}, {"a", "2", "2"}, {"a", "1", "3"}});
    grid.SetSortOnHeaderClick(false);
    std::vector<std::pair<int, Qt::KeyboardModifiers>> heard;
    QObject::connect(&grid, &TAdvStringGrid::headerClicked,
                     [&](int col, Qt::KeyboardModifiers m) { heard.emplace_back(col, m); });
    ClickHeader(1, Qt::ShiftModifier);
    ClickHeader(0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, 1);
    EXPECT_TRUE(heard[0].second & Qt::ShiftModifier);
    EXPECT_EQ(heard[1].first, 0);
    EXPECT_FALSE(heard[1].second & Qt::ShiftModifier);
    EXPECT_TRUE(grid.SortIndexes().empty());

    auto header = [&](int col) { return grid.model()->headerData(col, Qt::Horizontal).toString(); };
    struct
    {
        std::vector<TSortKey> keys;
        int marked;
        bool numbered;
        QStringList headers;
        QStringList order; // column 2
    } cases[] = {
        {{{1, true}, {0, false}, {2, true}}, 2, false, {"名前 ▼2", "数 ▲1", "メモ"}, {"3", "1", "2"}},
        {{{1, false}, {0, true}}, 1, false, {"名前", "数 ▼", "メモ"}, {"2", "1", "3"}},
        {{{1, false}, {0, true}}, 1, true, {"名前", "数 ▼1", "メモ"}, {"2", "1", "3"}},
        {{{9, true}, {2, false}}, 2, true, {"名前", "数", "メモ ▼1"}, {"3", "2", "1"}}, // a key outside the grid
        {{{0, true}}, 0, true, {"名前", "数", "メモ"}, {"3", "2", "1"}},                // stable: ties keep their order
    };
    for (const auto& c : cases) {
        grid.SetSortIndexShown(c.numbered);
        grid.SortByColumns(c.keys, c.marked);
        EXPECT_EQ((QStringList{header(0), header(1), header(2)}), c.headers) << c.marked;
        EXPECT_EQ(Column(2), c.order) << c.marked;
    }
}

TEST_F(GridFixture, HiddenColumnsKeepTextAndWidth)
{
    Fill({{"b", "2", "1"}, {"a", "1", "2"}});
    grid.SetColWidths(1, 77);
    grid.HideColumn(1);
    EXPECT_TRUE(grid.IsHiddenColumn(1));
    EXPECT_FALSE(grid.IsHiddenColumn(0));
    EXPECT_EQ(grid.ColWidths(1), 77);
    grid.SetColWidths(1, 60); // remembered while hidden
    EXPECT_EQ(grid.Cells(1, 1), "2");
    grid.SortByColumns({{1, true}});
    EXPECT_EQ(Column(0), (QStringList{"a", "b"}));
    grid.UnHideColumn(1);
    EXPECT_FALSE(grid.IsHiddenColumn(1));
    EXPECT_EQ(grid.ColWidths(1), 60);
    // Out of range asks are harmless.
    grid.HideColumn(9);
    EXPECT_EQ(grid.ColWidths(9), 0);
}

TEST_F(GridFixture, CellLooksArePaintedAndFollowTheirRow)
{
    Fill({{"b", "2", "1"}, {"a", "1", "2"}});
    grid.SetColAlignment(1, Qt::AlignRight);
    grid.SetCellColor(0, 1, QColor(Qt::red));
    grid.SetCellFontColor(0, 1, QColor(Qt::blue));
    QFont bold = grid.font();
    bold.setBold(true);
    grid.SetCellFont(0, 1, bold);
    grid.SetCellAlignment(2, 2, Qt::AlignHCenter);

    auto role = [&](int col, int row, int r) { return grid.model()->index(row - 1, col).data(r); };
    EXPECT_EQ(role(0, 1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(role(0, 1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_TRUE(role(0, 1, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(role(0, 2, Qt::BackgroundRole).isValid());
    EXPECT_EQ(role(1, 2, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(role(2, 2, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(role(2, 1, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignVCenter);

    // The red cell is red on screen, and moves with its row when sorted.
    // Painted as in a row that is not selected (the shown grid holds the keyboard, whose row is).
    auto pixelAt = [&](int col, int row) {
        grid.clearSelection();
        QPoint p = CellCenter(col, row) + QPoint(grid.columnWidth(col) / 4, 0);
        return grid.viewport()->grab().toImage().pixelColor(p);
    };
    // The style may shade a brush slightly; red stays clearly red.
    auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    EXPECT_TRUE(isRed(pixelAt(0, 1)));
    grid.SortByColumns({{0, true}});
    EXPECT_EQ(grid.Cells(0, 2), "b");
    EXPECT_EQ(grid.CellStyle(0, 2).background, QColor(Qt::red));
    EXPECT_FALSE(grid.CellStyle(0, 1).background.isValid());
    EXPECT_TRUE(isRed(pixelAt(0, 2)));
    EXPECT_FALSE(isRed(pixelAt(0, 1)));

    // A window can colour cells as they are painted instead of storing styles.
    grid.OnGetCellStyle = [](int col, int row, TCellStyle& style) {
        if (col == 1 && row == 1) style.background = QColor(Qt::green);
    };
    grid.viewport()->update();
    EXPECT_EQ(pixelAt(1, 1).green(), 255);
    EXPECT_LT(pixelAt(1, 1).red(), 60);
    EXPECT_TRUE(isRed(pixelAt(0, 2)));
}

TEST_F(GridFixture, ClicksReportGridCells)
{
    Fill({{"a", "1", "x"}, {"b", "2", "y"}});
    std::vector<std::pair<int, int>> clicks, doubles;
    QObject::connect(&grid, &TAdvStringGrid::cellClicked, [&](int c, int r) { clicks.emplace_back(c, r); });
    QObject::connect(&grid, &TAdvStringGrid::cellDoubleClicked, [&](int c, int r) { doubles.emplace_back(c, r); });

    Click(grid.viewport(), CellCenter(1, 2));
    Click(grid.viewport(), CellCenter(2, 1), Qt::NoModifier, true);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}}));
    EXPECT_EQ(doubles, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 2);

    // The current row follows its row through a sort.
    grid.SortByColumns({{0, false}});
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Cells(0, grid.Row()), "a");
}

TEST_F(GridFixture, FixedColumnsStayAndCannotBeSelected)
{
    std::vector<QStringList> body;
    for (int i = 0; i < 30; ++i)
        body.push_back({QString::number(i), "text", "more"});
    Fill(body);
    grid.SetFixedCols(1);
    for (int c = 0; c < 3; ++c)
        grid.SetColWidths(c, 300);
    grid.resize(400, 300);
    QApplication::processEvents();

    auto* frozen = grid.findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->width(), 300);
    EXPECT_FALSE(grid.model()->index(0, 0).flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(grid.model()->index(0, 1).flags() & Qt::ItemIsSelectable);

    // Scrolled sideways and down, the fixed column still shows the same row numbers.
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    grid.verticalScrollBar()->setValue(5);
    QApplication::processEvents();
    EXPECT_EQ(frozen->verticalScrollBar()->value(), grid.verticalScrollBar()->value());
    EXPECT_EQ(frozen->horizontalScrollBar()->value(), 0);

    std::vector<std::pair<int, int>> clicks;
    QObject::connect(&grid, &TAdvStringGrid::cellClicked, [&](int c, int r) { clicks.emplace_back(c, r); });
    QPoint inFrozen = frozen->visualRect(frozen->model()->index(6, 0)).center();
    Click(frozen->viewport(), inFrozen);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, 7}}));

    grid.SetFixedCols(0);
    EXPECT_FALSE(frozen->isVisible());
}

// The fixed column's title needs less room than the others': after Ctrl+End the last row
// shows whole in the grid and beside it in the fixed column, whatever the grid's height
// (each height over a row's, so every part-row at the bottom).
TEST_F(GridFixture, CtrlEndShowsTheLastRowWholeBesideAFixedColumn)
{
    std::vector<QStringList> body;
    for (int i = 0; i < 60; ++i)
        body.push_back({QString::number(i), "名前", "more"});
    Fill(body, {"No", "名前\nﾅﾏｴ", "通算Ｒ数"});
    grid.SetFixedCols(1);
    for (int c = 0; c < 3; ++c)
        grid.SetColWidths(c, 300);
    grid.setFocus();
    grid.SetCurrentCell(1, 1);
    auto* frozen = grid.findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    const int last = grid.model()->rowCount() - 1;
    for (int height = 300; height <= 300 + grid.rowHeight(0); ++height) {
        grid.resize(400, height);
        QApplication::processEvents();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(grid.currentIndex().row(), last);
        // Less the grid line under it, which the next row draws.
        const QRect cell = grid.visualRect(grid.currentIndex()).adjusted(0, 0, 0, -1);
        EXPECT_TRUE(cell.top() >= 0 && cell.bottom() < grid.viewport()->height())
            << "at " << height << ": the last row's top " << cell.top() << ", bottom " << cell.bottom() << " in a view "
            << grid.viewport()->height() << " high";
        EXPECT_EQ(frozen->rowViewportPosition(last), grid.rowViewportPosition(last)) << "at " << height;
        QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    }
}

TEST_F(GridFixture, LargeListFillsAndSortsThroughTheModel)
{
    grid.SetColCount(3);
    grid.SetFixedRows(1);
    const int rows = 30000;
    grid.BeginUpdate();
    grid.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        int key = (r * 7919) % rows;
        grid.SetCells(0, r, QString::number(key % 100));
        grid.SetCells(1, r, QString::number(key));
    }
    grid.EndUpdate();
    grid.resize(300, 200);
    grid.show();
    grid.SortByColumns({{0, true}, {1, false}});
    for (int r = 2; r <= rows; ++r) {
        int a0 = grid.Cells(0, r - 1).toInt(), b0 = grid.Cells(0, r).toInt();
        ASSERT_LE(a0, b0) << r;
        if (a0 == b0) ASSERT_GT(grid.Cells(1, r - 1).toInt(), grid.Cells(1, r).toInt()) << r;
    }
}

} // namespace

// A screen reader is shown the cells in view and the headers, not half a million rows;
// the cells read right as the grid scrolls, and the focus follows the current cell.
// (Without a screen reader the offscreen platform sends no accessibility events.)
TEST(AdvStringGridTest, AccessibilitySeesTheCellsInView)
{
    TAdvStringGrid grid;
    grid.SetColCount(3);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    const int rows = 500000;
    grid.BeginUpdate();
    grid.SetRowCount(rows + 1);
    grid.SetRowTexts(0, {"番", "名前", "数"});
    for (int r = 1; r <= rows; ++r)
        grid.SetCells(0, r, QString::number(r));
    grid.SetCells(1, 1, QStringLiteral("一"));
    grid.SetCells(1, 250000, QStringLiteral("中"));
    grid.SetCells(1, 250001, QStringLiteral("下"));
    grid.EndUpdate();
    grid.resize(400, 300);
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    QApplication::processEvents();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_TRUE(iface && iface->tableInterface());
    QAccessibleTableInterface* table = iface->tableInterface();
    const int inView = grid.viewport()->height() / grid.rowHeight(0) + 1; // a part row counts
    EXPECT_GT(table->rowCount(), 1);
    EXPECT_LE(table->rowCount(), inView);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(iface->childCount(), (table->rowCount() + 1) * 3);
    // The headers first, then the cells row by row.
    ASSERT_TRUE(iface->child(1));
    EXPECT_EQ(iface->child(1)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("名前"));
    EXPECT_EQ(iface->child(3)->text(QAccessible::Name), QStringLiteral("1"));
    EXPECT_EQ(iface->child(4)->text(QAccessible::Name), QStringLiteral("一"));
    EXPECT_EQ(iface->indexOfChild(iface->child(4)), 4);
    const int last = table->rowCount() - 1;
    EXPECT_EQ(table->cellAt(last, 0)->text(QAccessible::Name), QString::number(last + 1));
    EXPECT_EQ(iface->child(iface->childCount()), nullptr);
    // The fixed-column view is bounded the same way.
    for (QTableView* part : grid.findChildren<QTableView*>()) {
        QAccessibleInterface* partIface = QAccessible::queryAccessibleInterface(part);
        ASSERT_TRUE(partIface);
        EXPECT_LE(partIface->childCount(), (inView + 1) * 3);
    }

    // A current cell far down is scrolled to and has the focus; a key moves it on.
    grid.SetCurrentCell(1, 250000);
    QApplication::processEvents();
    ASSERT_TRUE(iface->focusChild());
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), QStringLiteral("中"));
    EXPECT_TRUE(iface->focusChild()->state().selected);
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_TRUE(iface->focusChild());
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), QStringLiteral("下"));
    const int focusedAt = iface->indexOfChild(iface->focusChild());
    ASSERT_GE(focusedAt, 3);
    QAccessibleInterface* focused = iface->child(focusedAt);
    ASSERT_TRUE(focused && focused->tableCellInterface());
    EXPECT_TRUE(focused->state().focused);
    EXPECT_EQ(table->cellAt(focused->tableCellInterface()->rowIndex(), 0)->text(QAccessible::Name),
              QStringLiteral("250001"));
    EXPECT_LE(iface->childCount(), (inView + 1) * 3);

    // Refilling the rows leaves the table as bounded, reading the new texts.
    grid.BeginUpdate();
    grid.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        grid.SetCells(0, r, QString::number(rows - r));
    grid.EndUpdate();
    QApplication::processEvents();
    EXPECT_LE(table->rowCount(), inView);
    EXPECT_EQ(iface->childCount(), (table->rowCount() + 1) * 3);
    const QString firstShown = table->cellAt(0, 0)->text(QAccessible::Name);
    EXPECT_EQ(firstShown, grid.Cells(0, grid.rowAt(0) + 1));
}

TEST(AdvStringGridTest, HiddenRowsFollowTheirRowsAndHeadingsShowBlue)
{
    TAdvStringGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(4);
    grid.SetFixedRows(1);
    for (int r = 1; r < 4; ++r)
        grid.SetCells(0, r, QString::number(r));
    grid.HideRow(1);
    EXPECT_EQ(grid.VisibleRowCount(), 2);
    EXPECT_TRUE(grid.isRowHidden(0));
    // Sorting moves the hidden flag with its row.
    grid.SortByColumns({{0, false}});
    EXPECT_EQ(grid.Cells(0, 3), QStringLiteral("1"));
    EXPECT_TRUE(grid.IsHiddenRow(3));
    EXPECT_TRUE(grid.isRowHidden(2));
    EXPECT_FALSE(grid.isRowHidden(0));
    grid.UnHideAllRows();
    EXPECT_EQ(grid.VisibleRowCount(), 3);
    EXPECT_FALSE(grid.isRowHidden(2));

    grid.SetCells(1, 1, QStringLiteral("<font color=\"#0000ff\">平地</font>"));
    const QModelIndex cell = grid.model()->index(0, 1);
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("平地"));
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_FALSE(grid.model()->index(1, 0).data(Qt::ForegroundRole).isValid());
}

TEST_F(GridFixture, AgeSortsAsNumberWithItsUnitIgnored)
{
    Fill({{"a", "10歳"}, {"b", "2歳"}, {"c", ""}, {"d", "3歳"}, {"e", "¥1,200"}}, {"名", "齢"});
    // As plain numbers these would not read: texts compare by code point ("10歳" before "2歳").
    grid.SortByColumns({{1, true}});
    EXPECT_EQ(Column(0), QStringList({"c", "a", "b", "d", "e"}));
    grid.SetColSortFormat(1, TSortFormat::Financial);
    grid.SortByColumns({{1, true}});
    EXPECT_EQ(Column(1), QStringList({"", "2歳", "3歳", "10歳", "¥1,200"}));
    grid.SortByColumns({{1, false}});
    EXPECT_EQ(Column(0), QStringList({"e", "a", "d", "b", "c"}));
}

TEST_F(GridFixture, MergedBlocksShowTheirFirstCell)
{
    Fill({{"top", "x"}, {"", "y"}, {"", "z"}, {"next", "w"}}, {"代", "名"});
    grid.MergeCells(0, 1, 1, 3);
    EXPECT_EQ(grid.rowSpan(0, 0), 3);
    EXPECT_EQ(grid.columnSpan(0, 0), 1);
    // The block takes the rows' heights together; the next cell starts below it.
    EXPECT_EQ(grid.visualRect(grid.model()->index(0, 0)).top(), grid.visualRect(grid.model()->index(0, 1)).top());
    EXPECT_EQ(grid.visualRect(grid.model()->index(0, 0)).bottom(), grid.visualRect(grid.model()->index(2, 1)).bottom());
    EXPECT_EQ(grid.visualRect(grid.model()->index(2, 0)), grid.visualRect(grid.model()->index(0, 0)));
    QModelIndex hit = grid.indexAt(CellCenter(0, 3));
    EXPECT_EQ(hit.row(), 0);
    // A block reaching past the last row is cut at it; fixed rows take no part.
    grid.MergeCells(1, 3, 1, 9);
    EXPECT_EQ(grid.rowSpan(2, 1), 2);
    grid.MergeCells(1, 0, 1, 2);
    EXPECT_EQ(grid.rowSpan(0, 1), 1);
    grid.SplitAllCells();
    EXPECT_EQ(grid.rowSpan(0, 0), 1);
}

TEST_F(GridFixture, MiniHtmlCellsAreDrawnFormattedOnlyWhenSwitchedOn)
{
    const QString html = "<body><br><font size=12><b>テスト</b></font><br>2010年</body>";
    EXPECT_EQ(TAdvStringGrid::MiniHtmlToPlainText(html), "\nテスト\n2010年");
    const QString rich = TAdvStringGrid::MiniHtmlToRichText(html);
    EXPECT_TRUE(rich.contains("font-size:12pt")) << rich.toStdString();
    EXPECT_FALSE(rich.contains("<font"));

    Fill({{html}}, {"代"});
    grid.SetRowHeights(1, 80);
    grid.SetColWidths(0, 200);
    QApplication::processEvents();
    const QImage raw = grid.viewport()->grab().toImage();
    grid.SetHtmlCells(true);
    QApplication::processEvents();
    const QImage drawn = grid.viewport()->grab().toImage();
    EXPECT_NE(raw, drawn);
    // The text itself stays as set.
    EXPECT_EQ(grid.Cells(0, 1), html);
    grid.SetHtmlCells(false);
    QApplication::processEvents();
    EXPECT_EQ(grid.viewport()->grab().toImage(), raw);
}

TEST_F(GridFixture, FooterStaysLastAndInView)
{
    std::vector<QStringList> body;
    for (int i = 0; i < 40; ++i)
        body.push_back({QString::number(i % 7), QString::number(i), "row"});
    body.push_back({"", "999", "合計"});
    Fill(body);
    grid.SetFixedFooters(1);
    grid.resize(400, 300);
    QApplication::processEvents();
    const int footerRow = grid.RowCount() - 1;

    // Sorting, by code or by the header, never moves the footer; the index reads back
    // and, stored, puts refilled rows in the same order again.
    grid.SortByColumns({{0, false}, {1, true}});
    ClickHeader(1, Qt::ControlModifier);
    const std::vector<TSortKey> saved = grid.SortIndexes();
    EXPECT_EQ(saved, (std::vector<TSortKey>{{0, false}, {1, false}}));
    EXPECT_EQ(grid.Cells(2, footerRow), "合計");
    EXPECT_EQ(Column(1).front(), "34");
    const QStringList order = Column(1);
    grid.SortByColumns({{1, true}});
    grid.SortByColumns(saved);
    EXPECT_EQ(Column(1), order);

    // The footer is drawn in its own strip below the rows, cannot be selected, and the
    // last body row scrolls into view above it.
    auto views = grid.findChildren<QTableView*>();
    QTableView* footer = nullptr;
    for (QTableView* v : views)
        if (v->isVisible() && !v->isRowHidden(footerRow - 1)) footer = v;
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(grid.isRowHidden(footerRow - 1));
    EXPECT_GE(footer->geometry().top(), grid.viewport()->geometry().bottom());
    EXPECT_EQ(footer->model()->index(footerRow - 1, 2).data().toString(), "合計");
    EXPECT_FALSE(grid.model()->index(footerRow - 1, 1).flags() & Qt::ItemIsSelectable);
    QApplication::processEvents();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QRect last = grid.visualRect(grid.model()->index(footerRow - 2, 1));
    EXPECT_TRUE(grid.viewport()->rect().contains(last)) << last.bottom() << " " << grid.viewport()->height();
    // Sideways the footer scrolls with the rows.
    grid.SetColWidths(2, 900);
    QApplication::processEvents();
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    EXPECT_GT(footer->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(footer->horizontalScrollBar()->value(), grid.horizontalScrollBar()->value());

    // Without a footer the last row is an ordinary row again.
    grid.SetFixedFooters(0);
    QApplication::processEvents();
    EXPECT_FALSE(grid.isRowHidden(footerRow - 1));
    EXPECT_FALSE(footer->isVisible());
    grid.SortByColumns({{1, false}});
    EXPECT_EQ(Column(1).front(), "999");
}

// A grid whose captions are ordinary cells: no fixed rows, rows and columns of size 0
// that keep their place, stored colours read apart from those added at paint time,
// and no selection drawn over a cell's own colours.
TEST(AdvStringGridTest, CaptionCellsZeroSizesAndNoSelectionHighlight)
{
    TAdvStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetDefaultRowHeight(21);
    for (int r = 0; r < 4; ++r)
        grid.SetRowTexts(r, {QStringLiteral("c%1").arg(r), QStringLiteral("x%1").arg(r), QStringLiteral("y%1").arg(r)});
    grid.SetRowHeights(2, 0);
    grid.SetColWidths(1, 0);
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();

    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_FALSE(grid.horizontalHeader()->isVisible());
    EXPECT_EQ(grid.Cells(0, 0), "c0") << "row 0 is an ordinary cell";
    EXPECT_EQ(grid.RowHeights(2), 0);
    EXPECT_EQ(grid.ColWidths(1), 0);
    EXPECT_FALSE(grid.IsHiddenColumn(1)) << "a column of width 0 keeps its place";
    EXPECT_EQ(grid.rowViewportPosition(3), 2 * 21) << "the row of height 0 takes no space";
    EXPECT_EQ(grid.columnViewportPosition(2), grid.columnWidth(0));
    grid.SetRowHeights(2, 21);
    EXPECT_EQ(grid.RowHeights(2), 21);

    // Stored colours stay apart from the callback's.
    grid.SetCellColor(2, 1, QColor(0xFF, 0x40, 0x00));
    grid.OnGetCellStyle = [&grid](int col, int row, TCellStyle& style) {
        if (row == 1 && grid.StoredCellStyle(col, row).background != QColor(0xFF, 0x40, 0x00))
            style.background = QColor(0xC0, 0xC0, 0xC0);
    };
    EXPECT_EQ(grid.CellStyle(0, 1).background, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(grid.CellStyle(2, 1).background, QColor(0xFF, 0x40, 0x00));
    EXPECT_EQ(grid.StoredCellStyle(2, 1).background, QColor(0xFF, 0x40, 0x00));
    EXPECT_FALSE(grid.StoredCellStyle(0, 1).background.isValid());
    EXPECT_FALSE(grid.StoredCellStyle(9, 9).background.isValid());

    // A selected cell keeps its own colour when the selection is not shown.
    auto pixel = [&grid](int col, int row) {
        const QRect rect = grid.visualRect(grid.model()->index(row, col));
        return grid.viewport()->grab().toImage().pixelColor(rect.center() + QPoint(rect.width() / 4, 0));
    };
    grid.SetCellColor(0, 3, QColor(0x40, 0xFF, 0xFF));
    grid.SetCurrentCell(0, 3);
    grid.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(grid.ShowSelection());
    EXPECT_NE(pixel(0, 3), QColor(0x40, 0xFF, 0xFF)) << "shown: the highlight covers the cell";
    grid.SetShowSelection(false);
    EXPECT_EQ(pixel(0, 3), QColor(0x40, 0xFF, 0xFF));
    EXPECT_EQ(grid.Row(), 3) << "the current cell is still known";
}

// Widths and heights are design pixels: drawn wider in a wider font, read back (and so
// saved) as given, also after the user drags a column and after hiding it.
TEST(AdvStringGridTest, SizesAreDesignPixelsDrawnInTheFontsScale)
{
    SetDesignScale(1.5);
    TAdvStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetFixedRows(1);
    grid.SetColWidths(1, 48);
    grid.SetDefaultRowHeight(18);
    grid.SetRowCount(6);
    grid.SetRowHeights(2, 20);
    const int padding = ScaledColumn(48) - Scaled(48);
    EXPECT_EQ(grid.columnWidth(1), 72 + padding);
    EXPECT_EQ(grid.ColWidths(1), 48);
    EXPECT_EQ(grid.rowHeight(1), 30);
    EXPECT_EQ(grid.RowHeights(2), 20);
    EXPECT_EQ(grid.rowHeight(4), 27) << "the other rows take the scaled default";
    grid.HideColumn(1);
    EXPECT_EQ(grid.ColWidths(1), 48);
    grid.UnHideColumn(1);
    EXPECT_EQ(grid.columnWidth(1), 72 + padding);
    grid.horizontalHeader()->resizeSection(1, 90 + padding);
    EXPECT_EQ(grid.ColWidths(1), 60) << "a dragged width is kept in design pixels";
    SetDesignScale(1);
}

TEST(DesignScaleTest, MeasuresTheFontAndScalesAWindowOnce)
{
    SetDesignScale(0);
    EXPECT_GE(DesignScale(), 1.0);
    SetDesignScale(1.25);
    for (int n : {0, 1, 7, 22, 48, 333, 1029}) {
        EXPECT_EQ(Unscaled(Scaled(n)), n) << n;
        EXPECT_EQ(UnscaledColumn(ScaledColumn(n)), n) << n;
    }
    // A column widened to hold a text: the least design width that does.
    for (int pixels = 1; pixels < 400; ++pixels) {
        const int design = UnscaledColumnHolding(pixels);
        EXPECT_GE(ScaledColumn(design), pixels) << pixels;
        EXPECT_LT(ScaledColumn(design - 1), pixels) << pixels;
    }

    // Fixed sizes and hand-placed controls grow; what a layout sizes is left to it.
    QWidget form;
    form.resize(400, 200);
    auto* placed = new QWidget(&form);
    placed->setGeometry(8, 16, 80, 40);
    auto* fixed = new QWidget(placed);
    fixed->setFixedWidth(20);
    ScaleDesignSizes(&form);
    ScaleDesignSizes(&form);
    EXPECT_EQ(placed->geometry(), QRect(10, 20, 100, 50));
    EXPECT_EQ(fixed->minimumWidth(), 25);
    EXPECT_EQ(fixed->maximumWidth(), 25);
    EXPECT_EQ(form.size(), QSize(400, 200)) << "a window's own size is the frame's to set";
    SetDesignScale(1);
}

// A font whose Japanese lines are laid out taller than its glyphs need: windows and
// rows take the taller lines, one-line controls only the height their line needs, centred
// where the design put them; a control that wraps its text keeps the taller room.
TEST(DesignScaleTest, OneLineControlsAreAsHighAsTheirLineNeeds)
{
    SetDesignScale(1.25, 1.5, 1.0);
    QWidget form;
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(8, 20, 80, 22);
    auto* combo = new QComboBox(&form);
    combo->setGeometry(100, 20, 80, 22);
    auto* wrapped = new QLabel(QStringLiteral("長い説明の文"), &form);
    wrapped->setWordWrap(true);
    wrapped->setGeometry(8, 60, 80, 22);
    auto* panel = new QWidget(&form);
    panel->setGeometry(8, 100, 200, 40);
    auto* layout = new QHBoxLayout(panel);
    auto* fixedEdit = new QLineEdit;
    fixedEdit->setFixedHeight(22);
    auto* fixedPanel = new QWidget;
    fixedPanel->setFixedHeight(22);
    layout->addWidget(fixedEdit);
    layout->addWidget(fixedPanel);
    ScaleDesignSizes(&form);

    for (QWidget* control : {static_cast<QWidget*>(edit), static_cast<QWidget*>(combo)}) {
        SCOPED_TRACE(control->metaObject()->className());
        const int need = std::max(22, control->minimumSizeHint().height());
        ASSERT_LT(need, 33) << "the font needs the whole room";
        EXPECT_EQ(control->height(), need);
        EXPECT_EQ(control->y(), 30 + (33 - need) / 2) << "not centred in its room";
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << "cut";
    }
    EXPECT_EQ(wrapped->geometry(), QRect(10, 90, 100, 33));
    EXPECT_EQ(fixedEdit->height(), std::max(22, fixedEdit->minimumSizeHint().height()));
    EXPECT_EQ(fixedEdit->minimumHeight(), fixedEdit->maximumHeight()) << "no longer of a fixed height";
    EXPECT_EQ(fixedPanel->minimumHeight(), 33);
    EXPECT_EQ(panel->height(), 60);
    SetDesignScale(1);
}

namespace {

// Rows made from numbers when asked for, counting what the grid asks.
class TNumberRows : public TGridRowSource
{
public:
    explicit TNumberRows(std::vector<int> keys) : keys_(std::move(keys)) {}
    QString Text(int col, int row) const override
    {
        ++reads;
        const int k = keys_[static_cast<size_t>(row)];
        switch (col) {
        case 0:
            return QString::number(k % 7); // ties for a second key
        case 1:
            return k % 5 == 0 ? QStringLiteral("－") : QString::number(k); // some no number
        case 2:
            return QStringLiteral("%1歳").arg(k % 11); // a unit around the number
        default:
            return QStringLiteral("名%1").arg(k % 13);
        }
    }
    void Style(int col, int row, TCellStyle& style) const override
    {
        if (col == 3 && keys_[static_cast<size_t>(row)] % 2) style.foreground = Qt::red;
    }
    mutable long long reads = 0;

private:
    std::vector<int> keys_;
};

std::vector<std::vector<QString>> AllCells(const TAdvStringGrid& g)
{
    std::vector<std::vector<QString>> out;
    for (int r = 0; r < g.RowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < g.ColCount(); ++c)
            row.push_back(g.Cells(c, r) + (g.IsHiddenRow(r) ? QStringLiteral("|hidden") : QString()) +
                          (g.CellStyle(c, r).foreground.isValid() ? QStringLiteral("|red") : QString()));
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace

// A grid over a row source reads, sorts, filters and takes written cells exactly as the
// same rows given as texts; the sort reads each key cell once, not once per comparison.
TEST(AdvStringGridTest, SourceRowsBehaveAsTheirTexts)
{
    std::vector<int> keys;
    for (int i = 0; i < 400; ++i)
        keys.push_back((i * 7919 + 13) % 1000);
    auto source = std::make_shared<TNumberRows>(keys);
    TAdvStringGrid bySource, byTexts;
    for (TAdvStringGrid* g : {&bySource, &byTexts}) {
        g->SetColCount(4);
        g->SetFixedRows(1);
        g->SetRowCount(1);
        g->SetRowTexts(0, {"a", "b", "c", "d"});
        g->SetColSortFormat(1, TSortFormat::Numeric);
        g->SetColSortFormat(2, TSortFormat::Financial);
        g->SetColSortFormat(3, TSortFormat::Alphabetic);
    }
    bySource.SetRowSource(source, static_cast<int>(keys.size()));
    byTexts.BeginUpdate();
    byTexts.SetRowCount(1 + static_cast<int>(keys.size()));
    for (int r = 0; r < static_cast<int>(keys.size()); ++r)
        for (int c = 0; c < 4; ++c) {
            byTexts.SetCells(c, r + 1, source->Text(c, r));
            if (keys[static_cast<size_t>(r)] % 2 && c == 3) byTexts.SetCellFontColor(c, r + 1, Qt::red);
        }
    byTexts.EndUpdate();
    EXPECT_EQ(bySource.RowCount(), 401);
    EXPECT_EQ(bySource.SourceRow(1), 0);
    EXPECT_EQ(byTexts.SourceRow(1), -1);
    ASSERT_EQ(AllCells(bySource), AllCells(byTexts));

    const std::vector<std::vector<TSortKey>> sorts = {
        {{0, true}, {1, false}}, {{1, true}}, {{2, false}, {3, true}}, {{3, true}, {0, false}}, {}};
    for (const auto& sort : sorts) {
        source->reads = 0;
        bySource.SortByColumns(sort);
        EXPECT_EQ(source->reads, static_cast<long long>(sort.size() * keys.size()));
        byTexts.SortByColumns(sort);
        ASSERT_EQ(AllCells(bySource), AllCells(byTexts)) << sort.size();
    }
    // Filters, written cells (an empty one too) and new rows follow their rows.
    for (TAdvStringGrid* g : {&bySource, &byTexts}) {
        g->SortByColumns({{1, true}});
        g->HideRow(3);
        g->SetCells(3, 5, QStringLiteral("書いた"));
        g->SetCells(1, 6, QString());
        g->InsertRows(7, 1);
        g->SetCells(0, 7, QStringLiteral("新"));
        g->SortByColumns({{0, false}, {2, true}});
    }
    EXPECT_EQ(AllCells(bySource), AllCells(byTexts));
    // A new source replaces every row below the header, filters gone.
    bySource.SetRowSource(std::make_shared<TNumberRows>(std::vector<int>{3, 1}), 2);
    EXPECT_EQ(bySource.RowCount(), 3);
    EXPECT_EQ(bySource.Cells(0, 0), QStringLiteral("a"));
    EXPECT_EQ(bySource.Cells(1, 2), QStringLiteral("1"));
    EXPECT_FALSE(bySource.IsHiddenRow(1) || bySource.IsHiddenRow(2));
    bySource.ClearNormalCells();
    EXPECT_EQ(bySource.Cells(1, 2), QString());
}

// 100,000 source rows: shown, sorted and read by a screen reader, the grid formats the
// cells in view, not the list.
TEST(AdvStringGridTest, LargeSourceSortsAndShowsOnlyTheCellsInView)
{
    const int rows = 100000;
    std::vector<int> keys;
    for (int i = 0; i < rows; ++i)
        keys.push_back(static_cast<int>((static_cast<long long>(i) * 7919) % rows));
    auto source = std::make_shared<TNumberRows>(keys);
    TAdvStringGrid grid;
    grid.SetColCount(4);
    grid.SetFixedRows(1);
    grid.SetRowTexts(0, {"a", "b", "c", "d"});
    grid.SetColSortFormat(1, TSortFormat::Numeric);
    grid.SetRowSource(source, rows);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();
    EXPECT_LT(source->reads, 2000);

    grid.SortByColumns({{1, false}});
    // Numbers descending, then the cells that are no number, in their old order.
    for (int r = 2; r <= rows; ++r) {
        bool okA = false, okB = false;
        const int a = grid.Cells(1, r - 1).toInt(&okA), b = grid.Cells(1, r).toInt(&okB);
        if (okA && okB) {
            ASSERT_GT(a, b) << r;
        }
        if (!okA) {
            ASSERT_FALSE(okB) << r;
            ASSERT_LT(grid.SourceRow(r - 1), grid.SourceRow(r)) << r;
        }
    }
    EXPECT_EQ(grid.Cells(1, 1), QString::number(rows - 1));

    source->reads = 0;
    grid.SetCurrentCell(1, 60000);
    QApplication::processEvents();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_TRUE(iface && iface->tableInterface());
    QAccessibleTableInterface* table = iface->tableInterface();
    const int inView = grid.viewport()->height() / grid.rowHeight(0) + 1;
    EXPECT_LE(table->rowCount(), inView);
    ASSERT_TRUE(iface->focusChild());
    EXPECT_EQ(iface->focusChild()->text(QAccessible::Name), grid.Cells(1, 60000));
    for (int i = 0; i < iface->childCount(); ++i)
        ASSERT_TRUE(iface->child(i));
    EXPECT_EQ(table->cellAt(0, 1)->text(QAccessible::Name), grid.Cells(1, grid.rowAt(0) + 1));
    EXPECT_LT(source->reads, 2000);
}
