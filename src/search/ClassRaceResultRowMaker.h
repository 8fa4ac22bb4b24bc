#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Fills the rows of the statistics result from the records of accepted runners: each
// row keeps the bytes its cells are made from (see TRaceResultRows).
class TRaceResultRowMaker
{
public:
    explicit TRaceResultRowMaker(TRaceResultRows& rows) : FRows(rows) {}

    // Appends a row made from the records; gives its number.
    int Append(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu, std::string_view um,
               std::string_view ra);
    // The last row appended is of a Banei course.
    bool Banei() const { return FBanei; }

private:
    TRaceResultRows& FRows;
    bool FBanei = false;
};
