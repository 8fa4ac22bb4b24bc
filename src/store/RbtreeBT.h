#pragma once

#include "store/RbtreeRecord.h"

// Whole records of BT1\BT.DAT, keyed by breeding number.
class TRbtreeBT : public TRbtreeRecord
{
public:
    TRbtreeBT() : TRbtreeRecord({"TRbtreeBT", 6889, {{11, 10}}, 3}) {}
};
