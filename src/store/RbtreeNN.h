#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NN\NN.DAT, keyed by local owner code, then name.
class TRbtreeNN : public TRbtreeRecord
{
public:
    TRbtreeNN() : TRbtreeRecord({"TRbtreeNN", 709, {{11, 6}, {81, 64}}, 3}) {}
};
