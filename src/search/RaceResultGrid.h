#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QString>
#include <QTableView>

#include "search/ClassRaceResultRows.h"

class TRaceResultGridModel;

// The detail grid of the statistics result: a table view over the light row store, so
// that half a million rows of 58 columns stay small. Rows are numbered as in a string
// grid: row 0 is the header (the column titles), data rows start at 1. A column of
// width 0 is hidden. Clicking a header sorts by that column (again: reversed), with
// Ctrl it adds the column to the sort keys; the header shows the keys.
class TRaceResultGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TRaceResultGrid(int colCount, QWidget* parent = nullptr);
    ~TRaceResultGrid() override;

    TRaceResultRows& Rows();
    const TRaceResultRows& Rows() const;

    int ColCount() const;
    // Data rows plus the header row.
    int RowCount() const;
    // Cell text (UTF-8 in the store); row 0 gives the title.
    QString Cells(int col, int row) const;
    void SetColTitle(int col, const QString& title);
    QString ColTitle(int col) const;

    // Appends an empty data row and gives its grid row number. The view catches up
    // with appended rows when it is shown or when the event loop next runs.
    int AppendRow();
    // The rows appended to Rows() directly are to be shown.
    void RowsAppended();
    void SetCell(int col, int row, std::string_view utf8);
    // Drops every data row.
    void ClearRows();
    // Lets the view show every appended row now.
    void FlushRows();

    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    void SetColAlignment(int col, Qt::Alignment alignment);
    Qt::Alignment ColAlignment(int col) const;

    // The background of the cells and the colour of the current and selected rows.
    void SetGridColor(const QColor& color);
    QColor GridColor() const;
    QColor SelectionColor() const;

    // Current row (grid numbering), 0 when there is none.
    int Row() const;
    void SetCurrentRow(int row);
    // Selects the data rows top to bottom (grid numbering).
    void SelectRows(int top, int bottom);
    // The first and last selected rows; the current row when nothing is selected.
    bool SelectionRange(int& top, int& bottom) const;

    void SortByColumns(const std::vector<TRowSortKey>& keys);

signals:
    // A data cell was clicked or double-clicked (grid numbering, row >= 1).
    void cellClicked(int col, int row);
    void cellDoubleClicked(int col, int row);

protected:
    void showEvent(QShowEvent* event) override;
    // The keyboard's cell is marked as an arrow key marks it.
    void focusInEvent(QFocusEvent* event) override;
    // Enter on a row opens it as a double-click does.
    void keyPressEvent(QKeyEvent* event) override;
    // Screen readers are told of cells by their place among the cells in view.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void OnHeaderClicked(int section);

    TRaceResultGridModel* FModel;
    std::vector<int> FWidths;
    bool FFlushPending = false;
};
