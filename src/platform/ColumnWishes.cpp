#include "platform/ColumnWishes.h"

void TColumnWishes::Show(std::size_t col, int current, int width)
{
    if (col >= FWish.size()) return;
    FWish[col] = Wish(col, current);
    FShown[col] = width;
}

int TColumnWishes::Wish(std::size_t col, int current) const
{
    // A width other than the one the window set is the user's own.
    if (col >= FWish.size() || FShown[col] < 0 || current != FShown[col]) return current;
    return FWish[col];
}
