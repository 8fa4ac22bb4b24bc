#pragma once

#include "store/RbtreeRecord.h"

// Whole records of RC\RC.DAT, keyed by record kind, newest race date first, then course, race and the rest.
class TRbtreeRC : public TRbtreeRecord
{
public:
    TRbtreeRC() : TRbtreeRecord({"TRbtreeRC", 501, {{11, 1}, {12, 8, true}, {20, 2}, {26, 6}, {93, 8}}, 3}) {}
};
