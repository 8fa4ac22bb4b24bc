#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/UnitRecordTeigi.h"
#include "store/ClassReadStructure.h"
#include "store/UnitSankuRecord.h"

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

// Index maintenance as the writer tables call it: the record, and the row a new key of
// a one-file kind gets (the data file's record count as the writer sees it); the
// split kinds take their rows from their counters.
using TSetIndex = int (*)(TReadStructure&, std::string_view rec, std::int64_t newRow);
inline int SetIndexRA(TReadStructure& rs, std::string_view rec, std::int64_t newRow)
{
    return rs.SetIndexRA(rec, newRow);
}
inline int SetIndexHR(TReadStructure& rs, std::string_view rec, std::int64_t newRow)
{
    return rs.SetIndexHR(rec, newRow);
}
inline int SetIndexHN(TReadStructure& rs, std::string_view rec, std::int64_t newRow)
{
    return rs.SetIndexHN(rec, newRow);
}
inline int SetIndexUM(TReadStructure& rs, std::string_view rec, std::int64_t newRow)
{
    return rs.SetIndexUM(rec, newRow);
}
inline int SetIndexNU(TReadStructure& rs, std::string_view rec, std::int64_t newRow)
{
    return rs.SetIndexNU(rec, newRow);
}
inline int SetIndexSE(TReadStructure& rs, std::string_view rec, std::int64_t)
{
    return rs.SetIndexSE(rec);
}
inline int SetIndexSD(TReadStructure& rs, std::string_view rec, std::int64_t)
{
    return rs.SetIndexSD(rec);
}
inline int SetIndexSK(TReadStructure& rs, std::string_view rec, std::int64_t)
{
    return rs.SetIndexSK(rec);
}
inline int SetIndexSK1(TReadStructure& rs, std::string_view rec, std::int64_t)
{
    return rs.SetIndexSK1(rec);
}

// Whether the record stored at a found row is the record of the incoming one's key
// (both in the data file's layout). An index out of step with its file would
// otherwise let a write replace another key's record.
using TSameKey = bool (*)(std::string_view stored, std::string_view incoming);
inline bool SameRace(std::string_view a, std::string_view b)
{
    return RaceKeyOf(a) == RaceKeyOf(b);
}
inline bool SameRun(std::string_view a, std::string_view b)
{
    return SameRace(a, b) && RecSE::KettoNum.Of(a) == RecSE::KettoNum.Of(b);
}
inline bool SameRunner(std::string_view a, std::string_view b)
{
    if (!SameRun(a, b)) return false;
    return RecSE::KettoNum.Of(a) != "0000000000" || RecSE::Umaban.Of(a) == RecSE::Umaban.Of(b);
}
inline bool SameBreeding(std::string_view a, std::string_view b)
{
    return RecHN::BreedingNum.Of(a) == RecHN::BreedingNum.Of(b);
}
inline bool SameHorse(std::string_view a, std::string_view b)
{
    return RecUM::KettoNum.Of(a) == RecUM::KettoNum.Of(b);
}
inline bool SameLocalHorse(std::string_view a, std::string_view b)
{
    return RecNU::HorseNum.Of(a) == RecNU::HorseNum.Of(b);
}
inline bool SameOffspring(std::string_view a, std::string_view b)
{
    return RecSanku::OwnKettoNum.Of(a) == RecSanku::OwnKettoNum.Of(b);
}

} // namespace RowFinders
