#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of odds, O4 day files.
class TRbtreeBynaryIndexO4 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexO4()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexO4", 4031, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
