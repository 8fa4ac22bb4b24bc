#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "store/UnitRecordTeigi.h"

// The program's offspring record of the SK1 year files (4694 bytes, CP932, CR LF at
// the end; positions count from 0): the pedigree number, the service's SK record
// from its first byte, the five-generation pedigree block and the market part.
namespace SankuLayout {
inline constexpr std::size_t KettoBlockOffset = 96;
inline constexpr std::size_t KettoBlockLength = 4398;
inline constexpr std::size_t MarketOffset = 4494;
inline constexpr std::size_t MarketLength = 198;
// Bytes of the service's SK record copied behind the pedigree number.
inline constexpr std::size_t SKPartLength = 86;

// The 62 ancestor slots in breadth-first order: 0 sire, 1 dam, the parents of slot i
// (i below 30) in 2i + 2 and 2i + 3. Generations 1 to 3 (slots 0-13) have long slots.
inline constexpr int SlotCount = 62;
inline constexpr int LongSlotCount = 14;
inline constexpr int ParentedSlotCount = 30;
inline constexpr std::size_t LongSlotLength = 153;
inline constexpr std::size_t ShortSlotLength = 47;

// Offset of slot i within the pedigree block.
constexpr std::size_t SlotOffset(int i)
{
    return i < LongSlotCount
               ? LongSlotLength * static_cast<std::size_t>(i)
               : LongSlotLength * LongSlotCount + ShortSlotLength * static_cast<std::size_t>(i - LongSlotCount);
}
constexpr std::size_t SlotLength(int i)
{
    return i < LongSlotCount ? LongSlotLength : ShortSlotLength;
}
static_assert(SlotOffset(SlotCount) == KettoBlockLength);
static_assert(RecSanku::SlotOffset(1) == KettoBlockOffset + SlotOffset(1));

// Fields of a long slot (a short one is breeding number, name and the import flag).
inline constexpr TRecordField SlotBreedingNum{0, 10};
inline constexpr TRecordField SlotName{10, 36};
inline constexpr TRecordField SlotNameEng{46, 80};
inline constexpr TRecordField SlotBirthYear{126, 4};
inline constexpr TRecordField SlotKeiroCD{130, 2};
inline constexpr TRecordField SlotSanchiName{132, 20};
inline constexpr std::size_t LongSlotFlag = 152;
inline constexpr std::size_t ShortSlotFlag = 46;
} // namespace SankuLayout

// Fields of the service's HN record that fill a pedigree slot.
namespace RecHNSlot {
inline constexpr TRecordField Name{40, 36};
inline constexpr TRecordField NameEng{116, 80};
inline constexpr TRecordField BirthYear{196, 4};
inline constexpr TRecordField KeiroCD{202, 2};
inline constexpr TRecordField YunyuKubun{204, 1};
inline constexpr TRecordField SanchiName{209, 20};
inline constexpr TRecordField FatherNum{229, 10};
inline constexpr TRecordField MotherNum{239, 10};
} // namespace RecHNSlot

// Builds the offspring record of an SK record into out (4694 bytes): the pedigree
// number, the first 86 bytes of the SK record, blanks for the pedigree block and the
// market part, CR LF. The SK record must hold at least 86 bytes.
void MakeSankuRecord(std::string_view sk, std::string& out);
std::string MakeSankuRecord(std::string_view sk);

// The line telling the user of a refuge's lines that were dropped as damaged; what: the
// kind of line the refuge holds ("pedigree number").
std::string DroppedRefugeLines(const std::string& path, std::size_t count, const std::string& what);

// A refuge file of unfinished offspring work under "Temp": one CP932 line per entry,
// CR LF. A run writes its leftovers beside the file and puts them in its place when it
// closes, so a run that never gets to its close leaves the earlier leftovers intact.
class TRefugeFile
{
public:
    explicit TRefugeFile(std::string path);
    ~TRefugeFile();
    TRefugeFile(const TRefugeFile&) = delete;
    TRefugeFile& operator=(const TRefugeFile&) = delete;

    const std::string& Path() const { return FPath; }
    bool IsOpen() const { return FFile != nullptr; }
    // Starts an empty content (the folder is created when missing).
    void Open();
    // Writes the bytes as they are and flushes.
    void Write(std::string_view bytes);
    // Puts the written content in the file's place; with deleteEmpty, an empty content
    // removes the file instead.
    void Close(bool deleteEmpty);
    // Drops the written content and leaves the file as it stands: the work it would
    // have replaced is not durable, so the next run takes up the file's entries again.
    void Discard();
    // Puts the bytes durably in the file's place at once (an empty content removes
    // it), whatever a run is writing beside it.
    void Replace(std::string_view bytes);
    // The lines of the file without their line ends; none when it does not exist. A
    // refuge that is not a regular file is set aside unread: notice then tells of it.
    std::vector<std::string> ReadLines(std::string* notice = nullptr) const;

private:
    std::string FPath;
    std::string FTemp;
    std::FILE* FFile = nullptr;
    std::size_t FWritten = 0;
};
