/*
 * Shows a large table of result rows in a Qt table view backed by a separate row store, so rows
 * can be added quickly while the view catches up in batches. An append goes into the store at
 * once, and a zero-delay timer later announces the new rows to the view through the model. Sorting
 * from a header click, resetting and selecting by row also go through the model, which keeps the
 * store and the view in step. Callers count rows from 1, with row 0 as the titles, while the store
 * and the model count from 0.
 */
#include "search/RaceResultGrid.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QTimer>

#include "platform/AdvStringGrid.h"
#include "platform/AdvStringGridAccessible.h"
#include "platform/DesignScale.h"

namespace {

// Used for both the active and inactive palette groups, so the marked row looks the same when
// focus is elsewhere.
const QColor kCurrentRowColor(182, 202, 234);

} // namespace

// Adapter between the row store and the view. The store may be ahead of what the view has been
// told; Shown records how far the view has got.
class TRaceResultGridModel : public QAbstractTableModel
{
public:
    TRaceResultGridModel(int cols, QObject* parent) : QAbstractTableModel(parent), Rows(cols)
    {
        Titles.resize(static_cast<size_t>(cols));
        Alignments.resize(static_cast<size_t>(cols), Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Reports Shown rather than the store's count, because Qt requires a row count to change only
    // inside the insert or reset brackets.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Shown; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Rows.ColCount(); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Checked against the store itself, since that is what Cell reads.
        if (!index.isValid() || index.row() >= Rows.RowCount()) return {};
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(Rows.Cell(index.row(), index.column()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignments[static_cast<size_t>(index.column())]);
        case Qt::BackgroundRole:
            return Background.isValid() ? QVariant(Background) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= Rows.ColCount()) return {};
        if (role == Qt::DisplayRole) return Titles[static_cast<size_t>(section)] + SortMarker(section);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }

    void Flush()
    {
        // Announces everything appended since the last flush as one insertion. With Shown at 100
        // and 250 rows stored, rows 100 to 249 are inserted; the last index is inclusive. With
        // nothing new it does nothing, so extra calls cost little.
        const int n = Rows.RowCount();
        if (n > Shown) {
            beginInsertRows({}, Shown, n - 1);
            Shown = n;
            endInsertRows();
        }
    }

    void Reset()
    {
        // The store is emptied inside the reset bracket, so the view drops its indexes along with
        // the rows. Titles, alignments and background stay.
        beginResetModel();
        Rows.Clear();
        Shown = 0;
        endResetModel();
    }

    void Sort(const std::vector<TRowSortKey>& keys)
    {
        // Unannounced rows must be flushed first: the sort reorders the whole store, and a layout
        // change can't tell the view about added rows.
        Flush();
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        Rows.Sort(keys);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        // The sort markers are part of the header text, so the titles need repainting as well.
        // Without columns the range would end at -1.
        if (Rows.ColCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, Rows.ColCount() - 1);
    }

    void TitleChanged(int col) { emit headerDataChanged(Qt::Horizontal, col, col); }
    void AllChanged()
    {
        if (Shown > 0) emit dataChanged(index(0, 0), index(Shown - 1, Rows.ColCount() - 1));
    }

    TRaceResultRows Rows;
    std::vector<QString> Titles;
    std::vector<Qt::Alignment> Alignments;
    QColor Background;
    // Number of rows announced to the view, lower than the store's count between an append and the
    // next flush.
    int Shown = 0;

private:
    // With column 3 ascending as first key and column 1 descending as second, their titles end in
    // " ▲1" and " ▼2". A single key gets the arrow without a number.
    QString SortMarker(int col) const
    {
        const auto& keys = Rows.SortKeys();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].Col != col) continue;
            QString marker = keys[i].Ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
            if (keys.size() > 1) marker += QString::number(i + 1);
            return marker;
        }
        return {};
    }
};

TRaceResultGrid::TRaceResultGrid(int colCount, QWidget* parent)
    : QTableView(parent), FModel(new TRaceResultGridModel(colCount, this))
{
    // Half a million rows: a screen reader is shown the cells in view, not the table.
    GridAccessibility::ShowCellsInView(this);
    setModel(FModel);
    FWidths.resize(static_cast<size_t>(FModel->Rows.ColCount()), 64);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows to read, not to fill: Tab goes on to the window's next control.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->setVisible(false);
    // One fixed height for the rows means their contents need not be measured.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ScaledHeight(21));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, kCurrentRowColor);
        p.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    setPalette(p);
    // A header click sorts; it does not select the column.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, &QTableView::selectColumn);
    // A null slot drops whatever the base view connected here, so dragging across the header
    // doesn't extend a column selection.
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TRaceResultGrid::OnHeaderClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // Hiding a column reports size 0, which is skipped so that the last visible width is kept.
        if (col >= 0 && col < ColCount() && size > 0) FWidths[static_cast<size_t>(col)] = size;
    });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) { emit cellClicked(i.column(), i.row() + 1); });
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { emit cellDoubleClicked(i.column(), i.row() + 1); });
}

TRaceResultGrid::~TRaceResultGrid() = default;

TRaceResultRows& TRaceResultGrid::Rows()
{
    // Hands out the store itself. Rows appended through it stay unseen until a flush, which
    // RowsAppended schedules.
    return FModel->Rows;
}

const TRaceResultRows& TRaceResultGrid::Rows() const
{
    return FModel->Rows;
}

int TRaceResultGrid::ColCount() const
{
    return FModel->Rows.ColCount();
}

int TRaceResultGrid::RowCount() const
{
    // Counts the title row too: ten stored rows give 11, and the last valid row number is 10.
    return FModel->Rows.RowCount() + 1;
}

QString TRaceResultGrid::Cells(int col, int row) const
{
    if (col < 0 || col >= ColCount()) return {};
    // The title as it was set, without the sort marker.
    if (row == 0) return FModel->Titles[static_cast<size_t>(col)];
    if (row < 1 || row > FModel->Rows.RowCount()) return {};
    return QString::fromUtf8(FModel->Rows.Cell(row - 1, col));
}

void TRaceResultGrid::SetColTitle(int col, const QString& title)
{
    if (col < 0 || col >= ColCount()) return;
    FModel->Titles[static_cast<size_t>(col)] = title;
    FModel->TitleChanged(col);
}

QString TRaceResultGrid::ColTitle(int col) const
{
    return Cells(col, 0);
}

int TRaceResultGrid::AppendRow()
{
    const int row = FModel->Rows.AppendRow() + 1;
    RowsAppended();
    return row;
}

void TRaceResultGrid::RowsAppended()
{
    // The first append posts the timer and later ones join it, so 500 appends in one event handler
    // become a single insertion.
    if (!FFlushPending) {
        FFlushPending = true;
        QTimer::singleShot(0, this, [this] { FlushRows(); });
    }
}

void TRaceResultGrid::SetCell(int col, int row, std::string_view utf8)
{
    if (col < 0 || col >= ColCount() || row < 1 || row > FModel->Rows.RowCount()) return;
    FModel->Rows.SetCell(row - 1, col, utf8);
    // A row not yet announced needs no change signal; the view reads its cells after the flush.
    if (row <= FModel->Shown) {
        const QModelIndex i = FModel->index(row - 1, col);
        emit FModel->dataChanged(i, i);
    }
}

void TRaceResultGrid::ClearRows()
{
    FModel->Reset();
}

void TRaceResultGrid::FlushRows()
{
    // Callers may flush ahead of the timer. The timer still fires later and then announces only
    // what has been added since.
    FFlushPending = false;
    FModel->Flush();
}

int TRaceResultGrid::ColWidths(int col) const
{
    if (col < 0 || col >= ColCount()) return 0;
    // A hidden column reads as width 0, matching SetColWidths, where 0 or less hides it. The
    // stored width is in drawn pixels and is converted back to design pixels.
    return isColumnHidden(col) ? 0 : UnscaledColumn(FWidths[static_cast<size_t>(col)]);
}

void TRaceResultGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount()) return;
    if (width <= 0) {
        setColumnHidden(col, true);
        return;
    }
    // Widths are design pixels, drawn in the font in use.
    width = ScaledColumn(width);
    FWidths[static_cast<size_t>(col)] = width;
    setColumnHidden(col, false);
    setColumnWidth(col, width);
}

void TRaceResultGrid::SetColAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0 || col >= ColCount()) return;
    // Vertical centring is always added, so ColAlignment can return more flags than were passed
    // in.
    FModel->Alignments[static_cast<size_t>(col)] = alignment | Qt::AlignVCenter;
}

Qt::Alignment TRaceResultGrid::ColAlignment(int col) const
{
    return col >= 0 && col < ColCount() ? FModel->Alignments[static_cast<size_t>(col)] : Qt::Alignment();
}

void TRaceResultGrid::SetGridColor(const QColor& color)
{
    // The model's background paints the cells, while the palette's base colour covers the area
    // beyond them; both are set to match.
    FModel->Background = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    FModel->AllChanged();
}

QColor TRaceResultGrid::GridColor() const
{
    return FModel->Background.isValid() ? FModel->Background : palette().color(QPalette::Base);
}

QColor TRaceResultGrid::SelectionColor() const
{
    return palette().color(QPalette::Active, QPalette::Highlight);
}

int TRaceResultGrid::Row() const
{
    const QModelIndex i = currentIndex();
    // 0 means no current row, since data rows start at 1.
    return i.isValid() ? i.row() + 1 : 0;
}

void TRaceResultGrid::SetCurrentRow(int row)
{
    // Flushing first gives a row appended a moment ago a valid index. A row out of range leaves
    // the current cell alone, and the column is kept, or 0 if there was none.
    FlushRows();
    const QModelIndex i = FModel->index(row - 1, std::max(0, currentIndex().column()));
    if (i.isValid()) setCurrentIndex(i);
}

void TRaceResultGrid::SelectRows(int top, int bottom)
{
    FlushRows();
    const QModelIndex a = FModel->index(top - 1, 0);
    const QModelIndex b = FModel->index(bottom - 1, ColCount() - 1);
    if (!a.isValid() || !b.isValid()) return;
    // Moves the current cell without touching the selection; the next call then replaces the
    // selection in one step. SelectRows(3, 5) makes row 3 current and selects model rows 2 to 4.
    selectionModel()->setCurrentIndex(a, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TRaceResultGrid::SelectionRange(int& top, int& bottom) const
{
    // Returns the outer bounds of the selection, so gaps are included: rows 2 and 5 alone give 2
    // to 5. The list isn't taken to be in row order, hence the min and max. With nothing selected
    // the current row stands in, and without one the result is false with both bounds 0.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        top = bottom = Row();
        return top > 0;
    }
    top = bottom = rows.front().row();
    for (const QModelIndex& i : rows) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
    }
    ++top;
    ++bottom;
    return true;
}

void TRaceResultGrid::SortByColumns(const std::vector<TRowSortKey>& keys)
{
    FModel->Sort(keys);
}

void TRaceResultGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class scrolls the cell into view first, so the event can name it.
    QAbstractItemView::currentChanged(current, previous);
    GridAccessibility::CurrentChanged(this, current);
}

void TRaceResultGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    GridAccessibility::SelectionChanged(this, selected, deselected);
}

void TRaceResultGrid::showEvent(QShowEvent* event)
{
    // Rows appended before the window appears are announced here, ahead of the timer.
    FlushRows();
    QTableView::showEvent(event);
}

void TRaceResultGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    MarkKeyboardCell(*this);
}

void TRaceResultGrid::keyPressEvent(QKeyEvent* event)
{
    // Enter counts as a double click only when something is connected to that signal. A held key
    // is still consumed but emits just once.
    if (EnterOpensCell(*this, *event,
                       isSignalConnected(QMetaMethod::fromSignal(&TRaceResultGrid::cellDoubleClicked)))) {
        if (!event->isAutoRepeat()) emit cellDoubleClicked(currentIndex().column(), currentIndex().row() + 1);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// A plain click sorts by that column alone, or flips it if it is already the only key. With Ctrl,
// a new column is added as the last key and an existing one flips in place. From column 2
// ascending, Ctrl-clicking 5 sorts by 2, then 5.
void TRaceResultGrid::OnHeaderClicked(int section)
{
    std::vector<TRowSortKey> keys = FModel->Rows.SortKeys();
    auto it = std::find_if(keys.begin(), keys.end(), [section](const TRowSortKey& k) { return k.Col == section; });
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
        if (it != keys.end())
            it->Ascending = !it->Ascending;
        else
            keys.push_back({section, true});
    } else if (keys.size() == 1 && it != keys.end()) {
        it->Ascending = !it->Ascending;
    } else {
        // Also taken when several keys are set and the clicked column is one of them: it becomes
        // the only key, ascending.
        keys = {{section, true}};
    }
    SortByColumns(keys);
}
