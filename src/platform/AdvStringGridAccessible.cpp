/*
 * Shows a table view to screen readers as a table of only the cells its viewport displays. Qt asks
 * GridFactory for a view's interface; for a view that GridView accepts it makes a
 * TGridTableAccessible, which measures the view anew through WindowOf and makes
 * TGridCellAccessible objects on demand, keeping their ids in cells_. Children are numbered row by
 * row within that window, headers first, so a cell's number changes as the view scrolls. Events go
 * the other way: a model index becomes such a number, and is dropped if out of view. The factory
 * must be installed before a view's interface is first asked for, because Qt keeps the one it
 * made.
 */
#include "platform/AdvStringGridAccessible.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include "platform/AdvStringGrid.h"

namespace {

// More cell interfaces than this (a user scrolling far with a screen reader) and the
// old ones are dropped; the ones in view are made again when asked for.
constexpr size_t MaxKeptCells = 8192;

// The rows or columns in view, in order: each one the viewport shows a pixel of.
template <typename At, typename Start, typename Size>
std::vector<int> SectionsInView(int extent, At at, Start start, Size size)
{
    // With rows 20 pixels high, the first starting at -5, and an extent of 40, the positions asked
    // are 0, 15 and 35: three rows, the two cut off at the edges included.
    std::vector<int> out;
    int pos = 0;
    while (pos < extent) {
        const int section = at(pos);
        // rowAt and columnAt give -1 where there is no section, so the walk ends after the last
        // row or column even if the viewport has room left.
        if (section < 0) break;
        // The one-pixel step may land on the section just added, which must not be listed twice.
        if (out.empty() || out.back() != section) out.push_back(section);
        // A section of no size does not move on: step one pixel past it.
        pos = std::max(pos + 1, start(section) + size(section));
    }
    return out;
}

// The part of the grid a screen reader is shown.
struct TViewWindow
{
    std::vector<int> rows; // model rows
    std::vector<int> cols; // model columns
    bool header = false;   // the column headers form the table's first children
};

// Nothing is kept between calls: the result holds only until the view scrolls, is resized or
// changes its sections, so callers take one window and do all their index work on it.
TViewWindow WindowOf(const QTableView* view)
{
    TViewWindow w;
    const QWidget* port = view->viewport();
    w.rows = SectionsInView(
        port->height(), [view](int y) { return view->rowAt(y); },
        [view](int r) { return view->rowViewportPosition(r); }, [view](int r) { return view->rowHeight(r); });
    w.cols = SectionsInView(
        port->width(), [view](int x) { return view->columnAt(x); },
        [view](int c) { return view->columnViewportPosition(c); }, [view](int c) { return view->columnWidth(c); });
    // The grid's fixed columns are drawn over its left edge whatever the scrolling, so
    // they are in view too.
    if (const auto* grid = qobject_cast<const TAdvStringGrid*>(view)) {
        // Limits the fixed columns to those the model has; without a model there are none.
        const int fixed = std::min(grid->FixedCols(), view->model() ? view->model()->columnCount() : 0);
        for (int c = 0; c < fixed; ++c)
            if (!view->isColumnHidden(c)) w.cols.push_back(c);
        // The fixed columns were appended after the scrolled ones and may repeat them. Columns 5,
        // 6, 7 with two fixed ones give 5, 6, 7, 0, 1, sorted to 0, 1, 5, 6, 7; unscrolled, 0, 1,
        // 2, 0, 1 becomes 0, 1, 2. IndexIn relies on this order.
        std::sort(w.cols.begin(), w.cols.end());
        w.cols.erase(std::unique(w.cols.begin(), w.cols.end()), w.cols.end());
    }
    w.header = !view->horizontalHeader()->isHidden() && !w.cols.empty();
    return w;
}

// Turns a model row or column into its place in the window, or -1 when it is not there: with
// columns 0, 1, 5, 6 in view, column 5 is at place 2. It is a binary search, so the sections must
// be ascending.
int IndexIn(const std::vector<int>& sections, int section)
{
    auto it = std::lower_bound(sections.begin(), sections.end(), section);
    return it != sections.end() && *it == section ? static_cast<int>(it - sections.begin()) : -1;
}

class TGridTableAccessible;

// One cell in view, or the header of a column in view. It follows its cell through
// sorting; its place in the table is worked out from the view each time it is asked.
class TGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // A body cell comes with a valid index and headerCol -1; a header comes with an invalid index
    // and its model column.
    TGridCellAccessible(QTableView* view, const QModelIndex& index, int headerCol)
        : view_(view), index_(index), headerCol_(headerCol)
    {
    }

    // A body cell ends with its persistent index, which turns invalid when its row is removed. A
    // header has no index, so its column is checked against the model's present count.
    bool isValid() const override
    {
        if (!view_ || !view_->model()) return false;
        return IsHeader() ? headerCol_ < view_->model()->columnCount() : index_.isValid();
    }
    // A cell has no QObject behind it, so Qt cannot find it by object: it has to be registered by
    // hand, and events about it are sent on the view with a child number.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    // Looked up through the view at each call rather than stored, so a cell never holds a pointer
    // to a table that is gone.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return IsHeader() ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        if (IsHeader()) return view_->model()->headerData(headerCol_, Qt::Horizontal, Qt::DisplayRole).toString();
        return index_.data(Qt::DisplayRole).toString();
    }

    // In screen coordinates. Header sections are placed within the header's own viewport and body
    // cells within the view's, so each is mapped from its own.
    QRect rect() const override
    {
        if (!isValid()) return {};
        if (IsHeader()) {
            const QHeaderView* h = view_->horizontalHeader();
            const QRect r(h->sectionViewportPosition(headerCol_), 0, h->sectionSize(headerCol_), h->height());
            return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QRect r = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (IsHeader()) return s;
        const QRect r = view_->visualRect(index_);
        // The cell object outlives its time on screen: once scrolled away it stays valid but
        // reports itself invisible.
        if (!r.isValid() || !view_->viewport()->rect().intersects(r)) s.invisible = true;
        if (view_->selectionMode() != QAbstractItemView::NoSelection && (index_.flags() & Qt::ItemIsSelectable)) {
            s.selectable = true;
            s.focusable = true;
            s.selected = isSelected();
            s.multiSelectable = view_->selectionMode() != QAbstractItemView::SingleSelection;
        }
        if (view_->currentIndex() == QModelIndex(index_) && view_->hasFocus()) s.focused = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Headers do not offer the cell interface, as they have no row or column index within the
        // body.
        return t == QAccessible::TableCellInterface && !IsHeader() ? static_cast<QAccessibleTableCellInterface*>(this)
                                                                   : nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && !IsHeader() && view_->selectionModel() &&
               view_->selectionModel()->isSelected(QModelIndex(index_));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    bool IsHeader() const { return headerCol_ >= 0; }
    // Tells whether this object still stands for what is asked. After a sort the persistent index
    // has moved with its row, so a cell made for row 3 may now be at row 10 and no longer match
    // index row 3.
    bool Matches(const QModelIndex& index, int headerCol) const
    {
        return headerCol >= 0 ? headerCol_ == headerCol : !IsHeader() && QModelIndex(index_) == index;
    }

private:
    // Becomes null when the view is destroyed, which isValid checks first.
    QPointer<QTableView> view_;
    QPersistentModelIndex index_;
    int headerCol_; // -1 for a body cell
};

// The grid (or its fixed-column or footer view) as a table of the cells in view.
class TGridTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TGridTableAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // The cells belong to Qt's registry of interfaces, not to this object, so they must be deleted
    // explicitly.
    ~TGridTableAccessible() override { DropCells(); }

    QTableView* View() const { return static_cast<QTableView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The header row counts as a row of children: 20 rows and 5 columns in view with headers make
    // 21 * 5 = 105.
    int childCount() const override
    {
        const TViewWindow w = WindowOf(View());
        return (static_cast<int>(w.rows.size()) + (w.header ? 1 : 0)) * static_cast<int>(w.cols.size());
    }

    // With 5 columns and headers shown, child 3 is the fourth header; child 7 is row 1, column 2,
    // which after taking off the header row is the first body row, third column.
    QAccessibleInterface* child(int index) const override
    {
        const TViewWindow w = WindowOf(View());
        const int cols = static_cast<int>(w.cols.size());
        // No columns in view means no children, and the check keeps the division below from
        // dividing by zero.
        if (index < 0 || cols == 0) return nullptr;
        int row = index / cols;
        const int col = index % cols;
        if (w.header) {
            if (row == 0) return HeaderCell(w.cols[static_cast<size_t>(col)]);
            --row;
        }
        if (row >= static_cast<int>(w.rows.size())) return nullptr;
        return BodyCell(w.rows[static_cast<size_t>(row)], w.cols[static_cast<size_t>(col)]);
    }

    // Finds the object among the kept cells and turns its key into a number, the reverse of
    // child(). Interfaces of other roles are left to the widget's own search.
    int indexOfChild(const QAccessibleInterface* iface) const override
    {
        if (!iface) return -1;
        if (iface->role() != QAccessible::Cell && iface->role() != QAccessible::ColumnHeader)
            return QAccessibleWidget::indexOfChild(iface);
        const TViewWindow w = WindowOf(View());
        for (const auto& [key, id] : cells_) {
            if (QAccessible::accessibleInterface(id) != iface) continue;
            const auto& [row, col] = key;
            const int c = IndexIn(w.cols, col);
            if (c < 0) return -1;
            const int cols = static_cast<int>(w.cols.size());
            // Key row -1 marks a header; headers come first, so its place among the columns is
            // already its child number.
            if (row < 0) return w.header ? c : -1;
            const int r = IndexIn(w.rows, row);
            return r < 0 ? -1 : (r + (w.header ? 1 : 0)) * cols + c;
        }
        return -1;
    }

    // Null unless the view itself has the focus and its current cell is in view.
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View()->currentIndex();
        if (!View()->hasFocus() || ChildNumber(current) < 0) return nullptr;
        return BodyCell(current.row(), current.column());
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint p = View()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = View()->indexAt(p);
        return index.isValid() ? BodyCell(index.row(), index.column()) : nullptr;
    }

    // Where a cell of the model stands among the children; -1 out of view.
    int ChildNumber(const QModelIndex& index) const
    {
        if (!index.isValid()) return -1;
        const TViewWindow w = WindowOf(View());
        const int r = IndexIn(w.rows, index.row());
        const int c = IndexIn(w.cols, index.column());
        if (r < 0 || c < 0) return -1;
        // The same numbering as child(): the second body row, third of 5 columns, under headers is
        // (1 + 1) * 5 + 2 = 12.
        return (r + (w.header ? 1 : 0)) * static_cast<int>(w.cols.size()) + c;
    }

    // The table interface, over the cells in view.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Row and column are places in the window, and row 0 is the first body row: unlike in child(),
    // the header row is not counted.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const TViewWindow w = WindowOf(View());
        if (row < 0 || column < 0 || row >= static_cast<int>(w.rows.size()) ||
            column >= static_cast<int>(w.cols.size()))
            return nullptr;
        return BodyCell(w.rows[static_cast<size_t>(row)], w.cols[static_cast<size_t>(column)]);
    }
    int rowCount() const override { return static_cast<int>(WindowOf(View()).rows.size()); }
    int columnCount() const override { return static_cast<int>(WindowOf(View()).cols.size()); }
    QString columnDescription(int column) const override
    {
        const TViewWindow w = WindowOf(View());
        if (column < 0 || column >= static_cast<int>(w.cols.size()) || !View()->model()) return {};
        return View()->model()->headerData(w.cols[static_cast<size_t>(column)], Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }

    // Tests only the cells in view, so the cost follows the size of the viewport, not of the
    // selection; selected cells scrolled away are not listed.
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> out;
        const QItemSelectionModel* sel = View()->selectionModel();
        if (!sel) return out;
        const TViewWindow w = WindowOf(View());
        for (int r : w.rows)
            for (int c : w.cols)
                if (sel->isSelected(View()->model()->index(r, c))) out.push_back(BodyCell(r, c));
        return out;
    }
    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        const QItemSelectionModel* sel = View()->selectionModel();
        const TViewWindow w = WindowOf(View());
        // Reports places in the window, not model rows, to agree with cellAt and selectRow.
        // Without a selection model the loop does not start.
        for (size_t i = 0; sel && i < w.rows.size(); ++i)
            if (sel->isRowSelected(w.rows[i], QModelIndex())) out.push_back(static_cast<int>(i));
        return out;
    }
    QList<int> selectedColumns() const override { return {}; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int selectedColumnCount() const override { return 0; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool isColumnSelected(int) const override { return false; }
    bool selectRow(int row) override
    {
        const TViewWindow w = WindowOf(View());
        if (row < 0 || row >= static_cast<int>(w.rows.size()) ||
            View()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        // The place in the window is turned back into a model row here; passing it on as it is
        // would select the wrong row in a scrolled view.
        View()->selectRow(w.rows[static_cast<size_t>(row)]);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    // Rows came, went or were all replaced: cells made for the old rows go; nothing is
    // made for the new ones until a screen reader asks.
    void modelChange(QAccessibleTableModelChangeEvent*) override { DropCells(); }

private:
    using TKey = std::pair<int, int>; // (model row, column); row -1 for a header

    QAccessibleInterface* HeaderCell(int col) const { return Cell({-1, col}, QModelIndex()); }
    QAccessibleInterface* BodyCell(int row, int col) const
    {
        return Cell({row, col}, View()->model()->index(row, col));
    }

    // Returns the kept object for a key, or makes and registers one. The pointer stays Qt's:
    // callers must not delete it, and it ends when the cell is replaced or DropCells runs.
    QAccessibleInterface* Cell(TKey key, const QModelIndex& index) const
    {
        auto it = cells_.find(key);
        if (it != cells_.end()) {
            // A kept cell may have moved with its row (a sort): then make a new one.
            auto* kept = static_cast<TGridCellAccessible*>(QAccessible::accessibleInterface(it->second));
            if (kept && kept->isValid() && kept->Matches(index, key.first < 0 ? key.second : -1)) return kept;
            // The old object must leave Qt's registry along with the map entry, or it would stay
            // there with nothing left to delete it.
            QAccessible::deleteAccessibleInterface(it->second);
            cells_.erase(it);
        }
        // Done before the new cell is made, so that it is not dropped with the old ones.
        if (cells_.size() >= MaxKeptCells) DropCells();
        auto* cell = new TGridCellAccessible(View(), index, key.first < 0 ? key.second : -1);
        // Registering hands the object to Qt and gives the id it is found and deleted by.
        cells_.emplace(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    void DropCells() const
    {
        for (const auto& [key, id] : cells_)
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Mutable because const queries such as child() fill it. It holds ids rather than pointers: an
    // id whose interface is gone gives null, which Cell checks.
    mutable std::map<TKey, QAccessible::Id> cells_;
};

// Defined below the table class because it needs child() of the complete type.
QList<QAccessibleInterface*> TGridCellAccessible::columnHeaderCells() const
{
    auto* table = static_cast<TGridTableAccessible*>(parent());
    if (!table || !isValid()) return {};
    const TViewWindow w = WindowOf(view_);
    const int c = IndexIn(w.cols, index_.column());
    if (!w.header || c < 0) return {};
    // The header row is the first row of children, so a column's place in the window is also its
    // header's child number.
    return {table->child(c)};
}

// A place in the window, as cellAt takes it, not the model column; -1 for a header or a column out
// of view.
int TGridCellAccessible::columnIndex() const
{
    return isValid() && !IsHeader() ? IndexIn(WindowOf(view_).cols, index_.column()) : -1;
}

int TGridCellAccessible::rowIndex() const
{
    return isValid() && !IsHeader() ? IndexIn(WindowOf(view_).rows, index_.row()) : -1;
}

// Marks the other table views shown as the grid is.
constexpr const char* CellsInViewProperty = "hoofCellsInView";

// The grid, the views it draws its fixed columns and footer with, and the views marked.
QTableView* GridView(QObject* object)
{
    // Decides for both the factory and TableOf which views get this table; the two must agree for
    // the cast in TableOf to hold.
    auto* view = qobject_cast<QTableView*>(object);
    if (!view) return nullptr;
    if (qobject_cast<TAdvStringGrid*>(view) || qobject_cast<TAdvStringGrid*>(view->parent())) return view;
    return view->property(CellsInViewProperty).toBool() ? view : nullptr;
}

QAccessibleInterface* GridFactory(const QString& className, QObject* object)
{
    // Asked once per class of the object's line; answering for the most derived one.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    QTableView* view = GridView(object);
    // Null lets Qt go on to its other factories, so other widgets keep their usual interfaces.
    return view ? new TGridTableAccessible(view) : nullptr;
}

TGridTableAccessible* TableOf(QTableView* view)
{
    // While no accessibility client is active this stops before the query, so no interface is made
    // just to send an event.
    if (!QAccessible::isActive() || !GridView(view)) return nullptr;
    return static_cast<TGridTableAccessible*>(QAccessible::queryAccessibleInterface(view));
}

void SendCellEvent(QTableView* view, QAccessible::Event type, const QModelIndex& index)
{
    TGridTableAccessible* table = TableOf(view);
    if (!table) return;
    const int child = table->ChildNumber(index);
    if (child < 0) return; // out of view: nothing a screen reader is shown
    // Sent on the view with the child's number, which a client resolves through child(); both must
    // therefore count in the same way.
    QAccessibleEvent event(view, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

namespace GridAccessibility {

void Install()
{
    // The initialiser of a local static runs once, so repeated calls, as from ShowCellsInView, do
    // not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(GridFactory);
        return true;
    }();
    (void)installed;
}

void ShowCellsInView(QTableView* view)
{
    Install();
    view->setProperty(CellsInViewProperty, true);
}

void CurrentChanged(QTableView* view, const QModelIndex& current)
{
    // A current cell can also change in a view without the focus; announcing it would draw the
    // reader away from the focused control.
    if (current.isValid() && view->hasFocus()) SendCellEvent(view, QAccessible::Focus, current);
}

void SelectionChanged(QTableView* view, const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!QAccessible::isActive()) return;
    // One event stands for the whole change, placed on the top left cell of the first range,
    // however many cells were selected.
    if (!selected.isEmpty()) SendCellEvent(view, QAccessible::SelectionAdd, selected.first().topLeft());
    if (!deselected.isEmpty()) SendCellEvent(view, QAccessible::SelectionRemove, deselected.first().topLeft());
}

} // namespace GridAccessibility
