#pragma once

#include "store/RbtreeEntryIndex.h"

// Entries of SE.IDX: pedigree number, race and horse number; the first entry stays.
class TRbtreeSEIndex : public TRbtreeEntryIndex
{
public:
    TRbtreeSEIndex() : TRbtreeEntryIndex("TRbtreeSEIndex", 37, 24) {}
};
