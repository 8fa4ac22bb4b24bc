#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of trifecta vote counts, H6 day files.
class TRbtreeBynaryIndexH6 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexH6()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexH6", 102890, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
