#pragma once

#include "store/JVDataDelete.h"

// Odds: the day files of O1 to O6 and OA up to the year, deleted whole.
class TJVDataDeleteOdds : public TJVDataDelete
{
public:
    void Prepare(std::int64_t year) override;
};
