#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of vote counts, H1 day files.
class TRbtreeBynaryIndexH1 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexH1()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexH1", 28955, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, true, false})
    {
    }
};
