#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QTableView>

class QKeyEvent;
class TAdvStringGridModel;

// How one cell looks. Unset members (invalid colours, no font, no alignment) fall back
// to the column's and then the grid's defaults.
struct TCellStyle
{
    Qt::Alignment alignment = {};
    QColor background;
    QColor foreground;
    std::shared_ptr<QFont> font;
    std::shared_ptr<QPixmap> picture; // drawn before the text, not stretched
};

// How a column compares when rows are sorted.
enum class TSortFormat
{
    Automatic, // numbers by value, then texts by code point
    Numeric,   // numbers by value; texts that are no number sort first
    Alphabetic,
    None,     // clicking the header does not sort by this column
    Financial // numbers by value, a unit written around the number ignored ("4歳", "¥1,200")
};

// One key of a multi-column sort.
struct TSortKey
{
    int col = 0;
    bool ascending = true;
    bool operator==(const TSortKey&) const = default;
};

// The rows of a large list held by its window as records (or compact structs): the grid
// asks for a cell's text only when it paints, copies, exports or sorts on it.
class TGridRowSource
{
public:
    virtual ~TGridRowSource() = default;
    // The text of a cell; row counts the source's rows from 0.
    virtual QString Text(int col, int row) const = 0;
    // Looks of a cell beyond the stored ones (before OnGetCellStyle); none by default.
    virtual void Style(int col, int row, TCellStyle& style) const { (void)col, (void)row, (void)style; }
};

// The string grid of every list window, on Qt's item views. Cells are addressed as in
// a string grid, (column, row), with the fixed rows counted: the fixed rows form the
// column header (several lines when there are several) and never scroll; fixed columns
// are drawn in the header colour, cannot be selected and stay in place when the grid
// scrolls sideways. Texts are UTF-8 QStrings. Rows live in one model, not in one item
// per cell, so lists of tens of thousands of rows stay light.
class TAdvStringGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TAdvStringGrid(QWidget* parent = nullptr);
    ~TAdvStringGrid() override;

    // Size. Growing adds empty cells; shrinking drops the last rows or columns.
    int ColCount() const;
    void SetColCount(int count);
    int RowCount() const;
    void SetRowCount(int count);
    int FixedRows() const;
    void SetFixedRows(int count);
    int FixedCols() const;
    void SetFixedCols(int count);
    // The last rows of the grid as a footer (totals): drawn in the header colour, kept
    // in view below the scrolling rows, never sorted and never selected. None by default.
    int FixedFooters() const;
    void SetFixedFooters(int count);

    // Cell texts; reading outside the grid gives an empty text, writing outside is ignored.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // Replaces a whole row from its first column on.
    void SetRowTexts(int row, const QStringList& texts);
    // Empties every cell and style below the fixed rows; the row count stays.
    void ClearNormalCells();
    // Replaces the rows below the fixed rows by count rows of the source, in its order
    // (rows hidden by a filter come back). The rows then sort, hide, select and read
    // back through Cells as text rows do; a cell written later shows what was written.
    void SetRowSource(std::shared_ptr<const TGridRowSource> source, int count);
    // The source row a grid row shows (after sorting), or -1 for a row of texts.
    int SourceRow(int row) const;

    // Filling many cells: views repaint once, at EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Inserts or removes whole rows (fixed rows included in the numbering).
    void InsertRows(int row, int count);
    void RemoveRows(int row, int count);

    // Sizes in design pixels (platform/DesignScale.h): drawn wider in a wider font, read
    // back as given. A hidden column keeps its width for when it is shown again. A row
    // or column may be given 0: it stays in place, only not drawn.
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    void SetDefaultRowHeight(int height);
    void AutoSizeColumn(int col);
    void AutoSizeColumns();

    // Rows hidden by a filter (fixed rows included in the numbering): they keep their
    // place among the rows, move with them when sorting, and come back with
    // UnHideAllRows. VisibleRowCount counts the rows below the fixed rows not hidden.
    void HideRow(int row);
    void UnHideAllRows();
    bool IsHiddenRow(int row) const;
    int VisibleRowCount() const;

    void HideColumn(int col);
    void UnHideColumn(int col);
    bool IsHiddenColumn(int col) const;

    // Looks: per column and per cell.
    void SetColAlignment(int col, Qt::Alignment alignment);
    void SetCellAlignment(int col, int row, Qt::Alignment alignment);
    void SetCellColor(int col, int row, const QColor& background);
    void SetCellFontColor(int col, int row, const QColor& foreground);
    void SetCellFont(int col, int row, const QFont& font);
    // A picture in the cell, loaded from a bitmap file; false when it cannot be read.
    bool SetCellPicture(int col, int row, const QString& bitmapFile);
    bool HasCellPicture(int col, int row) const;
    // The style a cell is painted with, after the OnGetCellStyle callback.
    TCellStyle CellStyle(int col, int row) const;
    // The style stored for the cell alone (no column default, no callback): lets the
    // callback and the window tell what a cell was given from what painting adds.
    TCellStyle StoredCellStyle(int col, int row) const;
    // Asked for every cell as it is painted, after the stored style is applied: lets
    // a window colour large lists without storing a style per cell.
    std::function<void(int col, int row, TCellStyle& style)> OnGetCellStyle;

    // Merged cells: the block of colSpan x rowSpan cells from (col, row) shows the text
    // and style of its first cell. Fixed rows cannot take part in a block.
    void MergeCells(int col, int row, int colSpan, int rowSpan);
    void SplitAllCells();

    // Mini-HTML cells: with this on, a cell whose text starts with "<body>" is drawn as
    // formatted text of the tags <body>, <br>, <b> and <font size=N> (N in points).
    // Off by default: every text is drawn as it stands.
    void SetHtmlCells(bool on);
    bool HtmlCells() const { return htmlCells_; }
    // A mini-HTML text as Qt rich text, and as the plain lines it shows.
    static QString MiniHtmlToRichText(const QString& text);
    static QString MiniHtmlToPlainText(const QString& text);

    // Sorting of the rows between the fixed rows and the footer, stable, by the keys in
    // order. The keys in force are read back with SortIndexes (a window stores them) and
    // restored by sorting with them again. Only the first markedKeys keys get an
    // indicator in the header (all when -1): a window may add its own tie-breaking keys
    // that the user did not choose.
    void SortByColumns(const std::vector<TSortKey>& keys, int markedKeys = -1);
    const std::vector<TSortKey>& SortIndexes() const;
    void SetColSortFormat(int col, TSortFormat format);
    // A click on a column header sorts by that column (a second click reverses it);
    // with Ctrl the column is added to the sort index instead. On by default.
    void SetSortOnHeaderClick(bool on);
    // Each indicator carries its key's number, also when only one key is marked. Off by
    // default: numbers appear once several keys are marked.
    void SetSortIndexShown(bool on);

    // Selection and editing.
    void SetRowSelect(bool on);
    // Whether the current and selected cells are drawn highlighted (on by default); off,
    // every cell shows its own colours whatever is selected.
    void SetShowSelection(bool on);
    bool ShowSelection() const { return showSelection_; }
    void SetEditable(bool on);
    int Row() const;
    int Col() const;
    void SetCurrentCell(int col, int row);
    // The first rows below the fixed rows that label the rows under them as ordinary cells
    // (a sheet whose captions scroll with it): the keyboard keeps its cell below them (Up,
    // PageUp and Ctrl+Home stop under them); a click still reaches them. None by default.
    void SetLabelRows(int count);
    // The columns that label the cells beside them as ordinary cells (a matrix's row
    // captions, a pair's numbers beside its odds): the keyboard passes over them as over the
    // fixed columns (Home, Ctrl+Home and Left stop right of them); a click still reaches
    // them. None by default.
    void SetLabelColumns(std::vector<int> cols);
    // The cell the keyboard starts in: the first row shown below the label rows, in the
    // first column that scrolls, shows and labels nothing; invalid when there is none.
    QModelIndex FirstKeyboardCell() const;

signals:
    // A cell was clicked or double-clicked; a click on the column header reports row 0.
    void cellClicked(int col, int row);
    void cellDoubleClicked(int col, int row);
    // The rows were sorted (by code or by a header click).
    void sorted();
    // A column header was clicked, with the modifier keys of that click (a window that
    // builds its own sort index reads them).
    void headerClicked(int col, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    // A grid that takes the keyboard has a current cell, marked as an arrow key marks it.
    void focusInEvent(QFocusEvent* event) override;
    // Enter on the current cell does what a double-click on it does, where the window has no
    // default button for Enter to press.
    void keyPressEvent(QKeyEvent* event) override;
    // The accessibility events of the cells in view (platform/AdvStringGridAccessible.h).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void OnHeaderClicked(int section);
    void UpdateFrozenColumns();
    void UpdateFrozenGeometry();
    void SyncFrozenSection(int col, int oldSize, int newSize);
    // Puts the rows' hidden flags into both views.
    void SyncHiddenRows();
    void UpdateFooterGeometry();
    void SyncFooterScroll();
    // Rows that replace the grid's own while it has the keyboard get a current cell once
    // they are all in.
    void OweCurrentCell();
    // Whether the keyboard's cell may stand in the column: one that scrolls, shows and is
    // no label column.
    bool KeyboardColumn(int col) const;

    TAdvStringGridModel* model_;
    QTableView* frozen_; // the fixed columns, drawn over the left edge
    QTableView* footer_; // the footer rows, below the scrolling rows
    bool sortOnHeaderClick_ = true;
    bool showSelection_ = true;
    int labelRows_ = 0;
    std::vector<int> labelCols_;
    Qt::KeyboardModifiers headerModifiers_; // of the last press on a header
    std::vector<int> widths_;
    bool viewsHaveHiddenRows_ = false;
    bool htmlCells_ = false;
    bool viewsHaveFooter_ = false;
    int footerHeight_ = 0;
    bool placingFooter_ = false;
    bool cellOwed_ = false; // a check for a current cell is queued
};

// The cell the keyboard is in shows as it does once an arrow key has moved it: its row or
// cell selected where the view selects and nothing is selected yet (a selection the user
// made stays as it is).
void MarkKeyboardCell(QAbstractItemView& view);

// Whether a key is an Enter that opens the view's current cell as a double-click does: no
// default button of the window takes it, a double-click does something there, and there is a
// current cell.
bool EnterOpensCell(const QAbstractItemView& view, const QKeyEvent& key, bool doubleClickActs);
