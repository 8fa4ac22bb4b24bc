#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/UnitRecordTeigi.h"

class TReadStructure;
class TStoreFile;

// The rows of the person lists. A row is one text per column (UTF-8, except the
// name cells of the owner and breeder lists, which keep the stored CP932 bytes for
// the profile's key; the window converts them for display).
using TIchiranRow = std::vector<std::string>;

// Which tab a list fills: the central master, or the local master split by ばんえい.
enum class TIchiranTab
{
    JRA,
    Chiho,
    Banei,
};

// --- Jockey and trainer lists ------------------------------------------------------

struct TKisyuIchiranKind
{
    bool Jockey;
    TRecordField Kana, Ryakusyo, Syozoku;
    std::size_t JRAYear, JRAGroup, JRACareer;
    std::size_t NARYear, NARGroup, NARCareer;
    int (TReadStructure::*OpenJRA)();
    int (TReadStructure::*CloseJRA)();
    int (TReadStructure::*OpenNAR)();
    int (TReadStructure::*CloseNAR)();
    TStoreFile TReadStructure::*JRAFile;
    TStoreFile TReadStructure::*NARFile;
    std::size_t JRALength, NARLength;
    // "(不明)" careers also on the ばんえい tab (the jockey list; the trainer list
    // computes them there from the dates).
    bool FumeiOnBanei;
};
extern const TKisyuIchiranKind KisyuIchiranKind;
extern const TKisyuIchiranKind ChokyosiIchiranKind;

namespace KisyuIchiranCol {
inline constexpr int No = 0, Name = 1, Kana = 2, Syozoku = 3, Age = 4, Birth = 5, Career = 6, First = 7, Second = 8,
                     Third = 9, Out = 10, Total = 11, Rank = 12, WinRate = 13, RentaiRate = 14, FukusyoRate = 15,
                     CareerWins = 16, Code = 21;
inline constexpr int Count = 22;
} // namespace KisyuIchiranCol

// Trainers left out of the local tabs: (code, abbreviated name as stored, CP932).
struct TExcludedTrainer
{
    const char* Code;
    const char* Ryakusyo;
};
const std::vector<TExcludedTrainer>& ExcludedTrainers();
bool IsExcludedTrainer(std::string_view ncRecord);

// Reads the tab's master whole and gives its rows in file order. Gives 0, or the
// open code of the master (no rows).
int FillKisyuIchiran(const TKisyuIchiranKind& kind, TReadStructure& rs, TIchiranTab tab,
                     const std::chrono::year_month_day& today, std::vector<TIchiranRow>& rows);
void SetBirthCells(TIchiranRow& row, std::string_view birth, const std::chrono::year_month_day& today);
void SetCareerCells(TIchiranRow& row, std::string_view deletion, std::string_view issue, char syozokuCode,
                    bool fumeiRule, bool local, const std::chrono::year_month_day& today);

// The sort and rank of a list: rows sorted by the count columns (all descending but
// the last, ascending), then ranked "%4d位" with shared ranks for ties. A row whose
// total is 0 or whose rank cell says "抹消" takes no rank.
struct TRankKeys
{
    int FirstCount; // first of the compared count columns
    int CountColumns;
    int Total;
    int Rank;
};
void RankRows(std::vector<TIchiranRow>& rows, const TRankKeys& keys);
inline constexpr TRankKeys KisyuRankKeys{7, 4, 11, 12};

// The 限定 buttons.
enum class TGentei
{
    GenekiPlus,
    Geneki,
    Massyo,
    All,
};
bool FailsGentei(const TIchiranRow& row, TGentei gentei);

// The 25 affiliation buttons: name, caption, and the affiliation texts each lets through.
struct TSyozokuButton
{
    const char* Name;
    const char* Caption;
    std::vector<std::string> Texts; // empty: the local rule (every text not central, foreign or unknown)
    bool Local;                     // one of the twenty local buttons
};
const std::vector<TSyozokuButton>& SyozokuButtons();
// True when the text passes none of the buttons that are down (down[i] for button i).
bool FailsSyozoku(std::string_view syozoku, const std::vector<bool>& down);
// The buttons a button that went down releases.
std::vector<int> ExclusiveButtons(int button);

// --- Owner and breeder lists -------------------------------------------------------

struct TBanusiIchiranKind
{
    bool Owner;
    TRecordField Code, Name, Kana, Eng, Address; // Address width 0: none
    std::size_t JRAYear, JRACareer, NARYear, NARCareer;
    int (TReadStructure::*OpenJRA)();
    int (TReadStructure::*CloseJRA)();
    int (TReadStructure::*OpenNAR)();
    int (TReadStructure::*CloseNAR)();
    TStoreFile TReadStructure::*JRAFile;
    TStoreFile TReadStructure::*NARFile;
    std::size_t JRALength, NARLength;
};
extern const TBanusiIchiranKind SeisansyaIchiranKind;
extern const TBanusiIchiranKind BanusiIchiranKind;

// Columns: the owner list has no address column, so its counts start one place left.
struct TBanusiIchiranCols
{
    int Name = 1, Kana = 2, Address = 3, First = 4, Total = 10, Rank = 11, Code = 20, Count = 21;
};
TBanusiIchiranCols BanusiIchiranCols(const TBanusiIchiranKind& kind);
TRankKeys BanusiRankKeys(const TBanusiIchiranKind& kind);

// The six counts of a block's count group (offset 24 of a central block; 44 flat or
// 80 ばんえい of a local one), a count that is not a number read as 0.
std::array<int, 6> ParseChakuKaisu(std::string_view block);
std::array<int, 6> ParseChakuKaisuNAR(std::string_view block, bool banei);
// True when the career block's ばんえい group holds a finish.
bool HasBaneiResults(std::string_view careerBlock);

// The rows carry one column more than the grid shows: the profile key (code and
// name as stored, CP932).
int FillBanusiIchiran(const TBanusiIchiranKind& kind, TReadStructure& rs, TIchiranTab tab,
                      const std::chrono::year_month_day& today, std::vector<TIchiranRow>& rows);
