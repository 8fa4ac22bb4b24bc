#pragma once

#include "store/RbtreeRecord.h"

// Whole records of HN1\HN.DAT, keyed by breeding number.
class TRbtreeHN : public TRbtreeRecord
{
public:
    TRbtreeHN() : TRbtreeRecord({"TRbtreeHN", 251, {{11, 10}}, 3}) {}
};
