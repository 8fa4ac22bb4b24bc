#pragma once

#include <atomic>
#include <cstdint>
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

// Progress and cancel of an export that runs on a thread of its own: the rows written
// so far, and a stop asked by the window's thread.
struct TCsvExportControl
{
    std::atomic<int64_t> RowsWritten{0};
    std::atomic<bool> Cancel{false};
};

// Results of an export besides 0 (written) and -900 (failed, with the reason).
constexpr int CsvExportCanceled = 1;

// An export in two steps, so that a window can write on another thread and still take
// a cancel until the file is in place: Write makes the whole table a durable temporary
// file beside the target, Finish renames it over the target and syncs the folder. The
// temporary file goes whenever the export ends otherwise; the target stays as it was
// until Finish. Write reads only the source (no widget); Finish belongs to the window's
// thread.
class TCsvExport
{
public:
    explicit TCsvExport(std::string path);
    ~TCsvExport();
    TCsvExport(const TCsvExport&) = delete;
    TCsvExport& operator=(const TCsvExport&) = delete;

    // 0, CsvExportCanceled (control->Cancel seen) or -900.
    int Write(const TCsvSource& source, TCsvExportControl* control = nullptr);
    // After a Write that gave 0: 0 or -900.
    int Finish();
    // A failure: what failed with the file's path and the reason, and the reason alone.
    const std::string& Error() const { return FError; }
    const std::string& Reason() const { return FReason; }

private:
    int Fail(const std::string& what, const std::string& reason);

    std::string FPath, FTemp, FError, FReason;
    bool FWritten = false;
};

// Writes the table to path as it goes, through a temporary file beside it that replaces
// the target only once complete. 0, or -900 with a message in error.
int ExportCSV(const TCsvSource& source, const std::string& path, std::string* error = nullptr);
