#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NB1\NB.DAT, keyed by local breeder code, then name.
class TRbtreeNB : public TRbtreeRecord
{
public:
    TRbtreeNB() : TRbtreeRecord({"TRbtreeNB", 657, {{11, 8}, {91, 72}}, 3}) {}
};
