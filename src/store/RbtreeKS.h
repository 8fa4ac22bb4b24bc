#pragma once

#include "store/RbtreeRecord.h"

// Whole records of KS\KS.DAT, keyed by jockey code.
class TRbtreeKS : public TRbtreeRecord
{
public:
    TRbtreeKS() : TRbtreeRecord({"TRbtreeKS", 4173, {{11, 5}}, 3}) {}
};
