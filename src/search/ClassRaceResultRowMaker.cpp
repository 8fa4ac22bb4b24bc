/*
 * Implements a hash map from byte strings to 32-bit values by open addressing, and the thin row
 * maker that hands a runner's records to the row store. Callers hash a key once and pass the hash
 * to Find and, after a miss, to Insert.
 */
#include "search/ClassRaceResultRowMaker.h"

#include <cstring>

#include "foundation/UnitGeneralCodes.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRows.h"
#include "store/UnitRecordTeigi.h"

namespace {

// Folds the high bits down, since the slot index uses only the low ones.
std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

} // namespace

// ---- key map ---------------------------------------------------------------------------------

std::uint64_t TKeyIdMap::Hash(std::string_view key)
{
    // The size seeds the hash because the tail is padded with zeros: "a" and "a\0" would otherwise
    // collide.
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 29;
    }
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return Mix(h ^ v);
}

const std::uint32_t* TKeyIdMap::Find(std::string_view key, std::uint64_t hash) const
{
    // Past this point a free slot always ends the probe, as Insert keeps the table at most half
    // full.
    if (FSlots.empty()) return nullptr;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& s = FSlots[i];
        if (!s.Used) return nullptr;
        if (s.Hash == hash && s.Length == key.size() && KeyOf(s) == key) return &s.Value;
    }
}

void TKeyIdMap::Insert(std::string_view key, std::uint64_t hash, std::uint32_t value)
{
    // Does not look for the key: inserting one twice would leave a duplicate.
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = hash & mask;
    while (FSlots[i].Used)
        i = (i + 1) & mask;
    TSlot& s = FSlots[i];
    s.Hash = hash;
    s.Value = value;
    s.Length = static_cast<std::uint32_t>(key.size());
    s.Used = true;
    if (key.size() <= InlineBytes) {
        std::memcpy(s.Inline, key.data(), key.size());
    } else {
        // An offset, since FKeys may move as it grows.
        s.Offset = FKeys.size();
        FKeys.append(key);
    }
    ++FCount;
}

void TKeyIdMap::Clear()
{
    for (TSlot& s : FSlots)
        s.Used = false;
    FKeys.clear();
    FCount = 0;
}

void TKeyIdMap::Grow()
{
    std::vector<TSlot> old = std::move(FSlots);
    // Sizes stay powers of two, so the mask works; the kept hashes save rehashing.
    FSlots.assign(old.empty() ? 16 : old.size() * 2, TSlot{});
    const std::size_t mask = FSlots.size() - 1;
    for (const TSlot& s : old) {
        if (!s.Used) continue;
        std::size_t i = s.Hash & mask;
        while (FSlots[i].Used)
            i = (i + 1) & mask;
        FSlots[i] = s;
    }
}

// ---- row maker -------------------------------------------------------------------------------

int TRaceResultRowMaker::Append(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                                std::string_view um, std::string_view ra)
{
    FBanei = IsBaneiCourse(RecSE::JyoCD.Of(RaceResultFoundRecord(se)));
    return FRows.AppendRecords(se, nc, hr, nu, um, ra);
}
