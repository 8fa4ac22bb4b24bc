#pragma once

#include <string_view>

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
