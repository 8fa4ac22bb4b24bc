#pragma once

#include <array>
#include <string>

#include "races/ClassRaceSearchJoken.h"

class TComboMaster;
class TKensakuJoken;

// A "from" and "to" pair of edits with the range box beside them.
struct TRangeBoxes
{
    std::string From, To;
    bool Range = false;
};

// The boxes of the statistics search as the user left them, apart from the widgets.
// Digits as typed; names as CP932.
struct TRaceResultSearchBoxes
{
    // Group "開催項目".
    std::string Year1, Month1, Day1, Year2, Month2, Day2;
    bool DateRange = false;
    TRangeBoxes RaceNum;
    std::string RaceName;
    bool RaceNameExact = false;
    // Group "条件項目".
    TRaceSearchCombo Grade, Weight, RaceClass, Joken, RaceCode1, RaceCode2, RaceCode3, Track, Weather, Ground1, Ground2;
    bool TrackDetail = false;
    TRangeBoxes Distance, HorseNum;
    // Page "競走馬".
    TRaceSearchCombo Tozai, Sex, Keiro;
    std::string Banusi, Seisansya, Chokyosi, Kisyu, Father, Mother, FFather, MFather;
    TRangeBoxes BirthYear, Age, BirthMonth;
    // Page "レース結果".
    std::string Odds1, Odds1_2, Odds2, Odds2_2;
    bool OddsRange = false;
    TRangeBoxes Popular, Rank, WakuBan, UmaBan, Batai;
    std::string Time1_m, Time1_s, Time1_mm, Time2_m, Time2_s, Time2_mm;
    bool TimeRange = false;
    std::string F3_1_s, F3_1_mm, F3_2_s, F3_2_mm;
    bool F3Range = false;
    std::array<TRangeBoxes, 4> Corner;
    TRaceSearchCombo Kyakusitu;
    // Page " 配当", bet types 単勝 to ３連単.
    std::array<TRangeBoxes, 8> Haito;
};

// The object names of the payout edits of a bet type (0 to 7): first and second box.
const char* RaceResultHaitoEditName(int betType, int box);

// The checks of the statistics form in their order, then the conditions handed to the
// condition set through its setters (codes through the condition-box tables). 0, or
// -900 with the message (empty when a setter has shown its own) and the object name
// of the control that takes the focus.
TRaceSearchCheck CheckRaceResultBoxes(const TRaceResultSearchBoxes& boxes, int thisYear, const TComboMaster* combo,
                                      TKensakuJoken& joken);
