#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/ClassRaceResultRow.h"

class TRaceResultRows;

// Key bytes to a 32-bit value, open addressing: the caches of the row maker make one
// probe per cell and no allocation per lookup. Short keys (most cells are made from a
// field or two) live in the slot itself, so a probe touches one cache line.
class TKeyIdMap
{
public:
    static std::uint64_t Hash(std::string_view key);
    // The value of the key, or nullptr.
    const std::uint32_t* Find(std::string_view key, std::uint64_t hash) const;
    void Insert(std::string_view key, std::uint64_t hash, std::uint32_t value);
    // Forgets every key, keeping the room.
    void Clear();
    std::size_t Count() const { return FCount; }

private:
    static constexpr std::size_t InlineBytes = 24;
    struct TSlot
    {
        std::uint64_t Hash = 0;
        std::uint32_t Value = 0;
        std::uint32_t Length = 0;
        bool Used = false;
        char Inline[InlineBytes] = {};
        std::size_t Offset = 0; // in FKeys, for a longer key
    };
    std::string_view KeyOf(const TSlot& s) const
    {
        return s.Length <= InlineBytes ? std::string_view(s.Inline, s.Length)
                                       : std::string_view(FKeys.data() + s.Offset, s.Length);
    }
    void Grow();

    std::vector<TSlot> FSlots;
    std::string FKeys;
    std::size_t FCount = 0;
};

// Fills the rows of the statistics result from the records of accepted runners with
// the cells MakeRaceResultRow makes, made once per distinct input: the race columns
// (and the runner columns made from the race alone) of consecutive runners of one
// race, the horse columns of a horse met before, and a runner column whose field
// bytes were met before take the cells already interned. One maker serves one row
// store.
class TRaceResultRowMaker
{
public:
    explicit TRaceResultRowMaker(TRaceResultRows& rows) : FRows(rows) {}

    // Sets every cell of a row (shown number) from the records.
    void Fill(int row, std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
              std::string_view um, std::string_view ra);
    // Appends a row and fills it; gives its number.
    int Append(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu, std::string_view um,
               std::string_view ra);
    // The last row filled is of a Banei course.
    bool Banei() const { return FBanei; }

private:
    using TIds = std::array<std::uint32_t, RaceResultColCount>;
    std::uint32_t Intern(const TRaceResultCell& cell);
    std::uint32_t RunnerCell(int col, const TRaceResultRunnerInput& in, TKeyIdMap& cells);

    TRaceResultRows& FRows;
    TRaceResultRowTexts FTexts;
    std::string FKey, FKettoKey;
    // The race of the last row: its key bytes, its records and its cells.
    bool FHaveRace = false, FBanei = false;
    std::string FRaceKey, FRaceRecord, FPayoutRecord;
    TIds FRaceIds{};
    // The cells of the race's runner columns made from the race alone, by column.
    TKeyIdMap FRaceCells[RaceResultColCount];
    // The horses met: key -> their cells.
    TKeyIdMap FHorses;
    std::vector<TIds> FHorseIds;
    TKeyIdMap FRunnerCells[RaceResultColCount];
};
