#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/UnitRecordTeigi.h"

// Layouts of the store's index files and row counters. Every entry is a key, the row
// as "%.8d" and CR LF; positions count from 0.

// Widths of the data files' records.
namespace StoreWidth {
inline constexpr std::size_t RA = 1272, SE = 555, HR = 719, UM = 1609, NU = 1492, HN = 251, SK = SankuRecordLength;
inline constexpr std::size_t KS = 4173, CH = 3862, NK = 5529, NC = 5098, BR = 545, NB = 657, BN = 477, NN = 709;
inline constexpr std::size_t BT = 6889, NR = 434, NS = 315, HC = 60, O1 = 962;
} // namespace StoreWidth

// An index file's shape: entry width, key part and where the row stands.
struct TIndexLayout
{
    std::size_t Width;
    std::size_t KeyLength; // compared part of Locate and of a new entry
    std::size_t RowOffset; // eight digits
};

namespace IdxLayout {
inline constexpr TIndexLayout UM{20, 10, 10};
inline constexpr TIndexLayout NU{20, 10, 10};
inline constexpr TIndexLayout HN{20, 10, 10};
inline constexpr TIndexLayout RA{22, 12, 12};
inline constexpr TIndexLayout HR{22, 12, 12};
inline constexpr TIndexLayout SK{24, 14, 14};
inline constexpr TIndexLayout SE{37, 24, 27};
inline constexpr TIndexLayout SD{37, 24, 27};
inline constexpr TIndexLayout UM2{30, 20, 20};
inline constexpr TIndexLayout NU2{30, 20, 20};
} // namespace IdxLayout

// Fields of the entries, for callers that walk an index themselves.
namespace IdxRA {
inline constexpr TRecordField RaceKey{0, 12};
inline constexpr TRecordField Row{12, 8};
} // namespace IdxRA

namespace IdxSE {
inline constexpr TRecordField KettoNum{0, 10};
inline constexpr TRecordField Run{0, 22}; // pedigree number and race: one run of one horse
inline constexpr TRecordField RaceKey{10, 12};
inline constexpr TRecordField Umaban{22, 2};
inline constexpr TRecordField Key{0, 24};
inline constexpr TRecordField Tag{24, 3};
inline constexpr TRecordField Row{27, 8};
} // namespace IdxSE

namespace IdxSD {
inline constexpr TRecordField RaceKey{0, 12};
inline constexpr TRecordField Umaban{12, 2};
inline constexpr TRecordField KettoNum{14, 10};
inline constexpr TRecordField Key{0, 24};
inline constexpr TRecordField Tag{24, 3};
inline constexpr TRecordField Row{27, 8};
} // namespace IdxSD

namespace IdxUM {
inline constexpr TRecordField KettoNum{0, 10};
inline constexpr TRecordField Row{10, 8};
} // namespace IdxUM

namespace IdxUM2 {
inline constexpr TRecordField DamNum{0, 10};
inline constexpr TRecordField KettoNum{10, 10};
inline constexpr TRecordField Row{20, 8};
} // namespace IdxUM2

namespace IdxSK {
inline constexpr TRecordField KettoNum{0, 10};
inline constexpr TRecordField BirthYear{10, 4};
inline constexpr TRecordField Row{14, 8};
} // namespace IdxSK

// The largest row an entry can hold in its eight digits.
inline constexpr std::int64_t MaxIndexRow = 99999999;

// "%.8d" of a row.
std::string FormatRow(std::int64_t row);
// The eight row digits of an entry; digits that do not form a number give 0.
std::int64_t EntryRow(const char* entry, const TIndexLayout& layout);
// An entry: key, "%.8d" row, CR LF (the key already holds a tag where there is one).
std::string MakeIndexEntry(std::string_view key, std::int64_t row);
