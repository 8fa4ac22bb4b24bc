#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of odds, O6 day files.
class TRbtreeBynaryIndexO6 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexO6()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexO6", 83285, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
