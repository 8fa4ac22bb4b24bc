#pragma once

#include "store/RbtreeRecord.h"

// Whole records of BR1\BR.DAT, keyed by breeder code, then name.
class TRbtreeBR : public TRbtreeRecord
{
public:
    TRbtreeBR() : TRbtreeRecord({"TRbtreeBR", 545, {{11, 8}, {91, 72}}, 3}) {}
};
