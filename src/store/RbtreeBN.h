#pragma once

#include "store/RbtreeRecord.h"

// Whole records of BN\BN.DAT, keyed by owner code, then name.
class TRbtreeBN : public TRbtreeRecord
{
public:
    TRbtreeBN() : TRbtreeRecord({"TRbtreeBN", 477, {{11, 6}, {81, 64}}, 3}) {}
};
