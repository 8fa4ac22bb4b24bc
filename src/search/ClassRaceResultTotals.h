#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TRaceResultRows;

// The offspring result window keeps totals of its own under the same names.
namespace RaceResult {

// The aggregate tabs of the statistics result: each groups the detail rows by the
// texts of one or more detail columns and totals places, prizes and returns.

inline constexpr int RaceResultTabCount = 44; // the detail tab, then 43 aggregate tabs
inline constexpr int TotalColCount = 16;      // caption, 14 statistics, the hidden key

struct _TabKeyColInfo
{
    std::vector<int32_t> CaptionCols;
    std::vector<int32_t> KeyCols;
};

struct _TotalInfo
{
    std::string Caption;
    double Syoritsu = 0;
    double Rentairitsu = 0;
    double Fukusyoritsu = 0;
    int32_t Chakusu1 = 0;
    int32_t Chakusu2 = 0;
    int32_t Chakusu3 = 0;
    int32_t Chakusu4 = 0;
    int32_t Chakusu5 = 0;
    int32_t Chakugai = 0;
    int64_t Syokin = 0;
    float TanKaisyuritsu = 0;
    float FukuKaisyuritsu = 0;
    double TanOddsSum = 0;
    double FukuOddsSum = 0;
    int32_t FukuKensu = 0;
    int32_t DataKensu = 0;
    std::string Key;
};

// One aggregate tab.
struct TRaceResultTab
{
    const char* Caption;   // "騎手別"
    const char* GridName;  // "grdKisyu"
    const char* Title;     // title of column 0
    std::array<int, 3> KeyCols;
    int KeyCount;
    std::array<int, 3> CaptionCols;
    int CaptionCount;
    bool HiddenInZenso; // hidden in the previous-run views
};

// Tab 1 to 43; tab 0 is the detail grid and has no entry.
const TRaceResultTab& RaceResultTab(int tab);
// The tab's key columns as set when it becomes active (level > 0 changes "着順別").
_TabKeyColInfo TabKeyColInfo(int tab, int zensoLevel);

inline constexpr int TabBaba = 10, TabSuibun = 11, TabCourse = 9, TabKisyu = 15, TabRank = 32;

// Joins cell texts: "  +  " between two texts when the text so far and the next cell
// are both non-empty.
void JoinCells(const TRaceResultRows& rows, int row, const std::vector<int32_t>& cols, std::string& out);
// The group key of a row: the joined key cells, or empty when they hold only blanks.
void RowKey(const TRaceResultRows& rows, int row, const std::vector<int32_t>& cols, std::string& out);
// True for a runner that did not start (counted abnormality 1 to 3): no tab counts it.
bool IsScratchedRow(const TRaceResultRows& rows, int row);

// Groups the rows of a tab, in first-appearance order, counted and rated, then sorted
// stably by caption in the store's character order (CP932 bytes, unsigned).
std::vector<_TotalInfo> MakeTotals(const TRaceResultRows& rows, const _TabKeyColInfo& info);
// "着順別" of a statistics result: groups by the finishing text, rated by appearance
// over all rows (scratched ones included).
std::vector<_TotalInfo> MakeTotalsRank(const TRaceResultRows& rows);

// Counts one row into a total (prizes in yen).
void CountTotal(_TotalInfo& total, int rank, double winOdds, double placeOdds, int64_t mainPrize, int64_t addedPrize);

// The 16 texts of a total row (UTF-8).
std::array<std::string, TotalColCount> FormatTotalRow(const _TotalInfo& total);
std::array<std::string, TotalColCount> FormatTotalRankRow(const _TotalInfo& total);

// Titles of columns 1 to 14 of every aggregate grid.
const char* TotalColTitle(int col);

} // namespace RaceResult
