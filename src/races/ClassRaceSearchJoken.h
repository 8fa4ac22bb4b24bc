#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/RunHooks.h"
#include "races/ClassFukusuJo.h"

class TComboMaster;
class TReadStructure;

constexpr int RaceSearchBetTypes = 8;

// A drop-down condition box as the user left it: the selected item (-1 none), its
// caption (UTF-8) and whether the box takes input at all.
struct TRaceSearchCombo
{
    int Index = -1;
    std::string Caption;
    bool Enabled = true;

    // A box on an item with a caption that is not blank.
    bool Filled() const;
};

// The boxes of the race search as the user left them, apart from the widgets. Texts
// of the edits are held as typed (the race name as CP932, the rest digits).
struct TRaceSearchBoxes
{
    std::string Kaiji, Nichiji;
    std::string RaceNum1, RaceNum2;
    bool RaceNumRange = false;
    std::string Year1, Month1, Day1, Year2, Month2, Day2;
    bool YMDRange = false;
    std::string Hondai; // CP932
    bool KanzenIcchi = false;
    TRaceSearchCombo Grade, Jyuryo, Syubetu, Joken, RaceCode1, RaceCode2, RaceCode3, Track, Baba, Tenko;
    bool TrackDetail = false;
    std::string Kyori1, Kyori2;
    bool KyoriRange = false;
    std::string Tosu1, Tosu2;
    bool TosuRange = false;
    // Bet types 単勝 to ３連単.
    std::array<std::string, RaceSearchBetTypes> Haito1, Haito2;
    std::array<bool, RaceSearchBetTypes> HaitoRange{};
};

// The object names of the payout edits of a bet type (0 to 7): first and second box.
const char* RaceSearchHaitoEditName(int betType, int box);
// The label of a bet type (0 to 7) in the messages, UTF-8.
const char* RaceSearchBetLabel(int betType);

// The answer of the input check: 0, or -900 with the message (UTF-8) and the object
// name of the box that takes the focus (empty for none).
struct TRaceSearchCheck
{
    int Code = 0;
    std::string Message;
    std::string Focus;
};

// The date checks of the searches: each date's parts are numbers in their ranges (the
// year 1986 to thisYear), of the shape year, year and month, or the whole date; with
// the range box the second date likewise, and not before the first. names: the object
// names of the six boxes, first date then second. False with out set on a failure.
bool CheckSearchDates(const std::string& y1, const std::string& m1, const std::string& d1, bool range,
                      const std::string& y2, const std::string& m2, const std::string& d2, const char* const names[6],
                      int thisYear, TRaceSearchCheck& out);
// A count with its second box under a range box (distance, starters): numbers of at
// least 1, the second not below the first. label: the box's name in the messages.
bool CheckSearchCounts(const std::string& first, const std::string& second, bool range, const char* label,
                       const char* firstName, const char* secondName, TRaceSearchCheck& out);

// Checks the boxes in the order the user is told about them; thisYear bounds the years.
TRaceSearchCheck CheckRaceSearchBoxes(const TRaceSearchBoxes& boxes, const TFukusuJoSet& courses, int thisYear);

// The grade entries that add a course or race-symbol condition to their grade letters.
enum TSearchGradeRule
{
    grNone,
    grCentral,
    grLocal,
    grLocalJra,
    grLocalOwn
};
// The rule of a grade entry by its caption (UTF-8).
TSearchGradeRule SearchGradeRuleOf(std::string_view caption);
// Whether a race record meets the rule's course and race-symbol condition.
bool PassesSearchGradeRule(TSearchGradeRule rule, std::string_view ra);
// Whether the race record's three race symbols read as the chosen captions (UTF-8; an
// empty caption passes). scratch: a buffer the caller reuses.
bool MatchesRaceKigo(std::string_view ra, const std::string& text1, const std::string& text2,
                     const std::string& text3, std::string& scratch);

// One race search: the condition fields set from the boxes before a run and the tests
// of a race record and its payout record against them. Record positions count from 0.
class TRaceSearchJoken
{
public:
    // Resets every field to its default; thisYear ends the default date range.
    void InitConditions(int thisYear);
    // Sets the fields from accepted boxes, the codes through the condition-box tables
    // (mode 2) and the racecourse set the run uses.
    void SetConditions(const TRaceSearchBoxes& boxes, const TComboMaster* combo, const TFukusuJoSet& courses);

    // Tests a race record: 0 a hit, -900 not, -904 the race lies after the date range.
    int MatchRA(std::string_view ra) const;
    // Tests the payout ranges of the race in ra against its payout record, read through
    // the read layer (HR.DAT open); 0 or -900. Nothing is read without a payout range.
    // Races are expected in key order (as the scan gives them) within one run.
    int MatchHR(std::string_view ra, TReadStructure& rs);
    // The same on a payout record already at hand.
    int MatchHRRecord(std::string_view hr) const;

    bool HaitoAny() const { return FHaitoAny; }
    const std::string& DateFrom() const { return FDateFrom; }
    const std::string& DateTo() const { return FDateTo; }

    // Condition fields.
    std::string YearFrom, MonthFrom, DayFrom, YearTo, MonthTo, DayTo;
    std::string Kaiji, Nichiji;
    int RaceNumFrom = 0, RaceNumTo = 12;
    std::string Kyosomei; // CP932, normalised
    std::string GradeCodes, SyubetuCode, KigoText1, KigoText2, KigoText3, JyuryoCode, JokenCode, TrackCode;
    int KyoriFrom = 0, KyoriTo = 9999;
    int TosuFrom = 0, TosuTo = 99;
    std::string TenkoCode, BabaCode;
    std::array<std::int64_t, RaceSearchBetTypes> HaitoFrom{}, HaitoTo{};
    std::array<bool, RaceSearchBetTypes> HaitoSet{};

private:
    // Whether each condition applies: the state of its box when the run was set.
    bool FKaiji = false, FNichiji = false, FRaceNum1 = false, FRaceNumRange = false, FHondai = false,
         FKanzenIcchi = false, FGrade = false, FSyubetu = false, FJyuryo = false, FJoken = false, FTrack = false,
         FTrackDetail = false, FKyori1 = false, FKyoriRange = false, FBaba = false, FTenko = false, FTosu1 = false,
         FTosuRange = false, FTosuAny = false, FHaitoAny = false;
    int FKaijiNum = 0, FNichijiNum = 0, FTrackNum = 0, FBabaNum = 0;
    TSearchGradeRule FGradeRule = grNone;
    bool FJokenCentral = true;
    TFukusuJoSet FCourses;
    TFukusuJoArea FArea = faNone;
    bool FAllCourses = true;
    std::string FDateFrom, FDateTo;
    // The payout record of a race: a forward cursor over HR.IDX, -1 when not placed.
    std::int64_t FindHRForward(TReadStructure& rs);
    std::int64_t FHRCursor = -1;
    // Scratch of the tests, kept so that a scan allocates nothing per record.
    mutable std::string FName, FKigo;
    std::string FHRBuffer, FRaceKey;
};

// Where a scan reports: every hit (the race record, valid during the call) and, now
// and then, the index position reached.
struct TRaceScanSink
{
    std::function<void(const std::string& ra)> Hit;
    std::function<void(std::int64_t position)> Position;
};

// The entries of RA.IDX from the first race on or after the start date, in index order,
// each with its RA record (RA.DAT open), tested until the first race after the date
// range. A payout range is tested only when hrOpen. The hooks' yield runs per entry
// (it pumps by time) and the cancel query is polled per entry. An entry whose record
// cannot be read is skipped. Result 0 at the end of the range, -901 when cancelled.
int ScanRaceIndex(TReadStructure& rs, TRaceSearchJoken& joken, bool hrOpen, const TRunHooks& hooks,
                  const TRaceScanSink& sink);
