#include "import/ClassTablesJV.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

#include <sys/mman.h>
#include <sys/uio.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/UnitRowFinders.h"
#include "store/UnitSankuRecord.h"
#include "import/UnitTableHelpers.h"
#include "store/ClassReadStructure.h"
#include "store/RbtreeFileIO.h"
#include "store/RbtreeRC.h"
#include "store/UnitFolders.h"

namespace fs = std::filesystem;

namespace {

using TableHelpers::ComposeKey;
using TableHelpers::IsOrdinaryKubun;
using TableHelpers::LogText;

constexpr const char* Process = "ClassTablesJV - ";
// Bytes of an image block before it is split in two: small, since an insertion moves
// half a block on average (a large block is one record).
constexpr std::size_t ImageBlockBytes = 8 * 1024;
// Longest key of an image kind (BR: breeder code and name).
constexpr std::size_t MaxKeyLength = 128;
// Blocks of an image file read in one call.
constexpr std::size_t ReadPieces = 512;

constexpr TRecordField MakeDate = RecHeader::MakeDate;
constexpr TRecordField HappyoTime = RecOdds::HappyoTime;

TJVTables::TMessageBoxHandler& BoxHandler()
{
    static TJVTables::TMessageBoxHandler handler;
    return handler;
}

// Key of a mining line: race date, course and race number (11-20, 25-26); a short
// line gives what it has.
std::string MiningKey(std::string_view line)
{
    std::string key(TRecordField{11, 10}.Of(line));
    key.append(RecRace::RaceNum.Of(line));
    return key;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Record image

namespace {

// Image blocks by size class: steps of a quarter between powers of two from 256 bytes
// to 512 KB, carved from 2 MB chunks on large pages; larger blocks come from the heap.
constexpr std::size_t SmallestClass = 256;
constexpr std::size_t LargestPooled = 512 * 1024;
constexpr std::size_t ChunkBytes = 2 * 1024 * 1024;
constexpr std::size_t ClassCount = 45;
// Chunks kept from one read loop for the next (32 MB); the others are given back.
constexpr std::size_t KeptChunks = 16;

std::size_t ClassOf(std::size_t bytes)
{
    if (bytes <= SmallestClass) return 0;
    const int k = static_cast<int>(std::bit_width(bytes - 1)) - 1; // 2^k < bytes <= 2^(k+1)
    const std::size_t base = std::size_t{1} << k, step = base / 4;
    const std::size_t q = (bytes - base + step - 1) / step;       // 1..4
    return static_cast<std::size_t>(k - 8) * 4 + q;
}

std::size_t ClassBytes(std::size_t c)
{
    const std::size_t base = SmallestClass << (c / 4);
    return base + base / 4 * (c % 4);
}

struct TBlockArena
{
    std::mutex Lock;
    std::vector<char*> Chunks;
    std::vector<std::uint64_t> ChunkLive; // bytes in use in each chunk
    std::size_t Carved = 0; // chunks blocks were carved from since the last release
    std::vector<std::size_t> Emptied; // carved chunks whose blocks were all given back
    char* Next = nullptr;
    std::size_t Left = 0;
    std::vector<void*> Free[ClassCount];
    std::uint64_t Live = 0; // bytes of the classes of blocks in use

    std::size_t ChunkOf(const void* p) const
    {
        const auto at = reinterpret_cast<std::uintptr_t>(p) / ChunkBytes * ChunkBytes;
        for (std::size_t i = 0; i < Chunks.size(); ++i)
            if (reinterpret_cast<std::uintptr_t>(Chunks[i]) == at) return i;
        throw std::logic_error("image block outside the block memory");
    }
    // A chunk whose blocks all came back is carved again by any size class: the
    // images written ahead free whole chunks, which the next images' blocks, of
    // other sizes, reuse instead of fresh memory.
    void Empty(std::size_t chunk)
    {
        char* const from = Chunks[chunk];
        char* const to = from + ChunkBytes;
        for (auto& list : Free)
            std::erase_if(list, [&](void* q) { return static_cast<char*>(q) >= from && static_cast<char*>(q) < to; });
        if (Next > from && Next <= to) {
            Next = from;
            Left = ChunkBytes;
        } else {
            Emptied.push_back(chunk);
        }
    }
};

// Never destroyed: blocks may be given back during the destruction of statics.
TBlockArena& Arena()
{
    static TBlockArena* arena = new TBlockArena;
    return *arena;
}

char* MapChunk()
{
    // Mapped with room to start on a large-page boundary, the rest given back.
    const std::size_t span = 2 * ChunkBytes;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    char* const raw = static_cast<char*>(p);
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    char* const at = raw + ((ChunkBytes - address % ChunkBytes) % ChunkBytes);
    if (at > raw) ::munmap(raw, static_cast<std::size_t>(at - raw));
    if (raw + span > at + ChunkBytes) ::munmap(at + ChunkBytes, static_cast<std::size_t>(raw + span - (at + ChunkBytes)));
    // Only a hint: without large pages the chunk still works on small ones.
    ::madvise(at, ChunkBytes, MADV_HUGEPAGE);
    return at;
}

} // namespace

void* TRecordImage::TakeBlock(std::size_t bytes)
{
    if (bytes > LargestPooled) return ::operator new(bytes);
    const std::size_t c = ClassOf(bytes), size = ClassBytes(c);
    TBlockArena& a = Arena();
    std::lock_guard lock(a.Lock);
    void* p;
    if (!a.Free[c].empty()) {
        p = a.Free[c].back();
        a.Free[c].pop_back();
    } else {
        if (a.Left < size) {
            if (!a.Emptied.empty()) {
                a.Next = a.Chunks[a.Emptied.back()];
                a.Emptied.pop_back();
            } else {
                if (a.Carved == a.Chunks.size()) {
                    a.Chunks.reserve(a.Chunks.size() + 1);
                    a.ChunkLive.reserve(a.Chunks.size() + 1);
                    a.Chunks.push_back(MapChunk());
                    a.ChunkLive.push_back(0);
                }
                a.Next = a.Chunks[a.Carved++];
            }
            a.Left = ChunkBytes;
        }
        p = a.Next;
        a.Next += size;
        a.Left -= size;
    }
    a.Live += size;
    a.ChunkLive[a.ChunkOf(p)] += size;
    return p;
}

void TRecordImage::GiveBlock(void* p, std::size_t bytes)
{
    if (bytes > LargestPooled) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = ClassOf(bytes);
    TBlockArena& a = Arena();
    std::lock_guard lock(a.Lock);
    a.Free[c].push_back(p);
    a.Live -= ClassBytes(c);
    const std::size_t chunk = a.ChunkOf(p);
    if ((a.ChunkLive[chunk] -= ClassBytes(c)) == 0) a.Empty(chunk);
}

void TRecordImage::ReleaseBlockMemory()
{
    TBlockArena& a = Arena();
    std::lock_guard lock(a.Lock);
    if (a.Live != 0) return;
    // The next loop carves its blocks from the chunks kept, in order.
    const std::size_t keep = std::min(a.Chunks.size(), KeptChunks);
    for (std::size_t i = keep; i < a.Chunks.size(); ++i)
        ::munmap(a.Chunks[i], ChunkBytes);
    a.Chunks.resize(keep);
    a.ChunkLive.assign(keep, 0);
    a.Emptied.clear();
    for (auto& list : a.Free)
        std::vector<void*>().swap(list);
    a.Carved = 0;
    a.Next = nullptr;
    a.Left = 0;
}

std::uint64_t TRecordImage::BlockMemory()
{
    TBlockArena& a = Arena();
    std::lock_guard lock(a.Lock);
    return static_cast<std::uint64_t>(a.Chunks.size()) * ChunkBytes;
}

TRecordImage::TRecordImage(std::size_t width)
    : FWidth(width), FBlockRecords(std::max<std::size_t>(1, ImageBlockBytes / std::max<std::size_t>(1, width)))
{
}

TRecordImage::~TRecordImage() = default;

bool TRecordImage::Load(const std::string& path)
{
    FBlocks.clear();
    FStarts.clear();
    FCount = 0;
    FDirty = false;
    FPartialTail = false;
    TStoreFile file;
    if (!file.Open(path, false)) return false;
    const std::int64_t size = file.Size();
    const std::int64_t whole = size / static_cast<std::int64_t>(FWidth);
    FPartialTail = whole * static_cast<std::int64_t>(FWidth) != size;
    // The blocks are read straight from the file, many in one call.
    std::vector<iovec> pieces;
    std::int64_t offset = 0;
    std::size_t pending = 0;
    auto read = [&] {
        if (pieces.empty()) return;
        if (file.ReadVector(offset, pieces) != pending) throw std::runtime_error("cannot read " + path);
        offset += static_cast<std::int64_t>(pending);
        pieces.clear();
        pending = 0;
    };
    FBlocks.reserve(static_cast<std::size_t>(whole / static_cast<std::int64_t>(FBlockRecords) + 1));
    for (std::int64_t start = 0; start < whole; start += static_cast<std::int64_t>(FBlockRecords)) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(FBlockRecords, whole - start));
        TBlock& block = FBlocks.emplace_back(n * FWidth);
        FStarts.push_back(start);
        pieces.push_back({block.data(), block.size()});
        pending += block.size();
        if (pieces.size() == ReadPieces) read();
    }
    read();
    FCount = whole;
    return true;
}

bool TRecordImage::LoadPending(const std::string& temp)
{
    if (!Load(temp)) return false;
    FDirty = true;
    return true;
}

void TRecordImage::Save(const std::string& path) const
{
    TReplaceGroup group;
    Save(path, group);
    group.Commit();
}

void TRecordImage::Save(const std::string& path, TReplaceGroup& group) const
{
    CreateFoldersDurably(fs::path(path).parent_path().string());
    group.Add(path, path + ".tmp", [this](int fd, const std::string& tmp) {
        // Straight from the blocks, many in one write: no buffer to copy them through.
        std::vector<std::string_view> pieces;
        pieces.reserve(FBlocks.size());
        for (const auto& block : FBlocks)
            pieces.emplace_back(block.data(), block.size());
        WritePiecesAt(fd, pieces, 0, tmp);
    });
}

std::size_t TRecordImage::BlockOf(std::int64_t n) const
{
    auto it = std::upper_bound(FStarts.begin(), FStarts.end(), n);
    return static_cast<std::size_t>(it - FStarts.begin()) - 1;
}

const char* TRecordImage::At(std::int64_t n) const
{
    const std::size_t b = BlockOf(n);
    return FBlocks[b].data() + static_cast<std::size_t>(n - FStarts[b]) * FWidth;
}

void TRecordImage::Insert(std::int64_t pos, const char* rec)
{
    if (FBlocks.empty()) {
        FBlocks.emplace_back();
        FStarts.push_back(0);
    }
    const std::size_t b = pos >= FCount ? FBlocks.size() - 1 : BlockOf(pos);
    TBlock& block = FBlocks[b];
    const std::size_t at = static_cast<std::size_t>(std::min(pos, FCount) - FStarts[b]);
    const std::size_t records = block.size() / FWidth + 1;
    for (std::size_t j = b + 1; j < FStarts.size(); ++j)
        ++FStarts[j];
    ++FCount;
    FDirty = true;
    const std::size_t w = FWidth;
    if (records < 2 * FBlockRecords) {
        InsertBytes(block, at * w, rec, w);
        return;
    }
    // The block is full: the records with the new one are split in two halves, the left
    // one staying in the block, so only the right half is copied.
    const std::size_t half = records / 2;
    TBlock right;
    right.reserve((records - half) * w);
    right.resize((records - half) * w);
    char* to = right.data();
    if (at < half) {
        std::memcpy(to, block.data() + (half - 1) * w, (records - half) * w);
        block.resize((half - 1) * w);
        InsertBytes(block, at * w, rec, w);
    } else {
        std::memcpy(to, block.data() + half * w, (at - half) * w);
        to += (at - half) * w;
        std::memcpy(to, rec, w);
        to += w;
        std::memcpy(to, block.data() + at * w, block.size() - at * w);
        block.resize(half * w);
    }
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(right));
    FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(b + 1), FStarts[b] + static_cast<std::int64_t>(half));
}

// The vector's own insert and assign would copy byte by byte through the allocator's
// construct; the block is grown without clearing and the bytes moved with memmove.
void TRecordImage::InsertBytes(TBlock& block, std::size_t at, const char* bytes, std::size_t n)
{
    const std::size_t size = block.size();
    if (size + n > block.capacity()) {
        TBlock grown;
        grown.reserve(std::max(size + n, 2 * size));
        grown.resize(size + n);
        if (at > 0) std::memcpy(grown.data(), block.data(), at);
        if (size > at) std::memcpy(grown.data() + at + n, block.data() + at, size - at);
        std::memcpy(grown.data() + at, bytes, n);
        block.swap(grown);
        return;
    }
    block.resize(size + n);
    if (size > at) std::memmove(block.data() + at + n, block.data() + at, size - at);
    std::memcpy(block.data() + at, bytes, n);
}

void TRecordImage::Overwrite(std::int64_t pos, const char* rec)
{
    const std::size_t b = BlockOf(pos);
    char* stored = FBlocks[b].data() + static_cast<std::size_t>(pos - FStarts[b]) * FWidth;
    // The same record delivered again leaves the file as it is (unless a save is owed
    // anyway to drop a partial tail).
    if (!FPartialTail && std::memcmp(stored, rec, FWidth) == 0) return;
    std::memcpy(stored, rec, FWidth);
    FDirty = true;
}

bool IsNotOlder(std::string_view incoming, std::string_view stored)
{
    return MakeDate.Of(incoming) >= MakeDate.Of(stored);
}

bool IsOddsNewer(std::string_view incoming, std::string_view stored)
{
    const std::string_view a = MakeDate.Of(incoming), b = MakeDate.Of(stored);
    if (a != b) return a > b;
    return HappyoTime.Of(incoming) > HappyoTime.Of(stored);
}

namespace {

// Searches the image with order(item) (the stored item against rec) and inserts or
// replaces as the rule allows.
template <class Order>
TMergeResult MergeBy(TRecordImage& image, std::string_view rec, Order&& order, TReplaceRule rule,
                     const TRunHooks* hooks)
{
    const std::size_t width = image.Width();
    const TProbeResult r = BinarySearch(
        image.Count(), hooks, [&](std::int64_t n) { return image.At(n); }, order);
    if (!r.Found) {
        image.Insert(r.Pos, rec.data());
        return TMergeResult::Inserted;
    }
    const std::string_view old(image.At(r.Pos), width);
    bool replace = true;
    if (rule == TReplaceRule::NotOlder) replace = IsNotOlder(rec, old);
    if (rule == TReplaceRule::Odds) replace = IsOddsNewer(rec, old);
    if (!replace) return TMergeResult::Kept;
    image.Overwrite(r.Pos, rec.data());
    return TMergeResult::Replaced;
}

} // namespace

TMergeResult MergeIntoImage(TRecordImage& image, std::string_view rec, std::span<const TRecordField> keys,
                            TReplaceRule rule, const TRunHooks* hooks)
{
    if (rec.size() < image.Width()) throw std::length_error("record shorter than its file's width");
    char key[MaxKeyLength], stored[MaxKeyLength];
    const std::string_view keyView(key, ComposeKey(rec.data(), keys, key));
    return MergeBy(
        image, rec,
        [&](const char* item) { return CompareBytes(stored, ComposeKey(item, keys, stored), keyView); }, rule,
        hooks);
}

TMergeResult MergeIntoImage(TRecordImage& image, std::string_view rec, TRecordOrder order, TReplaceRule rule,
                            const TRunHooks* hooks)
{
    if (rec.size() < image.Width()) throw std::length_error("record shorter than its file's width");
    return MergeBy(
        image, rec, [&](const char* item) { return order(item, rec.data()); }, rule, hooks);
}

void MakeMarketRecord(std::string_view hs, std::string& out)
{
    if (hs.size() < 200) throw std::length_error("HS record shorter than 200 bytes");
    out.assign(hs.substr(RecHS::MarketCode.Offset, 6));
    out.append(hs.substr(RecHS::MarketHost.Offset, 40));
    out.append(hs.substr(RecHS::MarketName.Offset, 80));
    out.append(hs.substr(198, 2));
}

// ---------------------------------------------------------------------------------------
// Writer tables

struct TJVIndexedWriter
{
    const char* Name;
    RowFinders::TSetIndex SetIndex;
    std::int64_t (*Find)(TReadStructure&, std::string_view rec);
    RowFinders::TSameKey SameKey;
    const char* Flag; // the import flag of the kind's index
    std::size_t Width;
    bool RuleRA;        // a record "A" never replaces a stored record that is not "A"
    int Selector;       // out file 1 or 2
    std::size_t Stored; // offset of the stored record's own data kubun (2, or 12 in SK1)
};

namespace {

using namespace RowFinders;

std::int64_t FindHN(TReadStructure& rs, std::string_view rec)
{
    return rs.FindHN(RecHN::BreedingNum.Of(rec));
}
std::int64_t FindUM(TReadStructure& rs, std::string_view rec)
{
    return rs.FindUM(RecUM::KettoNum.Of(rec));
}
std::int64_t FindSK(TReadStructure& rs, std::string_view rec)
{
    return rs.FindSK(RecSK::KettoNum.Of(rec));
}

} // namespace

struct TJVImageWriter
{
    const char* Kind;
    const char* Name;
    std::size_t Width;
    TRecordField Keys[6];
    std::size_t KeyCount;
    TReplaceRule Rule;
    int Selector;
    TRecordOrder Order = nullptr; // the sort's own order where it is not the keys' byte order

    std::span<const TRecordField> KeyFields() const { return {Keys, KeyCount}; }
};

namespace {

#define RACE_KEY {{11, 4}, {15, 4}, {19, 2}, {25, 2}}, 4
using R = TReplaceRule;

// RC.DAT is kept in the order its sort writes (record kind, newest race first, ...),
// so a record merged here and a sort afterwards agree on every key.
int RecordRCOrder(const char* item, const char* rec)
{
    static const TRbtreeRC tree;
    return tree.Compare(item, rec);
}

// clang-format off
const TJVImageWriter ImageWriters[] = {
    {"KS", "ReflectKSText", 4173,   {{11, 5}}, 1,                      R::NotOlder, 0},
    {"CH", "ReflectCHText", 3862,   {{11, 5}}, 1,                      R::NotOlder, 0},
    {"BN", "ReflectBNText", 477,    {{11, 6}, {81, 64}}, 2,            R::NotOlder, 0},
    {"BR", "ReflectBRText", 545,    {{11, 8}, {91, 72}}, 2,            R::NotOlder, 0},
    {"BT", "ReflectBTText", 6889,   {{11, 10}}, 1,                     R::NotOlder, 0},
    {"HY", "ReflectHYText", 123,    {{11, 10}}, 1,                     R::NotOlder, 0},
    {"TK", "ReflectTKText", 21657,  RACE_KEY,                          R::NotOlder, 0},
    {"H1", "ReflectH1Text", 28955,  RACE_KEY,                          R::NotOlder, 0},
    {"H6", "ReflectH6Text", 102890, RACE_KEY,                          R::NotOlder, 0},
    {"O1", "ReflectO1Text", 962,    RACE_KEY,                          R::Odds,     0},
    {"O2", "ReflectO2Text", 2042,   RACE_KEY,                          R::Odds,     0},
    {"O3", "ReflectO3Text", 2654,   RACE_KEY,                          R::Odds,     0},
    {"O4", "ReflectO4Text", 4031,   RACE_KEY,                          R::Odds,     0},
    {"O5", "ReflectO5Text", 12293,  RACE_KEY,                          R::Odds,     0},
    {"O6", "ReflectO6Text", 83285,  RACE_KEY,                          R::Odds,     0},
    {"YS", "ReflectYSText", 382,    {{11, 4}, {15, 4}, {19, 2}, {21, 2}, {23, 2}}, 5, R::NotOlder, 0},
    {"CS", "ReflectCSText", 6829,   {{11, 2}, {13, 4}, {17, 2}, {19, 8}}, 4,          R::NotOlder, 0},
    {"WF", "ReflectWFText", 7215,   {{11, 8}}, 1,                      R::NotOlder, 0},
    {"JG", "ReflectJGText", 80,     {{11, 4}, {15, 4}, {19, 2}, {25, 2}, {27, 10}, {73, 3}}, 6, R::NotOlder, 0},
    {"RC", "ReflectRCText", 501,    {{12, 4}, {16, 4}, {20, 2}, {26, 2}}, 4,          R::NotOlder, 0, RecordRCOrder},
    {"HC", "ReflectHCText", 60,     {{24, 10}, {12, 8}, {20, 4}}, 3,                  R::NotOlder, 0},
};
const TJVImageWriter HDWriter =
    {"HC", "ReflectHDText", 60,     {{11, 1}, {12, 8}, {20, 4}, {24, 10}}, 4,         R::NotOlder, 1};
const TJVImageWriter HSWriter =
    {"HS", "ReflectHSText", HSMarketRecordLength, {{0, 6}}, 1,                       R::Always,   0};

const TJVIndexedWriter IndexedWriters[] = {
    {"ReflectRAText", SetIndexRA, FindRA, SameRace,      "RA", 1272,              true,  0, 2},
    {"ReflectSEText", SetIndexSE, FindSE, SameRun,       "SE", 555,               true,  0, 2},
    {"ReflectSDText", SetIndexSD, FindSD, SameRunner,    "SD", 555,               true,  1, 2},
    {"ReflectHRText", SetIndexHR, FindHR, SameRace,      "HR", 719,               false, 0, 2},
    {"ReflectHNText", SetIndexHN, FindHN, SameBreeding,  "HN", 251,               false, 0, 2},
    {"ReflectUMText", SetIndexUM, FindUM, SameHorse,     "UM", 1609,              false, 0, 2},
    {"ReflectSKText", SetIndexSK, FindSK, SameOffspring, "SK", SankuRecordLength, false, 0, 12},
};
// clang-format on
#undef RACE_KEY

enum TIndexedNo
{
    iRA,
    iSE,
    iSD,
    iHR,
    iHN,
    iUM,
    iSK
};

const TJVImageWriter* FindImageWriter(std::string_view kind)
{
    for (const TJVImageWriter& w : ImageWriters)
        if (kind == w.Kind) return &w;
    return nullptr;
}

// Record width of the data file an out file of the kind holds.
std::size_t StoredWidth(std::string_view kind)
{
    if (kind == "SK") return SankuRecordLength;
    if (kind == "HS") return HSMarketRecordLength;
    const TRecordKind* k = FindRecordKind(kind);
    if (!k || k->Length == 0) throw std::invalid_argument("record kind without a data file");
    return k->Length;
}

// Kinds the raw writers of a set-up import append: the record's width from the buffer.
constexpr const char* PlainRawKinds[] = {"RA", "HR", "UM", "KS", "CH", "BN", "BR", "HN", "BT", "H1", "H6", "O1",
                                         "O2", "O3", "O4", "O5", "O6", "TK", "YS", "CS", "WF", "RC", "HY", "JG"};

bool IsRawKind(std::string_view kind)
{
    for (const char* k : PlainRawKinds)
        if (kind == k) return true;
    return kind == "SE" || kind == "HC" || kind == "SK" || kind == "HS";
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life cycle and out files

TJVTables::TJVTables(TReadStructure* readStructure) : FRS(readStructure), FNames(readStructure)
{
    FOut2.Selector = 1;
}

TJVTables::~TJVTables()
{
    // Open out files lose their images (closing them is the caller's duty); images of
    // closed files are owed to the disk. Records taken for the read layer's data files
    // are its own to write (it may be gone already).
    try {
        SaveCachedImages();
        FOwnFiles.Flush();
    } catch (...) {
    }
}

void TJVTables::SetMessageBoxHandler(TMessageBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

void TJVTables::OpenOutFile(std::string_view record, const std::string& path)
{
    OpenOut(FOut1, 0, record, path, "OpenOutFile");
}

void TJVTables::OpenOutFile2(std::string_view record, const std::string& path)
{
    OpenOut(FOut2, 1, record, path, "OpenOutFile2");
}

void TJVTables::CloseOutFile()
{
    CloseOut(FOut1);
    FinishClose(true);
}

void TJVTables::CloseOutFile2()
{
    CloseOut(FOut2);
    FinishClose(true);
}

void TJVTables::SwitchOutFile(std::string_view record, const std::string& path)
{
    CloseOut(FOut1);
    FinishClose(false);
    OpenOutFile(record, path);
}

void TJVTables::SwitchOutFile2(std::string_view record, const std::string& path)
{
    CloseOut(FOut2);
    FinishClose(false);
    OpenOutFile2(record, path);
}

void TJVTables::DropOut(TOutFile& out)
{
    out.File = nullptr;
    out.Image.reset();
    out.Open = false;
}

void TJVTables::OpenOut(TOutFile& out, int selector, std::string_view record, const std::string& path, const char* name)
{
    DropOut(out);
    FNames.Reset();
    record = RecordText(record);
    try {
        out.Path = path;
        out.Kind.assign(RecHeader::RecordSpec.Of(record));
        out.Selector = selector;
        if (path.empty()) throw std::invalid_argument("no data file");
        // Every runner switches split files: each folder is made once per writer.
        const std::string folder = fs::path(path).parent_path().string();
        if (FFolders.insert(folder).second) CreateFoldersDurably(folder);
        if (selector == 0 && (out.Kind == "DM" || out.Kind == "TM")) {
            FMiningLines.clear();
            FMiningDirty = false;
            std::ifstream in(path, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) FMiningLines.push_back(line);
            }
            out.Open = true;
            return;
        }
        out.Width = StoredWidth(out.Kind);
        const bool setup = IsSetupMode();
        if (!setup && !TReadStructure::IsIndexedKind(out.Kind)) {
            out.Image = TakeCachedImage(path);
            if (!out.Image) {
                out.Image = std::make_unique<TRecordImage>(out.Width);
                if (!TakeWrittenImage(path, *out.Image) && !out.Image->Load(path)) EnsureFileExists(path);
            }
        } else {
            // Kept open across switches by the set; its size is kept there rather than
            // asked of the file at every record.
            out.File = &Files().Get(path, out.Width);
        }
        FSortFileName.AddSortFileName(path);
        out.Open = true;
    } catch (const std::exception& e) {
        out.File = nullptr;
        out.Image.reset();
        out.Open = false;
        const std::string text = std::string("例外発生\r\nClassTablesJV - ") + name + "\r\nファイル名 = " + path +
                                 "\r\n\r\n" + LogText(record);
        if (BoxHandler())
            BoxHandler()(text);
        else if (ErrorLog)
            ErrorLog->WriteLog(text + " (" + e.what() + ")");
    }
}

void TJVTables::CloseOut(TOutFile& out)
{
    if (!out.Open) return;
    try {
        // An image left unchanged is kept as well: the loop comes back to it at the
        // next switch (a training file whose records are all stored already), and
        // reading it again each time would cost more than holding it.
        if (out.Image) KeepImage(out.Path, std::move(out.Image));
        if (out.Selector == 0 && (out.Kind == "DM" || out.Kind == "TM") && FMiningDirty) {
            std::string bytes;
            for (const std::string& line : FMiningLines) {
                bytes += line;
                bytes += "\r\n";
            }
            CreateFoldersDurably(fs::path(out.Path).parent_path().string());
            TReplacingWriter w(out.Path, out.Path + ".tmp");
            w.Write(bytes.data(), bytes.size());
            w.Commit();
            FMiningDirty = false;
        }
    } catch (const std::exception& e) {
        FWriteFailed = true;
        ReportError(out.Selector ? "CloseOutFile2" : "CloseOutFile", e.what(), out.Path, std::string_view());
    }
    out.File = nullptr;
    out.Image.reset();
    out.Open = false;
}

void TJVTables::FinishClose(bool saveImages)
{
    // Row counters are saved by the read layer's commit only, after the data files.
    if (FOut1.Open || FOut2.Open) return;
    if (saveImages) {
        FlushOutFiles();
        TRecordImage::ReleaseBlockMemory();
    } else {
        FlushDataFiles();
    }
}

// Images of closed files are held back while the read loop switches between files of
// one kind (HC year files and HD day files alternate at every record), so a file is
// read and written once per run instead of once per switch.
void TJVTables::KeepImage(std::string path, std::unique_ptr<TRecordImage> image)
{
    FCacheBytes += image->Bytes();
    FCache.push_front({std::move(path), std::move(image)});
    while (FCacheBytes > FCacheBudget && !FCache.empty()) {
        TCachedImage oldest = std::move(FCache.back());
        FCache.pop_back();
        FCacheBytes -= oldest.Image->Bytes();
        if (oldest.Image->IsDirty()) WriteAhead(oldest);
    }
}

// The image's bytes go to its temporary file now, so its blocks serve the next images
// instead of fresh memory; syncs and renames wait for the group's commit as before.
void TJVTables::WriteAhead(TCachedImage& c)
{
    if (!FWritten) FWritten = std::make_unique<TReplaceGroup>();
    try {
        c.Image->Save(c.Path, *FWritten);
        FWrittenPaths.push_back(c.Path);
    } catch (const std::exception& e) {
        FWriteFailed = true;
        ReportError("CloseOutFile", e.what(), c.Path, std::string_view());
    }
}

// A file written ahead and opened again: its image is read back from the temporary,
// which is taken out of the group (the image is written again when it leaves). When
// it cannot be read, the temporary stays in the group and the run is incomplete.
bool TJVTables::TakeWrittenImage(const std::string& path, TRecordImage& image)
{
    auto it = std::find(FWrittenPaths.begin(), FWrittenPaths.end(), path);
    if (it == FWrittenPaths.end()) return false;
    bool loaded = false;
    try {
        loaded = image.LoadPending(path + ".tmp");
    } catch (const std::exception&) {
    }
    if (!loaded) {
        FWriteFailed = true;
        throw std::runtime_error("cannot read back " + path + ".tmp");
    }
    FWrittenPaths.erase(it);
    FWritten->Withdraw(path);
    return true;
}

std::unique_ptr<TRecordImage> TJVTables::TakeCachedImage(const std::string& path)
{
    for (auto it = FCache.begin(); it != FCache.end(); ++it) {
        if (it->Path != path) continue;
        std::unique_ptr<TRecordImage> image = std::move(it->Image);
        FCacheBytes -= image->Bytes();
        FCache.erase(it);
        return image;
    }
    return nullptr;
}

void TJVTables::FlushOutFiles()
{
    SaveCachedImages();
    FlushDataFiles();
}

void TJVTables::SaveCachedImages()
{
    // Every image is written beside its file first (some were written ahead, the
    // oldest); then all are made durable together.
    while (!FCache.empty()) {
        TCachedImage c = std::move(FCache.back());
        FCache.pop_back();
        FCacheBytes -= c.Image->Bytes();
        if (c.Image->IsDirty()) WriteAhead(c);
    }
    if (!FWritten) return;
    const std::unique_ptr<TReplaceGroup> group = std::move(FWritten);
    const std::vector<std::string> saving = std::move(FWrittenPaths);
    FWrittenPaths.clear();
    try {
        group->Commit();
    } catch (const std::exception& e) {
        FWriteFailed = true;
        for (std::size_t i = group->Renamed(); i < saving.size(); ++i)
            ReportError("CloseOutFile", e.what(), saving[i], std::string_view());
    }
}

int TJVTables::CommitStore(const std::function<void()>& refuges)
{
    // The data files' bytes head for the disk while the images are saved; each step
    // is still made durable in its turn.
    Files().StartWriteback();
    FlushOutFiles();
    if (!FRS) return 0;
    const int r = FRS->Commit(refuges);
    // With no out file open the files are let go: a sort may replace them next.
    if (r == 0 && !FOut1.Open && !FOut2.Open) Files().CloseAll();
    return r;
}

void TJVTables::FlushDataFiles()
{
    try {
        Files().Flush();
    } catch (const std::exception& e) {
        FWriteFailed = true;
        ReportError("CloseOutFile", e.what(), std::string_view(), std::string_view());
    }
}

// ---------------------------------------------------------------------------------------
// Records

int TJVTables::ReflectText(const char* buffer, int highIndex)
{
    if (!buffer || highIndex < 0) return 0;
    return ReflectText(std::string_view(buffer, static_cast<std::size_t>(highIndex) + 1));
}

int TJVTables::ReflectText(std::string_view buffer)
{
    try {
        const std::string_view rec = RecordText(buffer);
        const std::string_view kind = RecHeader::RecordSpec.Of(rec);
        const TRecordKind* k = FindRecordKind(kind);
        if (!k || !(k->Services & svJV)) return 0;
        const bool setup = IsSetupMode();
        const bool raw = setup && IsRawKind(kind);
        if (k->Length && rec.size() < k->Length) {
            ReportShort(rec, k->Length, (raw ? "Append" : "Reflect") + std::string(kind) + "Text");
            return 0;
        }
        if (raw && AppendRaw(kind, rec)) return 0;
        FCurrent.assign(rec);
        Dispatch(kind, FCurrent);
        return 0;
    } catch (const std::exception&) {
        return -999;
    }
}

void TJVTables::ReportShort(std::string_view rec, std::size_t width, const std::string& writer) const
{
    ReportError(writer,
                "record shorter than its kind's length (" + std::to_string(rec.size()) + " of " +
                    std::to_string(width) + " bytes)",
                rec.substr(0, 30), rec);
}

void TJVTables::ReportError(const std::string& writer, const std::string& message, std::string_view detail,
                            std::string_view rec) const
{
    if (!ErrorLog) return;
    ErrorLog->WriteError(-900, Process + writer, message, LogText(detail));
    if (!rec.empty()) ErrorLog->WriteLog(LogText(rec));
}

void TJVTables::CheckBelongs(const TOutFile& out, std::string_view rec) const
{
    if (!out.Open) throw std::runtime_error("data file not open");
    // The read loop keeps the last file open when a record names no file (a key part
    // that is not digits): such a record must not land in another record's file.
    if (!FRS || FNames.Of(rec, out.Selector) != out.Path)
        throw std::runtime_error("record does not belong to the open file " + out.Path);
}

void TJVTables::Dispatch(std::string_view kind, std::string_view rec)
{
    if (kind == "RA") return ReflectIndexed(IndexedWriters[iRA], rec);
    if (kind == "SE") {
        ReflectIndexed(IndexedWriters[iSE], rec);
        return ReflectIndexed(IndexedWriters[iSD], rec);
    }
    if (kind == "HR") return ReflectIndexed(IndexedWriters[iHR], rec);
    if (kind == "HN") return ReflectIndexed(IndexedWriters[iHN], rec);
    if (kind == "UM") return ReflectIndexed(IndexedWriters[iUM], rec);
    if (kind == "SK") return ReflectIndexed(IndexedWriters[iSK], rec);
    if (kind == "HC") {
        ReflectImage(*FindImageWriter("HC"), rec);
        return ReflectImage(HDWriter, rec);
    }
    if (const TJVImageWriter* w = FindImageWriter(kind)) return ReflectImage(*w, rec);
    if (kind == "HS") return ReflectHSText(rec);
    if (kind == "DM") return ReflectMining(rec, 301, "ReflectDMText");
    if (kind == "TM") return ReflectMining(rec, 139, "ReflectTMText");
    const TRecordKind* k = FindRecordKind(kind);
    if (k && k->Realtime) FSokuho.CollectSokuho(rec);
}

void TJVTables::ReflectIndexed(const TJVIndexedWriter& w, std::string_view rec)
{
    try {
        const TOutFile& out = w.Selector ? FOut2 : FOut1;
        CheckBelongs(out, rec);
        if (!out.File) throw std::runtime_error("data file not open");
        std::string_view data = rec;
        if (&w == &IndexedWriters[iSK]) {
            MakeSankuRecord(rec, FSanku);
            data = FSanku;
        }
        WriteIndexed(w, rec, data);
    } catch (const std::exception& e) {
        ReportError(w.Name, e.what(), rec.substr(0, 30), rec);
    }
}

void TJVTables::WriteIndexed(const TJVIndexedWriter& w, std::string_view rec, std::string_view data)
{
    TOutFile& out = w.Selector ? FOut2 : FOut1;
    TDataFileWriter& file = *out.File;
    const std::int64_t count = file.Count();
    const int r = w.SetIndex(*FRS, rec, count);
    if (r != 1 && r != 2) return;
    if (IsWithdrawn(rec)) return;
    const std::int64_t width = static_cast<std::int64_t>(w.Width);
    const std::int64_t row = w.Find(*FRS, rec);
    if (r == 1) {
        // The new entry names the row; it is the end of the file unless records beyond
        // the index were left by an earlier run. Never past the end.
        if (row < 0 || row > count)
            TableHelpers::RaiseOutOfStep(w.Flag,
                                         "index row " + std::to_string(row) + " beyond the end of the data file (" +
                                             std::to_string(count) + " records)",
                                         FWriteFailed);
        file.WriteAt(row * width, data.data(), w.Width);
        return;
    }
    if (row < 0 || row >= count)
        TableHelpers::RaiseOutOfStep(w.Flag,
                                     "index row " + std::to_string(row) + " is missing from the data file (" +
                                         std::to_string(count) + " records)",
                                     FWriteFailed);
    FStored.resize(w.Width);
    if (!file.ReadAt(row * width, FStored.data(), w.Width))
        TableHelpers::RaiseOutOfStep(w.Flag, "stored record cannot be read", FWriteFailed);
    if (!w.SameKey(FStored, data))
        TableHelpers::RaiseOutOfStep(w.Flag, "row " + std::to_string(row) + " holds the record of another key",
                                     FWriteFailed);
    const std::string_view storedDate(FStored.data() + w.Stored + 1, 8);
    if (MakeDate.Of(rec) < storedDate) return;
    if (w.RuleRA && IsChihouByJV(rec) && FStored[w.Stored] != 'A') return;
    if (&w == &IndexedWriters[iSK]) {
        // The pedigree block and the market part are the producers' work and not in the
        // SK record: a new SK record of the horse keeps them (the write-back renews the
        // block, and a sale is delivered only once).
        const std::size_t from = SankuLayout::KettoBlockOffset;
        FSanku.replace(from, SankuRecordLength - 2 - from, FStored, from, SankuRecordLength - 2 - from);
        data = FSanku;
    }
    // The same record delivered again: the file already holds these bytes.
    if (std::memcmp(FStored.data(), data.data(), w.Width) == 0) return;
    file.WriteAt(row * width, data.data(), w.Width);
}

void TJVTables::ReflectImage(const TJVImageWriter& w, std::string_view rec)
{
    if (!IsOrdinaryKubun(rec)) return;
    try {
        const TOutFile& out = w.Selector ? FOut2 : FOut1;
        CheckBelongs(out, rec);
        if (!out.Image) throw std::runtime_error("data file not loaded");
        if (w.Order)
            MergeIntoImage(*out.Image, rec, w.Order, w.Rule, &FHooks);
        else
            MergeIntoImage(*out.Image, rec, w.KeyFields(), w.Rule, &FHooks);
    } catch (const std::exception& e) {
        ReportError(w.Name, e.what(), rec, rec);
    }
}

void TJVTables::ReflectHSText(std::string_view rec)
{
    if (!IsOrdinaryKubun(rec)) return;
    try {
        FSankuGassan.Add(rec);
        CheckBelongs(FOut1, rec);
        if (!FOut1.Image) throw std::runtime_error("data file not loaded");
        MakeMarketRecord(rec, FMarket);
        MergeIntoImage(*FOut1.Image, FMarket, HSWriter.KeyFields(), HSWriter.Rule, &FHooks);
    } catch (const std::exception& e) {
        ReportError(HSWriter.Name, e.what(), rec, rec);
    }
}

void TJVTables::ReflectMining(std::string_view rec, std::size_t lineLength, const char* writer)
{
    if (!FOut1.Open || FOut1.Kind != RecHeader::RecordSpec.Of(rec) || !FRS ||
        FNames.Of(rec, 0) != FOut1.Path) {
        ReportError(writer, "record does not belong to the open file " + FOut1.Path, rec, rec);
        return;
    }
    const std::string key = MiningKey(rec);
    const std::string_view line = rec.substr(0, lineLength);
    // The file is written back only when a line changed.
    for (auto it = FMiningLines.begin(); it != FMiningLines.end(); ++it) {
        FHooks.Yield();
        const std::string lineKey = MiningKey(*it);
        if (lineKey == key) {
            if (MakeDate.Of(rec) > MakeDate.Of(*it) && *it != line) {
                it->assign(line);
                FMiningDirty = true;
            }
            return;
        }
        if (CompareBytes(lineKey.data(), lineKey.size(), key) > 0) {
            FMiningLines.insert(it, std::string(line));
            FMiningDirty = true;
            return;
        }
    }
    FMiningLines.emplace_back(line);
    FMiningDirty = true;
}

// ---------------------------------------------------------------------------------------
// Raw writers of a set-up import

bool TJVTables::AppendRaw(std::string_view kind, std::string_view rec)
{
    auto belongs = [&](const TOutFile& out) {
        if (!out.Open || !out.File) throw std::runtime_error("data file not open");
        if (FRS && FNames.Of(rec, out.Selector) == out.Path) return true;
        ReportError("Append" + std::string(kind) + "Text", "record does not belong to the open file " + out.Path, rec.substr(0, 30), rec);
        return false;
    };
    auto append = [&](TOutFile& out, std::string_view bytes) { out.File->Append(bytes.data(), bytes.size()); };
    if (kind == "SE") {
        if (RecSE::Umaban.Of(rec) == "00") return true;
        if (belongs(FOut1) && belongs(FOut2)) {
            append(FOut1, rec.substr(0, 555));
            append(FOut2, rec.substr(0, 555));
        }
        return true;
    }
    if (kind == "HC") {
        if (belongs(FOut1) && belongs(FOut2)) {
            append(FOut1, rec.substr(0, 60));
            append(FOut2, rec.substr(0, 60));
        }
        return true;
    }
    if (kind == "HS") FSankuGassan.Add(rec);
    if (!belongs(FOut1)) return true;
    if (kind == "SK") {
        MakeSankuRecord(rec, FSanku);
        append(FOut1, FSanku);
    } else if (kind == "HS") {
        MakeMarketRecord(rec, FMarket);
        append(FOut1, FMarket);
    } else {
        append(FOut1, rec.substr(0, FindRecordKind(kind)->Length));
    }
    return true;
}
