#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The CSV files of the result windows: every visible column of every row (the header
// row first), each cell between double quotes, lines ending in CR LF, CP932 text.

// What is written: a table read cell by cell (UTF-8 texts).
struct TCsvSource
{
    int RowCount = 0; // the header row included
    int ColCount = 0;
    std::function<bool(int col)> ColVisible;
    std::function<std::string(int col, int row)> Cell;
    // Optional, for tables of texts kept once by id in each column: the id of a cell
    // (NoId: ask Cell) and the text of an id of a column. Each distinct text of a column
    // is then converted once.
    static constexpr unsigned NoId = ~0u;
    std::function<unsigned(int col, int row)> CellId;
    std::function<const std::string&(int col, unsigned id)> IdText;
    // Optional, for tables that write their own rows: appends the row's cells of the
    // columns given (in the file's form: quoted, CP932, "," before each column above 0)
    // and gives true, or false to have the row read through Cell.
    std::function<bool(int row, const std::vector<int>& cols, std::string& out)> AppendCells;
};

// A cell as the file holds it: between quotes, a quote inside doubled, in CP932.
std::string CsvQuotedCp932(std::string_view utf8);

// One line of the file without its CR LF: the visible cells, each between quotes, with
// a double quote inside a cell doubled. Columns after the first hidden one are preceded
// by "," whenever their index is above 0, so a hidden first column leaves a leading ",".
std::string CsvLine(const TCsvSource& source, int row);

// Writes the table to path as it goes, through a temporary file beside it that replaces
// the target only once complete. 0, or -900 with a message in error.
int ExportCSV(const TCsvSource& source, const std::string& path, std::string* error = nullptr);
