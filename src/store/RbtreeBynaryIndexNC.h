/*
 * Describes 5098-byte local trainer records to the shared index, which orders them by code; a
 * missing file raises.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of local trainers, NC.DAT.
class TRbtreeBynaryIndexNC : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexNC()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexNC", 5098, 16, TEntryLayout::Code, TIndexOrder::Code, false,
                              TExceptField::None, false, false})
    {
    }
};
