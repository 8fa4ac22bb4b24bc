#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NC\NC.DAT, keyed by local trainer code.
class TRbtreeNC : public TRbtreeRecord
{
public:
    TRbtreeNC() : TRbtreeRecord({"TRbtreeNC", 5098, {{11, 5}}, 3}) {}
};
