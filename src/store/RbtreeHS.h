#pragma once

#include "store/RbtreeRecord.h"

// Whole records of HS1\HS.DAT, keyed by market code; the first record of a code stays.
class TRbtreeHS : public TRbtreeRecord
{
public:
    TRbtreeHS() : TRbtreeRecord({"TRbtreeHS", 128, {{0, 6}}, -1}) {}
};
