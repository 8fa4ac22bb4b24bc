#pragma once

#include "store/RbtreeEntryIndex.h"

// Entries of UM2.IDX and NU2.IDX: dam number, then horse number; the lower row stays.
class TRbtreeUM2Index : public TRbtreeEntryIndex
{
public:
    TRbtreeUM2Index() : TRbtreeEntryIndex("TRbtreeUM2Index", 30, 20, true, 20) {}
};
