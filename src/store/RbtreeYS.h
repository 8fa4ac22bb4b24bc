#pragma once

#include "store/RbtreeRecord.h"

// Whole records of YS\YS.DAT, keyed by date, course, meeting and day.
class TRbtreeYS : public TRbtreeRecord
{
public:
    TRbtreeYS() : TRbtreeRecord({"TRbtreeYS", 382, {{11, 14}}, 3}) {}
};
