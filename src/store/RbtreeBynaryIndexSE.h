#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of runners by horse, the SE split files.
class TRbtreeBynaryIndexSE : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexSE()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexSE", 555, 40, TEntryLayout::Runner, TIndexOrder::RunnerByHorse, true,
                              TExceptField::RaceDate, true, true})
    {
    }
};
