#pragma once

#include "store/RbtreeEntryIndex.h"

// Entries of SK.IDX: the pedigree number alone (not the birth year); the first entry stays.
class TRbtreeSKIndex : public TRbtreeEntryIndex
{
public:
    TRbtreeSKIndex() : TRbtreeEntryIndex("TRbtreeSKIndex", 24, 10) {}
};
