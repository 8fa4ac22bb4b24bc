/*
 * Reads an offspring file in chunks, parses an entry from each whole record and drops those in the
 * date range. The rest are collected in one array and handed to the tree in a single merge, where
 * CompareDate ranks entries with the same key.
 */
#include "store/RbtreeBynaryIndexSG.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/RunHooks.h"
#include "store/RbtreeFileIO.h"

namespace {

constexpr std::size_t RecordLength = 4694;
// Rounds down to 893 whole records (4191742 bytes), so no record straddles two chunks.
constexpr std::size_t ChunkRecords = (4 << 20) / RecordLength;

// Digits without a check, as the store's other position indexes read them.
std::int64_t ParseDigits(const char* p, std::size_t n)
{
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + (static_cast<unsigned char>(p[i]) - '0');
    return v;
}

std::uint32_t DateOrZero(const char* p)
{
    // Without the blank test, eight blanks would parse as -177777776 and wrap to 4117189520, newer
    // than any real date.
    return *p == ' ' ? 0 : static_cast<std::uint32_t>(ParseDigits(p, 8));
}

template <class T> int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

TRbtreeBynaryIndexSG::TRbtreeBynaryIndexSG()
    : TRbtreeBynaryIndex({"TRbtreeBynaryIndexSG", RecordLength, 21, TEntryLayout::Horse, TIndexOrder::Horse, false,
                          TExceptField::MakeDate, false, false})
{
}

// Reads up to byte 4672, so it needs the whole record, not just the 21 header bytes in the spec.
void TRbtreeBynaryIndexSG::ParseKey(const char* rec, TIndexEntry* e) const
{
    e->Id = ParseDigits(rec, 10);
    e->MakeDate = static_cast<std::uint32_t>(ParseDigits(rec + 13, 8));
    e->Code = DateOrZero(rec + 4497);
    e->Day = DateOrZero(rec + 4665);
}

int TRbtreeBynaryIndexSG::CompareDate(const char* ps, const char* pc) const
{
    const auto& s = *reinterpret_cast<const TIndexEntry*>(ps);
    const auto& c = *reinterpret_cast<const TIndexEntry*>(pc);
    // Negative means the stored entry is older; later fields count only when the earlier ones tie.
    if (int r = Cmp(s.MakeDate, c.MakeDate)) return r;
    if (int r = Cmp(s.Day, c.Day)) return r;
    return Cmp(s.Code, c.Code);
}

void TRbtreeBynaryIndexSG::BuildIndexExcept(const std::string& path, std::uint32_t from, std::uint32_t to)
{
    TBlockReader in(path);
    const std::size_t bs = BlockSize();
    std::vector<char> chunk(ChunkRecords * RecordLength);
    std::vector<char> entries;
    const std::int64_t size = StoreFileSize(path);
    // An upper bound, as left-out records take no room.
    if (size > 0) entries.reserve(static_cast<std::size_t>(size) / RecordLength * bs);
    std::int64_t position = 0;
    for (;;) {
        const std::size_t got = in.Read(chunk.data(), chunk.size());
        const std::size_t whole = got / RecordLength;
        for (std::size_t i = 0; i < whole; ++i) {
            TIndexEntry e;
            std::memset(&e, 0, sizeof e);
            e.Position = position + static_cast<std::int64_t>(i * RecordLength);
            ParseKey(chunk.data() + i * RecordLength, &e);
            // Both ends of the range are left out too.
            if (from <= e.MakeDate && e.MakeDate <= to) continue;
            entries.resize(entries.size() + bs);
            std::memcpy(entries.data() + entries.size() - bs, &e, std::min(bs, sizeof e));
        }
        position += static_cast<std::int64_t>(whole * RecordLength);
        // Only the end of the file gives a short read; a file of exactly 893 records ends on a
        // second read of 0 bytes.
        if (got < chunk.size()) {
            if (got % RecordLength) LogPartialTail(path, got % RecordLength);
            break;
        }
        if (Hooks()) Hooks()->Yield();
    }
    MergeAll(std::move(entries));
}
