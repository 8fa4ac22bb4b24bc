/*
 * Checks picking numbers from the keyboard: arrow moves through a block with hidden cells, and
 * digits that may join to a two-digit number. MoveInBanBlock asks a TBlock whether a cell is
 * shown; TTypedBanNumber gets each digit with its moment. Both tests run tables of cases, and a
 * case takes nothing over from the one before.
 */
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "betting/UnitBanKeys.h"

namespace {

// A block of three rows of 18 numbers and three row buttons, with the cells given hidden.
struct TBlock
{
    // Row and column, both from 1; columns 19 to 21 are the row's buttons.
    std::set<std::pair<int, int>> Hidden;
    bool operator()(TBanCell c) const { return !Hidden.count({c.Row, c.Col}); }
};

// Each pair is a row and the first number hidden in it: {2, 9} hides 9 to 18 of row 2. The buttons
// stay shown, since the loop ends at 18.
TBlock Hiding(std::vector<std::pair<int, int>> rowsFromTo)
{
    TBlock block;
    for (const auto& [row, from] : rowsFromTo)
        for (int c = from; c <= 18; ++c)
            block.Hidden.insert({row, c});
    return block;
}

} // namespace

TEST(BanKeys, ArrowsMoveToTheNextCellShownAndStopAtTheBlocksEdge)
{
    // 12 runners: numbers 13 to 18 hidden in every row.
    const TBlock twelve = Hiding({{1, 13}, {2, 13}, {3, 13}});
    // A second row of numbers 1 to 8 only, its buttons hidden too, and a third row of none.
    TBlock uneven = Hiding({{2, 9}, {3, 1}});
    for (int c = 19; c <= 21; ++c) {
        uneven.Hidden.insert({2, c});
        uneven.Hidden.insert({3, c});
    }
    // Row 3 keeps one cell, so a move down must land on it from whatever column.
    uneven.Hidden.erase({3, 19});
    struct TCase
    {
        const char* Name;
        const TBlock& Block;
        TBanCell From;
        TBanArrow Arrow;
        TBanCell To;
    };
    // In the uneven block a move down from column 12 finds 12 hidden in row 2, where 1 to 8 are
    // left, and takes 8 as the nearest. Up from 19 ends at 8 too, because that row's buttons are
    // hidden.
    const TCase cases[] = {
        {"right along the row", twelve, {1, 1}, TBanArrow::Right, {1, 2}},
        {"left at the first stays", twelve, {1, 1}, TBanArrow::Left, {1, 1}},
        {"right past the hidden numbers to 全", twelve, {1, 12}, TBanArrow::Right, {1, 19}},
        {"left from 全 to the last runner", twelve, {2, 19}, TBanArrow::Left, {2, 12}},
        {"right at Ｃ stays", twelve, {1, 21}, TBanArrow::Right, {1, 21}},
        {"down onto the same column", twelve, {1, 5}, TBanArrow::Down, {2, 5}},
        {"up at the first row stays", twelve, {1, 5}, TBanArrow::Up, {1, 5}},
        {"down at the last row stays", twelve, {3, 20}, TBanArrow::Down, {3, 20}},
        {"down onto the nearest shown", uneven, {1, 12}, TBanArrow::Down, {2, 8}},
        {"down onto the one cell of a row", uneven, {2, 4}, TBanArrow::Down, {3, 19}},
        {"up onto the nearest shown", uneven, {3, 19}, TBanArrow::Up, {2, 8}},
    };
    for (const TCase& c : cases) {
        const TBanCell to = MoveInBanBlock(3, 21, c.From, c.Arrow, c.Block);
        EXPECT_EQ(to, c.To) << c.Name << ": " << to.Row << "," << to.Col;
    }
    // Of two shown cells as near, the left one.
    TBlock two;
    for (int c = 1; c <= 21; ++c)
        if (c != 8 && c != 12) two.Hidden.insert({2, c});
    EXPECT_EQ(MoveInBanBlock(3, 21, {1, 10}, TBanArrow::Down, two), (TBanCell{2, 8}));
}

TEST(BanKeys, DigitsTypedCloseTogetherMakeOneNumber)
{
    struct TDigit
    {
        int Digit;
        // A moment on one clock, not the gap since the last digit.
        long long Ms;
        // Number is what the digit picks, 0 for nothing; Replaces is the earlier pick it takes the
        // place of, 0 for none.
        int Number, Replaces;
    };
    struct TCase
    {
        const char* Name;
        int Highest;
        std::vector<TDigit> Digits;
    };
    const TCase cases[] = {
        {"1 then 2: 12 in place of 1", 18, {{1, 0, 1, 0}, {2, 300, 12, 1}}},
        {"1, then 2 after the interval: 2", 18, {{1, 0, 1, 0}, {2, 1001, 2, 0}}},
        {"2 then 5: no 25", 18, {{2, 0, 2, 0}, {5, 100, 5, 0}}},
        {"1, 2, 3: 12 then 3", 18, {{1, 0, 1, 0}, {2, 100, 12, 1}, {3, 200, 3, 0}}},
        {"1 then 0: 10", 18, {{1, 0, 1, 0}, {0, 100, 10, 1}}},
        {"0 alone picks nothing, 0 then 5: 5", 18, {{0, 0, 0, 0}, {5, 100, 5, 0}}},
        {"1 then 2 of 9: no 12", 9, {{1, 0, 1, 0}, {2, 100, 2, 0}}},
        {"beyond the numbers: nothing", 8, {{9, 0, 0, 0}}},
    };
    for (const TCase& c : cases) {
        TTypedBanNumber typed;
        for (const TDigit& d : c.Digits) {
            const TTypedBanNumber::TTyped t = typed.Type(d.Digit, d.Ms, c.Highest);
            EXPECT_EQ(t.Number, d.Number) << c.Name << ", digit " << d.Digit;
            EXPECT_EQ(t.Replaces, d.Replaces) << c.Name << ", digit " << d.Digit;
        }
    }
    // Reset starts the next number afresh.
    TTypedBanNumber typed;
    // Without the Reset the 2 would join the 1 to 12, as it does after 300 ms in the first case.
    typed.Type(1, 0, 18);
    typed.Reset();
    EXPECT_EQ(typed.Type(2, 100, 18).Number, 2);
}
