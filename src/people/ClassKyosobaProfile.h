#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/UnitRecordTeigi.h"

class TReadStructure;

namespace ProfileOwner {
inline constexpr TRecordField Fuku{295, 60};
} // namespace ProfileOwner

namespace ProfileTrainer {
inline constexpr TRecordField Ryakusyo{105, 8};
inline constexpr TRecordField SyozokuCD{194, 1};
inline constexpr TRecordField Region{195, 20};
} // namespace ProfileTrainer

// One ancestor of the first three generations: name (CP932, trimmed), birth year
// text ("2010年") and coat colour (UTF-8).
struct TSandaiInfo
{
    std::string Name;
    std::string Year;
    std::string Keiro;
};

// The profile's header as shown: UTF-8 texts of its labels.
struct TKyosobaHeader
{
    std::string Bamei, Sex, Age, Keiro, BirthDate;
    std::string ZaikyuJotai = "未";
    bool ZaikyuMarked = false;  // "在": red and bold
    bool ZaikyuVisible = true;  // hidden when the local master filled the header
    std::string FatherName, MotherName, Banusi, Seisansya, Seisanti, Chokyosi;
    std::string JRASyokin, NARSyokin, Sijyo, Price, BAge;
    std::string FukuPath; // the silks bitmap, empty when there is none
};

// The columns of the race record.
namespace SeisekiCol {
inline constexpr int Date = 0, Kaisai = 1, RaceNum = 2, RaceName = 3, Shubetsu = 4, Joken = 5, Tosu = 6,
                     Umaban = 7, Ninki = 8, Chakujun = 9, Kisyu = 10, Chokyosi = 11, Age = 12, Kinryo = 13,
                     Track = 14, Kyori = 15, Jyotai = 16, Time = 17, Chakusa = 18, Tukajun = 19, A3F = 20,
                     Bataiju = 21, Odds = 22, Syokin = 23, Tenko = 24, Partner = 25, DataKubun = 26,
                     // Hidden: the course code of the run, for opening its race.
                     JyoCD = 27;
inline constexpr int Count = 27;
inline constexpr int CountWithHidden = 28;
} // namespace SeisekiCol

using TSeisekiRow = std::array<std::string, SeisekiCol::CountWithHidden>;

// Asks a gateway for the bitmap of a silks text: 0 and the path, or a failure code.
using TFukuBitmapFunc = std::function<int(std::string_view silks, std::string& path)>;

// What the horse profile reads of a horse: the offspring record, the two horse masters
// and the runner records, through the read layer. No window: the profile window shows
// what this class gathers.
class TKyosobaProfile
{
public:
    explicit TKyosobaProfile(TReadStructure* rs);

    void SetFukuBitmapFuncs(TFukuBitmapFunc jv, TFukuBitmapFunc nv)
    {
        FJVFuku = std::move(jv);
        FNVFuku = std::move(nv);
    }
    // The calendar year the age is counted to; the system date's year by default.
    void SetCurrentYear(int year) { FCurrentYear = year; }

    // Reads the horse: true when the offspring store or a horse master has it.
    // preference: 0 central master first, 1 local first.
    bool LoadProfile(std::string_view kettoNum, std::string_view birthYear, int preference);
    void ClearProfile();
    int LoadSankuHeader(std::string_view kettoNum, std::string_view birthYear);
    int LoadUMHeader(std::string_view kettoNum);
    int LoadNUHeader(std::string_view kettoNum);
    int LoadJRASyokin(std::string_view kettoNum);
    int LoadNARSyokin(std::string_view kettoNum);
    void ShowChokyosi();
    std::string GetSeisansyaName(std::string_view breederCode) const;

    // The runs with a result, newest first. Gives 0 (no runs: no rows), or the store's
    // code when the race store cannot be opened (the caller tells the user).
    int FillSeiseki(std::string_view kettoNum, std::vector<TSeisekiRow>& rows, std::string& jyotaiTitle);

    // The hill training, newest first: 8 cells a row. Gives 0 or the store's code.
    int FillHanro(std::string_view kettoNum, std::vector<std::array<std::string, 8>>& rows);

    const TKyosobaHeader& Header() const { return FHeader; }
    const std::array<TSandaiInfo, 14>& SandaiInfo() const { return FSandaiInfo; }
    const std::string& SankuRecord() const { return FSanku; }
    const std::string& UMRecord() const { return FUM; }
    const std::string& NURecord() const { return FNU; }
    const std::string& KettoNum() const { return FKettoNum; }
    int Preference() const { return FPreference; }
    // The dam's name as stored (CP932, trimmed): the key of the comments.
    const std::string& DamName() const { return FSandaiInfo[1].Name; }

private:
    int ReadMaster(bool local, std::string_view kettoNum, std::string& buffer);
    int LoadMasterHeader(bool local, std::string_view kettoNum);
    int LoadSyokin(bool local, std::string_view kettoNum);

    TReadStructure* FRs;
    TFukuBitmapFunc FJVFuku, FNVFuku;
    int FCurrentYear = 0;
    std::string FKettoNum;
    int FPreference = 0;
    std::string FSanku, FUM, FNU;
    std::array<TSandaiInfo, 14> FSandaiInfo;
    TKyosobaHeader FHeader;
};

// The race a run of the record opens: date "yyyymmdd", course code, race number
// "%.2d". False for an overseas run (the caller warns) or a row without a date.
bool SeisekiRowRace(const TSeisekiRow& row, std::string& date, std::string& jyoCD, std::string& raceNum);
// True when the row is a run of an overseas race.
bool IsOverseasSeisekiRow(const TSeisekiRow& row);
