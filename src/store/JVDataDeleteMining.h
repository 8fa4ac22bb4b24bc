#pragma once

#include "store/JVDataDelete.h"

// Data mining: the day files of DM and TM up to the year, deleted whole.
class TJVDataDeleteMining : public TJVDataDelete
{
public:
    void Prepare(std::int64_t year) override;
};
