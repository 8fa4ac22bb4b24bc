#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of hill training by horse, the HC year files.
class TRbtreeBynaryIndexHC : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexHC()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexHC", 60, 34, TEntryLayout::Training, TIndexOrder::TrainingByHorse,
                              false, TExceptField::TrainingDate, false, false})
    {
    }

protected:
    explicit TRbtreeBynaryIndexHC(const TBynaryIndexSpec& spec) : TRbtreeBynaryIndex(spec) {}
};
