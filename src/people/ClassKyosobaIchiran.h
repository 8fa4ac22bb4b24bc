#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "people/ClassPersonIchiran.h"
#include "platform/RunHooks.h"

class TReadStructure;

// The horse list: the horses of an age range from the central master ("中央") or the
// local master ("地方", "ばんえい"), walked in the order of the master's index.

namespace KyosobaIchiranCol {
inline constexpr int Name = 0, SexAge = 1, Status = 2, Syozoku = 3, Trainer = 4, Chakudosu = 5, Syutoku = 6,
                     Honsyokin = 7, Keiro = 8, Father = 9, Mother = 10, Banusi = 11, Breeder = 12, Birthday = 13,
                     KettoNum = 14, BirthYear = 15;
inline constexpr int Count = 16;
} // namespace KyosobaIchiranCol

// The age bounds of the two edits: a text that is no number reads 2, and a range
// given backwards is searched from its lower end only ("5" to "3" as 5 to 5).
void ReadAgeBounds(std::string_view from, std::string_view to, int& ageFrom, int& ageTo);

// The first key of the central and "地方" walks: the oldest birth year asked for and
// six zeros; the ばんえい horses are numbered from BaneiStartKey on.
std::string KyosobaStartKey(int year, int ageTo);
inline constexpr const char* BaneiStartKey = "2100000000";

struct TKyosobaSearch
{
    TIchiranTab Tab = TIchiranTab::JRA;
    int Year = 0;        // the current year: a horse's age is Year minus its birth year
    int AgeFrom = 2;     // after ReadAgeBounds
    int AgeTo = 11;
    std::string Syozoku; // affiliation filter (UTF-8); empty lets every horse through
};

// What the walk reports: the bar's range when it starts, then the position of the
// index entry reached, on a time slice (every entry when SliceMs is 0); after each
// report the hooks' yield runs and their cancel query is asked.
struct TKyosobaProgress
{
    std::function<void(std::int64_t max, std::int64_t start)> Start;
    std::function<void(std::int64_t position)> Step;
    int SliceMs = 30;
};

// A listed horse as the list keeps it: the bytes its cells are made from (CP932, as
// stored), the names trimmed into the list's name bytes, the affiliation as an index
// into the list's texts. Cells are made from it only when shown (KyosobaCell).
struct TKyosobaRecord
{
    char KettoNum[10];
    char BirthDate[8];
    char Sex;
    char Zaikyu;
    char DeleteDate[8];
    char Keiro[2];
    char Trainer[8];
    char Chakudosu[18];
    char Syutoku[9];
    char Honsyokin[9];
    std::uint8_t Syozoku;
    // Name, father, mother, owner, breeder: offsets into TKyosobaList::Names, lengths.
    std::uint32_t NameAt[5];
    std::uint8_t NameLength[5];
};

struct TKyosobaList
{
    TIchiranTab Tab = TIchiranTab::JRA;
    int Year = 0;
    std::vector<TKyosobaRecord> Rows;
    std::string Names;                // trimmed CP932 names one after another
    std::vector<std::string> Syozoku; // UTF-8 affiliation texts, the first empty
};

// Runs one search into the list (its rows in the order of the index). The index is
// walked first, then the records it names are read in the order they lie in the files,
// in blocks. Gives 0, -901 when cancelled during the walk (the horses walked until
// then are listed), or the open code of the master walked (no rows).
int FillKyosobaList(TReadStructure& rs, const TKyosobaSearch& search, const TRunHooks& hooks,
                    const TKyosobaProgress& progress, TKyosobaList& list);
// A cell of a listed horse (UTF-8), as the row of the whole record would show it.
std::string KyosobaCell(const TKyosobaList& list, std::size_t row, int col);

// Runs one search and hands each listed horse's row (the sixteen columns, UTF-8) to
// addRow in the order of the index. Gives 0, -901 when cancelled (the rows handed
// out stay valid), or the open code of the master walked (no rows).
int FillKyosobaIchiran(TReadStructure& rs, const TKyosobaSearch& search, const TRunHooks& hooks,
                       const TKyosobaProgress& progress, const std::function<void(const TIchiranRow&)>& addRow);

// The cells, from a horse master record (UM or NU: the local master keeps its
// earnings and counts at other places).
struct TKyosobaFields
{
    std::size_t Syutoku;   // earnings (収得賞金), 9 digits in units of 100 yen
    std::size_t Chakudosu; // six three-digit finishing counts
};
inline constexpr TKyosobaFields KyosobaFieldsUM{1088, 1106};
inline constexpr TKyosobaFields KyosobaFieldsNU{1070, 1079};

// The affiliation chosen from the central and the local master's records (either
// empty when the horse is not in it).
std::string GetHorseSyozoku(std::string_view umRecord, std::string_view nuRecord);
// Columns 1, 13 and 15; the first two stay empty for a birth date that is no date.
void SetSexAgeCells(TIchiranRow& row, std::string_view birthDate, std::string_view sexCode, int year);
// Column 2: "抹消" for a valid deletion date, else "在厩" for the in-stable flag "1", else "不在".
void SetStatusCell(TIchiranRow& row, std::string_view zaikyuFlag, std::string_view deletionDate);
// Column 5: "%2d-" of each of the first three counts and "%3d" of the sum of the rest.
void SetChakudosuCell(TIchiranRow& row, std::string_view counts);
// Columns 6 and 7: the earnings and the main prize money, both stored in units of 100 yen.
void SetPrizeCells(TIchiranRow& row, std::string_view honsyokin, std::string_view syutoku);
// Every column but 2 and 3 from a master record.
void SetKyosobaCells(TIchiranRow& row, std::string_view record, const TKyosobaFields& fields, int year);
