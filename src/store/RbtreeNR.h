#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NR\NR.DAT, keyed by newest test date first, then course and test number.
class TRbtreeNR : public TRbtreeRecord
{
public:
    TRbtreeNR() : TRbtreeRecord({"TRbtreeNR", 434, {{11, 8, true}, {19, 4}}, 3, 11, 8}) {}
};
