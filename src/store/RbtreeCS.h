#pragma once

#include "store/RbtreeRecord.h"

// Whole records of CS\CS.DAT, keyed by course, distance, track and revision date.
class TRbtreeCS : public TRbtreeRecord
{
public:
    TRbtreeCS() : TRbtreeRecord({"TRbtreeCS", 6829, {{11, 16}}, 3}) {}
};
