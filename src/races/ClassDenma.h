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

private:
    void ReadSEInfo(int slot, const std::string& se);
    void ReadUMInfo(int slot, const std::string& pedigree);

    TReadStructure* FRs = nullptr;
    bool FUMOpen = false, FNUOpen = false, FKSOpen = false, FNKOpen = false, FCHOpen = false, FNCOpen = false;
};
