#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "people/ClassCheckFiles.h"

class TReadStructure;

// What the checked-horse view shows, read from the two check files and the store,
// without a window. Texts handed out are UTF-8.

// The six finishing counts (1st to 5th, unplaced) and the prize money in yen.
struct TCheckResults
{
    std::array<std::int64_t, 6> Counts{};
    std::int64_t Prize = 0;
    void Add(const TCheckResults& other);
};

// "%2d-" of the first five counts, then "%3d" of the sixth.
std::string FormatCheckCounts(const std::array<std::int64_t, 6>& counts);

// One row of the list "チェック馬": the 19 cells of the grid.
using TCheckUmaRow = std::array<std::string, 19>;
// One row of the totals "集　計": the 5 cells of the grid.
using TCheckSumRow = std::array<std::string, 5>;

// Columns of the list.
namespace CheckUmaCol
{
inline constexpr int TypeNo = 0, KettoNum = 1, TypeName = 2, Bamei = 3, Chakudosu = 4, Syokin = 5, Zaikyu = 6,
                     Barei = 7, Jisou = 8, Zensou = 9, JisouKind = 10, JisouDate = 11, JisouJyo = 12,
                     JisouRace = 13, ZensouKind = 14, ZensouDate = 15, ZensouJyo = 16, ZensouRace = 17,
                     BirthYear = 18;
}

class TShowCheckData
{
public:
    // One horse of Check.DAT: its type number and pedigree number.
    struct TEntry
    {
        int Type = 0;
        std::string KettoNum;
    };

    // Reads CheckType.DAT into the name table (the names of a reload replace the old
    // ones). 0 with at least one type; 1 when the file holds none; -1 missing; -2 unreadable.
    int LoadCheckTypes();
    // Reads Check.DAT: the lines of 14 bytes whose type has a name. 0 with at least one
    // horse; 1 when none is valid (the file is kept); -1 missing; -2 unreadable.
    int LoadCheckHorses();

    // One type's totals on "集　計" (texts UTF-8, as shown).
    struct _TotalInfo
    {
        int Number = 0;
        std::string Name;
        std::string Chakudosu;
        std::string Syokin;
        std::string Rate;
    };

    const std::vector<TEntry>& Entries() const { return FEntries; }
    // The types of the last MakeSumRows, in the order of their rows.
    const std::vector<_TotalInfo>& TotalInfo() const { return FTotalInfo; }
    // The type's name (CP932), empty for a number without a type.
    const std::string& TypeName(int type) const;
    int MaxType() const { return FMaxType; }
    const std::string& LastError() const { return FError; }
    // Whether either check file now differs from what the last loads read (a window
    // registered a horse or renamed a type since).
    bool FilesChanged() const;

    // Builds the list rows, types in ascending number and horses in file order, and the
    // totals of the horses found in a horse master. UM and NU are opened by the caller;
    // RA is opened here: -1 when it cannot be (no rows), else 0. today: "yyyy" of now.
    int MakeCheckUmaRows(TReadStructure& rs, int thisYear, std::vector<TCheckUmaRow>& rows, TCheckResults& total);
    // Builds the totals rows from both files as they are now, one per type number of
    // Check.DAT in order of first appearance, the higher prize first. -1 when a
    // file is missing or unreadable (no rows).
    int MakeSumRows(TReadStructure& rs, std::vector<TCheckSumRow>& rows, TCheckResults& total);

private:
    // A horse master's results: false when neither master has the horse.
    bool ReadMaster(TReadStructure& rs, const std::string& ketto, std::string& zaikyu, std::string& birthYear,
                    std::string& name, TCheckResults& results);
    void FillRaces(TReadStructure& rs, const std::string& ketto, TCheckUmaRow& row);

    std::vector<std::string> FNames = std::vector<std::string>(1000); // CP932, by type number
    int FMaxType = 0;
    std::vector<TEntry> FEntries;
    // The files as the last loads read them.
    TCheckLines FTypeFile, FHorseFile;
    std::vector<_TotalInfo> FTotalInfo;
    std::string FError;
    std::string FBuffer;
};
