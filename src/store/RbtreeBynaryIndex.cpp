/*
 * Indexes a file of fixed-length records and can rewrite that file sorted and without duplicates.
 * Build turns each whole record into an entry of key fields and byte position, drops those in an
 * excluded range, and lets the tree sort and fold the rest. SaveSortedJVFile then walks the tree,
 * fetches records by position and writes them to a ".sort" file, which Replace puts in the data
 * file's place. SortJVFile runs the whole chain, while CompactJVFile starts from an index built
 * before. The file's bytes may stay in memory between build and save, tracked by FHaveFile and
 * FBuiltPath.
 */
#include "store/RbtreeBynaryIndex.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "foundation/ClassErrorLog.h"
#include "platform/RunHooks.h"
#include "store/RbtreeFileIO.h"

namespace {

// Digits are read without a check, as the store always has: a byte counts as its
// code minus that of "0".
std::int64_t ParseDigits(const char* p, std::size_t n)
{
    // A blank has code 32 and so counts as -16: "12" gives 12, but "1" followed by a blank gives
    // 10 - 16 = -6. Results can thus be negative, and the casts to unsigned fields in ParseKey
    // wrap them.
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + (static_cast<unsigned char>(p[i]) - '0');
    return v;
}

template <class T> int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// RaceKey packs these same fields for the bulk sort, so a change of order here must be made there
// too.
int CmpRace(const TIndexEntry& a, const TIndexEntry& b)
{
    if (int c = Cmp(a.Day, b.Day)) return c;
    if (int c = CompareBytes(a.Course, b.Course, 2)) return c;
    return Cmp(a.Number, b.Number);
}

// Pieces of one gathered write (the system's limit on one call).
constexpr std::size_t GatherParts = 1024;

std::size_t EntrySize(TEntryLayout layout)
{
    return layout == TEntryLayout::Name ? sizeof(TNameIndexEntry) : sizeof(TIndexEntry);
}

} // namespace

TRbtreeBynaryIndex::TRbtreeBynaryIndex(const TBynaryIndexSpec& spec) : TRbtree(EntrySize(spec.Layout), 0), FSpec(spec)
{
}

// Sets the fields of the spec's layout and no others, so the caller must zero the entry first. The
// offsets count from the record's first byte.
void TRbtreeBynaryIndex::ParseKey(const char* h, TIndexEntry* e) const
{
    e->MakeDate = static_cast<std::uint32_t>(ParseDigits(h + 3, 8));
    switch (FSpec.Layout) {
    case TEntryLayout::Race:
    case TEntryLayout::RA:
    case TEntryLayout::Runner:
        e->Day = static_cast<std::uint32_t>(ParseDigits(h + 11, 8));
        e->Course[0] = h[19];
        e->Course[1] = h[20];
        e->Number = static_cast<std::uint8_t>(ParseDigits(h + 25, 2));
        if (FSpec.Layout != TEntryLayout::Race) e->Kubun = h[2];
        if (FSpec.Layout == TEntryLayout::Runner) {
            // Runners without a pedigree number are told apart by their horse number.
            e->Id = ParseDigits(h + 30, 10);
            // With ten zeros at 30 and "07" at 28 the Id becomes 7, which keeps such runners apart
            // within one race.
            if (e->Id == 0) e->Id = ParseDigits(h + 28, 2);
        }
        break;
    case TEntryLayout::Horse:
        e->Id = ParseDigits(h + 11, 10);
        break;
    case TEntryLayout::Code:
        e->Code = static_cast<std::uint32_t>(ParseDigits(h + 11, 5));
        break;
    case TEntryLayout::Name: {
        e->Code = static_cast<std::uint32_t>(ParseDigits(h + 11, 6));
        // The cast holds because the constructor gives trees of this layout blocks of the larger
        // entry size.
        auto* ne = static_cast<TNameIndexEntry*>(e);
        std::size_t n = 0;
        // The name ends at a zero byte or after 64 bytes. Compare also stops at 64, so a
        // full-length name needs no terminator.
        while (n < 64 && h[81 + n] != 0)
            ++n;
        std::memcpy(ne->Name, h + 81, n);
        std::memset(ne->Name + n, 0, sizeof(ne->Name) - n);
        break;
    }
    case TEntryLayout::Training:
        e->Number = static_cast<std::uint8_t>(ParseDigits(h + 11, 1));
        e->Day = static_cast<std::uint32_t>(ParseDigits(h + 12, 8));
        e->Time = static_cast<std::uint16_t>(ParseDigits(h + 20, 4));
        e->Id = ParseDigits(h + 24, 10);
        break;
    }
}

// OrderKey restates these orders as numbers, and a bulk fill sorts by those alone, so the two must
// agree case by case.
int TRbtreeBynaryIndex::Compare(const char* pa, const char* pb) const
{
    const auto& a = *reinterpret_cast<const TIndexEntry*>(pa);
    const auto& b = *reinterpret_cast<const TIndexEntry*>(pb);
    switch (FSpec.Order) {
    case TIndexOrder::Race:
        return CmpRace(a, b);
    case TIndexOrder::RunnerByHorse:
        if (int c = Cmp(a.Id, b.Id)) return c;
        return CmpRace(a, b);
    case TIndexOrder::RunnerByRace:
        if (int c = CmpRace(a, b)) return c;
        return Cmp(a.Id, b.Id);
    case TIndexOrder::Horse:
        return Cmp(a.Id, b.Id);
    case TIndexOrder::Code:
        return Cmp(a.Code, b.Code);
    case TIndexOrder::Name: {
        if (int c = Cmp(a.Code, b.Code)) return c;
        // A code other than 0 settles the key by itself: two records of code 12 with different
        // names are one key, while two of code 0 are one key just when their names match.
        if (a.Code != 0) return 0;
        int c = std::strncmp(reinterpret_cast<const TNameIndexEntry&>(a).Name,
                             reinterpret_cast<const TNameIndexEntry&>(b).Name, 64);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TIndexOrder::TrainingByHorse:
        if (int c = Cmp(a.Id, b.Id)) return c;
        if (int c = Cmp(a.Day, b.Day)) return c;
        return Cmp(a.Time, b.Time);
    case TIndexOrder::TrainingByCentre:
        if (int c = Cmp(a.Number, b.Number)) return c;
        if (int c = Cmp(a.Day, b.Day)) return c;
        if (int c = Cmp(a.Time, b.Time)) return c;
        return Cmp(a.Id, b.Id);
    }
    return 0;
}

namespace {

// Signed ids in unsigned order.
std::uint64_t IdKey(std::int64_t id)
{
    // Flipping the top bit puts negative ids below the others: -1 becomes 0x7FFF... and 0 becomes
    // 0x8000..., as Compare's signed test has it.
    return static_cast<std::uint64_t>(id) ^ (std::uint64_t(1) << 63);
}

// Race date, course bytes, race number: the order of CmpRace.
std::uint64_t RaceKey(const TIndexEntry& e)
{
    // The date fills the upper 32 bits, then come two course bytes and the number, with the lowest
    // byte left 0. Course "05" and number 11 give the lower half 0x30350B00. The casts to unsigned
    // char keep a course byte above 127 from spreading its sign over the date.
    return std::uint64_t(e.Day) << 32 | std::uint64_t(static_cast<unsigned char>(e.Course[0])) << 24 |
           std::uint64_t(static_cast<unsigned char>(e.Course[1])) << 16 | std::uint64_t(e.Number) << 8;
}

} // namespace

// Two blocks with equal keys here are folded into one without a call to Compare, so a key must
// hold all the fields that its order compares.
bool TRbtreeBynaryIndex::OrderKey(const char* block, TOrderKey& key) const
{
    const auto& e = *reinterpret_cast<const TIndexEntry*>(block);
    switch (FSpec.Order) {
    case TIndexOrder::Race:
        key = {RaceKey(e), 0};
        return true;
    case TIndexOrder::RunnerByHorse:
        key = {IdKey(e.Id), RaceKey(e)};
        return true;
    case TIndexOrder::RunnerByRace:
        key = {RaceKey(e), IdKey(e.Id)};
        return true;
    case TIndexOrder::Horse:
        key = {IdKey(e.Id), 0};
        return true;
    case TIndexOrder::Code:
        key = {e.Code, 0};
        return true;
    case TIndexOrder::Name:
        return false; // names decide where both codes are 0
    case TIndexOrder::TrainingByHorse:
        key = {IdKey(e.Id), std::uint64_t(e.Day) << 32 | std::uint64_t(e.Time) << 16};
        return true;
    case TIndexOrder::TrainingByCentre:
        // Number, date and time sit side by side in one word, with 16 bits for the time and 32 for
        // the date, which leaves Low free for the id.
        key = {std::uint64_t(e.Number) << 48 | std::uint64_t(e.Day) << 16 | e.Time, IdKey(e.Id)};
        return true;
    }
    return false;
}

// Where the spec asks for it, the 'A' rule outranks the dates: a stored 'A' record made on
// 20240110 gives way to another kind made on 20240105. Otherwise the later make date wins, and on
// equal dates the stored record stays.
int TRbtreeBynaryIndex::CompareDate(const char* ps, const char* pc) const
{
    const auto& s = *reinterpret_cast<const TIndexEntry*>(ps);
    const auto& c = *reinterpret_cast<const TIndexEntry*>(pc);
    if (FSpec.KubunRule) {
        // A local race of the central service gives way to the local service's own record.
        if (s.Kubun == 'A' && c.Kubun != 'A') return -1;
        if (s.Kubun != 'A' && c.Kubun == 'A') return 1;
    }
    return Cmp(s.MakeDate, c.MakeDate);
}

std::uint32_t TRbtreeBynaryIndex::RangeField(const TIndexEntry& e) const
{
    switch (FSpec.Except) {
    case TExceptField::RaceDate:
    case TExceptField::TrainingDate:
        return e.Day;
    case TExceptField::MakeDate:
        return e.MakeDate;
    case TExceptField::None:
        break;
    }
    return 0;
}

// Packs the kept entries end to end from out, which needs room for count entries, and returns the
// bytes used.
std::size_t TRbtreeBynaryIndex::AddEntries(const char* records, std::size_t count, std::int64_t firstPosition,
                                           bool except, std::uint32_t from, std::uint32_t to, char* out) const
{
    const std::size_t bs = BlockSize();
    const std::size_t L = FSpec.RecordLength;
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char* block = out + used;
        // The slot may hold an excluded entry or bytes from an earlier use of the buffer, and
        // ParseKey does not set all fields.
        std::memset(block, 0, bs);
        auto* e = reinterpret_cast<TIndexEntry*>(block);
        // Positions are byte offsets in the file: with records of 100 bytes, the fourth of a batch
        // starting at 0 gets 300.
        e->Position = firstPosition + static_cast<std::int64_t>(i * L);
        ParseKey(records + i * L, e);
        if (except && FSpec.Except != TExceptField::None) {
            std::uint32_t v = RangeField(*e);
            // Both ends of the range are excluded too. As used does not advance, the next record
            // overwrites this slot.
            if (from <= v && v <= to) continue;
        }
        used += bs;
    }
    return used;
}

TSortBuffer& TRbtreeBynaryIndex::FileBuffer()
{
    if (SortBuffers()) return SortBuffers()->File;
    if (!FOwnFile) FOwnFile = std::make_unique<TSortBuffer>();
    return *FOwnFile;
}

// Entries hold positions and no pointers into the file, so the tree remains usable after this; a
// later save reads the source again.
void TRbtreeBynaryIndex::DropFile()
{
    // A kept buffer stays for the run's next file; the tree's own is given back.
    if (SortBuffers()) SortBuffers()->File.Clear();
    FOwnFile.reset();
    FHaveFile = false;
}

// Fills the tree from the file at path. With keep set, a file that fits the memory budget stays
// loaded for the save that follows.
void TRbtreeBynaryIndex::Build(const std::string& path, bool except, std::uint32_t from, std::uint32_t to, bool keep)
{
    DropFile();
    FDroppedTail = false;
    FWholeRecords = 0;
    FBuiltPath = path;
    const std::int64_t size = StoreFileSize(path);
    if (size < 0) {
        // For specs that allow it, a missing file adds nothing to the index and is no error.
        if (FSpec.MissingTested) return;
        throw std::runtime_error("cannot open " + path + ": no such file");
    }
    const std::size_t L = FSpec.RecordLength;
    const std::uint64_t records = static_cast<std::uint64_t>(size) / L;
    // The entries go into the run's kept buffer when there is one (the tree then lives
    // no longer than the buffer's next use), else into a vector the tree takes over.
    std::vector<char> entries;
    TSortBuffer* kept = SortBuffers() ? &SortBuffers()->Entries : nullptr;
    if (kept)
        kept->Reserve(records * BlockSize());
    else
        entries.reserve(records * BlockSize());
    std::size_t used = 0;
    // Room for n more bytes of entries after the used ones (a file that grew since its
    // size was taken still gets them all).
    auto room = [&](std::size_t n) {
        // Growing may move the buffer, so the address is fetched anew for each batch and used at
        // once. Cutting back to used + n also discards the slots of excluded entries.
        if (kept) return kept->Room(used, n);
        entries.resize(used + n);
        return entries.data() + used;
    };
    std::uint64_t tail = 0;
    if (static_cast<std::uint64_t>(size) <= SortMemoryBudget()) {
        TSortBuffer& file = FileBuffer();
        file.ReadFile(path);
        // Counts what was read, not the size taken earlier, so the entries match the bytes in the
        // buffer.
        const std::uint64_t whole = file.Size() / L;
        tail = file.Size() % L;
        used = AddEntries(file.Data(), whole, 0, except, from, to, room(whole * BlockSize()));
        FWholeRecords = whole;
        FHaveFile = keep;
        if (!keep) DropFile();
    } else {
        // Too large for memory: one sequential pass keeps the entries only.
        TBlockReader in(path);
        // The chunk is a whole number of records, so none straddles two reads: 477-byte records
        // give 8793 per chunk, 4194261 bytes in all. A record longer than 4 MiB still gets a chunk
        // of one.
        const std::size_t perChunk = std::max<std::size_t>(1, (4u << 20) / L);
        std::vector<char> chunk(perChunk * L);
        std::int64_t pos = 0;
        for (;;) {
            std::size_t got = in.Read(chunk.data(), chunk.size());
            std::size_t whole = got / L;
            used += AddEntries(chunk.data(), whole, pos, except, from, to, room(whole * BlockSize()));
            pos += static_cast<std::int64_t>(whole * L);
            FWholeRecords += whole;
            // A short read marks the end of the file, the one place where a partial record can be.
            // A file that fills its chunks exactly ends with a read of 0 bytes and no tail.
            if (got < chunk.size()) {
                tail = got % L;
                break;
            }
            if (Hooks()) Hooks()->Yield();
        }
    }
    if (tail) {
        FDroppedTail = true;
        LogPartialTail(path, tail);
    }
    if (kept) {
        MergeAllKept(kept->Data(), used);
    } else {
        // Drops the room reserved for excluded entries, which the merge would otherwise take for
        // blocks.
        entries.resize(used);
        MergeAll(std::move(entries));
    }
}

void TRbtreeBynaryIndex::BuildIndex(const std::string& path)
{
    Build(path, false, 0, 0, false);
}

void TRbtreeBynaryIndex::BuildIndexExcept(const std::string& path, std::uint32_t from, std::uint32_t to)
{
    Build(path, true, from, to, false);
}

void TRbtreeBynaryIndex::Log(const std::string& line) const
{
    if (Hooks()) Hooks()->Log(line);
    if (ErrorLog) ErrorLog->WriteLog(line);
}

// Called by Walk in key order, once per surviving entry. A null FInput means that the file is in
// memory.
void TRbtreeBynaryIndex::WriteJV(TNode* node)
{
    if (!FSortOutput) return;
    const auto* e = reinterpret_cast<const TIndexEntry*>(node->Data);
    const std::size_t L = FSpec.RecordLength;
    if (!FInput) {
        // Straight from the file in memory, neighbours joined, without a copy into the
        // write buffer.
        char* at = FileBuffer().Data() + e->Position;
        // Records that were already neighbours in the file become one piece: positions 0 and 100
        // with length 100 give a single piece of 200 bytes. The pieces point into the file buffer,
        // which must not change before FlushGather.
        if (!FGather.empty() && static_cast<char*>(FGather.back().iov_base) + FGather.back().iov_len == at)
            FGather.back().iov_len += L;
        else {
            if (FGather.size() == GatherParts) FlushGather();
            FGather.push_back({at, L});
        }
    } else if (FInput->ReadAt(FRecordBuffer.data(), L, e->Position) == L) {
        FSortOutput->Write(FRecordBuffer.data(), L);
    } else {
        // A record that cannot be read whole must not reach the sorted copy.
        throw std::runtime_error("short read at " + std::to_string(e->Position));
    }
    if (FSpec.Yields && Hooks()) Hooks()->Yield();
}

void TRbtreeBynaryIndex::FlushGather()
{
    if (FSortOutput) FSortOutput->WriteGather(FGather.data(), static_cast<int>(FGather.size()));
    FGather.clear();
}

// Reports failure as -1 and a log line where a standard exception is thrown. The tree must have
// been built from source, since its positions are used as they stand.
int TRbtreeBynaryIndex::SaveSortedJVFile(const std::string& source, const std::string& destination)
{
    int result = 0;
    std::unique_ptr<TBlockReader> reader;
    try {
        std::error_code ec;
        std::filesystem::remove(destination, ec);
        // Build may have left this very file in memory; then it is not read a second time.
        if (!(FHaveFile && source == FBuiltPath)) {
            const std::int64_t size = StoreFileSize(source);
            if (size >= 0 && static_cast<std::uint64_t>(size) <= SortMemoryBudget()) {
                FileBuffer().ReadFile(source);
                FHaveFile = true;
                FBuiltPath = source;
            } else {
                reader = std::make_unique<TBlockReader>(source);
                FRecordBuffer.resize(FSpec.RecordLength);
            }
        }
        if (FHaveFile) {
            // Entries beyond the file held in memory would be a file changed meanwhile.
            const std::uint64_t whole = FileBuffer().Size() / FSpec.RecordLength;
            // WriteJV adds positions to the buffer's start without a bounds check, so the buffer
            // must hold at least the records that were indexed.
            if (whole < FWholeRecords) throw std::runtime_error(source + " changed while it was sorted");
        }
        TReplacingWriter out(destination, destination, SortBuffers() ? &SortBuffers()->Output : nullptr);
        FInput = reader.get();
        FSortOutput = &out;
        FGather.clear();
        FGather.reserve(GatherParts);
        Walk(Root(), static_cast<TWalkCallback>(&TRbtreeBynaryIndex::WriteJV));
        // The walk flushes when the list is full, so the last pieces are still waiting here and
        // must go out before Close.
        FlushGather();
        out.Close();
    } catch (const std::exception& e) {
        result = -1;
        Log(ClassName() + ".SaveSortedJVFile(" + source + ", " + destination + ")" + " Exception Error " + " " +
            ExceptionClassName(e) + " " + e.what());
    }
    // Both point at locals of this call, so they are cleared after success and failure alike. The
    // file is dropped last, once no piece refers to it.
    FInput = nullptr;
    FSortOutput = nullptr;
    DropFile();
    return result;
}

int TRbtreeBynaryIndex::Replace(const std::string& path)
{
    const std::string sorted = path + ".sort";
    // A negative size means that there is no sorted file. An empty one is refused as well, so it
    // cannot take the place of the data.
    if (StoreFileSize(sorted) <= 0) {
        // Nothing to put in the data file's place; it stays as it was.
        std::error_code ec;
        std::filesystem::remove(sorted, ec);
        return -1;
    }
    try {
        ReplaceStoreFile(sorted, path);
    } catch (const std::exception& e) {
        Log(ClassName() + ".SortJVFile(" + path + ") Exception Error " + ExceptionClassName(e) + " " + e.what());
        return -1;
    }
    return 0;
}

int TRbtreeBynaryIndex::SortJVFile(const std::string& path)
{
    Build(path, false, 0, 0, true);
    // An empty build also reports its blocks as in order, hence the test of Count. Keys 3, 5, 5
    // fail the order test at the equal pair, so the file is rewritten with one 5.
    if (Count() > 0 && MergedInOrder() && !FDroppedTail) {
        // Already in key order with nothing to drop: the file stays as it is.
        DropFile();
        return 0;
    }
    // A failed save returns before Replace, so the data file is not exchanged for a partial copy.
    if (int r = SaveSortedJVFile(path, path + ".sort")) return r;
    return Replace(path);
}

// Works on the tree as it was built earlier, usually with a range left out. An empty tree means
// that no record is to be kept, so the file itself is removed.
int TRbtreeBynaryIndex::CompactJVFile(const std::string& path)
{
    if (Count() == 0) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return 0;
    }
    // The count shows records that were excluded or folded: if 3 of 10 sorted records fell in the
    // range, the other 7 are still in order, but 7 is not 10 and the file must be rewritten.
    if (MergedInOrder() && !FDroppedTail && Count() == FWholeRecords && FBuiltPath == path) return 0;
    if (int r = SaveSortedJVFile(path, path + ".sort")) return r;
    return Replace(path);
}
