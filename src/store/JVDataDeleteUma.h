#pragma once

#include "store/JVDataDelete.h"

// Horses: the SK1 year files, UM and NU, compacted to the records created after the year.
class TJVDataDeleteUma : public TJVDataDelete
{
public:
    void Prepare(std::int64_t year) override;
    void Mark(std::uint32_t from, std::uint32_t to) override;
};
