#pragma once

#include "store/RbtreeRecord.h"

// Whole records of HY\HY.DAT, keyed by pedigree number.
class TRbtreeHY : public TRbtreeRecord
{
public:
    TRbtreeHY() : TRbtreeRecord({"TRbtreeHY", 123, {{11, 10}}, 3}) {}
};
