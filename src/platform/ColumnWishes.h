#pragma once

#include <cstddef>
#include <vector>

// The widths the user gave a grid's columns, kept apart from the widths a window shows
// for a while by itself (fitted to long texts, fixed for one view): the user's are the
// ones to store. A column the user resizes afterwards is the user's again.
class TColumnWishes
{
public:
    explicit TColumnWishes(std::size_t count = 0) : FWish(count, 0), FShown(count, -1) {}

    // The window shows column col, now `current` wide, at `width`.
    void Show(std::size_t col, int current, int width);
    // The width the user wants for column col, now `current` wide.
    int Wish(std::size_t col, int current) const;

    // The same on a grid of column widths (ColWidths, SetColWidths).
    template <class TGrid> void Show(TGrid& grid, int col, int width)
    {
        Show(static_cast<std::size_t>(col), grid.ColWidths(col), width);
        grid.SetColWidths(col, width);
    }
    template <class TGrid> int Wish(const TGrid& grid, int col) const
    {
        return Wish(static_cast<std::size_t>(col), grid.ColWidths(col));
    }

private:
    std::vector<int> FWish;
    std::vector<int> FShown; // -1: the column shows the user's width
};
