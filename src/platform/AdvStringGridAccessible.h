#pragma once

class QItemSelection;
class QModelIndex;
class QTableView;

// The accessibility side of the string grid. A screen reader sees a grid as a table of
// the cells in view (with the column headers above them), not of every row: a list of
// half a million rows would otherwise have the accessibility layer walk and wrap every
// cell after each fill. The cells are numbered within the view, so the grid's events
// carry numbers of that table, sent here instead of the item views' own.
namespace GridAccessibility {

// Installs the interfaces of the grids and their fixed-column and footer views; once.
void Install();
// Another table view of many rows is shown to screen readers the same way (before
// anything asks for its interface). Its currentChanged and selectionChanged call
// QAbstractItemView's and then the two functions below, as the grid does.
void ShowCellsInView(QTableView* view);
// The grid's current cell changed (after it was scrolled into view).
void CurrentChanged(QTableView* view, const QModelIndex& current);
// Cells were selected or deselected: the first of each, as the item views report them.
void SelectionChanged(QTableView* view, const QItemSelection& selected, const QItemSelection& deselected);

} // namespace GridAccessibility
