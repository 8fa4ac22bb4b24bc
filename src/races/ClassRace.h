#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TReadStructure;

// Capacities of the race model.
inline constexpr int RaceMaxMember = 24;
inline constexpr int RaceMaxWaku = 8;
inline constexpr int RaceMaxWakuMember = 4;
inline constexpr int RaceLapCount = 25;
inline constexpr int RaceCornerCount = 4;
inline constexpr int RacePrizeCount = 5;

struct _CornerInfo
{
    std::uint8_t CornerNo = 0;
    std::string PassingOrder; // the 70 record bytes (CP932), as stored
};

// The runners of one frame: all of them, those that run, and their member indexes in
// the order they were counted.
struct _WakuInfo
{
    std::uint8_t RunnerCount = 0;
    std::uint8_t ActiveCount = 0;
    std::uint8_t Umaban[RaceMaxWakuMember + 1] = {}; // 1..4
};

// One runner. Texts are UTF-8; trimmed where the field says so.
struct _MemberInfo
{
    std::uint8_t ScratchFlag = 0; // 0 runs; 1 cancelled, 2 excluded, 3 other non-runner
    std::uint8_t AbnormalityCode = 0;
    std::uint8_t FrameNo = 0;
    std::string HorseSymbol;
    std::int64_t PedigreeNo = 0;
    std::string PedigreeText; // the 10 record digits, leading zeros kept
    std::string HorseName;
    std::string SireName;
    std::string DamName;
    std::string DamSireName;
    std::string CoatText;
    std::string SexText;
    std::uint16_t Age = 0;
    std::string SexAgeText;
    std::string Blinker;
    std::uint8_t ArrivalOrder = 0;
    std::uint8_t FinishOrder = 0;
    std::int32_t RunTime = 0;
    std::string Margin[4]; // 1..3
    std::uint8_t WinPopularity = 0;
    std::int32_t BodyWeight = 0;
    std::string BodyWeightDiff;
    std::int32_t JockeyCode = 0;
    std::string JockeyName;
    std::uint8_t JockeyChanged = 0;
    double CarriedWeight = 0;
    std::int32_t TrainerCode = 0;
    std::string TrainerName;
    std::string OwnerName;
    std::string SilksText;
};

// One combination's odds, times ten. Popularity is 16 bits: trifecta ranks reach 4896.
struct _OddsCell
{
    std::int32_t Odds = 0;
    std::int32_t OddsLow = 0;
    std::int32_t OddsHigh = 0;
    std::uint16_t Popularity = 0;
};

// Odds stored for a combination nobody has bet on, per bet type 1..8.
inline constexpr std::int32_t NoVoteOdds[9] = {0, 9999, 9999, 99999, 999999, 99999, 999999, 999999, 9999999};

// The in-memory model of one race: the header from RA, up to 24 runners from the
// race's SD records, pedigree names from UM, the realtime changes of the race day and
// the odds of the eight bet types. One object per window, reused for every race it
// shows: every table has its full capacity here and nothing is allocated per load
// (the object is large; windows hold it on the heap). Arrays are indexed from 1 as
// horse, frame, bet-type or lap numbers; index 0 is unused.
class TRace
{
public:
    TRace();
    TRace(const TRace&) = delete;
    TRace& operator=(const TRace&) = delete;

    // The read layer the loaders use; GetReadStructure() when none is set.
    void SetReadStructure(TReadStructure* readStructure) { FReadStructure = readStructure; }

    void Clear();
    // raceDate: "yyyymmdd"; courseCode: two digits.
    void SetRaceKey(const std::string& courseCode, std::uint8_t raceNo, const std::string& raceDate);
    // Keys and loads every part; each step runs whatever the one before gave.
    void LoadRace(const std::string& courseCode, std::uint8_t raceNo, const std::string& raceDate);
    // The refresh of a keyed race after a realtime fetch: header, runners and
    // realtime changes, overwritten in place (no UM names, no odds).
    void RefreshRace();

    int LoadRaceInfoFromText();
    // The header from a race record the caller already holds (the store is not asked).
    int LoadRaceInfoFromRecord(const std::string& rec);
    int LoadDenmaInfo();
    int LoadKyosobaInfoFromText();
    int LoadSokuhoRaceInfo();
    int LoadSokuhoUmaInfo();
    void CalcStarterValues();

    int LoadOdds();
    int LoadOddsJRA();
    int LoadOddsNAR();
    int LoadTanFukuWakuOdds();
    int LoadUmarenOdds();
    int LoadWideOdds();
    int LoadUmatanOdds();
    int LoadSanrenpukuOdds();
    int LoadSanrentanOdds();
    // Stores one entry of an odds line; raises std::invalid_argument on a number field
    // that is not a number. Numbers outside the bet type's table are skipped and logged.
    void SetOddsByKumiban(int betType, std::string_view entry);
    // Odds of one combination divided by ten; outputs the bet type does not name keep
    // what the caller set. False for numbers outside the tables.
    bool GetOdds(std::uint8_t betType, std::uint8_t first, std::uint8_t second, std::uint8_t third, double& odds,
                 double& oddsLow, double& oddsHigh, std::uint16_t& popularity) const;

    // "yyyymmdd" + course code + "%.2d" of the race number.
    std::string RaceKey() const;
    // The stored O1 line of the race carries data kubun "4" or "5": the odds are final.
    // Views skip a realtime odds fetch then.
    static bool IsFinalOdds(const std::string& raceKey);

    // Shows an information box; the window layer installs it. Without one the text goes
    // to the error log.
    static void SetInformationHandler(std::function<void(const std::string&)> handler);
    static void ShowInformation(const std::string& text);

    // Race key
    std::string DataKubun;
    std::string RaceDate; // "yyyymmdd"
    std::string CourseCode;
    std::uint8_t MeetingNo = 0;
    std::uint8_t MeetingDay = 0;
    std::uint8_t RaceNo = 0;
    // Header
    std::uint8_t EntryCount = 0;
    std::uint8_t StarterCount = 0;
    std::string StartTime;
    std::uint8_t TrackCode = 0;
    std::int32_t Distance = 0;
    std::string CourseKubun;
    std::string GradeCode;
    std::string SymbolCode;
    std::uint8_t GoingCode = 0;
    std::string CourseName;
    std::int32_t ConditionCode = 0;
    std::string ConditionName;
    std::string RaceTypeCode;
    std::string RaceName;
    std::string RaceShortName;
    std::int32_t GradeRaceNo = 0;
    std::string WeatherText;
    std::string GoingText;
    std::uint8_t TurfDirt = 0;
    std::uint8_t SurfaceKind = 0;
    std::string ClassText;
    std::string WeightTypeCode;
    std::int32_t Prize[RacePrizeCount + 1] = {};
    std::int32_t LapTime[RaceLapCount + 1] = {};
    _CornerInfo Corner[RaceCornerCount + 1];
    double Moisture = 0;
    // Derived
    std::uint8_t ActiveCount = 0;
    double RefValue[9] = {};
    _WakuInfo Waku[RaceMaxWaku + 1];
    _MemberInfo Member[RaceMaxMember + 1];
    // Odds, indexed by horse or frame numbers in the order of the combination.
    _OddsCell OddsTan[RaceMaxMember + 1];
    _OddsCell OddsFuku[RaceMaxMember + 1];
    _OddsCell OddsWaku[RaceMaxWaku + 1][RaceMaxWaku + 1];
    _OddsCell OddsUmaren[RaceMaxMember + 1][RaceMaxMember + 1];
    _OddsCell OddsWide[RaceMaxMember + 1][RaceMaxMember + 1];
    _OddsCell OddsUmatan[RaceMaxMember + 1][RaceMaxMember + 1];
    _OddsCell OddsSanrenpuku[RaceMaxMember + 1][RaceMaxMember + 1][RaceMaxMember + 1];
    _OddsCell OddsSanrentan[RaceMaxMember + 1][RaceMaxMember + 1][RaceMaxMember + 1];
    bool OddsFound[9] = {};
    bool SaleFlag[9] = {};
    std::string OddsKubun;

private:
    // The header fields of a race record; throws on a short record.
    void DecodeRaceInfo(const std::string& rec);
    TReadStructure* Rs() const;
    std::string Detail() const;
    bool TakesSokuho() const;
    std::string SokuhoFile(const std::string& kind, bool perRace) const;
    void SetMoisture(std::string_view pair);
    int LoadOddsLines(int kindNo, int firstBet, int lastBet);
    void ParseOddsPart(int betType, std::string_view line, bool stopOnError, const char* process, int& result);
    void ClearOdds();

    TReadStructure* FReadStructure = nullptr;
};
