#pragma once

#include "store/RbtreeBynaryIndexHC.h"

// Position index of hill training by centre and day, the HD day files.
class TRbtreeBynaryIndexHD : public TRbtreeBynaryIndexHC
{
public:
    TRbtreeBynaryIndexHD()
        : TRbtreeBynaryIndexHC({"TRbtreeBynaryIndexHD", 60, 34, TEntryLayout::Training, TIndexOrder::TrainingByCentre,
                                false, TExceptField::TrainingDate, false, false})
    {
    }
};
