#pragma once

#include "store/RbtreeEntryIndex.h"

// Entries of SD.IDX: race, horse number and pedigree number; the first entry stays.
class TRbtreeSDIndex : public TRbtreeEntryIndex
{
public:
    TRbtreeSDIndex() : TRbtreeEntryIndex("TRbtreeSDIndex", 37, 24) {}
};
