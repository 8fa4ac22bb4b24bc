#pragma once

#include "store/RbtreeRecord.h"

// Whole records of CH\CH.DAT, keyed by trainer code.
class TRbtreeCH : public TRbtreeRecord
{
public:
    TRbtreeCH() : TRbtreeRecord({"TRbtreeCH", 3862, {{11, 5}}, 3}) {}
};
