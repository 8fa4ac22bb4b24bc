#pragma once

#include "store/RbtreeRecord.h"

// Whole records of TK\TK.DAT, keyed by race date and course, then race number.
class TRbtreeTK : public TRbtreeRecord
{
public:
    TRbtreeTK() : TRbtreeRecord({"TRbtreeTK", 21657, {{11, 10}, {25, 2}}, 3}) {}
};
