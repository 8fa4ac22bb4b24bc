#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NS\NS.DAT, keyed by newest test date first, then course, test and horse number.
class TRbtreeNS : public TRbtreeRecord
{
public:
    TRbtreeNS() : TRbtreeRecord({"TRbtreeNS", 315, {{11, 8, true}, {19, 6}}, 3, 11, 8}) {}
};
