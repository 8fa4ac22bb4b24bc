#pragma once

#include "store/RbtreeRecord.h"

// Whole records of JG\JG.DAT, keyed by race, pedigree number and entry order.
class TRbtreeJG : public TRbtreeRecord
{
public:
    TRbtreeJG() : TRbtreeRecord({"TRbtreeJG", 80, {{11, 10}, {25, 12}, {73, 3}}, 3}) {}
};
