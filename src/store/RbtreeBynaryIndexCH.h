/*
 * Describes 3862-byte trainer records to the shared index: 16 bytes give the key, and copying
 * yields after each record.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of trainers, CH.DAT.
class TRbtreeBynaryIndexCH : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexCH()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexCH", 3862, 16, TEntryLayout::Code, TIndexOrder::Code, false,
                              TExceptField::None, false, true})
    {
    }
};
