#pragma once

#include "store/RbtreeRecord.h"

// Whole records of NK\NK.DAT, keyed by local jockey code.
class TRbtreeNK : public TRbtreeRecord
{
public:
    TRbtreeNK() : TRbtreeRecord({"TRbtreeNK", 5529, {{11, 5}}, 3}) {}
};
