#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of odds, O5 day files.
class TRbtreeBynaryIndexO5 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexO5()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexO5", 12293, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
