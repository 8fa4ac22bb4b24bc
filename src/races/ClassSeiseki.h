#pragma once

#include <optional>
#include <string>
#include <vector>

#include "races/ClassDenma.h"

// One payout row of the results view: caption on the first entry of a bet type only.
struct THaitoRow
{
    std::string Caption;
    std::string Kumiban;
    std::string Payout;
    int BetType = 0;
};

// One runner of the result (its runner record's texts).
struct TSeisekiRunner
{
    std::string Chakujun, Waku, Umaban, Bamei, SexAge, Owner, Futan, Kisyu, Time, TimeDiff, Style, Chakusa, Last3F,
        Corner, Chokyosi, Ninki, Odds, TimeIndex, PedigreeNo;
    int SortKey = 0;
};

// The runner tabs of the results view, in the page control's order.
enum class TSeisekiTab
{
    Seiseki,
    Ketto,
    Zenso,
    Jiso
};
inline constexpr int SeisekiTabCount = 4;

// One column of a runner tab; hidden columns have width 0.
struct TSeisekiColumn
{
    const char* Caption;
    int Width;
    char Align; // 'L', 'C', 'R'
};
const std::vector<TSeisekiColumn>& SeisekiColumns(TSeisekiTab tab);
// The hidden pedigree-number column of a tab (its sort key follows the last column).
int SeisekiPedigreeColumn(TSeisekiTab tab);
inline constexpr int SeisekiMarkColumn = 3;

// The results view's race: header texts (shared with the entry table), laps, corners,
// payouts, runners and the standard time. Tests drive it without a screen.
class TSeisekiData
{
public:
    TSeisekiData();
    void SetReadStructure(TReadStructure* rs);
    TReadStructure* Rs() const;

    std::vector<std::string> RaceList;
    int RaceIndex = 0;
    std::string RaceRecord;
    // The header model (race key and header only; no runners or odds are loaded).
    TDenmaData Header;

    // Shows a record: header, laps, corners, payouts, runners, standard time.
    void LoadRace(const std::string& raRecord);
    std::string LapText() const;
    std::vector<std::string> CornerLines() const;
    // Bet types 1 to 4 and 5 to 8; a race without payouts gives one empty row each.
    std::vector<THaitoRow> Haito1, Haito2;
    int LoadHaito();
    TSeisekiRunner Runners[DenmaMaxSlot + 1];
    // The horse (from UM at a central race, NU at a local one); symbol and stable
    // state are central only.
    struct _UMInfo
    {
        std::string Breeder, Sire, Dam, DamSire, Coat, Birthplace, BirthYear, BirthDate, HorseSymbol, StableState;
    };
    // The sale of the horse, from the offspring record of its birth year.
    struct _SKInfo
    {
        std::string SalePrice, Market;
    };
    // The previous or next run of a horse; RaceDate "yyyymmdd", empty when none.
    struct _ZenJisoInfo
    {
        std::string Weeks, RaceDate, Course, RaceName, Surface, Distance, Position, Ninki, Style, Kisyu, RaceKey;
    };
    _UMInfo UMInfo[DenmaMaxSlot + 1];
    _SKInfo SKInfo[DenmaMaxSlot + 1];
    _ZenJisoInfo Zenso[DenmaMaxSlot + 1], Jiso[DenmaMaxSlot + 1];
    // The runners with their horse and sale texts, then their previous and next runs.
    // 0, the code of opening SD, or -902 when the race is not in the SD index.
    int LoadRunners();
    // The previous and next runs; -1 (after the box) when RA cannot be opened.
    int LoadZenJiso();
    // The texts of one tab's row for that horse number, one per column; the mark
    // column stays empty, the last holds the sort key.
    std::vector<std::string> GridRow(TSeisekiTab tab, int umaban) const;
    // Horse numbers in the grid's order: by sort key, then horse number.
    std::vector<int> RunnerOrder() const;

    // Standard time: the 4 digits stored ("" when none), the lookup kept for a save.
    std::string KijunTime;
    int KijunAnswer = 0, KijunPosition = 0, KijunFile = 0;
    // The digits the field showed for the race. Only a text that differs from them is a
    // change of the user's: entering or leaving the field, or a time typed and typed back, is none.
    std::string KijunShown;
    bool KijunTimeChanged(const std::string& digits) const { return digits != KijunShown; }
    // What keeps the digits (m ss f, as the field gives them without its dots) from being a
    // time the store can hold, in the words of the box: minutes 0-9, seconds 00-59, tenths
    // 0-9, all four given. Empty for a time.
    static std::string KijunTimeFault(const std::string& digits);
    // The changed text refused once for the race shown: closing or moving on again with it
    // leaves it unstored, asking nothing.
    std::optional<std::string> KijunRefused;
    // A close or a move now stops for the digits: changed, no time, and not refused yet.
    bool KijunTimeToRefuse(const std::string& digits) const
    {
        return KijunTimeChanged(digits) && digits != KijunRefused && !KijunTimeFault(digits).empty();
    }
    void LoadKijunTime();
    // Saves the time (4 digits m ss f, a time by KijunTimeFault) as a user value; the
    // record's place is looked up again first. 0, -900 for no time, -999 on a failure.
    int SaveKijunTime(const std::string& digits);
    bool IsCentral() const;

    // What the race shown needs but could not read (a cut or damaged store): runners
    // whose horse record the index names but cannot be read, and payouts an index short
    // of its data file cannot find or whose record cannot be read. Logged once each.
    int UnreadableHorses = 0;
    bool PayoutsUnreadable = false;
    // The status line that tells the user so (UTF-8); empty when all was read.
    std::string UnreadableNotice() const;

private:
    void ReadUMInfo(int umaban, std::string& buffer);
    void ReadSKInfo(int umaban, std::string& buffer);
    std::string FSKYear; // the offspring year file open during LoadRunners
};
