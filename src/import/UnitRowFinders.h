#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/UnitRecordTeigi.h"
#include "store/ClassReadStructure.h"

// The row of a race-bound record's stored copy, shared by the central and the local
// writer: both keep RA, SE with SD, and HR under the same keys.
namespace RowFinders {

inline std::int64_t FindRA(TReadStructure& rs, std::string_view rec)
{
    return rs.FindRA(RaceKeyOf(rec));
}
inline std::int64_t FindHR(TReadStructure& rs, std::string_view rec)
{
    return rs.FindHR(RaceKeyOf(rec));
}
inline std::int64_t FindSE(TReadStructure& rs, std::string_view rec)
{
    std::string key(RecSE::KettoNum.Of(rec));
    key += RaceKeyOf(rec);
    key.append(RecSE::Umaban.Of(rec));
    return rs.FindSE(key);
}
inline std::int64_t FindSD(TReadStructure& rs, std::string_view rec)
{
    return rs.FindSDRunner(RaceKeyOf(rec));
}

} // namespace RowFinders
