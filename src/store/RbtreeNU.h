#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NU1\NU.DAT, keyed by local horse number.
class TRbtreeNU : public TRbtreeRecord
{
public:
    TRbtreeNU() : TRbtreeRecord({"TRbtreeNU", 1492, {{11, 10}}, 3}) {}
};
