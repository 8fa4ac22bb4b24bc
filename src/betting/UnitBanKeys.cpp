/*
 * Works out where an arrow key leads in a block of cells, and joins typed digits into numbers,
 * remembering the last number and its time.
 */
#include "betting/UnitBanKeys.h"

#include <cstdlib>

TBanCell MoveInBanBlock(int rows, int cols, TBanCell from, TBanArrow arrow, const std::function<bool(TBanCell)>& shown)
{
    if (arrow == TBanArrow::Left || arrow == TBanArrow::Right) {
        const int step = arrow == TBanArrow::Right ? 1 : -1;
        for (int c = from.Col + step; c >= 1 && c <= cols; c += step)
            if (shown({from.Row, c})) return {from.Row, c};
        return from;
    }
    const int step = arrow == TBanArrow::Down ? 1 : -1;
    for (int r = from.Row + step; r >= 1 && r <= rows; r += step) {
        // 0 means none found yet; the strict comparison keeps the left cell on a tie.
        int best = 0;
        for (int c = 1; c <= cols; ++c)
            if (shown({r, c}) && (best == 0 || std::abs(c - from.Col) < std::abs(best - from.Col))) best = c;
        if (best != 0) return {r, best};
    }
    return from;
}

TTypedBanNumber::TTyped TTypedBanNumber::Type(int digit, std::int64_t ms, int highest)
{
    TTyped typed;
    const int longer = FNumber * 10 + digit;
    // With 18 as highest, a 3 after 12 would make 123, so it starts anew as 3.
    if (FHas && ms - FMs >= 0 && ms - FMs <= IntervalMs && longer >= 1 && longer <= highest) {
        typed.Number = longer;
        typed.Replaces = FNumber;
    } else {
        typed.Number = digit >= 1 && digit <= highest ? digit : 0;
    }
    FHas = true;
    FNumber = typed.Number;
    FMs = ms;
    return typed;
}
