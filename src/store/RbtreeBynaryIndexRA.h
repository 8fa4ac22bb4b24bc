/*
 * Describes 1272-byte race records to the shared index: a stored "A" kubun gives way, and missing
 * files are tolerated.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of races, RA.DAT.
class TRbtreeBynaryIndexRA : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexRA()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexRA", 1272, 27, TEntryLayout::RA, TIndexOrder::Race, true,
                              TExceptField::RaceDate, true, false})
    {
    }
};
