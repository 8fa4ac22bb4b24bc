#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 58 texts of one row of the statistics result, made from the records of a runner.

inline constexpr int RaceResultColCount = 58;

// Columns the window and its tabs refer to by number.
namespace RaceResultCol {
inline constexpr int Year = 0, Month = 1, Day = 2, CourseName = 3, RaceNum = 4, RaceName = 5, Track = 6;
inline constexpr int HorseNum = 16, Umaban = 18, HorseName = 19, Tozai = 20, Kisyu = 21, Chokyosi = 22;
inline constexpr int Banusi = 23, Seisansya = 24, BirthYear = 25, FatherName = 30, MFatherName = 33;
inline constexpr int Baba = 13, Suibun = 14, Odds = 34, Popular = 35, RankZenso = 36, Rank = 37;
inline constexpr int Honsyokin = 38, Fukasyokin = 39, Kinryo = 40, HorseWeight = 41, Ijo = 43;
inline constexpr int FukuOdds = 50, RaceKey = 51, KettoNum = 52, KisyuCode = 53, ChokyosiCode = 54;
inline constexpr int BanusiKey = 55, SeisansyaKey = 56, CountedIjo = 57;
} // namespace RaceResultCol

// One cell: a UTF-8 text, or record bytes (CP932) still to be converted, which lets the
// row store convert each distinct name once.
struct TRaceResultCell
{
    std::string Text;
    bool Sjis = false;
};

struct TRaceResultRowTexts
{
    std::array<TRaceResultCell, RaceResultColCount> Cells;
    // The race runs at a Banei course: the moisture column is filled, not the going.
    bool Banei = false;
    // The cell as UTF-8.
    std::string Utf8(int col) const;
};

// Fills the row from the runner (SE), the local trainer (NC), the payout (HR), the local
// and central horse (NU, UM) and the race (RA). A record that was not found is empty or
// all zero bytes; the horse columns come from NU when the race's course is above 10.
void MakeRaceResultRow(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                       std::string_view um, std::string_view ra, TRaceResultRowTexts& out);

// The parts a row is made of, for a maker that reuses the cells of equal inputs: the
// race columns (0 to 16) come from the runner's race key and the race record, the
// horse columns from the horse record, every other column from the runner with the
// inputs below. A key holds exactly the bytes a cell is made from: equal keys, equal
// cells.
// A record that was not found comes empty or as zero bytes: it reads as empty.
std::string_view RaceResultFoundRecord(std::string_view rec);
bool IsRaceResultRaceCol(int col);
bool IsRaceResultHorseCol(int col);
void MakeRaceResultRaceCells(std::string_view se, std::string_view ra, TRaceResultRowTexts& out);
// One race column (0 to 16).
void MakeRaceResultRaceCell(int col, std::string_view se, std::string_view ra, TRaceResultCell& cell);
// The horse record the horse columns come from (NU for a race at a course above 10).
std::string_view RaceResultHorseRecord(std::string_view nu, std::string_view um, std::string_view ra);
void MakeRaceResultHorseCells(std::string_view horse, TRaceResultRowTexts& out);
void MakeRaceResultHorseCell(int col, std::string_view horse, TRaceResultCell& cell);
void RaceResultHorseKey(std::string_view horse, std::string& key);

// The last day of the old rules of the odds texts (FormatWinOddsNinki): the odds and
// popularity texts depend on the race date only as before or after it.
inline constexpr std::string_view RaceResultOddsRulesChanged = "20100131";

struct TRaceResultRunnerInput
{
    std::string_view SE, NC, HR;
    int Runners = 0; // of the race record
    bool Banei = false;
};
TRaceResultRunnerInput RaceResultRunnerInput(std::string_view se, std::string_view nc, std::string_view hr,
                                             std::string_view ra);
void MakeRaceResultRunnerCell(int col, const TRaceResultRunnerInput& in, TRaceResultCell& cell);
void RaceResultRunnerCellKey(int col, const TRaceResultRunnerInput& in, std::string& key);

// The place odds of the runner: its place payout divided by 100, "%5.1f"; empty when
// the payout lists no place for its horse number (or the number is 0).
std::string GetFukusyoOdds(std::string_view se, std::string_view hr);
// The place payout of the runner's horse number; false when the payout lists none.
bool FindPlacePayout(std::string_view se, std::string_view hr, std::int64_t& payout);
// A place payout as the place odds text.
std::string FormatPlaceOdds(std::int64_t payout);

// A prize field in units of 100 yen as money text.
std::string SetSyokin(std::string_view field);

// 0 for the affiliations "美浦", "栗東" and "外国" (the central store first), 1 for any
// other text, the empty one included.
int LocalFirstFlag(std::string_view syozoku);

// Fixed-point text with one decimal, right-aligned in width (locale-independent).
std::string FormatFixed1(double value, int width);
// An integer through a printf format such as "%2d".
std::string FormatInt(const char* format, int value);
// R(x) of the statistics: one decimal, halves away from zero, in extended precision.
double RoundRate(long double x);
