#pragma once

#include "store/RbtreeRecord.h"

// Whole records of WF\WF.DAT, keyed by date.
class TRbtreeWF : public TRbtreeRecord
{
public:
    TRbtreeWF() : TRbtreeRecord({"TRbtreeWF", 7215, {{11, 8}}, 3}) {}
};
