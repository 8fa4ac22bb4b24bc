/*
 * Describes 719-byte payout records to the shared index: a range build tests the race date, and
 * missing files are tolerated.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of payouts, HR.DAT.
class TRbtreeBynaryIndexHR : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexHR()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexHR", 719, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::RaceDate, true, true})
    {
    }
};
