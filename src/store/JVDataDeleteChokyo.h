#pragma once

#include "store/JVDataDelete.h"

// Hill training: the HC birth-year files compacted to the training after the year, the HD day files up to the year
// deleted whole.
class TJVDataDeleteChokyo : public TJVDataDelete
{
public:
    void Prepare(std::int64_t year) override;
    void Mark(std::uint32_t from, std::uint32_t to) override;
};
