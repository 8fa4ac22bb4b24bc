/*
 * Describes 709-byte local owner records to the shared index: 145 header bytes are needed because
 * names can decide order.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of local owners, NN.DAT.
class TRbtreeBynaryIndexNN : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexNN()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexNN", 709, 145, TEntryLayout::Name, TIndexOrder::Name, false,
                              TExceptField::None, false, false})
    {
    }
};
