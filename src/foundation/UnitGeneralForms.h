#pragma once

#include <cstdint>
#include <string_view>

class QLabel;
class QProgressBar;
class QString;
class TAdvStringGrid;

// Takes a form name (ASCII, as objectName); true when an open window of the
// application has exactly this name, case included.
bool IsFormOpen(std::string_view name);

// Takes a grid, a column and a count; inserts count empty columns at that column,
// moving the later columns right. Nothing happens for count <= 0 or a negative column.
void InsertGridCols(TAdvStringGrid& grid, int col, int count);

// Takes a grid and a row; moves the texts of the later rows up one row and drops the
// last row.
void DeleteGridRow(TAdvStringGrid& grid, int row);

// Sets a progress bar from 64-bit counts (scaled down together to fit). A maximum of
// 0 shows an empty bar, never the busy animation of an empty range.
void SetProgressBar(QProgressBar* bar, std::int64_t maximum, std::int64_t position);

// Shows a text in a status panel of fixed width: elided in the middle when it does
// not fit, the whole text as the panel's tooltip.
void SetPanelText(QLabel* panel, const QString& text);
