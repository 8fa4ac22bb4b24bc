#pragma once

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

// One runner of the result (the 成績 tab's texts).
struct TSeisekiRunner
{
    std::string Chakujun, Waku, Umaban, Bamei, SexAge, Futan, Kisyu, Time, Chakusa, Last3F, Corner, Chokyosi,
        Ninki, Odds, TimeIndex, PedigreeNo;
    int SortKey = 0;
};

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
    int LoadRunners();
    // Horse numbers in the grid's order: by sort key, then horse number.
    std::vector<int> RunnerOrder() const;

    // Standard time: the 4 digits shown ("" when none), the lookup kept for a save.
    std::string KijunTime;
    int KijunAnswer = 0, KijunPosition = 0, KijunFile = 0;
    bool KijunChanged = false;
    void LoadKijunTime();
    // Saves the time (exactly 4 digits m ss f) as a user value; the record's place is
    // looked up again first. 0, -900 for a time that is not 4 digits, -999 on a failure.
    int SaveKijunTime(const std::string& digits);
    bool IsCentral() const;
};
