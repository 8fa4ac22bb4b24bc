#pragma once

#include "store/JVDataDelete.h"

// Vote counts: the day files of H1, H6 and HA up to the year, deleted whole.
class TJVDataDeleteHyosu : public TJVDataDelete
{
public:
    void Prepare(std::int64_t year) override;
};
