/*
 * Compares two ways of exporting the race result rows to CSV: one cell at a time, which serves as
 * the reference, and through TRaceResultCsvCells, which makes lines ahead in blocks on several
 * threads. FillRows builds rows with awkward names, missing records and overwritten cells, and
 * Source wraps them under a title row for ExportCSV. The tests ask for equal bytes over many
 * thread and block sizes, for correct lines when rows are asked for in odd orders, and for an
 * untouched old file when writing fails. The rows must outlive the sources and line makers that
 * refer to them.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "search/ClassCsvExport.h"
#include "search/ClassRaceResultCsv.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRows.h"
#include "search/RaceResultFixtures.h"
#include "support/FileBytes.h"
#include "support/TempProgramFolder.h"

namespace {

// Runners of races of three or four, whose horse and owner names need quoting and turn
// up all over the rows, among odd rows: empty, records not found, all zero bytes, a
// runner record cut short; and cells set to texts of their own.
void FillRows(TRaceResultRows& rows, int runners)
{
    auto sjis = TRunnerRecords::Sjis;
    const char* names[] = {"テスト\"ホース\"", "カンマ,ホース", "\"", "普通の名", "二重\"\"引用"};
    const char* owners[] = {"馬主\"一\"", "馬主,二", "馬主三"};
    const char* courses[] = {"05", "06", "44"};
    const std::string zeros(1609, '\0');
    for (int i = 0; i < runners; ++i) {
        // Every eighth runner moves on to the next race: runners 4 to 6 are in race 1, but 7 is
        // already in race 2 with 8 to 11. Runs of rows with the same race key thus differ in
        // length.
        const int race = i / 4 + (i % 4 == 3 && i % 8 == 7 ? 1 : 0);
        // The day changes every 12 races and the course every 336, so keys stay distinct for 1008
        // races; 3000 runners need about 750. Race 0 gives "202401010501", 12 characters that fit
        // the buffer with their end mark.
        char raceKey[16];
        std::snprintf(raceKey, sizeof raceKey, "2024%02d%02d%s%02d", 1 + race % 12, 1 + race / 12 % 28,
                      courses[race / 336 % 3], 1 + race % 12);
        // The ketto numbers repeat every 97 runners and the names every 5, so one number turns up
        // with different names: runners 0 and 97 share a number but not a name.
        const std::string umaban = std::to_string(10 + i % 4), ketto = std::to_string(2021100000 + i % 97);
        TRunnerRecords r(raceKey, umaban, ketto);
        for (TRecordBuilder* h : {&r.UM, &r.NU})
            h->Set(TRecordField{46, 36}, sjis(names[i % 5]));
        r.SE.Set(TRecordField{104, 64}, sjis(owners[i % 3])).Set(373, std::to_string(10000000 + i % 7));
        // The odd rows come in addition to the runner's own row, which is still appended after the
        // switch.
        switch (i % 50) {
        case 10:
            rows.AppendRow();
            break;
        case 20:
            rows.AppendRecords({}, {}, {}, {}, {}, {});
            break;
        case 30:
            rows.AppendRecords(zeros, {}, {}, zeros, zeros, zeros);
            break;
        case 40: {
            std::string cut = r.SE.Str();
            // At 200 bytes the owner's name set above is still whole, while the text set at 373 is
            // gone.
            cut.resize(200);
            rows.AppendRecords(cut, r.NC.Str(), r.HR.Str(), r.NU.Str(), r.UM.Str(), r.RA.Str());
            break;
        }
        }
        const int row = rows.AppendRecords(r.SE.Str(), r.NC.Str(), r.HR.Str(), r.NU.Str(), r.UM.Str(), r.RA.Str());
        // The index returned by AppendRecords is used because the odd rows make it run ahead of i.
        // The texts set here hold a quote or a comma, so overwritten cells need quoting as well.
        if (i % 37 == 5) rows.SetCell(row, RaceResultCol::CourseName, "上書き\"場\"");
        if (i % 41 == 6) rows.SetCell(row, RaceResultCol::HorseName, "名,前");
        if (i % 43 == 7) rows.SetCell(row, RaceResultCol::CountedIjo, "x");
    }
}

// The rows as the result grid hands them to the export, under a title row: through
// the CSV cells when given, else one cell at a time.
TCsvSource Source(const TRaceResultRows& rows, const std::vector<bool>& visible,
                  std::shared_ptr<TRaceResultCsvCells> cells = nullptr)
{
    // The source keeps only a reference to the rows but shares ownership of the cells object,
    // which therefore lives as long as the source does.
    TCsvSource s;
    s.RowCount = rows.RowCount() + 1;
    s.ColCount = rows.ColCount();
    s.ColVisible = [visible](int col) { return bool(visible[static_cast<size_t>(col)]); };
    // Row 0 is the title, so export row r is row r - 1 of the data; AppendCells below shifts by
    // the same one.
    s.Cell = [&rows](int col, int row) { return row == 0 ? "列\"" + std::to_string(col) : rows.Cell(row - 1, col); };
    if (cells)
        s.AppendCells = [cells](int row, const std::vector<int>& cols, std::string& out) {
            // False hands the title row back to the export, which then takes its texts from Cell.
            if (row == 0) return false;
            cells->Append(row - 1, cols, out);
            return true;
        };
    return s;
}

// The line of the files where they first differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    // Both texts are equal up to the difference, so the line start found in the first also holds
    // for the second. For "a\r\nbc" and "a\r\nbd" they differ at byte 4 and the line starts at 3.
    const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    // Without a further line feed the count becomes huge and substr stops at the end of the text.
    auto lineOf = [line](const std::string& s) { return s.substr(line, s.find('\n', line) - line); };
    return "at byte " + std::to_string(at) + ":\n" + lineOf(a) + "\n" + lineOf(b);
}

std::vector<bool> Visible(const std::vector<int>& hidden)
{
    std::vector<bool> visible(RaceResultColCount);
    // Columns from RaceKey on are hidden by default, the listed ones on top of that.
    for (int col = 0; col < RaceResultColCount; ++col)
        visible[static_cast<size_t>(col)] = col < RaceResultCol::RaceKey;
    for (int col : hidden)
        visible[static_cast<size_t>(col)] = false;
    return visible;
}

} // namespace

// The lines made from the records, blocks of rows at a time on several threads, are the
// bytes of the cells written one at a time.
TEST(RaceResultCsvTest, LinesMadeAheadAreTheCellsWrittenOneAtATime)
{
    struct TCase
    {
        const char* what;
        unsigned threads;
        int blockRows;
        bool sorted;
        std::vector<int> hidden;
    };
    const TCase cases[] = {
        {"one thread, one block", 1, 4096, false, {}},
        {"one thread, small blocks, sorted", 1, 7, true, {}},
        {"three threads, small blocks, sorted", 3, 5, true, {}},
        {"two threads, the first column hidden", 2, 64, false, {0}},
        {"four threads, a row a block, race columns hidden", 4, 1, true, {0, 2, 5, 16, 17}},
        {"eight threads, every column shown", 8, 100, true, {}},
    };
    TRaceResultRows rows(RaceResultColCount);
    FillRows(rows, 3000);
    TTempProgramFolder folder;
    for (const TCase& c : cases) {
        // The cases share the rows, so the unsorted ones pass an empty key list instead of keeping
        // the order of the case before. Sorting comes before the line maker is built, as its
        // threads read the rows.
        if (c.sorted)
            rows.Sort({{RaceResultCol::HorseName, false}, {RaceResultCol::Banusi, true}});
        else
            rows.Sort({});
        std::vector<bool> visible = Visible(c.hidden);
        // This case also shows the columns from RaceKey on, which Visible hides.
        if (c.threads == 8) visible.assign(visible.size(), true);
        ASSERT_EQ(ExportCSV(Source(rows, visible), folder / "cells.csv"), 0) << c.what;
        auto lines = std::make_shared<TRaceResultCsvCells>(rows, c.threads, c.blockRows);
        ASSERT_EQ(ExportCSV(Source(rows, visible, lines), folder / "lines.csv"), 0) << c.what;
        const std::string want = ReadFileBytes(folder / "cells.csv"), got = ReadFileBytes(folder / "lines.csv");
        // Guards against two files that agree only because both are nearly empty.
        ASSERT_GT(want.size(), 3000u * 100) << c.what;
        // Compared as a truth value so that a failure prints one differing line rather than both
        // whole files.
        EXPECT_TRUE(got == want) << c.what << ", " << FirstDifference(want, got);
    }
}

// Rows asked for out of order, or with another list of columns, read as in order.
TEST(RaceResultCsvTest, RowsAskedOutOfOrderReadAsInOrder)
{
    TRaceResultRows rows(RaceResultColCount);
    FillRows(rows, 400);
    rows.Sort({{RaceResultCol::HorseName, true}});
    const int n = rows.RowCount();
    std::vector<int> all, some = {1, 3, 19, 20, 23, 34};
    for (int col = 0; col < RaceResultColCount; ++col)
        all.push_back(col);
    auto expected = [&](int row, const std::vector<int>& cols) {
        std::string line;
        for (int col : cols)
            line += (col > 0 ? "," : "") + CsvQuotedCp932(rows.Cell(row, col));
        return line;
    };
    struct TAsk
    {
        int row;
        const std::vector<int>* cols;
    };
    std::vector<std::pair<const char*, std::vector<TAsk>>> orders(4);
    orders[0].first = "backwards";
    for (int r = n - 1; r >= 0; r -= 3)
        orders[0].second.push_back({r, &all});
    orders[1].first = "jumping ahead, then back to the start";
    // Rows 150 and 390 lie far beyond the first block of 8, and 5 and 6 go back to it after later
    // blocks were asked for.
    for (int r : {0, 1, 2, 150, 151, 390, 5, 6})
        orders[1].second.push_back({r, &all});
    orders[2].first = "the same row again";
    for (int r : {40, 40, 41, 41, 40})
        orders[2].second.push_back({r, &all});
    orders[3].first = "the columns changing";
    for (int r = 0; r < n; r += 11)
        orders[3].second.push_back({r, r % 2 ? &some : &all});
    for (unsigned threads : {1u, 3u})
        for (const auto& [what, asks] : orders) {
            // A new line maker for each order, so that no lines made for an earlier order can
            // help.
            TRaceResultCsvCells lines(rows, threads, 8);
            for (const TAsk& a : asks) {
                // The text already there shows that Append adds to the string and does not replace
                // it.
                std::string line = "kept ";
                lines.Append(a.row, *a.cols, line);
                ASSERT_EQ(line, "kept " + expected(a.row, *a.cols))
                    << what << ", row " << a.row << ", " << threads << " threads";
            }
        }
}

// A disk that takes no more: the export fails, the file is as before and nothing is
// left beside it; the threads making lines ahead stop.
TEST(RaceResultCsvTest, AWriteThatFailsKeepsTheOldFile)
{
    TRaceResultRows rows(RaceResultColCount);
    FillRows(rows, 3000);
    TTempProgramFolder folder;
    const std::string path = folder / "result.csv";
    WriteFileBytes(path, "the file before");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that the export can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again afterwards. The export of these
    // rows is well over 100000 bytes, so it fails part of the way through.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The source is a temporary holding the last reference to the line maker, so that is destroyed
    // at the end of this statement, with blocks still unused. Threads that did not stop would hang
    // the test here.
    const int result =
        ExportCSV(Source(rows, Visible({}), std::make_shared<TRaceResultCsvCells>(rows, 3, 16)), path, &error);
    // The limit holds for the whole process, so it is put back before the checks, and before the
    // signal gets its old handling again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(result, -900);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(path), "the file before");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // Only the old file is left; a temporary one would make it two.
    EXPECT_EQ(files, 1);
}
