/*
 * Keeps result rows as packed record bytes and makes cell texts from them on demand. A row slot
 * holds the runner's own bytes and the ids of race, horse, people and owner entries, each distinct
 * entry being stored once. Unpack puts the bytes back at their record offsets, so the ordinary
 * cell makers run on them as on the real records. Whole columns are built on first use and dropped
 * by Changed, which has to run before rows are altered. Sorting only permutes FOrder; the physical
 * row numbers that ids, overrides and columns use stay put.
 */
#include "search/ClassRaceResultRows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <type_traits>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "platform/LargeMemory.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRowMaker.h"
#include "store/UnitRecordTeigi.h"

// ---- text table -----------------------------------------------------------------------

TTextTable::TTextTable()
{
    // Goes through Clear so that a new table already holds the empty text as id 0.
    Clear();
}

void TTextTable::Clear()
{
    // The map is emptied first because its keys are views into the strings of FTexts.
    FIds.clear();
    FTexts.clear();
    FTexts.emplace_back();
    FIds.emplace(std::string_view(FTexts.back()), 0u);
}

uint32_t TTextTable::Intern(std::string_view utf8)
{
    auto it = FIds.find(utf8);
    if (it != FIds.end()) return it->second;
    const auto id = static_cast<uint32_t>(FTexts.size());
    FTexts.emplace_back(utf8);
    // The key views the stored string, not the caller's. Stored strings must therefore keep their
    // address while FTexts grows, short ones included, whose characters may lie inside the string
    // object itself.
    FIds.emplace(std::string_view(FTexts.back()), id);
    return id;
}

size_t TTextTable::MemoryBytes() const
{
    // Each map node holds a view, an id and a hash link; buckets are one pointer each.
    constexpr size_t node = sizeof(std::string_view) + sizeof(uint32_t) + 2 * sizeof(void*);
    size_t bytes = FIds.size() * node + FIds.bucket_count() * sizeof(void*);
    // Strings of up to 15 characters are counted as held inside the string object; longer ones add
    // their buffer and its terminator.
    for (const std::string& s : FTexts)
        bytes += sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
    return bytes;
}

// ---- room in large pieces ---------------------------------------------------------------

namespace {

// Pieces given back, kept for the next store up to a bound.
class TChunkPool
{
public:
    static TChunkPool& Instance()
    {
        // Never destroyed, so a store freed during the program's exit can still give its
        // pieces back; the kept pieces stay reachable through it.
        static TChunkPool* pool = new TChunkPool;
        return *pool;
    }
    // A kept piece comes back with its old bytes, so whoever takes one must write every byte
    // before reading it.
    char* Take()
    {
        {
            // The inner block ends the lock before the allocation below, so other threads do not
            // wait for the system.
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FFree.empty()) {
                char* chunk = FFree.back();
                FFree.pop_back();
                return chunk;
            }
        }
        // In huge pages where the system offers them: a first touch of fresh memory
        // small page by small page costs more than the rows written into it.
        return static_cast<char*>(LargeMemory::Allocate(TChunkArena::ChunkBytes));
    }
    void Give(char* chunk)
    {
        {
            // Only the list is guarded; once 32 pieces are kept, a further one is freed outside
            // the lock.
            std::lock_guard<std::mutex> lock(FMutex);
            if (FFree.size() < KeptChunks) {
                FFree.push_back(chunk);
                return;
            }
        }
        LargeMemory::Free(chunk, TChunkArena::ChunkBytes);
    }

private:
    static constexpr size_t KeptChunks = 32; // 128 MB
    std::mutex FMutex;
    std::vector<char*> FFree;
};

} // namespace

// Finds the largest power of two of items that fits a piece, so At can split an index with a shift
// and a mask. With 4 MB pieces and a width of 100 bytes that is 32768 items, a shift of 15; the
// rest of the piece stays unused.
TChunkArena::TChunkArena(size_t width) : FWidth(width)
{
    while ((size_t{2} << FShift) * width <= ChunkBytes)
        ++FShift;
    FMask = (size_t{1} << FShift) - 1;
}

TChunkArena::~TChunkArena()
{
    Clear();
}

char* TChunkArena::Add()
{
    // A new piece is taken only when all are full. Pieces never move, so an address from At stays
    // good while the arena grows.
    if (FCount == (FChunks.size() << FShift)) FChunks.push_back(TChunkPool::Instance().Take());
    return At(FCount++);
}

// Adds room without writing to it: the caller has to construct each item. The count is raised
// last, so a failed allocation leaves it as it was.
void TChunkArena::AddMany(size_t n)
{
    while (FCount + n > (FChunks.size() << FShift))
        FChunks.push_back(TChunkPool::Instance().Take());
    FCount += n;
}

void TChunkArena::Shrink(size_t count)
{
    // Lowers the count only. The pieces stay with the arena and are filled again by later adds; a
    // count above the present one changes nothing.
    FCount = std::min(FCount, count);
}

void TChunkArena::Clear()
{
    for (char* chunk : FChunks)
        TChunkPool::Instance().Give(chunk);
    FChunks.clear();
    FCount = 0;
}

// ---- entries kept once -------------------------------------------------------------------

TEntryTable::TEntryTable(size_t width) : FWidth(width), FEntries(width), FParts(new TPart[Parts]) {}

TEntryTable::~TEntryTable() = default;

// Gives equal bytes the same id. The view must hold at least FWidth bytes, as exactly that many
// are compared and copied.
uint32_t TEntryTable::Intern(std::string_view bytes)
{
    // Rows come by race: the entry is often the one before.
    if (FLast != ~0u && std::memcmp(Entry(FLast), bytes.data(), FWidth) == 0) return FLast;
    return FLast = Intern(bytes.data(), HashOf(bytes.data()));
}

// Probes from the slot the tag points at. A miss returns ~0u and sets `at` to the free slot where
// the entry belongs; a hit leaves `at` alone. The loop ends because Intern keeps each part at most
// half full.
uint32_t TEntryTable::Find(const TSlots& slots, uint64_t tag, const char* entry, size_t& at) const
{
    // The slot is found by the high bits kept in it, so growing never reads the entries.
    for (size_t i = tag & slots.Mask;; i = (i + 1) & slots.Mask) {
        const uint64_t slot = slots.Slot[i];
        // Zero marks a free slot, which is why ids are stored plus one.
        if (slot == 0) {
            at = i;
            return ~0u;
        }
        if ((slot >> 32) != tag) continue;
        const auto id = static_cast<uint32_t>(slot & 0xFFFFFFFFu) - 1;
        // Equal tags do not prove equal entries, since the tag is half a hash; the bytes decide.
        if (std::memcmp(FEntries.At(id), entry, FWidth) == 0) return id;
    }
}

uint32_t TEntryTable::Intern(const char* entry, uint64_t hash)
{
    // The hash picks one of several separate slot tables, so growing moves only that table's
    // slots. The entries of all parts share one arena and one run of ids.
    TPart& part = PartOf(hash);
    const uint64_t tag = hash >> 32;
    size_t at = 0;
    if (part.Slots) {
        const uint32_t id = Find(*part.Slots, tag, entry, at);
        if (id != ~0u) return id;
    }
    if (!part.Slots || (part.Count + 1) * 2 > part.Slots->Mask + 1) {
        Grow(part);
        // Growing moves every slot, so the free position found before no longer holds and is
        // searched again.
        Find(*part.Slots, tag, entry, at);
    }
    const auto id = static_cast<uint32_t>(FEntries.Count());
    std::memcpy(FEntries.Add(), entry, FWidth);
    ++part.Count;
    // The slot is filled last: if adding the entry throws, the table does not point at an entry
    // that is not there.
    part.Slots->Slot[at] = (tag << 32) | (static_cast<uint64_t>(id) + 1);
    return id;
}

uint64_t TEntryTable::HashOf(const char* entry, size_t width)
{
    // Only the first HashedBytes count. Entries that differ further on get the same hash and are
    // told apart by the full compare in Find, at the price of longer probes.
    return TKeyIdMap::Hash(std::string_view(entry, std::min(width, HashedBytes)));
}

void TEntryTable::PrefetchSlot(uint64_t hash) const
{
    // Only a hint to the processor: it changes no result, and a part without slots is skipped.
    if (const TSlots* slots = PartOf(hash).Slots.get()) __builtin_prefetch(&slots->Slot[(hash >> 32) & slots->Mask]);
}

void TEntryTable::PrefetchEntry(uint64_t hash) const
{
    const TSlots* slots = PartOf(hash).Slots.get();
    if (!slots) return;
    const uint64_t tag = hash >> 32;
    const uint64_t slot = slots->Slot[tag & slots->Mask];
    // Looks at the first slot of the probe only. If another entry sits there the hint is given up,
    // as following the probe would itself wait for memory.
    if (slot == 0 || (slot >> 32) != tag) return;
    const char* e = FEntries.At(static_cast<uint32_t>(slot & 0xFFFFFFFFu) - 1);
    // One hint per 64 bytes, the usual size of a cache line.
    for (size_t at = 0; at < FWidth; at += 64)
        __builtin_prefetch(e + at);
}

void TEntryTable::Grow(TPart& part)
{
    const TSlots* old = part.Slots.get();
    // Starts at 256 slots and doubles, which keeps the size a power of two for the mask.
    auto slots = std::make_unique<TSlots>(old ? (old->Mask + 1) * 2 : 256);
    if (old)
        for (size_t k = 0; k <= old->Mask; ++k) {
            const uint64_t slot = old->Slot[k];
            if (slot == 0) continue;
            // The tag in the slot's high half is the value Intern starts from, so a slot finds its
            // new place without the hash or the entry.
            size_t i = (slot >> 32) & slots->Mask;
            while (slots->Slot[i] != 0)
                i = (i + 1) & slots->Mask;
            slots->Slot[i] = slot;
        }
    // The old table is freed only here, after its slots were copied through `old`.
    part.Slots = std::move(slots);
}

size_t TEntryTable::MemoryBytes() const
{
    size_t bytes = FEntries.MemoryBytes();
    for (unsigned i = 0; i < Parts; ++i)
        if (FParts[i].Slots) bytes += (FParts[i].Slots->Mask + 1) * sizeof(uint64_t);
    return bytes;
}

void TEntryTable::Clear()
{
    FEntries.Clear();
    // Ids start again at 0, so a remembered last id would make Intern compare with an entry that
    // is gone.
    FLast = ~0u;
    for (unsigned i = 0; i < Parts; ++i)
        FParts[i] = TPart{};
}

// ---- comparing and reading cells --------------------------------------------------------

namespace {

// The UTF-16 code unit that a code point starting at p begins with.
unsigned FirstUtf16Unit(std::string_view s, size_t p)
{
    const auto b0 = static_cast<unsigned char>(s[p]);
    // A sequence cut off by the end of the text reads its lost bytes as zero instead of running
    // past the end.
    auto next = [&](size_t i) -> unsigned {
        return p + i < s.size() ? static_cast<unsigned char>(s[p + i]) & 0x3Fu : 0u;
    };
    unsigned cp;
    if (b0 < 0x80)
        cp = b0;
    else if (b0 < 0xE0)
        cp = ((b0 & 0x1Fu) << 6) | next(1);
    else if (b0 < 0xF0)
        cp = ((b0 & 0x0Fu) << 12) | (next(1) << 6) | next(2);
    else
        cp = ((b0 & 0x07u) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
    // Only the leading surrogate is needed: for U+1F600, 0xF600 >> 10 is 0x3D, which gives 0xD83D.
    return cp >= 0x10000 ? 0xD800u + ((cp - 0x10000) >> 10) : cp;
}

} // namespace

int CompareUtf16Order(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    // One text is the start of the other: the shorter one sorts first.
    if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // UTF-8 byte order is code point order; it differs from UTF-16 order only between
    // a supplementary character and one from U+E000 up, so compare the code points.
    size_t start = i;
    // The first difference may fall on a trail byte, so step back to the byte that begins the
    // character. Both texts agree up to there, so one start serves both.
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
        --start;
    // U+1F600 begins with byte F0 and U+FF21 with EF, yet in UTF-16 order D83D comes before FF21,
    // so the units are asked before the bytes.
    const unsigned ua = FirstUtf16Unit(a, start), ub = FirstUtf16Unit(b, start);
    if (ua != ub) return ua < ub ? -1 : 1;
    // Equal units mean the same leading surrogate, or text that is not valid UTF-8; the byte order
    // then settles it.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

// Takes a text as a number only if all of it is one after trimming and dropping commas: "1,234" is
// 1234, while "1.23.4" and the empty text are not numbers. The value counts only when true is
// returned.
bool ReadCellNumber(std::string_view text, double& value)
{
    static constexpr std::string_view kFullSpace = "\xE3\x80\x80";
    auto trim = [&] {
        // Repeats until a pass removes nothing, since half-width and full-width spaces may
        // alternate at either end.
        for (bool again = true; again;) {
            again = false;
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
                text.remove_prefix(1), again = true;
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                text.remove_suffix(1), again = true;
            if (text.starts_with(kFullSpace)) text.remove_prefix(kFullSpace.size()), again = true;
            if (text.ends_with(kFullSpace)) text.remove_suffix(kFullSpace.size()), again = true;
        }
    };
    trim();
    if (text.empty()) return false;
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != ',') plain += c;
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    // std::from_chars does not accept a leading plus sign.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // std::from_chars also reads "inf" and "nan", which the last test turns away so that sorting
    // compares finite values only.
    return ec == std::errc() && end == last && std::isfinite(value);
}

// ---- rows ----------------------------------------------------------------------------------

namespace {

struct TRange
{
    // Half open: Begin is the first byte taken, End the first one not taken, both counted from 0.
    uint16_t Begin, End;
};

// The bytes of a record the cells read, gathered into an entry and put back in place.
template <size_t N> struct TPackList
{
    TRange Ranges[N];
    constexpr size_t Bytes() const
    {
        size_t n = 0;
        for (const TRange& r : Ranges)
            n += r.End - r.Begin;
        return n;
    }
    // The size a buffer needs for Unpack to put every range back at its own offset.
    constexpr size_t End() const
    {
        size_t n = 0;
        for (const TRange& r : Ranges)
            n = std::max<size_t>(n, r.End);
        return n;
    }
    // The ranges' bytes, zeros where the record is too short; the first `limit` bytes
    // only.
    void Pack(std::string_view rec, char* out, size_t limit = SIZE_MAX) const
    {
        for (const TRange& r : Ranges) {
            if (limit == 0) return;
            const size_t width = std::min<size_t>(r.End - r.Begin, limit);
            limit -= width;
            // A range may lie wholly inside the record, be cut by its end or start behind it; in
            // the last case nothing is copied.
            const size_t have = rec.size() > r.Begin ? std::min(width, rec.size() - r.Begin) : 0;
            // A record that was not found comes as an empty view, whose data may be null.
            if (have > 0) std::memcpy(out, rec.data() + r.Begin, have);
            // The zeros also make an entry's bytes fully determined, which the byte compares in
            // TEntryTable rely on.
            std::memset(out + have, 0, width - have);
            out += width;
        }
    }
    // Where a byte of the record lies in the entry (it must be in a range).
    constexpr size_t PositionOf(size_t offset) const
    {
        // In SeRunner, for example, offset 78 lies after ranges of 1 and 3 bytes and so maps to 4.
        // An offset outside the ranges gives the total size, which is no valid position.
        size_t at = 0;
        for (const TRange& r : Ranges) {
            if (offset >= r.Begin && offset < r.End) return at + (offset - r.Begin);
            at += r.End - r.Begin;
        }
        return at;
    }
    // The reverse of Pack. Bytes between the ranges are not touched, so several lists can fill
    // parts of one buffer.
    void Unpack(const char* in, char* rec) const
    {
        for (const TRange& r : Ranges) {
            std::memcpy(rec + r.Begin, in, r.End - r.Begin);
            in += r.End - r.Begin;
        }
    }
};

// The runner's own fields: the first byte (a record not found is zero bytes), frame
// and horse number, sex, breed, colour, age, weight carried, body weight, abnormality,
// place, time, corners, odds, popularity, prizes, last three furlongs.
constexpr TPackList<10> SeRunner{
    {{0, 1}, {27, 30}, {78, 84}, {288, 291}, {324, 327}, {331, 332}, {334, 336}, {338, 342}, {351, 381}, {390, 393}}};
// The race's key: date, course, meeting, day, race number.
constexpr TPackList<1> SeRace{{{11, 27}}};
// The horse's registration number is kept with the horse entry, as it repeats with the horse and
// not with the row.
constexpr TPackList<1> SeKetto{{{30, 40}}};
// Affiliation, trainer code and name; jockey code and name.
constexpr TPackList<3> SePeople{{{84, 98}, {296, 301}, {306, 314}}};
constexpr TPackList<1> SeOwner{{{98, 168}}};
// Each race record byte that a race cell reads must lie in these ranges; any other comes back as
// zero. Byte 0 is kept so that the test for a missing record still works on the unpacked copy.
constexpr TPackList<10> RaPack{
    {{0, 1}, {11, 21}, {572, 592}, {614, 622}, {634, 637}, {643, 647}, {697, 701}, {705, 707}, {883, 885}, {887, 890}}};
// One list serves NU and UM records, since the horse cells read both at the same offsets.
constexpr TPackList<8> HorsePack{
    {{0, 1}, {38, 44}, {46, 82}, {214, 250}, {260, 296}, {306, 342}, {398, 434}, {882, 962}}};
constexpr TPackList<2> NcPack{{{0, 1}, {195, 215}}};

// The end of the last runner range: the size of the unpacked runner buffer and the length from
// which a record counts as whole.
constexpr size_t SeEnd = 393;

// Entry layouts: the packed bytes, then the length of the record they came from.
constexpr size_t RaceWidth = SeRace.Bytes() + RaPack.Bytes() + 2;
// 10 bytes of registration number, 267 of the horse record and 2 of length make 279. The owner
// entry has no second record and so carries no length.
constexpr size_t HorseWidth = SeKetto.Bytes() + HorsePack.Bytes() + 2;
constexpr size_t PeopleWidth = SePeople.Bytes() + NcPack.Bytes() + 2;
constexpr size_t OwnerWidth = SeOwner.Bytes();

void PutLength(char* at, size_t length)
{
    // Lengths above 65535 are capped, which loses nothing: the packed ranges all end far below
    // that.
    const auto n = static_cast<uint16_t>(std::min<size_t>(length, 0xFFFF));
    std::memcpy(at, &n, 2);
}

// The kinds of entries a row points at.
enum : unsigned
{
    // The values index EntryWidths and MadeEntryAt, so their order has to match those tables.
    RaceEntry,
    HorseEntry,
    PeopleEntry,
    OwnerEntry,
    EntryKinds
};
constexpr size_t EntryWidths[EntryKinds] = {RaceWidth, HorseWidth, PeopleWidth, OwnerWidth};
constexpr size_t MaxEntryWidth = std::max({RaceWidth, HorseWidth, PeopleWidth, OwnerWidth});

// The records a row's entries are made from.
struct TEntrySource
{
    std::string_view Se, Nc, Horse, Ra;
};

// An entry of a kind packed from the records: its first `limit` bytes only.
void PackEntry(unsigned kind, const TEntrySource& r, char* p, size_t limit = SIZE_MAX)
{
    // Writes the runner's share, then the other record's share, then the length. With a limit it
    // stops early, and the length is left out unless the whole width is asked for.
    auto pack = [&](const auto& sePart, const auto& recPart, std::string_view rec, size_t width, size_t length) {
        sePart.Pack(r.Se, p, limit);
        if (limit <= sePart.Bytes()) return;
        recPart.Pack(rec, p + sePart.Bytes(), limit - sePart.Bytes());
        if (limit >= width) PutLength(p + width - 2, length);
    };
    switch (kind) {
    case RaceEntry:
        pack(SeRace, RaPack, r.Ra, RaceWidth, r.Ra.size());
        break;
    case HorseEntry:
        pack(SeKetto, HorsePack, r.Horse, HorseWidth, r.Horse.size());
        break;
    case PeopleEntry: {
        // The local trainer's record is read only for a local trainer.
        const bool local = StrToIntDef(RecSE::SyozokuCD.Of(r.Se), 0) == 3;
        // For any other trainer the record's bytes and length are zero, so runners who differ only
        // in an unread NC record share one entry.
        pack(SePeople, NcPack, local ? r.Nc : std::string_view(), PeopleWidth, local ? r.Nc.size() : 0);
        break;
    }
    default:
        SeOwner.Pack(r.Se, p, limit);
        break;
    }
}

size_t GetLength(const char* at)
{
    uint16_t n;
    std::memcpy(&n, at, 2);
    return n;
}

enum : uint8_t
{
    // HasRecords means the slot's packed bytes and ids are filled, HasOverrides that some cell of
    // the row has its own text in FOverrides, HasPlace that Place holds a payout, which may be 0.
    HasRecords = 1,
    HasOverrides = 2,
    HasPlace = 4
};

// An entry of runner bytes and another record's bytes, put back unless already there.
template <class A, class B>
void UnpackEntry(uint32_t& cached, uint32_t id, const TEntryTable& table, const A& sePart, char* se, const B& recPart,
                 char* rec, size_t width, size_t& length)
{
    // The buffer still holds this entry from an earlier row, which is common as rows come by race,
    // so nothing is copied.
    if (cached == id) return;
    cached = id;
    const char* e = table.Entry(id);
    sePart.Unpack(e, se);
    recPart.Unpack(e + sePart.Bytes(), rec);
    length = GetLength(e + width - 2);
}

enum : unsigned
{
    // Registration number and horse record come from the same entry but are asked for separately,
    // so a column of 10 bytes does not cost the copy of the whole horse.
    PartKetto = 1,
    PartHorse = 2,
    PartPeople = 4,
    PartOwner = 8,
    AllParts = 15
};

bool IsPeopleCol(int col);
bool IsOwnerCol(int col);

// The parts of the records beyond the runner's and the race's a column reads.
unsigned PartsOf(int col)
{
    // The runner's own bytes and the race entry are not named here, as Unpack always brings them.
    // A column that reads another part without saying so would see an earlier row's bytes.
    if (IsRaceResultHorseCol(col)) return PartHorse;
    if (col == RaceResultCol::KettoNum) return PartKetto;
    if (IsPeopleCol(col)) return PartPeople;
    if (IsOwnerCol(col)) return PartOwner;
    return 0;
}

bool IsPeopleCol(int col)
{
    return col == RaceResultCol::Tozai || col == RaceResultCol::Kisyu || col == RaceResultCol::Chokyosi ||
           col == RaceResultCol::KisyuCode || col == RaceResultCol::ChokyosiCode;
}

bool IsOwnerCol(int col)
{
    return col == RaceResultCol::Banusi || col == RaceResultCol::BanusiKey;
}

bool IsRaceCol(int col)
{
    // The race key is not among columns 0 to 16, but it is made from bytes that lie in the race
    // entry.
    return IsRaceResultRaceCol(col) || col == RaceResultCol::RaceKey;
}

// The one field of the horse record (or of the race record for the race name) a
// column is made from.
const TRecordField* SingleFieldOf(int col)
{
    // Only a column whose text depends on one field and nothing else may be listed, because
    // CellKey then looks at that field alone.
    switch (col) {
    case RaceResultCol::RaceName:
        return &RecRA::Ryakusyo10;
    case RaceResultCol::HorseName:
        return &RecUM::Bamei;
    case RaceResultCol::Seisansya:
        return &RecUM::BreederName;
    case RaceResultCol::BirthYear:
        return &RecUM::BirthYear;
    case 26:
        return &RecUM::BirthMonth;
    case RaceResultCol::FatherName:
        return &RecUM::FatherName;
    case 31:
        return &RecUM::MotherName;
    case 32:
        return &RecUM::FatherFatherName;
    case RaceResultCol::MFatherName:
        return &RecUM::MotherFatherName;
    case RaceResultCol::SeisansyaKey:
        return &RecUM::BreederKey;
    default:
        return nullptr;
    }
}

} // namespace

// One row: four entry ids, the place payout and 56 packed bytes, about 80 bytes in all. Everything
// that repeats between rows lives in the entry tables.
struct TRaceResultRows::TSlot
{
    uint32_t Race, Horse, People, Owner;
    int32_t Place; // the place payout of the runner's horse number
    uint16_t SeLength;
    uint8_t Flags;
    char Runner[SeRunner.Bytes()];
};

// The records of one row put back at their offsets (the bytes no cell reads stay zero).
struct TRaceResultRows::TRecords
{
    // ~0 means that nothing is unpacked yet. Row and each entry id are remembered separately, so
    // moving on to a row of the same race copies only the runner's bytes.
    size_t Row = ~size_t{0};
    uint32_t Race = ~0u, Horse = ~0u, Ketto = ~0u, People = ~0u, Owner = ~0u;
    char SE[SeEnd] = {}, RA[RaPack.End()] = {}, Horse_[HorsePack.End()] = {}, NC[NcPack.End()] = {};
    size_t SeLength = 0, RaLength = 0, HorseLength = 0, NcLength = 0;
    bool HavePlace = false;
    int64_t Place = 0;

    // The view keeps the length of the original record, so a field that was cut off there is cut
    // off here too. Longer records end at the last packed byte.
    std::string_view SeView() const { return {SE, std::min(SeLength, sizeof SE)}; }
    std::string_view RaView() const { return {RA, std::min(RaLength, sizeof RA)}; }
    std::string_view HorseView() const { return {Horse_, std::min(HorseLength, sizeof Horse_)}; }
    std::string_view NcView() const { return {NC, std::min(NcLength, sizeof NC)}; }
};

TRaceResultRows::TRaceResultRows(int colCount)
    : FCols(std::max(colCount, 1)), FRows(sizeof(TSlot)), FRaces(RaceWidth), FHorses(HorseWidth), FPeople(PeopleWidth),
      FOwners(OwnerWidth), FPack(std::max({RaceWidth, HorseWidth, PeopleWidth, OwnerWidth}), '\0'),
      FColumns(static_cast<size_t>(FCols))
{
}

TRaceResultRows::~TRaceResultRows() = default;

TRaceResultRows::TSlot& TRaceResultRows::Slot(size_t physical) const
{
    // Takes the physical number, which is the order of appending; shown rows have to be translated
    // by Physical first.
    return *reinterpret_cast<TSlot*>(FRows.At(physical));
}

// Must be called before any change to the rows. Only the remembered row is forgotten: entries
// never change once stored, so the unpacked parts with their ids stay good until Clear.
void TRaceResultRows::Changed()
{
    if (FColumnsMade || FDerived) DropColumns();
    if (FUnpacked) FUnpacked->Row = ~size_t{0};
}

void TRaceResultRows::DropColumns() const
{
    for (auto& c : FColumns)
        c.reset();
    FColumnsMade = false;
    FDerived.reset();
}

int TRaceResultRows::AppendRow()
{
    Changed();
    // All zero: without HasRecords each cell of the row reads as empty until SetCell or CopyRow
    // fills it.
    new (FRows.Add()) TSlot{};
    // The new row is shown last even after a sort, while its physical number is the next one free.
    FOrder.push_back(static_cast<uint32_t>(FRowCount++));
    return RowCount() - 1;
}

int TRaceResultRows::AppendRecords(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                                   std::string_view um, std::string_view ra)
{
    const int row = AppendRow();
    TSlot& slot = Slot(FRowCount - 1);
    int64_t payout = 0;
    const bool place = FindPlacePayout(se, hr, payout);
    // The payout is looked up now and the horse record is chosen now, so neither HR nor the other
    // horse record needs keeping.
    StoreRecords(slot, se, nc, RaceResultHorseRecord(nu, um, ra), ra, place, payout);
    return row;
}

TEntryTable& TRaceResultRows::Entries(unsigned kind)
{
    switch (kind) {
    case RaceEntry:
        return FRaces;
    case HorseEntry:
        return FHorses;
    case PeopleEntry:
        return FPeople;
    default:
        return FOwners;
    }
}

// Pairs each kind with its id in the slot; the cases must agree with those of Entries, or an id
// would be looked up in the wrong table.
uint32_t& TRaceResultRows::EntryId(TSlot& slot, unsigned kind)
{
    switch (kind) {
    case RaceEntry:
        return slot.Race;
    case HorseEntry:
        return slot.Horse;
    case PeopleEntry:
        return slot.People;
    default:
        return slot.Owner;
    }
}

// ---- rows made ahead ----------------------------------------------------------------------

namespace {

// Where each kind's entry lies in a row made ahead: the entries one after another.
constexpr size_t MadeEntryAt[EntryKinds] = {0, RaceWidth, RaceWidth + HorseWidth, RaceWidth + HorseWidth + PeopleWidth};
// 75 + 279 + 50 + 70 = 474 bytes for the four entries of one row.
constexpr size_t MadeEntryBytes = RaceWidth + HorseWidth + PeopleWidth + OwnerWidth;

} // namespace

struct TRaceResultRowBatch::TMade
{
    // Its ids stay unset in the batch; AppendBatch fills them once the entries are in the store's
    // tables.
    TRaceResultRows::TSlot Own; // the runner's own fields; no entry ids yet
    uint64_t Hash[EntryKinds];
    char Entries[MadeEntryBytes];
    const char* Entry(unsigned kind) const { return Entries + MadeEntryAt[kind]; }
};

TRaceResultRowBatch::TRaceResultRowBatch() : FMade(sizeof(TMade)) {}
TRaceResultRowBatch::~TRaceResultRowBatch() = default;

void TRaceResultRowBatch::Add(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                              std::string_view um, std::string_view ra)
{
    // The batch's memory is reused without running destructors, which is fine only for a plain
    // block of bytes.
    static_assert(std::is_trivially_copyable_v<TMade>);
    TMade& m = *new (FMade.Add()) TMade;
    int64_t payout = 0;
    const bool place = FindPlacePayout(se, hr, payout);
    // The new object is not initialised and StoreOwn keeps the old override bit, so the flags have
    // to be zero beforehand.
    m.Own.Flags = 0;
    TRaceResultRows::StoreOwn(m.Own, se, place, payout);
    const TEntrySource source{se, nc, RaceResultHorseRecord(nu, um, ra), ra};
    for (unsigned kind = 0; kind < EntryKinds; ++kind) {
        char* p = m.Entries + MadeEntryAt[kind];
        PackEntry(kind, source, p);
        // Packing and hashing are done here, without the store, so AppendBatch is left with the
        // look-ups.
        m.Hash[kind] = TEntryTable::HashOf(p, EntryWidths[kind]);
    }
    (IsBaneiCourse(RecSE::JyoCD.Of(RaceResultFoundRecord(se))) ? FBanei : FOthers) = true;
}

void TRaceResultRowBatch::Clear()
{
    // The pieces are kept, so the next batch writes into memory that was already touched.
    FMade.Shrink(0);
    FBanei = FOthers = false;
}

void TRaceResultRows::AppendBatch(const TRaceResultRowBatch& batch)
{
    const size_t n = batch.Size();
    if (n == 0) return;
    Changed();
    const size_t first = FRowCount;
    try {
        // Room for all rows is made at once; the slots hold no valid data until the loop below
        // constructs them.
        FRows.AddMany(n);
        FOrder.resize(first + n);
        std::iota(FOrder.begin() + static_cast<ptrdiff_t>(first), FOrder.end(), static_cast<uint32_t>(first));
        FRowCount = first + n;
        // The look-ups are asked for rows ahead, so that the waits for memory overlap.
        constexpr size_t SlotAhead = 8, EntryAhead = 4;
        auto prefetch = [&](size_t i, bool entry) {
            const TRaceResultRowBatch::TMade& m = batch.Made(i);
            for (unsigned kind = 0; kind < EntryKinds; ++kind)
                entry ? Entries(kind).PrefetchEntry(m.Hash[kind]) : Entries(kind).PrefetchSlot(m.Hash[kind]);
        };
        for (size_t i = 0; i < n; ++i) {
            // The slot of row i + 8 is asked for first. Four rows later its entry is asked for,
            // which needs that slot, and after four more the look-up finds both near.
            if (i + SlotAhead < n) prefetch(i + SlotAhead, false);
            if (i + EntryAhead < n) prefetch(i + EntryAhead, true);
            const TRaceResultRowBatch::TMade& m = batch.Made(i);
            // Copies the runner's bytes, flags and payout in one go; the ids in the copy are still
            // unset and are filled next.
            TSlot& slot = *new (FRows.At(first + i)) TSlot(m.Own);
            for (unsigned kind = 0; kind < EntryKinds; ++kind) {
                uint32_t& id = EntryId(slot, kind);
                // Rows come by race: an entry is often the row before's.
                if (i > 0 && std::memcmp(m.Entry(kind), batch.Made(i - 1).Entry(kind), EntryWidths[kind]) == 0)
                    id = EntryId(Slot(first + i - 1), kind);
                else
                    id = Entries(kind).Intern(m.Entry(kind), m.Hash[kind]);
            }
        }
    } catch (...) {
        // Rows half made are not kept (entries kept meanwhile do no harm).
        FRows.Shrink(first);
        FOrder.resize(first);
        FRowCount = first;
        throw;
    }
}

void TRaceResultRows::StoreOwn(TSlot& slot, std::string_view se, bool place, int64_t payout)
{
    // A row that takes new records keeps its override mark, because its texts in FOverrides still
    // apply; the place mark is set afresh.
    slot.Flags = static_cast<uint8_t>(HasRecords | (place ? HasPlace : 0) | (slot.Flags & HasOverrides));
    // The payout comes from a field of nine digits, at most 999999999, and so fits 32 bits.
    slot.Place = static_cast<int32_t>(payout);
    slot.SeLength = static_cast<uint16_t>(std::min<size_t>(se.size(), 0xFFFF));
    SeRunner.Pack(se, slot.Runner);
}

void TRaceResultRows::StoreRecords(TSlot& slot, std::string_view se, std::string_view nc, std::string_view horse,
                                   std::string_view ra, bool place, int64_t payout)
{
    StoreOwn(slot, se, place, payout);
    const TEntrySource source{se, nc, horse, ra};
    // One buffer, as wide as the widest entry, serves all kinds in turn, since Intern copies the
    // bytes before the next kind is packed.
    char* p = FPack.data();
    for (unsigned kind = 0; kind < EntryKinds; ++kind) {
        PackEntry(kind, source, p);
        EntryId(slot, kind) = Entries(kind).Intern({p, EntryWidths[kind]});
    }
}

void TRaceResultRows::Clear()
{
    Changed();
    FRows.Clear();
    FRowCount = 0;
    FRaces.Clear();
    FHorses.Clear();
    FPeople.Clear();
    FOwners.Clear();
    FOrder.clear();
    FSortKeys.clear();
    FOverrides.clear();
    FTexts.Clear();
    // The unpacked copy has to go as well: entry ids start again at 0, and a remembered id would
    // pass for a new entry with other bytes.
    FUnpacked.reset();
}

// Gives the records of a row, copying only what differs from the last call on the same buffer. The
// reference is good until that buffer's next use. Without a scratch the shared FUnpacked is
// written although the method is const, so threads working at the same time each need their own.
const TRaceResultRows::TRecords& TRaceResultRows::Unpack(size_t physical, unsigned parts, TRecords* scratch) const
{
    if (!scratch && !FUnpacked) FUnpacked = std::make_unique<TRecords>();
    TRecords& r = scratch ? *scratch : *FUnpacked;
    const TSlot& slot = Slot(physical);
    if (r.Row != physical) {
        r.Row = physical;
        SeRunner.Unpack(slot.Runner, r.SE);
        r.SeLength = slot.SeLength;
        r.HavePlace = (slot.Flags & HasPlace) != 0;
        r.Place = slot.Place;
    }
    // Done for every column, as the course and date inside the runner's record come from the race
    // entry.
    UnpackEntry(r.Race, slot.Race, FRaces, SeRace, r.SE, RaPack, r.RA, RaceWidth, r.RaLength);
    // The other parts only as asked for: each is kept while its entry stays.
    if ((parts & PartKetto) && r.Ketto != slot.Horse) {
        // Horse and Ketto remember the same entry id separately, because one may have been
        // unpacked without the other.
        r.Ketto = slot.Horse;
        SeKetto.Unpack(FHorses.Entry(slot.Horse), r.SE);
    }
    if ((parts & PartHorse) && r.Horse != slot.Horse) {
        r.Horse = slot.Horse;
        const char* e = FHorses.Entry(slot.Horse);
        HorsePack.Unpack(e + SeKetto.Bytes(), r.Horse_);
        r.HorseLength = GetLength(e + HorseWidth - 2);
    }
    if (parts & PartPeople)
        UnpackEntry(r.People, slot.People, FPeople, SePeople, r.SE, NcPack, r.NC, PeopleWidth, r.NcLength);
    if ((parts & PartOwner) && r.Owner != slot.Owner) {
        r.Owner = slot.Owner;
        SeOwner.Unpack(FOwners.Entry(slot.Owner), r.SE);
    }
    return r;
}

const std::string* TRaceResultRows::Override(size_t physical, int col) const
{
    if (!(Slot(physical).Flags & HasOverrides)) return nullptr;
    // Row and column share one key, with the column in the low 8 bits: row 3, column 5 is 3 * 256
    // + 5 = 773. Columns must stay below 256.
    auto it = FOverrides.find((static_cast<uint64_t>(physical) << 8) | static_cast<uint64_t>(col));
    return it == FOverrides.end() ? nullptr : &FTexts.Text(it->second);
}

void TRaceResultRows::SetCell(int row, int col, std::string_view utf8)
{
    if (col < 0 || col >= FCols) return;
    Changed();
    const size_t physical = Physical(row);
    // The mark lets Override skip the map for rows without own texts; a text set without it would
    // never be shown.
    Slot(physical).Flags |= HasOverrides;
    FOverrides[(static_cast<uint64_t>(physical) << 8) | static_cast<uint64_t>(col)] = FTexts.Intern(utf8);
}

// An own text wins over the records. Otherwise the needed parts are unpacked and the maker of the
// column's group runs on them.
std::string TRaceResultRows::MakeCell(size_t physical, int col, TRecords* scratch) const
{
    if (const std::string* text = Override(physical, col)) return *text;
    if (!(Slot(physical).Flags & HasRecords) || col >= RaceResultColCount) return {};
    const TRecords& r = Unpack(physical, PartsOf(col), scratch);
    TRaceResultCell cell;
    if (IsRaceResultRaceCol(col)) {
        MakeRaceResultRaceCell(col, r.SeView(), r.RaView(), cell);
    } else if (IsRaceResultHorseCol(col)) {
        MakeRaceResultHorseCell(col, r.HorseView(), cell);
    } else if (col == RaceResultCol::FukuOdds) {
        // The odds come from the stored payout. HR itself is not kept, which is why the runner
        // maker below gets an empty one.
        return r.HavePlace ? FormatPlaceOdds(r.Place) : std::string();
    } else {
        MakeRaceResultRunnerCell(col, RaceResultRunnerInput(r.SeView(), r.NcView(), {}, r.RaView()), cell);
    }
    return cell.Sjis ? SjisToUtf8(cell.Text) : std::move(cell.Text);
}

std::string TRaceResultRows::Cell(int row, int col) const
{
    if (col < 0 || col >= FCols) return {};
    const size_t physical = Physical(row);
    // A built column answers at once. One that is not built is not built for a single cell; only
    // that cell is made.
    if (const auto& c = FColumns[static_cast<size_t>(col)]) return c->Texts[c->Ids[physical]];
    return MakeCell(physical, col);
}

bool TRaceResultRows::Banei(int row) const
{
    const size_t physical = Physical(row);
    if (!(Slot(physical).Flags & HasRecords)) return false;
    // No further parts are needed, since the course lies in the race entry that Unpack always
    // brings.
    return IsBaneiCourse(RecSE::JyoCD.Of(Unpack(physical, 0).SeView()));
}

// Lays the source row's records and own texts over an existing row. A source without records
// leaves the target's records as they are, and own texts of the target stay unless the source has
// one for the same column.
void TRaceResultRows::CopyRow(int row, const TRaceResultRows& from, int fromRow)
{
    const size_t source = from.Physical(fromRow);
    const TSlot& fromSlot = from.Slot(source);
    if (fromSlot.Flags & HasRecords) {
        Changed();
        const TRecords& r = from.Unpack(source, AllParts);
        // Ids mean something only inside their own store, so the bytes are packed and looked up
        // again in this one.
        StoreRecords(Slot(Physical(row)), r.SeView(), r.NcView(), r.HorseView(), r.RaView(), r.HavePlace, r.Place);
    }
    if (fromSlot.Flags & HasOverrides)
        for (int col = 0; col < std::min(FCols, from.FCols); ++col)
            if (const std::string* text = from.Override(source, col)) SetCell(row, col, *text);
}

const TRaceResultColumn& TRaceResultRows::Column(int col) const
{
    auto& c = FColumns[static_cast<size_t>(col)];
    if (!c) {
        // Built aside and stored only when complete, so an exception leaves no half-made column
        // behind.
        auto column = std::make_unique<TRaceResultColumn>();
        BuildColumn(col, *column);
        c = std::move(column);
        FColumnsMade = true;
    }
    return *c;
}

// Lists the distinct texts of a column and gives each physical row the number of its text. Going
// by physical row keeps the result valid through any sort.
void TRaceResultRows::BuildColumn(int col, TRaceResultColumn& column) const
{
    column.Ids.resize(FRowCount);
    std::unordered_map<std::string, uint32_t> ids;
    auto intern = [&](std::string text) {
        auto [it, added] = ids.try_emplace(std::move(text), static_cast<uint32_t>(column.Texts.size()));
        if (added) column.Texts.push_back(it->first);
        return it->second;
    };
    const uint32_t empty = intern({});
    TCellIds cells(*this, col);
    std::vector<uint32_t> textOf; // cell id -> text id
    for (size_t p = 0; p < FRowCount; ++p) {
        const TSlot& slot = Slot(p);
        uint32_t& id = column.Ids[p];
        // Rows with own texts, without records or in a column beyond the 58 are handled singly,
        // since the cell ids know only record bytes.
        if ((slot.Flags & (HasRecords | HasOverrides)) != HasRecords || col >= RaceResultColCount) {
            const std::string* text = Override(p, col);
            id = text                                                      ? intern(*text)
                 : !(slot.Flags & HasRecords) || col >= RaceResultColCount ? empty
                                                                           : intern(MakeCell(p, col));
            continue;
        }
        bool made = false;
        const uint32_t cell = cells.Of(p, made);
        // Cell ids are handed out as 0, 1, 2 and so on, and `made` is true just when a new one
        // appears, so pushing here keeps textOf[cell] in step. Different cells with the same text
        // end up with one text id.
        if (made) textOf.push_back(intern(MakeCell(p, col)));
        id = textOf[cell];
    }
}

// ---- cells by the bytes they are made from ---------------------------------------------------

TRaceResultRows::TCellIds::TCellIds(const TRaceResultRows& rows, int col, TRecords* scratch)
    : FRows(rows), FCol(col), FScratch(scratch)
{
}

namespace {

// The result has 32 bits so that it fits the high half of a slot in FByFastKey.
uint32_t FastKeyHash(const TRaceResultRows::TCellKey& key)
{
    const uint64_t h =
        (key.A ^ (key.B * 0x9E3779B97F4A7C15ULL) ^ (key.C * 0xC2B2AE3D27D4EB4FULL)) * 0xD6E8FEB86659FD93ULL;
    return static_cast<uint32_t>(h ^ (h >> 29));
}

} // namespace

void TRaceResultRows::TCellIds::GrowFast()
{
    std::vector<uint64_t> slots(FByFastKey.empty() ? 64 : FByFastKey.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (const uint64_t s : FByFastKey) {
        if (s == 0) continue;
        // The hash kept in the high half is enough to place the slot anew, so the keys are not
        // read.
        size_t i = (s >> 32) & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = s;
    }
    FByFastKey = std::move(slots);
}

// Gives cells made from equal bytes one id, trying the cheapest way first: a small fixed-size key,
// then the entry the column depends on, then the full key bytes. `made` tells the caller that the
// id is new and its text still has to be made.
uint32_t TRaceResultRows::TCellIds::Of(size_t physical, bool& made)
{
    made = false;
    TCellKey fast;
    if (FRows.FastKey(physical, FCol, fast)) {
        // Growing before the probe keeps a free slot in the table, which is what ends the loop.
        if ((FFastKeys.size() + 1) * 2 > FByFastKey.size()) GrowFast();
        const uint64_t hash = FastKeyHash(fast);
        const size_t mask = FByFastKey.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            uint64_t& s = FByFastKey[i];
            if (s == 0) {
                // Hash in the high half, index plus one in the low half; the plus one keeps a used
                // slot from being zero even when the hash is.
                s = hash << 32 | (FFastKeys.size() + 1);
                FFastKeys.push_back({fast, FCount});
                made = true;
                return FCount++;
            }
            if ((s >> 32) != hash) continue;
            const TFastKey& known = FFastKeys[(s & 0xFFFFFFFFu) - 1];
            if (known.Key == fast) return known.Id;
        }
    }
    // A row sent this way may get another id than a fast row with the same text. BuildColumn
    // merges the two by text, so only a little work is repeated.
    const uint32_t entry = FRows.EntryOf(physical, FCol);
    if (entry != ~0u) {
        if (!FByEntry) {
            // calloc gives zeros, which mean "entry not seen"; ids are stored plus one. The size
            // is the number of entries at this moment, so the store must not gain rows while these
            // ids are in use.
            FByEntry.reset(static_cast<uint32_t*>(std::calloc(FRows.EntryCount(FCol), sizeof(uint32_t))));
            if (!FByEntry) throw std::bad_alloc();
        }
        if (FByEntry[entry] != 0) return FByEntry[entry] - 1;
    }
    uint32_t id;
    // The affiliation has a few texts over many people: it goes by its key. A horse's
    // name is nearly its own: it goes by the horse.
    if (entry != ~0u && ((!SingleFieldOf(FCol) && FCol != RaceResultCol::Tozai) || FCol == RaceResultCol::HorseName)) {
        id = FCount++;
        made = true;
    } else {
        // Different entries can still share this column's bytes, as horses with the same sire do,
        // so the key is looked up before a new id is given.
        FRows.CellKey(physical, FCol, FKey, FScratch);
        const uint64_t hash = TKeyIdMap::Hash(FKey);
        if (const uint32_t* known = FByKey.Find(FKey, hash)) {
            id = *known;
        } else {
            id = FCount++;
            made = true;
            FByKey.Insert(FKey, hash, id);
        }
    }
    // From now on other rows with this entry skip the key altogether.
    if (entry != ~0u) FByEntry[entry] = id + 1;
    return id;
}

uint32_t TRaceResultRows::EntryOf(size_t physical, int col) const
{
    const TSlot& slot = Slot(physical);
    if (IsRaceCol(col)) return slot.Race;
    if (IsRaceResultHorseCol(col)) return slot.Horse;
    if (IsPeopleCol(col)) return slot.People;
    if (IsOwnerCol(col)) return slot.Owner;
    // The column reads the runner's own bytes, so no single entry decides its cell.
    return ~0u;
}

uint32_t TRaceResultRows::EntryCount(int col) const
{
    if (IsRaceCol(col)) return FRaces.Count();
    if (IsRaceResultHorseCol(col)) return FHorses.Count();
    if (IsPeopleCol(col)) return FPeople.Count();
    if (IsOwnerCol(col)) return FOwners.Count();
    return 0;
}

void TRaceResultRows::CellKey(size_t physical, int col, std::string& key, TRecords* scratch) const
{
    const TSlot& slot = Slot(physical);
    // A column of one field of the horse or race record: keyed by the field (and the
    // length of the record, which may cut it).
    const TRecordField* field = SingleFieldOf(col);
    if (field) {
        const TRecords& r = Unpack(physical, PartsOf(col), scratch);
        const std::string_view rec = col == RaceResultCol::RaceName ? r.RaView() : r.HorseView();
        // The length belongs to the key because a field cut off by a short record must not match
        // the full one.
        const auto length = static_cast<uint16_t>(rec.size());
        key.assign(reinterpret_cast<const char*>(&length), sizeof length);
        // A record that starts with a zero byte makes other cells than one that does not, even
        // where this field is the same.
        key += RaceResultFoundRecord(rec).empty() ? '0' : '1';
        key.append(field->Of(rec));
        return;
    }
    if (col == RaceResultCol::FukuOdds) {
        key.assign(1, (slot.Flags & HasPlace) ? '1' : '0');
        // The payout follows only when there is one, so a payout of 0 and no place give different
        // keys.
        if (slot.Flags & HasPlace) key.append(reinterpret_cast<const char*>(&slot.Place), sizeof slot.Place);
        return;
    }
    const TRecords& r = Unpack(physical, PartsOf(col), scratch);
    RaceResultRunnerCellKey(col, RaceResultRunnerInput(r.SeView(), r.NcView(), {}, r.RaView()), key);
}

bool TRaceResultRows::WholeRecordRow(size_t physical) const
{
    const TSlot& slot = Slot(physical);
    // A record this long has all its fields complete, and a first byte other than zero means it
    // was found.
    return slot.SeLength >= SeEnd && slot.Runner[0] != '\0';
}

bool TRaceResultRows::PlainRecordRow(size_t physical) const
{
    // Both bits are tested at once: records must be there and own texts must not.
    return (Slot(physical).Flags & (HasRecords | HasOverrides)) == HasRecords;
}

namespace {

// The fields a column's cell is made from, for the columns made from a few fields of
// the runner's or the race's bytes: equal bytes, equal cells. A field of the runner
// record lies in the row or in the race's entry; a field of the race record in the
// race's entry; "after the odds rules changed" is one byte made from the race date.
enum : uint8_t
{
    FromSE,
    FromRA,
    OddsRules,
    OddsThere,
    RunningStyle
};

struct TKeyField
{
    uint8_t From;
    uint16_t Offset;
    uint8_t Width;
};

struct TKeySpec
{
    // A count of 0 means that the column has no fast key.
    uint8_t Count = 0;
    TKeyField Fields[5] = {};
};

constexpr TKeyField Se(const TRecordField& f)
{
    return {FromSE, static_cast<uint16_t>(f.Offset), static_cast<uint8_t>(f.Width)};
}

constexpr TKeyField Ra(const TRecordField& f)
{
    return {FromRA, static_cast<uint16_t>(f.Offset), static_cast<uint8_t>(f.Width)};
}

// The last three kinds are computed and not copied, so their offset is unused; the width only
// counts towards the size limit of a key.
constexpr TKeyField Rules{OddsRules, 0, 1};
constexpr TKeyField HasOdds{OddsThere, 0, 1};
constexpr TKeyField Style{RunningStyle, 0, sizeof(int)};

// Names every input of a column's cell. A missing input would give different cells one id and show
// the wrong text, while a spare one only lowers reuse, so this has to follow the cell makers.
TKeySpec KeySpec(int col)
{
    using namespace RecSE;
    const TKeyField course = Se(JyoCD), ijo = Se(IJyoCD);
    switch (col) {
    case 0:
        return {1, {Se(RecRace::Year)}};
    case 1:
        return {1, {Se(RecRace::Month)}};
    case 2:
        return {1, {Se(RecRace::Day)}};
    case 3:
        return {1, {course}};
    case 4:
        return {1, {Se(RaceNum)}};
    case 6:
        return {3, {course, Ra(RecRA::TrackCD), Se(Date)}};
    case 7:
        return {2, {Ra(RecRA::GradeCD), course}};
    case 8:
        return {1, {Ra(RecRA::JyuryoCD)}};
    case 9:
        return {1, {Ra(RecRA::SyubetuCD)}};
    case 10:
        // The race course comes first because it decides between the class text and the condition
        // name; both inputs are in the key, whichever is used.
        return {4, {Ra(RecRA::JyoCD), Ra(RecRA::Date), Ra(RecRA::JyokenCDYoungest), Ra(TRecordField{643, 4})}};
    case 11:
        return {2, {Ra(RecRA::KigoCD), Ra(RecRA::JyoCD)}};
    case 12:
        return {1, {Ra(RecRA::Kyori)}};
    case 13:
        return {4, {course, Ra(RecRA::TrackCD), Ra(RecRA::SibaBabaCD), Ra(RecRA::DirtBabaCD)}};
    case 14:
        return {2, {course, Ra(RecRA::BabaPair)}};
    case 15:
        return {1, {Ra(RecRA::TenkoCD)}};
    case 16:
        return {1, {Ra(RecRA::SyussoTosu)}};
    case 17:
        return {1, {Se(Wakuban)}};
    case 18:
        return {1, {Se(Umaban)}};
    case 27:
        return {1, {Se(Barei)}};
    case 28:
        return {1, {Se(SexCD)}};
    case 29:
        return {1, {Se(KeiroCD)}};
    case 34:
        return {3, {Rules, ijo, Se(Odds)}};
    case 35:
        // Popularity depends on the odds only through their being there, so the flag replaces the
        // odds and more rows share a cell.
        return {4, {Rules, ijo, HasOdds, Se(Ninki)}};
    case 36:
    case 37:
        return {2, {Se(KakuteiJyuni), ijo}};
    case 38:
        return {1, {Se(Honsyokin)}};
    case 39:
        return {1, {Se(Fukasyokin)}};
    case 40:
        return {2, {course, Se(Futan)}};
    case 41:
        return {3, {course, Se(HinsyuCD), Se(BaTaijyu)}};
    case 42:
        // The style is computed for Banei and scratched runners too, whose cell is blank; course
        // and abnormality code keep those apart from the rest.
        return {3, {course, ijo, Style}};
    case 21:
        return {1, {Se(KisyuRyakusyo)}};
    case 22:
        return {1, {Se(ChokyosiRyakusyo)}};
    case 53:
        return {1, {Se(KisyuCode)}};
    case 54:
        return {1, {Se(ChokyosiCode)}};
    case 43:
    case 57:
        return {1, {ijo}};
    case 44:
        return {2, {ijo, Se(Time)}};
    case 45:
        return {3, {course, ijo, Se(HaronTimeL3)}};
    case 46:
    case 47:
    case 48:
    case 49:
        // Column 49, for example, reads the two bytes at 351 + 2 * 3 = 357.
        return {3, {course, ijo, TKeyField{FromSE, static_cast<uint16_t>(351 + 2 * (col - 46)), 2}}};
    case 51:
        // The six bytes from offset 15 take month, day and course in one read, as they lie side by
        // side.
        return {3, {Se(RecRace::Year), TKeyField{FromSE, 15, 6}, Se(RaceNum)}};
    default:
        return {};
    }
}

} // namespace

// Gathers a cell's inputs into one small key of fixed size straight from the packed bytes, with no
// unpacking. It returns false when the column has no such key or a record is missing or short, and
// the caller then goes the long way.
bool TRaceResultRows::FastKey(size_t physical, int col, TCellKey& key) const
{
    const TSlot& slot = Slot(physical);
    if ((slot.Flags & (HasRecords | HasOverrides)) != HasRecords || slot.SeLength < SeEnd || slot.Runner[0] == '\0')
        return false;
    if (col == RaceResultCol::FukuOdds) {
        // Bit 32 says that there is a place, so a payout of 0 differs from none: a payout of 1230
        // gives 0x1000004CE.
        key = {(slot.Flags & HasPlace) ? (uint64_t{1} << 32 | static_cast<uint32_t>(slot.Place)) : 0, 0, 0};
        return true;
    }
    // Where each field of a column's key lies, found once: in the row, the race's entry
    // or the people's entry.
    enum : uint8_t
    {
        // The first three values index the array of base addresses below, so their order must
        // match it.
        InRunner,
        InRace,
        InPeople,
        ReadRules,
        ReadOdds,
        ReadStyle
    };
    struct TRead
    {
        uint8_t Kind, Width;
        uint16_t At;
    };
    struct TReads
    {
        uint8_t Count = 0;
        bool People = false;
        TRead Reads[5] = {};
    };
    // Made on the first call and then shared; C++ initialises such a static once even when several
    // threads arrive together.
    static const std::vector<TReads> specs = [] {
        std::vector<TReads> v(RaceResultColCount);
        for (int c = 0; c < RaceResultColCount; ++c) {
            const TKeySpec spec = KeySpec(c);
            size_t width = 0;
            for (uint8_t i = 0; i < spec.Count; ++i)
                width += spec.Fields[i].Width;
            // The entry keeps a count of 0, which makes FastKey refuse the column.
            if (width > sizeof(TCellKey)) continue; // the long way
            TReads& reads = v[static_cast<size_t>(c)];
            reads.Count = spec.Count;
            for (uint8_t i = 0; i < spec.Count; ++i) {
                // A runner field is found by its offset: bytes 11 to 26 are in the race entry, 84
                // to 97 and 296 to 313 in the people entry, and the rest must lie in the ranges of
                // SeRunner, since PositionOf has no answer for others.
                const TKeyField& f = spec.Fields[i];
                TRead& r = reads.Reads[i];
                r.Width = f.Width;
                if (f.From == OddsRules)
                    r.Kind = ReadRules;
                else if (f.From == OddsThere)
                    r.Kind = ReadOdds;
                else if (f.From == RunningStyle)
                    r.Kind = ReadStyle;
                else if (f.From == FromRA)
                    r = {InRace, f.Width, static_cast<uint16_t>(SeRace.Bytes() + RaPack.PositionOf(f.Offset))};
                else if (f.Offset >= 11 && f.Offset < 27)
                    r = {InRace, f.Width, static_cast<uint16_t>(SeRace.PositionOf(f.Offset))};
                else if (f.Offset >= 84 && f.Offset < 314 && !(f.Offset >= 98 && f.Offset < 296))
                    r = {InPeople, f.Width, static_cast<uint16_t>(SePeople.PositionOf(f.Offset))};
                else
                    r = {InRunner, f.Width, static_cast<uint16_t>(SeRunner.PositionOf(f.Offset))};
                // Noted so that the people entry is touched only for columns that read it.
                reads.People = reads.People || r.Kind == InPeople;
            }
        }
        return v;
    }();
    if (col < 0 || col >= RaceResultColCount) return false;
    const TReads& spec = specs[static_cast<size_t>(col)];
    if (spec.Count == 0) return false;
    const char* race = FRaces.Entry(slot.Race);
    const char* ra = race + SeRace.Bytes();
    // A race record not found, or cut short, goes the long way.
    if (ra[0] == '\0' || GetLength(race + RaceWidth - 2) < RaPack.End()) return false;
    const char* bases[3] = {slot.Runner, race, spec.People ? FPeople.Entry(slot.People) : nullptr};
    // Starts as zeros, so the unused tail is the same in all keys of a column. Fields have fixed
    // widths here, so no lengths are needed between them.
    char bytes[sizeof(TCellKey)] = {};
    size_t at = 0;
    for (uint8_t i = 0; i < spec.Count; ++i) {
        const TRead& r = spec.Reads[i];
        switch (r.Kind) {
        case ReadRules: {
            static constexpr size_t date = SeRace.PositionOf(RecSE::Date.Offset);
            // Must give the same answer as the rule byte in RaceResultRunnerCellKey: '1' only for
            // days after 20100131.
            bytes[at++] = std::string_view(race + date, 8) > RaceResultOddsRulesChanged ? '1' : '0';
            break;
        }
        case ReadOdds: {
            // The popularity text sees the odds only as there or not.
            static constexpr size_t odds = SeRunner.PositionOf(RecSE::Odds.Offset);
            bytes[at++] = std::string_view(slot.Runner + odds, 4) == "0000" ? '0' : '1';
            break;
        }
        case ReadStyle: {
            static constexpr size_t runners = RaPack.PositionOf(RecRA::SyussoTosu.Offset);
            static constexpr size_t corner1 = SeRunner.PositionOf(RecSE::Jyuni1c.Offset);
            auto number = [](const char* p, size_t width) { return StrToIntDef(std::string_view(p, width), 0); };
            const char* corners = slot.Runner + corner1;
            // The corners lie two bytes apart in the row, and the number of runners comes from the
            // race entry, the same five inputs the style cell uses.
            const int style = GetKyakusitu(number(ra + runners, 2), number(corners, 2), number(corners + 2, 2),
                                           number(corners + 4, 2), number(corners + 6, 2));
            std::memcpy(bytes + at, &style, sizeof style);
            at += sizeof style;
            break;
        }
        default:
            std::memcpy(bytes + at, bases[r.Kind] + r.At, r.Width);
            at += r.Width;
        }
    }
    std::memcpy(&key, bytes, sizeof key);
    return true;
}

uint32_t TRaceResultRows::RaceOf(size_t physical) const
{
    // Rows with the same id have identical packed race bytes.
    return Slot(physical).Race;
}

std::shared_ptr<TRaceResultRows::TRecords> TRaceResultRows::NewRecords() const
{
    // Lets a caller hold its own scratch for Unpack and so stay off the shared buffer.
    return std::make_shared<TRecords>();
}

// ---- sorting ---------------------------------------------------------------------------------

void TRaceResultRows::Sort(const std::vector<TRowSortKey>& keys)
{
    // Keys for columns outside the table are dropped, so FSortKeys lists just the keys in effect.
    FSortKeys.clear();
    for (const TRowSortKey& k : keys)
        if (k.Col >= 0 && k.Col < FCols) FSortKeys.push_back(k);

    // Each distinct text of a key column is ranked once; rows then compare by rank.
    std::vector<const std::vector<uint32_t>*> columns;
    std::vector<std::vector<uint32_t>> ranks;
    for (const TRowSortKey& k : FSortKeys) {
        const TRaceResultColumn& column = Column(k.Col);
        const size_t n = column.Texts.size();
        std::vector<double> numbers(n);
        std::vector<char> isNumber(n);
        for (size_t i = 0; i < n; ++i)
            isNumber[i] = ReadCellNumber(column.Texts[i], numbers[i]);
        std::vector<size_t> byValue(n);
        std::iota(byValue.begin(), byValue.end(), size_t{0});
        // Numbers come before other texts, the empty one included, and are ordered by value. Equal
        // values written differently are ordered by their text only to make the order definite;
        // the ranks below put them level again.
        std::sort(byValue.begin(), byValue.end(), [&](size_t a, size_t b) {
            if (isNumber[a] != isNumber[b]) return isNumber[a] != 0;
            if (isNumber[a] && numbers[a] != numbers[b]) return numbers[a] < numbers[b];
            return CompareUtf16Order(column.Texts[a], column.Texts[b]) < 0;
        });
        std::vector<uint32_t> rank(n, 0);
        // The texts "1", "1.0", "2" and "a" get the ranks 0, 0, 1 and 2: the rank rises only where
        // the value or the text really changes.
        uint32_t current = 0;
        for (size_t i = 0; i < byValue.size(); ++i) {
            // Equal numbers written differently ("1.0", "1") rank alike.
            if (i > 0) {
                const size_t a = byValue[i - 1], b = byValue[i];
                const bool same = isNumber[a] && isNumber[b] && numbers[a] == numbers[b];
                if (!same) ++current;
            }
            rank[byValue[i]] = current;
        }
        // The rank of each row, so that a compare reads two numbers.
        std::vector<uint32_t> byRow(FRowCount);
        // Indexed by physical row, the numbers that FOrder holds.
        for (size_t p = 0; p < FRowCount; ++p)
            byRow[p] = rank[column.Ids[p]];
        ranks.push_back(std::move(byRow));
    }

    // Starts from the present order and is stable, so rows that tie on all keys keep the order of
    // an earlier sort. Descending reverses the ranks and so puts texts before numbers. No row
    // moves, so built columns stay valid.
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < FSortKeys.size(); ++k) {
            const uint32_t ra = ranks[k][a], rb = ranks[k][b];
            if (ra != rb) return FSortKeys[k].Ascending ? ra < rb : ra > rb;
        }
        return false;
    });
}

// An estimate of the rows, their order, the entries and the own texts; built columns and the
// unpacked copy are not counted.
size_t TRaceResultRows::MemoryBytes() const
{
    size_t bytes = FRows.MemoryBytes() + FOrder.capacity() * sizeof(uint32_t) + FTexts.MemoryBytes();
    for (const TEntryTable* t : {&FRaces, &FHorses, &FPeople, &FOwners})
        bytes += t->MemoryBytes();
    // Each map node is reckoned as key, id and two pointers.
    bytes += FOverrides.size() * (sizeof(uint64_t) + sizeof(uint32_t) + 2 * sizeof(void*));
    return bytes;
}
