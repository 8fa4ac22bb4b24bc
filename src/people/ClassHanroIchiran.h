#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RunHooks.h"

class TReadStructure;

// The hill-training list: the workouts of one training day from the day files
// "Data/HD/yyyy/mmdd.DAT", and the walk from day to day.

namespace HanroIchiranCol {
inline constexpr int Tresen = 0, Date = 1, Time = 2, Name = 3, SexAge = 4, Syutoku = 5, Chokyosi = 6, Times = 7,
                     Lap4 = 8, Lap3 = 9, Lap2 = 10, Lap1 = 11, KettoNum = 12, BirthYear = 13;
inline constexpr int Count = 14;
} // namespace HanroIchiranCol

// One year folder and its days ("mmdd"), in ascending order.
struct _YearInfo
{
    std::string Year;
    std::vector<std::string> Days;
};

// The year folders of "Data/HD" (names of up to four characters), ascending, each with
// its day files: names of four digits and ".DAT" (any case). A folder without day
// files is left out; links are not followed.
std::vector<_YearInfo> ScanHanroFolders();

// Where the list stands among the days, and the choices of its three boxes.
class THanroCalendar
{
public:
    explicit THanroCalendar(std::vector<_YearInfo> years);

    bool Empty() const { return FYears.empty(); }
    const std::vector<_YearInfo>& Years() const { return FYears; }
    int YearIndex() const { return FYear; }
    int DayIndex() const { return FDay; }
    // The current day, "yyyymmdd"; empty when there are no days.
    std::string DayKey() const;
    // The month and day of the current day as the boxes show them ("%2d").
    std::string MonthText() const;
    std::string DayText() const;

    // One day back or forward, across year ends; false at the very first or last day.
    bool Prior();
    bool Next();
    // The day of the boxes' texts; false (nothing changes) when that day has no file.
    // changed: the year or the day differs from before.
    bool Choose(std::string_view year, std::string_view month, std::string_view day, bool& changed);

    // The box items: the years newest first; the empty item and each month of a year
    // once ("%2d", in day order); the empty item and the days of a month ("%2d").
    std::vector<std::string> YearItems() const;
    std::vector<std::string> MonthItems(std::string_view year) const;
    std::vector<std::string> DayItems(std::string_view year, std::string_view month) const;

private:
    const _YearInfo* FindYear(std::string_view year) const;

    std::vector<_YearInfo> FYears;
    int FYear = 0;
    int FDay = 0;
};

// Runs the list of a day ("yyyymmdd"): one row per workout in file order. Gives 0, or
// the open code of the day file or the horse master that failed (no rows).
int FillHanroIchiran(TReadStructure& rs, std::string_view dayKey, const TRunHooks& hooks,
                     const std::function<void(const std::vector<std::string>&)>& addRow);

// The fourteen cells (UTF-8) of a workout; umRecord empty when the horse is not in
// the central master.
void SetHanroCells(std::vector<std::string>& row, std::string_view hd, std::string_view umRecord);
// "yyyy年mm月dd日(aaa)の坂路調教一覧".
std::string HanroTitle(std::string_view dayKey);
