#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "races/ClassFukusuJo.h"
#include "races/ClassRaceSearchJoken.h"
#include "search/ClassRaceResultJoken.h"

class TComboMaster;

// The race and runner conditions of one statistics run, as the scans test them. Dates
// are "%4.4d"/"%2.2d" texts compared as text; every range is inclusive; a field the user
// left open keeps the default that passes everything.
struct _RaceResultJoken
{
    std::string Year1 = "1986", Year2, Month1 = "01", Month2 = "12", Day1 = "01", Day2 = "31";
    std::int32_t RaceNoFrom = 0, RaceNoTo = 99;
    std::string RaceName; // CP932, normalised as the stored names are compared
    std::uint8_t RaceNameExact = 0;
    std::int32_t DistanceFrom = 0, DistanceTo = 9999;
    std::int32_t TosuFrom = 0, TosuTo = 99;
    std::string GradeCodes;
    std::string JyuryoCode, TenkoCode, SyubetuCode, JokenCode; // JokenCode CP932 for a local area
    std::string RaceCode1, RaceCode2, RaceCode3;               // captions (UTF-8)
    std::string TrackCode;
    std::uint8_t TrackDetailed = 0;
    std::string BabaFrom, BabaTo;
    std::int32_t OddsFrom = 0, OddsTo = 9999; // tenths
    std::int32_t NinkiFrom = 1, NinkiTo = 99;
    std::int32_t ChakuFrom = 0, ChakuTo = 99;
    std::int32_t WakuFrom = 1, WakuTo = 99;
    std::int32_t UmabanFrom = 1, UmabanTo = 99;
    std::int32_t BataiFrom = 1, BataiTo = 9999;
    std::int32_t TimeFrom = 0, TimeTo = 9999; // m ss t as m*1000 + s*10 + t
    std::int32_t Haron3From = 0, Haron3To = 999;
    std::array<std::int32_t, 4> CornerFrom{0, 0, 0, 0}, CornerTo{99, 99, 99, 99};

    std::string StartDate() const { return Year1 + Month1 + Day1; }
    std::string EndDate() const { return Year2 + Month2 + Day2; }
};

// The scans of a statistics run, as the conditions choose them.
enum TRaceResultScanKind
{
    rskRunner = 0,
    rskRace = 1,
    rskHorse = 2,
    rskPayout = 3,
};

// The defaults of every field; thisYear ends the date range.
void SetDefaultConditions(_RaceResultJoken& joken, int thisYear);

// Reads the boxes into the record (after SetDefaultConditions) and builds the condition
// lines (UTF-8) the result window shows. Codes come through the condition-box tables of
// the statistics area (no tables: the codes stay empty, which passes every race).
void ReadConditions(const TRaceResultSearchBoxes& boxes, const TComboMaster* combo, const TFukusuJoSet& courses,
                    _RaceResultJoken& joken, std::vector<std::string>& lines);
void AddConditionLine(std::vector<std::string>& lines, const std::string& text);

// "競馬場:" and the names of the courses chosen, or empty while nothing narrows them.
std::string MakeCourseLine(const TFukusuJoSet& courses);
// The chosen courses of the area, joined with ",".
std::string AreaCourseNames(const TFukusuJoSet& courses);
// Every chosen course, joined with ",".
std::string ChosenCourseNames(const TFukusuJoSet& courses);

// The scan the filled boxes ask for (the last group given decides: race before payout
// before horse before runner), or -900 with the message when nothing is given.
int ChooseScanKind(const TRaceResultSearchBoxes& boxes, const TFukusuJoSet& courses, TRaceSearchCheck& check);

// The twelve runner ranges in order: the first whose from lies above its to.
TRaceSearchCheck CheckRunnerRanges(const _RaceResultJoken& joken);
