#pragma once

#include "store/RbtreeRecord.h"

// Whole records of the SK1 year files, keyed by pedigree number heading the offspring record; its creation date lies
// at 13.
class TRbtreeSS : public TRbtreeRecord
{
public:
    TRbtreeSS() : TRbtreeRecord({"TRbtreeSS", 4694, {{0, 10}}, 13}) {}
};
