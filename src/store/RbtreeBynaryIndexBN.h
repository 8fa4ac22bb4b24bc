/*
 * Describes 477-byte owner records to the shared index: keys need their first 145 bytes, and a
 * missing file raises.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of owners, BN.DAT.
class TRbtreeBynaryIndexBN : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexBN()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexBN", 477, 145, TEntryLayout::Name, TIndexOrder::Name, false,
                              TExceptField::None, false, true})
    {
    }
};
