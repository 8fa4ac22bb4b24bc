#pragma once

#include <cstdint>
#include <functional>

// The keys of the bet input's block of toggles (three rows of numbers, each with "全", "印"
// and "Ｃ" at its end), which the keyboard reaches as one stop and moves in as in a grid of
// check boxes.

struct TBanCell
{
    int Row = 0; // 1-based
    int Col = 0; // 1-based
    bool operator==(const TBanCell&) const = default;
};

enum class TBanArrow
{
    Left,
    Right,
    Up,
    Down
};

// The cell an arrow takes the keyboard to in a block of rows x cols, of which shown says
// which cells the user sees: Left and Right to the next cell shown along the row, Up and
// Down to the next row with a cell shown, onto the same column or the shown cell nearest to
// it (the left one of two as near). The same cell where there is none that way.
TBanCell MoveInBanBlock(int rows, int cols, TBanCell from, TBanArrow arrow, const std::function<bool(TBanCell)>& shown);

// Horse numbers typed as digits: a digit typed within IntervalMs of the one before makes a
// two-digit number with it when that number exists ("1", "2": 12), else starts a number of
// its own ("2", "5" with 18 horses: 2, then 5).
class TTypedBanNumber
{
public:
    static constexpr std::int64_t IntervalMs = 1000;

    struct TTyped
    {
        int Number = 0;   // the number typed so far, 0 for none ("0" alone)
        int Replaces = 0; // the number typed before that this one grew from, 0 for none
    };

    // A digit 0..9 typed at ms (any clock that counts milliseconds up), with numbers
    // 1..highest to choose from.
    TTyped Type(int digit, std::int64_t ms, int highest);
    void Reset() { FHas = false; }

private:
    bool FHas = false;
    int FNumber = 0;
    std::int64_t FMs = 0;
};
