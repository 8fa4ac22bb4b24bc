#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of runners by race, the SD split files.
class TRbtreeBynaryIndexSD : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexSD()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexSD", 555, 40, TEntryLayout::Runner, TIndexOrder::RunnerByRace, true,
                              TExceptField::RaceDate, true, true})
    {
    }
};
