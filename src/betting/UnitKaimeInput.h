#pragma once

#include <array>
#include <string>
#include <vector>

#include "betting/UnitKaimeIchiran.h"

// What the bet input decides without a screen: the buying methods of each bet type,
// how a method lays out the three rows, which method a new bet type keeps, and the
// marks and popularity shown above the numbers.

inline constexpr int KaimeInputNumbers = 18;

// Texts by number 1..18 (index 0 unused), UTF-8, empty for none.
using TBanTexts = std::array<std::string, KaimeInputNumbers + 1>;

// The items of "買い方" for a bet type 1..8, by index; none for 単勝 and 複勝.
std::vector<std::string> HoshikiItems(int betType);

// What a method does to the rows of the bet input.
struct THoshikiLayout
{
    int Code = 0;              // the buying method code handed to the bet list
    bool Kumi2Enabled = false; // row 2 takes part
    bool Kumi3Enabled = false; // row 3 takes part
    std::string Titles[3];     // row titles; empty: hidden
    bool GrayTitle2 = false;   // row 2's title names every horse: shown in gray
    bool MultiVisible = false; // "マルチ" is offered
};
// The layout of the method at item index of a bet type (単勝 and 複勝 take any index).
THoshikiLayout HoshikiLayout(int betType, int index);

// The item a new bet type selects, carried over from the code of the method before;
// -1 when the bet type has no items.
int CarryHoshiki(int oldCode, int newBetType);

// 1-based position of the mark among the captions; 999 when it is not there (an
// empty mark never ranks).
int UmaSignRank(const std::vector<std::string>& captions, const std::string& mark);

// The mark labels from the race's line of the day file (nullptr: no line). 枠連 shows
// per frame the best-ranked mark of its running horses; the other types the mark of
// each horse number up to the registered runners.
TBanTexts UmaSignTexts(const TKaimeRace& race, const std::string* line, const std::vector<std::string>& captions,
                       int betType);

// The win popularity of each running horse from the race's O1 record; empty where
// the record holds no number.
TBanTexts NinkiTexts(const TKaimeRace& race, const std::string& o1Record);
// The same read from the store's O1 file of the day; all empty when it cannot be read.
TBanTexts ReadNinkiTexts(const TKaimeRace& race);
