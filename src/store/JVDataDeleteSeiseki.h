#pragma once

#include "store/JVDataDelete.h"

// Race results: RA, SD, SE and HR, compacted to the races after the year.
class TJVDataDeleteSeiseki : public TJVDataDelete
{
public:
    void Prepare(std::int64_t year) override;
    void Mark(std::uint32_t from, std::uint32_t to) override;
};
