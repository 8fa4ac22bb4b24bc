#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "people/ClassKyosobaProfile.h"

class TInbreed;
class TUmaLookup;

// The columns of the siblings and relatives grids.
namespace RelativeCol {
inline constexpr int Bamei = 0, Sex = 1, Age = 2, Zaikyu = 3, Syozoku = 4, Chokyosi = 5, Syoukin = 6, Keiro = 7,
                     Father = 8, Mother = 9, Banusi = 10, Breeder = 11, BirthDate = 12, KettoNum = 13;
inline constexpr int Count = 14;
} // namespace RelativeCol

using TRelativeRow = std::array<std::string, RelativeCol::Count>; // UTF-8

// Which mares a relatives list takes: the dam ("兄弟"), or the dam, the granddam and
// the great-granddam ("近親").
enum class TRelativeKind
{
    Brother,
    Kinsin
};

// The foals of the horse's dam (and further mares) found in the offspring year files,
// as rows of the relatives grids. No window: the profile shows the rows.
class TKyosobaRelatives
{
public:
    // currentYear: the year the ages are counted to.
    TKyosobaRelatives(TUmaLookup& lookup, int currentYear);

    // Hands the foals of the mares of the horse's offspring record (profile's pedigree
    // number) to onFoal in scan order; the horse itself is left out.
    void Collect(std::string_view sankuRecord, std::string_view kettoNum, TRelativeKind kind,
                 const std::function<void(const std::string& foal)>& onFoal);
    // The same as rows.
    void Collect(std::string_view sankuRecord, std::string_view kettoNum, TRelativeKind kind,
                 std::vector<TRelativeRow>& rows);
    // One foal's row from its master record, or from the offspring record alone.
    TRelativeRow MakeRow(std::string_view foal);

private:
    TUmaLookup& FLookup;
    int FYear;
    std::string FBR;
};

// The five-generation pedigree grid: 5 columns of 32 rows (UTF-8; mini-HTML in the
// first three generations, each block's text in its first row).
using TGodaiCells = std::array<std::array<std::string, 32>, 5>;

// The pedigree cells of the record. Empty names of generations 4 and 5 are written
// into the record as "(不明)" padded with NUL bytes, as the grid shows them.
TGodaiCells FillGodai(std::string& sankuRecord, const std::array<TSandaiInfo, 14>& sandai);

// The first row of the merged block that row r of pedigree column g belongs to.
int GodaiBlockRow(int g, int r);
// The background of a cross mark (1 to 12), as "#RRGGBB"; empty for white.
std::string CrossMarkColor(int mark);

// The crosses of the record by the calculator: the 61 searches, then, for the
// inbreeding view, the derived crosses dropped. Gives the listed lines (at most 12,
// UTF-8) and leaves the marks in the calculator's table.
std::vector<std::string> FindGodaiCrosses(TInbreed& inbreed, std::string_view sankuRecord, bool inbreedView);
// The listed lines of the calculator's current table.
std::vector<std::string> GodaiCrossLines(const TInbreed& inbreed, bool inbreedView);
