#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "store/Rbtree.h"

// One key range of a record: bytes [Offset, Offset + Length), compared as unsigned
// bytes, larger bytes first when Descending.
struct TRecordKeyRange
{
    std::size_t Offset;
    std::size_t Length;
    bool Descending = false;
};

// What sets one whole-record kind apart from the others.
struct TRecordTreeSpec
{
    const char* ClassName;
    std::size_t Length; // record bytes with CR LF
    std::initializer_list<TRecordKeyRange> Keys;
    int DateOffset;                           // 8-byte creation date; -1: the first record of a key stays
    std::size_t NineFrom = 0, NineLength = 0; // blank block: "9" here, "0" elsewhere
};

// A tree of whole records of one kind: reads a data file into memory, keeps one
// record per key (the newest; the first read on equal dates) and writes the file
// back in key order.
class TRbtreeRecord : public TRbtree
{
public:
    explicit TRbtreeRecord(const TRecordTreeSpec& spec);

    int Compare(const char* a, const char* b) const override;
    int CompareDate(const char* stored, const char* candidate) const override;
    std::string ClassName() const override { return FClassName; }

    // LoadFile (inherited) and SaveFile: SaveFile puts the new file in place
    // atomically and raises std::runtime_error when it cannot.

    // True when the loaded file was already in key order with nothing merged away
    // and no partial tail, so writing it back would give the same bytes.
    bool LoadedInOrder() const { return MergedInOrder(); }

private:
    std::string FClassName;
    TRecordKeyRange FKeys[6];
    std::size_t FKeyCount = 0;
    int FDateOffset;
};
