#pragma once

#include <memory>
#include <string>
#include <vector>

#include "races/ClassRace.h"

class TReadStructure;

inline constexpr int DenmaMaxSlot = 18;

// Texts of one runner from its SD record and the jockey and trainer masters (UTF-8;
// SilksText keeps the record's CP932 bytes for the silks lookup).
struct _SEInfo
{
    std::string FrameNo;
    std::string HorseNo;
    std::string HorseName;
    std::string SexAgeText;
    std::string JockeyCode;
    std::string JockeyName;
    std::string JockeySyozokuCode;
    std::string JockeySyozoku;
    std::string SilksText;
    std::string TrainerName;
    std::string TrainerSyozokuCode;
    std::string TrainerSyozoku;
    std::string WeightText;
    std::string PedigreeNo;
};

// Texts of one horse from the horse master of the race's side (UM central, NU local).
struct _UMInfo
{
    std::string HorseSymbol;
    std::string OwnerName;
    std::string BreederName;
    std::string CoatText;
    std::string BirthYear;
    std::string BirthMonthDay;
    std::string SireName;
    std::string DamName;
    std::string DamSireName;
    std::string DamDamName;
};

// One past run of a runner (slot 0 the newest); RaceDate empty: no run, the end.
struct _BachuInfo
{
    std::string RaceDate; // "yyyymmdd"
    std::string CourseChar;
    std::string SurfaceLetter;
    std::string DistanceText;
    std::string GoingText;
    std::string RaceShortName;
    std::string Last3FText;
    std::string StyleChar;
    std::string StyleText;
    std::string TimeIndexText;
    std::string JockeyCode;
    int Popularity = 0;
    int ArrivalOrder = 0;
    int FinishOrder = 0;
    int AbnormalityCode = 0;
    int SurfaceKind = 0;
    std::string RaceKey;
    std::string RaceRecord; // the RA record, blanks when the race is not in RA
};

inline constexpr int BachuMaxRuns = 101;

// Whole weeks between two dates "yyyymmdd" (days / 7, halves up); 0 when either is not a date.
int WeeksBetween(const std::string& later, const std::string& earlier);
// The run counts as started (not scratched or excluded).
bool IsStartedRun(const _BachuInfo& run);

// A cell text with the colour class of an affiliation (0 plain, 1 blue, 2 red).
struct TColoredText
{
    std::string Text;
    int ColorClass = 0;
};

// The entry table's race: the list it steps through, the race model and the per-slot
// runner texts. The window shows what this holds; tests drive it without a screen.
class TDenmaData
{
public:
    TDenmaData();

    void SetReadStructure(TReadStructure* rs);
    TReadStructure* Rs() const;

    // The race list and the position shown.
    std::vector<std::string> RaceList;
    int RaceIndex = 0;
    std::string RaceRecord;
    std::string RunnerRecords[DenmaMaxSlot + 1];
    bool IsJRA = true;
    _SEInfo SEInfo[DenmaMaxSlot + 1];
    _UMInfo UMInfo[DenmaMaxSlot + 1];
    std::string HVValue[DenmaMaxSlot + 1];
    _BachuInfo BachuInfo[DenmaMaxSlot + 1][BachuMaxRuns];
    std::unique_ptr<TRace> Race;

    // Loads the race of an RA record into the model.
    void LoadRaceFromRecord(const std::string& raRecord);
    // The refresh after flash news or a standard-time change: header, runners and the
    // realtime changes, without clearing the model.
    void RefreshRace();

    // Runner slots and their texts; 0, or the code of opening SD or -902.
    int LoadRunners();
    void ClearRunnerInfo();

    // Slots shown: the registered runners, at most 18.
    int SlotCount() const;

    // Header texts.
    std::string Caption() const;
    std::string KaisaibiText() const;
    std::string JyoKaijiNichijiText() const;
    std::string TosuText() const;
    std::string HassoTimeText() const;
    std::string RaceNoText() const;
    // Empty when the race has no title.
    std::string RaceNameText() const;
    std::string JokenInfoText() const;
    std::string TrackKyoriText() const;
    bool IsBanei() const;
    std::string BabaLabelText() const;
    std::string BabaText() const;
    std::string HonsyokinText() const;

    // Cells.
    // The jockey text; with the change mark " " or "*" before it ("*" when the newest
    // past run had another jockey or there is none).
    TColoredText KisyuText(int slot, bool changeMark) const;
    TColoredText ChokyosiText(int slot) const;
    std::string TanshoOddsText(int slot) const;
    std::string BataijuText(int slot) const;
    bool IsScratched(int slot) const;
    // The jockey code of the slot's newest past run; empty without one (filled by the
    // past-run loading).
    std::string LastRunKisyuCode[DenmaMaxSlot + 1];

    // F9: the shown race has results (data kind above "2" and not "9").
    bool SeisekiKeyEnabled() const;
    // The key "yyyymmdd" + course + "%.2d" of the shown race.
    std::string RaceKey() const;
    bool IsNar() const;

    // The past runs of every runner, newest first, and their HV values.
    void LoadBachuInfo();
    void MakeHVValue(int slot, int run);
    // The past runs shown per runner in the time-index and class grids (1 to 100).
    static int DenmaCellDspCount();

    // Texts of the past-run grids of one runner: cell (10), (11) with its colour class
    // (0 none, 1 lime, 2 red-orange), and per run k the cell text and layoff class.
    struct TPastRunCells
    {
        std::string HV;
        std::string Layoff;
        int LayoffClass = 0;
        std::vector<std::string> Runs;
        std::vector<int> RunLayoff;
    };
    TPastRunCells PastRunCells(int slot, bool timeIndex) const;
    // The ten cells of block i (0 to 4) of the last-five grid, and column 10.
    std::vector<std::string> Zen5Block(int slot, int i) const;
    std::string Zen5Interval(int slot) const;
    // The ability-test block: filled when no filled run started and fewer than five
    // were filled; gives the block index, -1 when none applies.
    // (Between OpenAbilityFiles and CloseAbilityFiles.)
    int Zen5AbilityTest(int slot, std::vector<std::string>& cells);
    void OpenAbilityFiles();
    void CloseAbilityFiles();

private:
    void ReadSEInfo(int slot, const std::string& se);
    void ReadUMInfo(int slot, const std::string& pedigree);

    TReadStructure* FRs = nullptr;
    bool FNSOpen = false, FNROpen = false;
    bool FUMOpen = false, FNUOpen = false, FKSOpen = false, FNKOpen = false, FCHOpen = false, FNCOpen = false;
};
