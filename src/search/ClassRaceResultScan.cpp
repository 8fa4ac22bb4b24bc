#include "search/ClassRaceResultScan.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "platform/LargeMemory.h"
#include "search/ClassKensakuJoken.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace {

// Index entries read per block; runner records per block of a walk in race order and
// of a walk by horse.
constexpr std::int64_t IndexBlockEntries = 4096;
constexpr std::int64_t RaceOrderBlock = 512, HorseOrderBlock = 4;
// Rows a race-order block starts before the row asked for.
constexpr std::int64_t BlockBack = 32;
// Records of a block read after a jump.
constexpr std::int64_t JumpBlock = 64;
// Races and payouts are looked at in their mapping when the row lies this near the last
// one, read otherwise.
constexpr std::int64_t NearRaces = 64;
// Records per read of the payout and race scans' walks and of the horse scan's pass
// over a horse file.
constexpr std::int64_t WalkBlock = 512;
// Entries walked forward from the cursor before a binary search takes over.
constexpr int ForwardProbe = 64;
// How often progress, messages and the cancel button are looked at.
constexpr auto SliceLength = std::chrono::milliseconds(40);

// The field read as StrToIntDef reads it: plain digits at once, anything else (blanks,
// a sign, no number) through it.
int Num(std::string_view rec, std::size_t offset, std::size_t width, int def)
{
    if (width == 0 || offset + width > rec.size()) return def;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const unsigned digit = static_cast<unsigned char>(rec[offset + i]) - static_cast<unsigned>('0');
        if (digit > 9) return StrToIntDef(rec.substr(offset, width), def);
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

// The eight-digit row of an index entry, -1 when it is not digits.
std::int64_t EntryRow(const char* e, std::size_t offset)
{
    std::int64_t row = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = e[offset + i];
        if (c < '0' || c > '9') return -1;
        row = row * 10 + (c - '0');
    }
    return row;
}

bool CodeIsAny(const std::string& code)
{
    return code.empty() || code.find_first_not_of('0') == std::string::npos;
}

bool Filled(const std::string& s)
{
    return !s.empty();
}

bool TrimFilled(const std::string& s)
{
    return !AnsiTrimView(s).empty();
}

// The fields of a horse record its tests read (offset, width): birth year and month,
// coat colour, father, mother, the father's father, the mother's father, breeder.
constexpr std::pair<std::size_t, std::size_t> HorseFieldPieces[] = {{38, 6},   {202, 2},  {214, 36}, {260, 36},
                                                                    {306, 36}, {398, 36}, {890, 72}};
constexpr std::size_t HorseRecordTested = 962; // a shorter record passes no test

// The fields packed one after another behind a byte telling whether the record was whole.
void PackHorseFields(std::string_view h, char* out)
{
    out[0] = h.size() >= HorseRecordTested ? 1 : 0;
    if (out[0] == 0) return;
    char* p = out + 1;
    for (const auto& [at, width] : HorseFieldPieces) {
        std::memcpy(p, h.data() + at, width);
        p += width;
    }
}

// The tested fields of every record of a horse file, kept while the file stays as it was
// (the same file, length and time of change): the next horse scan tests them in memory
// instead of reading the whole file again.
struct THorseFieldColumn
{
    std::mutex Lock;
    bool Valid = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    timespec Changed{};
    timespec StatusChanged{}; // unlike the time of change, no program can set it back
    std::int64_t Rows = 0;
    // The packed fields, row after row: large memory in huge pages, not cleared first
    // (every row is packed before it is tested).
    char* Bytes = nullptr;
    std::size_t Room = 0;

    ~THorseFieldColumn() { LargeMemory::Free(Bytes, Room); }
    void MakeRoom(std::size_t bytes)
    {
        if (bytes <= Room) return;
        char* more = static_cast<char*>(LargeMemory::Allocate(bytes));
        LargeMemory::Free(Bytes, Room);
        Bytes = more;
        Room = bytes;
    }
    static bool Identify(int fd, struct stat& st) { return fd >= 0 && ::fstat(fd, &st) == 0; }
    bool Same(const struct stat& st, std::int64_t rows) const
    {
        return Valid && Dev == st.st_dev && Ino == st.st_ino && Size == st.st_size && Rows == rows &&
               Changed.tv_sec == st.st_mtim.tv_sec && Changed.tv_nsec == st.st_mtim.tv_nsec &&
               StatusChanged.tv_sec == st.st_ctim.tv_sec && StatusChanged.tv_nsec == st.st_ctim.tv_nsec;
    }
    void Keep(const struct stat& st, std::int64_t rows)
    {
        Valid = true;
        Dev = st.st_dev;
        Ino = st.st_ino;
        Size = st.st_size;
        Changed = st.st_mtim;
        StatusChanged = st.st_ctim;
        Rows = rows;
    }
};

THorseFieldColumn& HorseFieldColumn(bool local)
{
    static THorseFieldColumn columns[2];
    return columns[local ? 1 : 0];
}

} // namespace

// ---- what scan threads find ---------------------------------------------------------------------------

namespace {

// Index entries a piece of a threaded walk holds at least.
constexpr std::int64_t DefaultPieceEntries = 16384;
// Pieces per thread: enough for the threads to share out the uneven years.
constexpr std::int64_t PiecesPerThread = 8;
// Pieces each thread may have done ahead of the one being handed on: the rows wait in
// memory only that far.
constexpr std::size_t PiecesAhead = 2;
// The copies of records a scan thread read rather than looked at are kept in blocks of a
// huge page each: a first search touches each block's memory with one fault, not 512.
constexpr std::size_t CopyBlock = LargeMemory::HugePage;
// Rows handed on between looks at the clock.
constexpr std::size_t RowsPerLook = 4096;
// Rows of a batch collected on the calling thread.
constexpr std::size_t BatchRows = 8192;

struct TCopyBlockFree
{
    void operator()(char* p) const noexcept { LargeMemory::Free(p, CopyBlock); }
};

} // namespace

// The rows a scan thread found in one piece of the walk, with the copies they need.
struct TRaceResultScan::TPiece
{
    std::vector<TRaceResultRecordRefs, LargeMemory::TAllocator<TRaceResultRecordRefs>> Rows;
    // The rows made ready instead, for a batch sink: they need no copies of records.
    TRaceResultRowBatch Made;
    std::vector<std::unique_ptr<char, TCopyBlockFree>> Blocks;
    std::size_t Block = 0, Used = 0;
    int Result = 0;
    std::string Failure; // what went wrong, for the log
    // The last copies of a race's and a horse's records: the next rows of the same race or
    // horse share them instead of copying the same bytes again.
    std::string_view LastHR, LastRA, LastUM, LastNU;

    void Add(const TRaceResultRecordRefs& row)
    {
        // Room for many rows at once: just under a huge page, so from the heap.
        if (Rows.capacity() == 0) Rows.reserve(LargeMemory::HugePage / sizeof(TRaceResultRecordRefs));
        Rows.push_back(row);
    }
    std::string_view Copy(std::string_view bytes)
    {
        if (bytes.size() > CopyBlock) throw std::length_error("record larger than a copy block");
        if (Block < Blocks.size() && Used + bytes.size() > CopyBlock) {
            ++Block;
            Used = 0;
        }
        if (Block == Blocks.size()) Blocks.emplace_back(static_cast<char*>(LargeMemory::Allocate(CopyBlock)));
        char* at = Blocks[Block].get() + Used;
        std::memcpy(at, bytes.data(), bytes.size());
        Used += bytes.size();
        return {at, bytes.size()};
    }
    // A copy of the bytes, the last one when it holds the same.
    std::string_view CopyOnce(std::string_view bytes, std::string_view& last)
    {
        if (last.size() != bytes.size() || std::memcmp(last.data(), bytes.data(), bytes.size()) != 0)
            last = Copy(bytes);
        return last;
    }
    std::size_t HeldBytes() const
    {
        return Blocks.size() * CopyBlock + Rows.capacity() * sizeof(TRaceResultRecordRefs) + Made.HeldBytes();
    }
    void Clear()
    {
        Rows.clear();
        Made.Clear();
        Block = Used = 0;
        Result = 0;
        Failure.clear();
        LastHR = LastRA = LastUM = LastNU = {};
    }
};

// What the calling thread and the scan threads of one run share.
struct TRaceResultScan::TShared
{
    std::mutex Lock;
    std::condition_variable WorkReady, PieceDone;
    std::vector<std::int64_t> Bounds;          // piece k: entries Bounds[k] to Bounds[k + 1]
    std::vector<std::unique_ptr<TPiece>> Done; // by piece, until handed on
    std::size_t Next = 0, Handed = 0, Ahead = 0;
    std::size_t FailedAt = SIZE_MAX; // the first piece that failed: none after it is begun
    std::atomic<bool> Stop{false};
    std::atomic<std::int64_t> Walked{0};

    // Pieces are kept between runs: fresh memory costs far more here than memory reused.
    // What they keep is bounded: pieces past the bound are freed.
    static constexpr std::size_t KeptAtMost = std::size_t{128} << 20;
    static std::unique_ptr<TPiece> Take()
    {
        std::lock_guard<std::mutex> lock(PoolLock());
        if (Pool().empty()) return std::make_unique<TPiece>();
        std::unique_ptr<TPiece> piece = std::move(Pool().back());
        Pool().pop_back();
        PoolBytes() -= piece->HeldBytes();
        return piece;
    }
    static void Give(std::unique_ptr<TPiece> piece)
    {
        piece->Clear();
        const std::size_t bytes = piece->HeldBytes();
        std::lock_guard<std::mutex> lock(PoolLock());
        if (PoolBytes() + bytes > KeptAtMost) return;
        PoolBytes() += bytes;
        Pool().push_back(std::move(piece));
    }

private:
    static std::mutex& PoolLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::unique_ptr<TPiece>>& Pool()
    {
        static std::vector<std::unique_ptr<TPiece>> pool;
        return pool;
    }
    static std::size_t& PoolBytes()
    {
        static std::size_t bytes = 0;
        return bytes;
    }
};

// ---- block readers ---------------------------------------------------------------------------

char* TScanBuffer::Room(std::size_t bytes)
{
    if (bytes > FSize) {
        FData = std::make_unique_for_overwrite<char[]>(bytes);
        FSize = bytes;
    }
    return FData.get();
}

void TScanIndexCursor::Seek(std::int64_t position)
{
    FPos = std::max<std::int64_t>(position, 0);
}

const char* TScanIndexCursor::Next()
{
    if (FFile.HasImage()) {
        const char* e = FFile.Entry(FPos);
        if (e) ++FPos;
        return e;
    }
    const std::int64_t width = static_cast<std::int64_t>(FFile.Width());
    if (FPos < FFirst || FPos >= FFirst + FCount) {
        if (!FFile.IsOpen()) return nullptr;
        const auto bytes = static_cast<std::size_t>(IndexBlockEntries * width);
        char* block = FBlock.Room(bytes);
        const std::size_t got = FFile.Stream().ReadAt(FPos * width, block, bytes);
        FFirst = FPos;
        FCount = static_cast<std::int64_t>(got) / width;
        if (FCount == 0) return nullptr;
    }
    const char* e = FBlock.Data() + static_cast<std::size_t>((FPos - FFirst) * width);
    ++FPos;
    return e;
}

TRecordBlockReader::TRecordBlockReader(std::size_t width, std::int64_t records, std::int64_t back) : FWidth(width)
{
    SetBlock(records, back);
}

void TRecordBlockReader::SetBlock(std::int64_t records, std::int64_t back)
{
    Reset();
    FRecords = std::max<std::int64_t>(records, 1);
    FBack = std::clamp<std::int64_t>(back, 0, FRecords / 2);
}

void TRecordBlockReader::Reset()
{
    FCount = 0;
}

int TRecordBlockReader::Read(TStoreFile& file, std::int64_t row, std::string& out)
{
    std::string_view view;
    const int r = View(file, row, view);
    if (r == 0) out.assign(view);
    return r;
}

int TRecordBlockReader::View(TStoreFile& file, std::int64_t row, std::string_view& out)
{
    const auto width = static_cast<std::int64_t>(FWidth);
    if (row < 0 || !file.IsOpen()) return -902;
    if (row < FFirst || row >= FFirst + FCount) {
        // A walk that goes on from the block reads a whole one; one that jumped (a
        // payout scan's few races) no more than a race's runners.
        const bool onward = FCount > 0 && row >= FFirst + FCount && row < FFirst + FCount + FRecords;
        const std::int64_t records = onward ? FRecords : std::min(FRecords, JumpBlock);
        const std::int64_t first = std::max<std::int64_t>(row - std::min(FBack, records / 2), 0);
        char* block = FBlock.Room(static_cast<std::size_t>(FRecords * width));
        const std::size_t got = file.ReadAt(first * width, block, static_cast<std::size_t>(records * width));
        FFirst = first;
        FCount = static_cast<std::int64_t>(got) / width;
        if (row >= FFirst + FCount) return -902;
    }
    out = std::string_view(FBlock.Data() + static_cast<std::size_t>((row - FFirst) * width), FWidth);
    return 0;
}

void TRecordMap::MapKept(TStoreFile& file, std::size_t width, std::int64_t near)
{
    Unmap();
    FFile = &file;
    FWidth = width;
    FNear = near;
    FLast = 0;
    if (!file.IsOpen()) return;
    FKept = KeptMapping(file.Path(), file.Handle());
    if (!FKept) return;
    FData = FKept->View.Data();
    FSize = FKept->View.Size();
    // The pages this run looks at stay in the page tables for the next.
    FPresent = FKept->Looked.exchange(true);
}

void TRecordMap::Borrow(const TRecordMap& from, TStoreFile& file)
{
    Unmap();
    FFile = &file;
    FWidth = from.FWidth;
    FNear = from.FNear;
    FLast = 0;
    FData = from.FData;
    FSize = from.FSize;
    FPresent = from.FPresent;
}

void TRecordMap::Unmap()
{
    FKept.reset();
    FData = nullptr;
    FSize = 0;
    FFile = nullptr;
    FPresent = false;
}

int TRecordMap::View(std::int64_t row, std::string_view& out)
{
    if (row < 0 || FWidth == 0) return -902;
    const auto at = static_cast<std::uint64_t>(row) * FWidth;
    // A row far from the last one is read: a first look at a mapped page costs more
    // than a read, and only rows met in order share their pages.
    const bool near = FPresent || FNear == 0 || (row >= FLast - FNear && row <= FLast + FNear);
    FLast = row;
    if (near && FData && at + FWidth <= FSize) {
        out = std::string_view(FData + at, FWidth);
        return 0;
    }
    if (!FFile || !FFile->IsOpen()) return -902;
    FRead.resize(FWidth);
    if (FFile->ReadAt(static_cast<std::int64_t>(at), FRead.data(), FWidth) != FWidth) return -902;
    out = FRead;
    return 0;
}

// ---- the run ---------------------------------------------------------------------------------

TRaceResultScan::TRaceResultScan(TReadStructure& rs, TKensakuJoken& kensaku, const _RaceResultJoken& joken,
                                 const TRaceResultSearchBoxes& boxes, const TFukusuJoSet& courses)
    : TRaceResultScan(rs, rs, kensaku, joken, boxes, courses)
{
}

TRaceResultScan::TRaceResultScan(const TRaceResultScan& parent, TReadStructure& own, TKensakuJoken& kensaku)
    : TRaceResultScan(own, parent.FIx, kensaku, parent.FJ, parent.FB, parent.FCourses)
{
}

TRaceResultScan::TRaceResultScan(TReadStructure& rs, TReadStructure& indexes, TKensakuJoken& kensaku,
                                 const _RaceResultJoken& joken, const TRaceResultSearchBoxes& boxes,
                                 const TFukusuJoSet& courses)
    : FRS(rs), FIx(indexes), FKensaku(kensaku), FJ(joken), FB(boxes), FCourses(courses), FSDCursor(indexes.fsSDIdx),
      FSECursor(indexes.fsSEIdx)
{
    FKensaku.SetReadStructure(&rs);
    FArea = FCourses.Area.empty() ? faNone : FukusuJoAreaOf(FCourses.Area);
    FAllChosen = FCourses.AllChecked();
    FRaceNumRange = boxes.RaceNum.Range;
    FRaceNum1 = TrimFilled(boxes.RaceNum.From);
    FPopularAny = Filled(boxes.Popular.From) || Filled(boxes.Popular.To);
    FBataiAny = Filled(boxes.Batai.From) || Filled(boxes.Batai.To);
    FRaceName = Filled(boxes.RaceName);
    FDistanceRange = boxes.Distance.Range;
    FDistance1 = Filled(boxes.Distance.From);
    FTosuRange = boxes.HorseNum.Range;
    FTosu1 = Filled(boxes.HorseNum.From);
    FTosuAny = FTosu1 || Filled(boxes.HorseNum.To);
    FKyakusitu = !boxes.Kyakusitu.Caption.empty();
    FKyakusituIndex = boxes.Kyakusitu.Index;
    FJoken = !boxes.Joken.Caption.empty() && !joken.JokenCode.empty();
    FJokenCentral = FArea == faNone || FArea == faJRA;
    FGrade = !joken.GradeCodes.empty();
    FGradeRule = SearchGradeRuleOf(boxes.Grade.Caption);
    FZeroUM.assign(StoreWidth::UM, '\0');
    FZeroNU.assign(StoreWidth::NU, '\0');
    FZeroNC.assign(StoreWidth::NC, '\0');
    FNC = &FZeroNC;
    FRaceKey.assign(12, ' ');
}

TRaceResultScan::~TRaceResultScan() = default;

void TRaceResultScan::LoadIndexImage(TIndexFile& file)
{
    // The race and horse indexes are searched once per race or runner: held in memory
    // for the run, they cost no read per probe.
    if (!file.IsOpen() || file.HasImage()) return;
    file.LoadImage();
    FLoadedImages.push_back(&file);
}

int TRaceResultScan::OpenStatisticsFiles()
{
    auto info = [this](const char* text) {
        if (FView.Information) FView.Information(text);
    };
    int r = FRS.OpenRA();
    if (r != 0) {
        info("レース詳細ファイルがありません");
        return r;
    }
    r = FRS.OpenHR();
    if (r != 0) {
        info("払戻ファイルがありません");
        return r;
    }
    const int um = FRS.OpenUM(), nu = FRS.OpenNU();
    if (um != 0 && nu != 0) {
        info("競走馬ファイルがありません");
        return um;
    }
    // A store of central data only has no local trainers: the rows then carry none.
    FNCOpen = FRS.OpenNC() == 0;
    for (TIndexFile* f : {&FIx.fsRAIdx, &FIx.fsHRIdx, &FIx.fsUMIdx, &FIx.fsNUIdx})
        LoadIndexImage(*f);
    // Races, payouts and horses are met again and again (a race by each of its runners,
    // a horse by each of its runs): they are looked at where they lie.
    FRAMap.MapKept(FRS.fsRA, StoreWidth::RA, NearRaces);
    FHRMap.MapKept(FRS.fsHR, StoreWidth::HR, NearRaces);
    FUMMap.MapKept(FRS.fsUM, StoreWidth::UM, 0);
    FNUMap.MapKept(FRS.fsNU, StoreWidth::NU, 0);
    return 0;
}

int TRaceResultScan::CloseStatisticsFiles()
{
    FRunnerReader.Reset();
    FRAView = FHRView = FUMView = FNUView = {};
    FUMRow = FNURow = -1;
    for (TRecordMap* m : {&FRAMap, &FHRMap, &FUMMap, &FNUMap})
        m->Unmap();
    FRS.CloseSD();
    FRS.CloseSE();
    FRS.CloseRA();
    FRS.CloseHR();
    FRS.CloseUM();
    FRS.CloseNU();
    FRS.CloseNC();
    FNCOpen = false;
    FCurrentDataFile.clear();
    FRunnerReader.Reset();
    FRunnerView = {};
    for (TIndexFile* f : FLoadedImages)
        if (!f->IsDirty()) f->DiscardImage();
    FLoadedImages.clear();
    return 0;
}

int TRaceResultScan::Run(int scanKind)
{
    FScanKind = scanKind;
    FHitCount = 0;
    FCanceled = false;
    FDamaged = FFailureShown = false;
    FCurrentDataFile.clear();
    if (scanKind == rskHorse)
        FRunnerReader.SetBlock(HorseOrderBlock, 0);
    else
        FRunnerReader.SetBlock(RaceOrderBlock, BlockBack);
    // A horse scan meets each horse once, in no order of the files: read, not mapped.
    // The other scans meet a horse by each of its runs.
    FUMMap.SetNear(scanKind == rskHorse ? NearRaces : 0);
    FNUMap.SetNear(scanKind == rskHorse ? NearRaces : 0);

    // Rows taken in batches are collected as the scan threads collect theirs; the
    // batch's memory is kept between runs.
    struct TBatch
    {
        TRaceResultScan& Scan;
        std::unique_ptr<TPiece> Piece;
        ~TBatch()
        {
            Scan.FOut = nullptr;
            if (Piece) TShared::Give(std::move(Piece));
        }
    } batch{*this, FRowsSink || FBatchSink ? TShared::Take() : nullptr};
    FMakeRows = static_cast<bool>(FBatchSink);
    FOut = batch.Piece.get();
    int r = -900;
    switch (scanKind) {
    case rskRunner:
        r = ScanByRunner();
        break;
    case rskRace:
        r = ScanByRace();
        break;
    case rskHorse:
        r = ScanByHorse();
        break;
    case rskPayout:
        r = ScanByPayout();
        break;
    default:
        break;
    }
    if (FOut) FlushBatch();
    // The last runner looked at no longer stands for Runner.
    FRunnerView = {};
    FRunnerReader.Reset();
    return r;
}

bool TRaceResultScan::Tick()
{
    ++FPendingSteps;
    // A scan thread counts its entries for the calling thread and stops when told to.
    if (FShared) return ThreadTick();
    if ((FTickCount++ & 63) != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (FTickCount > 1 && now - FLastSlice < SliceLength) return false;
    FLastSlice = now;
    FlushProgress();
    FHooks.Yield();
    if (!FHooks.IsCancelled()) return false;
    Cancel();
    return true;
}

void TRaceResultScan::FlushProgress()
{
    if (FPendingSteps > 0 && FView.StepCount) FView.StepCount(FPendingSteps);
    FPendingSteps = 0;
    if (FView.HitCount) FView.HitCount(FHitCount);
}

void TRaceResultScan::Cancel()
{
    FCanceled = true;
    if (FView.Cancelled) FView.Cancelled();
}

void TRaceResultScan::NoDataMessage()
{
    if (!FCanceled && FHitCount == 0 && FView.Information) FView.Information("該当データがありません");
}

void TRaceResultScan::SetCurrentRace(std::string_view key)
{
    if (key.size() < 16) key = "                ";
    SetRace(key.substr(0, 8), key.substr(8, 2), key.substr(14, 2));
}

void TRaceResultScan::SetRace(std::string_view date8, std::string_view course, std::string_view raceNum)
{
    FCourse.assign(course);
    FRaceNum.assign(raceNum);
    FRaceKey.assign(date8);
    FRaceKey.append(course);
    FRaceKey.append(raceNum);
}

void TRaceResultScan::SetCurrentHorse(std::string_view ketto)
{
    FCurrentHorse.assign(ketto);
}

bool TRaceResultScan::IsCurrentRace(std::string_view record) const
{
    return record.size() >= 27 && FRaceKey.size() == 12 && record.compare(11, 10, FRaceKey, 0, 10) == 0 &&
           record.compare(25, 2, FRaceKey, 10, 2) == 0;
}

bool TRaceResultScan::KeyTurnedDown(const char* courseAndNumber) const
{
    return FKeyTested && FKeyVerdict != 0 && FKeyCourse.size() == 2 && FKeyRaceNum.size() == 2 &&
           std::memcmp(courseAndNumber, FKeyCourse.data(), 2) == 0 &&
           std::memcmp(courseAndNumber + 2, FKeyRaceNum.data(), 2) == 0;
}

std::string TRaceResultScan::RaceKey12() const
{
    return FRaceKey;
}

bool TRaceResultScan::HorseKeyNumber(std::uint64_t& key) const
{
    if (FCurrentHorse.size() != 10) return false;
    key = 0;
    for (char c : FCurrentHorse) {
        if (c < '0' || c > '9') return false;
        key = key * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool TRaceResultScan::SwitchFile(bool se, std::string_view tag)
{
    if (tag == FCurrentDataFile) return true;
    if (se)
        FRS.CloseSE();
    else
        FRS.CloseSD();
    FRunnerReader.Reset();
    FRunnerView = {};
    FCurrentDataFile.clear();
    if ((se ? FRS.OpenSE(tag) : FRS.OpenSD(tag)) != 0) return false;
    FCurrentDataFile.assign(tag);
    return true;
}

int TRaceResultScan::ReadRunner(bool se, std::int64_t row)
{
    // Most runners are turned down on their bytes: they are looked at in the block
    // read and copied only once they pass (TakeRunner).
    FRunnerView = {};
    std::string_view view;
    const int r = FRunnerReader.View(se ? FRS.fsSE : FRS.fsSD, row, view);
    if (r == 0) FRunnerView = view;
    return r;
}

std::string_view TRaceResultScan::RunnerBytes() const
{
    return FRunnerView.empty() ? std::string_view(Runner) : FRunnerView;
}

void TRaceResultScan::TakeRunner()
{
    if (FRunnerView.empty()) return;
    Runner.assign(FRunnerView);
    FRunnerView = {};
}

std::string_view TRaceResultScan::RABytes() const
{
    return FRAView.empty() ? std::string_view(RA) : FRAView;
}

std::int64_t TRaceResultScan::FollowRace(TIndexFile& index, std::int64_t& pos)
{
    // Runner and race scans meet the races in index order: the race lies a few entries
    // on from the last one; anything else is searched.
    constexpr std::size_t keyLength = 12;
    if (FRaceKey.size() != keyLength) return -1;
    // One further on than the probe reaches (a horse's next race) is searched at once.
    const char* far = index.Entry(pos + ForwardProbe - 1);
    const bool reach = !far || std::memcmp(far, FRaceKey.data(), keyLength) >= 0;
    const char* e = index.Entry(pos);
    if (reach && e && std::memcmp(e, FRaceKey.data(), keyLength) <= 0) {
        for (int i = 0; i < ForwardProbe && e; e = index.Entry(pos + ++i)) {
            const int c = std::memcmp(e, FRaceKey.data(), keyLength);
            if (c == 0) {
                pos += i;
                return ::EntryRow(e, IdxLayout::RA);
            }
            if (c > 0) {
                pos += i;
                return -1;
            }
        }
    }
    pos = FRS.LowerBoundIndex(index, keyLength, FRaceKey);
    e = index.Entry(pos);
    return e && std::memcmp(e, FRaceKey.data(), keyLength) == 0 ? ::EntryRow(e, IdxLayout::RA) : -1;
}

bool TRaceResultScan::FindPayout()
{
    if (IsCurrentRace(FHRView)) return true;
    const std::int64_t row = FollowRace(FIx.fsHRIdx, FHRPos);
    if (row < 0) return false;
    if (FHRMap.View(row, FHRView) != 0) {
        // The index names a record the file does not hold wholly: the store is damaged.
        FDamaged = true;
        FHRView = {};
        return false;
    }
    return true;
}

bool TRaceResultScan::HorseRecord(bool local)
{
    const std::int64_t row = local ? FNURow : FUMRow;
    return (local ? FNUViewRow : FUMViewRow) == row || ViewHorse(local, row) == 0;
}

int TRaceResultScan::ViewHorse(bool local, std::int64_t row)
{
    std::int64_t& viewRow = local ? FNUViewRow : FUMViewRow;
    const int r = (local ? FNUMap : FUMMap).View(row, local ? FNUView : FUMView);
    viewRow = r == 0 ? row : -1;
    return r;
}

void TRaceResultScan::TestHorseFile(bool local)
{
    std::vector<char>& verdicts = local ? FNURowVerdicts : FUMRowVerdicts;
    verdicts.clear();
    TStoreFile& file = local ? FRS.fsNU : FRS.fsUM;
    const std::size_t width = local ? StoreWidth::NU : StoreWidth::UM;
    if (!file.IsOpen()) return;
    std::int64_t rows = 0;
    try {
        rows = file.Count(width);
    } catch (const std::exception&) {
        return; // the walk tests the records one by one
    }
    THorseFieldColumn& column = HorseFieldColumn(local);
    std::lock_guard<std::mutex> hold(column.Lock);
    struct stat st = {};
    const bool known = THorseFieldColumn::Identify(file.Handle(), st);
    const bool kept = known && column.Same(st, rows);
    if (!kept) {
        column.Valid = false;
        column.MakeRoom(static_cast<std::size_t>(rows) * HorseFieldsWidth);
    }
    verdicts.assign(static_cast<std::size_t>(rows), 0);
    // Stretches of the file tested side by side, each with conditions and name verdicts
    // of its own (the testers keep scratch text); where one stopped short (a record not
    // there, a failed read) the walk tests the records one by one from there.
    const auto threads = static_cast<unsigned>(
        std::clamp<std::int64_t>(rows / PieceEntries(), 1, static_cast<std::int64_t>(ThreadCount())));
    std::vector<std::int64_t> stops(threads);
    auto test = [&](unsigned t, TKensakuJoken& kensaku, std::array<TNameVerdicts, 4>& names) {
        const std::int64_t from = rows * t / threads, to = rows * (t + 1) / threads;
        std::int64_t row = from;
        try {
            TRecordBlockReader reader(width, WalkBlock, 0);
            std::string_view horse;
            for (; row < to; ++row) {
                char* fields = column.Bytes + static_cast<std::size_t>(row) * HorseFieldsWidth;
                if (!kept) {
                    if (reader.View(file, row, horse) != 0) break;
                    PackHorseFields(horse, fields);
                }
                verdicts[static_cast<std::size_t>(row)] = TestHorseFields(kensaku, names, fields) == 0 ? 1 : 0;
            }
        } catch (const std::exception&) {
        }
        stops[t] = row < to ? row : rows;
    };
    std::vector<std::unique_ptr<TKensakuJoken>> conditions;
    std::vector<std::array<TNameVerdicts, 4>> names(threads);
    for (unsigned t = 1; t < threads; ++t)
        conditions.push_back(std::make_unique<TKensakuJoken>(FKensaku));
    {
        std::vector<std::jthread> others; // joined when left, also by an exception
        for (unsigned t = 1; t < threads; ++t)
            others.emplace_back(test, t, std::ref(*conditions[t - 1]), std::ref(names[t]));
        test(0, FKensaku, FNameVerdicts);
    }
    const std::int64_t tested = *std::min_element(stops.begin(), stops.end());
    verdicts.resize(static_cast<std::size_t>(tested));
    // Kept only when the file did not change while it was read, nor shortly before: a
    // file's time of change is coarse, so a change within the same tick would not show.
    struct stat after = {};
    if (!kept && known && tested == rows && st.st_mtim.tv_sec + 2 < std::time(nullptr) &&
        THorseFieldColumn::Identify(file.Handle(), after) && after.st_ino == st.st_ino && after.st_size == st.st_size &&
        after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec)
        column.Keep(st, rows);
}

// ---- scans -----------------------------------------------------------------------------------

int TRaceResultScan::ScanByRunner()
{
    const std::string start = FJ.StartDate(), end = FJ.EndDate();
    TIndexFile& index = FIx.fsSDIdx;
    return Walk(rskRunner, index, FRS.LowerBoundIndex(index, 24, start + std::string(16, '0')), end);
}

int TRaceResultScan::Walk(int kind, TIndexFile& index, std::int64_t first, const std::string& end)
{
    if (FView.StartProgress) FView.StartProgress(index.Count());
    if (FView.SetCount) FView.SetCount(first);
    const std::int64_t last = DateEnd(index, first, end);
    const int r = Threaded(last - first) ? RunThreads(kind, index, first, last) : ScanRange(kind, first, last);
    if (r == -901) return r;
    FlushProgress();
    if (r != 0)
        ReadFailure(r);
    else
        NoDataMessage();
    return r;
}

int TRaceResultScan::ScanRange(int kind, std::int64_t first, std::int64_t end)
{
    return kind == rskRunner ? RunnerRange(first, end) : RaceRange(kind == rskPayout, first, end);
}

int TRaceResultScan::RunnerRange(std::int64_t first, std::int64_t end)
{
    FSDCursor.Seek(first);
    while (FSDCursor.Position() < end) {
        if (FDamaged) return -902;
        if (Tick()) return -901;
        const char* e = FSDCursor.Next();
        if (!e) break;
        // The entry carries the race key: courses and race numbers left out cost no read
        // (the race's further entries not even a look at the key).
        if (KeyTurnedDown(e + 8)) continue;
        SetRace(std::string_view(e, 8), std::string_view(e + 8, 2), std::string_view(e + 10, 2));
        if (TestRaceKey() != 0) continue;
        if (!SwitchFile(false, std::string_view(e + 24, 3))) continue;
        // A runner the index names but the file does not hold wholly: the store is damaged.
        if (ReadRunner(false, EntryRow(e, 27)) != 0) return -902;
        // The runner's own key mostly is its entry's, which has just passed.
        if (!IsCurrentRace(RunnerBytes())) {
            SetCurrentRace(RunnerBytes().substr(11, 16));
            if (TestRaceKey() != 0) continue;
        }
        SetCurrentHorse(RunnerBytes().substr(30, 10));
        if (TestRunner() != 0) continue;
        TakeRunner();
        if (TestRace() != 0) continue;
        AcceptRunner(true);
    }
    return 0;
}

int TRaceResultScan::ScanByRace()
{
    return ScanRaces(false);
}

int TRaceResultScan::ScanByPayout()
{
    return ScanRaces(true);
}

int TRaceResultScan::ScanRaces(bool payout)
{
    const std::string start = FJ.StartDate(), end = FJ.EndDate();
    TIndexFile& index = payout ? FIx.fsHRIdx : FIx.fsRAIdx;
    return Walk(payout ? rskPayout : rskRace, index, FRS.LowerBoundIndex(index, 12, start + "0000"), end);
}

int TRaceResultScan::RaceRange(bool payout, std::int64_t first, std::int64_t end)
{
    TIndexFile& index = payout ? FIx.fsHRIdx : FIx.fsRAIdx;
    TScanIndexCursor cursor(index);
    cursor.Seek(first);
    FSDCursor.Seek(0);
    // The walk meets every race in index order, as the files were written.
    TRecordBlockReader walk(payout ? StoreWidth::HR : StoreWidth::RA, WalkBlock, 0);
    std::string_view& record = payout ? FHRView : FRAView;
    // The walk's records go with it.
    struct TForget
    {
        std::string_view& View;
        ~TForget() { View = {}; }
    } forget{record};
    while (cursor.Position() < end) {
        if (FDamaged) return -902;
        if (Tick()) return -901;
        const char* e = cursor.Next();
        if (!e) break;
        SetRace(std::string_view(e, 8), std::string_view(e + 8, 2), std::string_view(e + 10, 2));
        if (TestRaceKey() != 0) continue;
        const std::int64_t row = EntryRow(e, 12);
        if (walk.View(payout ? FRS.fsHR : FRS.fsRA, row, record) != 0) return -902;
        if (!payout) FVerdictKey.clear();
        SetCurrentRace(record.substr(11, 16));
        if (TestRaceKey() != 0) continue;
        if (payout ? TestPayout() != 0 || TestRace() != 0 : TestRace() != 0 || TestPayout() != 0) continue;
        if (const int r = ScanRunnersOfRace(); r != 0) return r;
    }
    return 0;
}

std::int64_t TRaceResultScan::SeekSDRace(std::string_view raceKey)
{
    // Races come in index order, so the race's first entry never lies before the cursor:
    // a few entries ahead are walked, further ones found by a binary search.
    std::int64_t p = FSDCursor.Position();
    // One further on than the probe reaches (a payout scan's next race) is searched at once.
    const char* far = FIx.fsSDIdx.Entry(p + ForwardProbe - 1);
    if (far && std::memcmp(far, raceKey.data(), 12) < 0) return FRS.LowerBoundIndex(FIx.fsSDIdx, 12, raceKey);
    FSDCursor.Seek(p);
    for (int i = 0; i < ForwardProbe; ++i) {
        const char* e = FSDCursor.Next();
        if (!e) return p + i;
        if (std::memcmp(e, raceKey.data(), 12) >= 0) return p + i;
    }
    return FRS.LowerBoundIndex(FIx.fsSDIdx, 12, raceKey);
}

int TRaceResultScan::ScanRunnersOfRace()
{
    const std::string key = RaceKey12();
    FSDCursor.Seek(SeekSDRace(key));
    for (;;) {
        const char* e = FSDCursor.Next();
        if (!e) break;
        if (std::memcmp(e, key.data(), 12) != 0) {
            FSDCursor.Seek(FSDCursor.Position() - 1);
            break;
        }
        if (!SwitchFile(false, std::string_view(e + 24, 3))) continue;
        if (ReadRunner(false, EntryRow(e, 27)) != 0) return -902;
        SetCurrentHorse(RunnerBytes().substr(30, 10));
        if (TestRunner() != 0) continue;
        TakeRunner();
        AcceptRunner(false);
    }
    return 0;
}

int TRaceResultScan::ScanByHorse()
{
    FDoneHorses.Clear();
    FDoneOthers.clear();
    if (FView.StartProgress) FView.StartProgress(FIx.fsUMIdx.Count() + FIx.fsNUIdx.Count());
    ScanHorsesUM();
    if (!FCanceled) ScanHorsesNU();
    FlushProgress();
    if (FDamaged && !FCanceled) {
        ReadFailure(-902);
        return -902;
    }
    NoDataMessage();
    return 0;
}

int TRaceResultScan::ScanHorsesUM()
{
    return ScanHorses(false);
}

int TRaceResultScan::ScanHorsesNU()
{
    return ScanHorses(true);
}

int TRaceResultScan::ScanHorses(bool local)
{
    TIndexFile& index = local ? FIx.fsNUIdx : FIx.fsUMIdx;
    TestHorseFile(local);
    const std::string key = std::to_string(FKensaku.Joken.Kyosoba.BirthYearFrom) + "000000";
    const std::int64_t first = FRS.LowerBoundIndex(index, 10, key);
    // The bar counts both passes: the local pass steps over the horses it skips.
    if (local && FView.StepCount)
        FView.StepCount(first);
    else if (!local && FView.SetCount)
        FView.SetCount(first);
    TScanIndexCursor cursor(index);
    cursor.Seek(first);
    FSECursor.Seek(0);
    for (;;) {
        if (Tick()) return -901;
        const char* e = cursor.Next();
        if (!e) break;
        // A horse that gave rows from its central record is not read again.
        SetCurrentHorse(std::string_view(e, 10));
        std::uint64_t number = 0;
        const bool digits = HorseKeyNumber(number);
        if (local && (digits ? FDoneHorses.Find(number) != nullptr : FDoneOthers.count(FCurrentHorse) != 0)) continue;
        const std::int64_t row = EntryRow(e, 10);
        // A horse its record turns down is passed over unread.
        const std::vector<char>& verdicts = local ? FNURowVerdicts : FUMRowVerdicts;
        if (row >= 0 && static_cast<std::uint64_t>(row) < verdicts.size() &&
            verdicts[static_cast<std::size_t>(row)] == 0)
            continue;
        if (ViewHorse(local, row) != 0) {
            FDamaged = true;
            break;
        }
        const std::string_view view = local ? FNUView : FUMView;
        (local ? FNURow : FUMRow) = row;
        (local ? FUMRow : FNURow) = -1;
        SetCurrentHorse(view.substr(11, 10));
        if (ExtractHorse(local) != 0 || ScanRunsOfHorse() != 0 || local) continue;
        if (!HorseKeyNumber(number))
            FDoneOthers.insert(FCurrentHorse);
        else if (!FDoneHorses.Find(number))
            FDoneHorses.Add(number, 1);
    }
    return 0;
}

int TRaceResultScan::ScanRunsOfHorse()
{
    const std::string start = FJ.StartDate(), end = FJ.EndDate();
    const std::string& key = FKey.assign(FCurrentHorse).append(14, '0');
    // Horses come in index order: the horse's runs never lie before the cursor.
    std::int64_t p = FSECursor.Position(), at = -1;
    // Runs further on than the probe reaches (the next horse of a sire) are searched at once.
    const char* far = FIx.fsSEIdx.Entry(p + ForwardProbe - 1);
    const bool reach = !far || CompareBytes(far, 24, key) >= 0;
    FSECursor.Seek(p);
    for (int i = 0; i < ForwardProbe && at < 0 && reach; ++i) {
        const char* e = FSECursor.Next();
        if (!e || CompareBytes(e, 24, key) >= 0) at = p + i;
    }
    if (at < 0) at = FRS.LowerBoundIndex(FIx.fsSEIdx, 24, key);
    FSECursor.Seek(at);
    int result = -900;
    for (;;) {
        const char* e = FSECursor.Next();
        if (!e) break;
        if (std::memcmp(e, FCurrentHorse.data(), std::min<std::size_t>(10, FCurrentHorse.size())) != 0 ||
            FCurrentHorse.size() != 10) {
            FSECursor.Seek(FSECursor.Position() - 1);
            break;
        }
        const std::string_view date(e + 10, 8);
        if (date < start) continue;
        if (date > end) break;
        SetRace(std::string_view(e + 10, 8), std::string_view(e + 18, 2), std::string_view(e + 20, 2));
        if (TestRaceKey() != 0) continue;
        if (!SwitchFile(true, std::string_view(e + 24, 3))) continue;
        if (ReadRunner(true, EntryRow(e, 27)) != 0) {
            FDamaged = true;
            break;
        }
        SetCurrentRace(RunnerBytes().substr(11, 16));
        if (TestRaceKey() != 0 || TestRunner() != 0) continue;
        TakeRunner();
        if (TestRace() != 0 || TestPayout() != 0) continue;
        HandRow();
        result = 0;
    }
    return result;
}

int TRaceResultScan::AcceptRunner(bool testPayout)
{
    FUMRow = FNURow = -1;
    const bool local = Num(Runner, 19, 2, 0) > 10;
    int r = ExtractHorse(local);
    if (r != 0) r = ExtractHorse(!local);
    if (r != 0) return -900;
    if (testPayout && TestPayout() != 0) return -900;
    HandRow();
    return 0;
}

void TRaceResultScan::HandRow()
{
    ++FHitCount;
    // The tests took the horses' verdicts from the cache: the records are looked up for
    // the rows only.
    if (FUMRow >= 0 && !HorseRecord(false)) FUMRow = -1;
    if (FNURow >= 0 && !HorseRecord(true)) FNURow = -1;
    if (FOut) {
        CollectRow();
        if (!FShared && FOut->Rows.size() + FOut->Made.Size() >= BatchRows) FlushBatch();
        return;
    }
    if (FSink)
        FSink(FHitCount, Runner, *FNC, FHRView, FNURow >= 0 ? FNUView : std::string_view(FZeroNU),
              FUMRow >= 0 ? FUMView : std::string_view(FZeroUM), RABytes());
}

// ---- tests -----------------------------------------------------------------------------------

bool TRaceResultScan::IsCourseInArea(std::string_view course) const
{
    return IsCourseInFukusuJoArea(FArea, course);
}

bool TRaceResultScan::IsCourseChosen(std::string_view course) const
{
    return FCourses.IsCourseChecked(course);
}

std::string TRaceResultScan::ToMatchName(std::string_view text)
{
    std::string out;
    NormalizeSjisName(text, out);
    return out;
}

int TRaceResultScan::TestRaceKey()
{
    // Consecutive candidates are mostly of one race: the verdict on its course and
    // number is kept.
    if (FKeyTested && FCourse == FKeyCourse && FRaceNum == FKeyRaceNum) return FKeyVerdict;
    FKeyTested = true;
    FKeyCourse = FCourse;
    FKeyRaceNum = FRaceNum;
    FKeyVerdict = -900;
    if (FArea != faNone && !IsCourseInArea(FCourse)) return -900;
    if (!FAllChosen && !IsCourseChosen(FCourse)) return -900;
    const int raceNum = Num(FRaceNum, 0, FRaceNum.size(), 0);
    if (FRaceNumRange) {
        if (raceNum < FJ.RaceNoFrom || raceNum > FJ.RaceNoTo) return -900;
    } else if (FRaceNum1 && raceNum != FJ.RaceNoFrom) {
        return -900;
    }
    FKeyVerdict = 0;
    return 0;
}

int TRaceResultScan::TestRunner()
{
    const std::string_view r = RunnerBytes();
    if (r.size() < StoreWidth::SE) return -900;
    if (r[2] == '1' || r[2] == '2') return -900;
    if (!FKensaku.IsTozai(r.substr(84, 1)) || !FKensaku.IsKisyu(r.substr(306, 8)) ||
        !FKensaku.IsChokyosi(r.substr(90, 8)) || !FKensaku.IsBanusi(r.substr(104, 64)) ||
        !FKensaku.IsSex(r.substr(78, 1)) || !FKensaku.IsAge(r.substr(82, 2)))
        return -900;
    const int odds = Num(r, 359, 4, 0);
    if (odds < FJ.OddsFrom || Num(r, 359, 4, 9999) > FJ.OddsTo) return -900;
    if (!(FJ.NinkiFrom == 1 && FJ.NinkiTo == 99) && odds == 0) return -900;
    if (FPopularAny && (Num(r, 363, 2, 0) < FJ.NinkiFrom || Num(r, 363, 2, 99) > FJ.NinkiTo)) return -900;
    auto in = [&r](std::size_t offset, std::size_t width, int from, int to, int upper) {
        return Num(r, offset, width, 0) >= from && Num(r, offset, width, upper) <= to;
    };
    if (!in(334, 2, FJ.ChakuFrom, FJ.ChakuTo, 99) || !in(27, 1, FJ.WakuFrom, FJ.WakuTo, 99) ||
        !in(28, 2, FJ.UmabanFrom, FJ.UmabanTo, 99))
        return -900;
    if (FBataiAny) {
        // Banei weights are written in hexadecimal.
        const std::string_view kind = r.substr(79, 1), weight = r.substr(324, 3);
        if (ParseNumberByKind(kind, weight, 0) < FJ.BataiFrom || ParseNumberByKind(kind, weight, 9999) > FJ.BataiTo)
            return -900;
    }
    if (!in(338, 4, FJ.TimeFrom, FJ.TimeTo, 9999) || !in(390, 3, FJ.Haron3From, FJ.Haron3To, 999)) return -900;
    for (std::size_t c = 0; c < 4; ++c)
        if (!in(351 + 2 * c, 2, FJ.CornerFrom[c], FJ.CornerTo[c], 99)) return -900;
    if ((FScanKind == rskRace || FScanKind == rskPayout) && FKyakusitu &&
        GetKyakusitu(Num(RABytes(), 883, 2, 0), Num(r, 351, 2, 0), Num(r, 353, 2, 0), Num(r, 355, 2, 0),
                     Num(r, 357, 2, 0)) != FKyakusituIndex)
        return -900;
    FNC = &FZeroNC;
    if (r[84] == '3' && FNCOpen) {
        const std::string_view code = r.substr(85, 5);
        if (!FNCLast || code != FNCCode) {
            FNCCode.assign(code);
            std::uint64_t number = 1; // a leading 1 keeps the zeros in front; 0: not digits
            for (const char c : code) {
                if (c < '0' || c > '9') {
                    number = 0;
                    break;
                }
                number = number * 10 + static_cast<std::uint64_t>(c - '0');
            }
            const std::string* const* known = number != 0 ? FNCByNumber.Find(number) : nullptr;
            if (known) {
                FNCLast = *known;
            } else {
                auto it = FNCCache.find(FNCCode);
                if (it == FNCCache.end()) {
                    std::string rec;
                    FRS.SearchNC(FNCCode, rec);
                    rec.resize(StoreWidth::NC, '\0');
                    it = FNCCache.emplace(FNCCode, std::move(rec)).first;
                }
                FNCLast = &it->second;
                if (number != 0) FNCByNumber.Add(number, FNCLast);
            }
        }
        FNC = FNCLast;
    }
    return 0;
}

int TRaceResultScan::TestRace()
{
    if (FVerdictKey != FRaceKey) {
        try {
            FRaceVerdict = TestRaceRecord();
        } catch (...) {
            FRaceVerdict = -900;
        }
        FVerdictKey = FRaceKey;
    }
    if (FRaceVerdict != 0) return FRaceVerdict;
    const std::string_view r = RunnerBytes();
    if ((FScanKind == rskRunner || FScanKind == rskHorse) && FKyakusitu &&
        GetKyakusitu(Num(RABytes(), 883, 2, 0), Num(r, 351, 2, 0), Num(r, 353, 2, 0), Num(r, 355, 2, 0),
                     Num(r, 357, 2, 0)) != FKyakusituIndex)
        return -900;
    return 0;
}

int TRaceResultScan::TestRaceRecord()
{
    std::string_view ra = RABytes();
    if (!IsCurrentRace(ra)) {
        const std::int64_t row = FollowRace(FIx.fsRAIdx, FRAPos);
        if (row < 0) return -900;
        if (FRAMap.View(row, FRAView) != 0) {
            FDamaged = true;
            FRAView = {};
            RA.clear();
            return -900;
        }
        ra = FRAView;
    }
    if (ra.size() < 890) return -900;
    if (FRaceName) {
        NormalizeSjisName(ra.substr(572, 20), FName);
        if (FJ.RaceNameExact ? FName != FJ.RaceName : !SjisContains(FName, FJ.RaceName)) return -900;
    }
    const std::string_view course = ra.substr(19, 2);
    if (FGrade && (FJ.GradeCodes.find(ra[614]) == std::string::npos || !PassesSearchGradeRule(FGradeRule, ra)))
        return -900;
    if (!CodeIsAny(FJ.JyuryoCode) && ra.substr(621, 1) != FJ.JyuryoCode) return -900;
    if (!CodeIsAny(FJ.SyubetuCode) && ra.substr(616, 2) != FJ.SyubetuCode) return -900;
    if (FJoken && (FJokenCentral ? ra.substr(634, 3) != FJ.JokenCode : ra.substr(643, 4) != FJ.JokenCode)) return -900;
    if (!MatchesRaceKigo(ra, FJ.RaceCode1, FJ.RaceCode2, FJ.RaceCode3, FKigo)) return -900;
    const int trackCode = Num(ra, 705, 2, 0);
    const int track = AdjustTrackCodeMombetsu(course, trackCode);
    if (FJ.TrackDetailed == 1 && !CodeIsAny(FJ.TrackCode) && StrToIntDef(FJ.TrackCode, 0) != track) return -900;
    if (FJ.TrackDetailed == 0 && !CodeIsAny(FJ.TrackCode) &&
        StrToIntDef(FJ.TrackCode, 0) != TrackCodeToSurfaceKind(track))
        return -900;
    const int distance = Num(ra, 697, 4, 0);
    if (FDistanceRange) {
        if (distance < FJ.DistanceFrom || distance > FJ.DistanceTo) return -900;
    } else if (FDistance1 && distance != FJ.DistanceFrom) {
        return -900;
    }
    if (!CodeIsAny(FJ.BabaFrom)) {
        const int going = SelectByTurfDirt(trackCode, Num(ra, 888, 1, 0), Num(ra, 889, 1, 0));
        if (going < StrToIntDef(FJ.BabaFrom, 0) || going > StrToIntDef(FJ.BabaTo, 0)) return -900;
    }
    if (!CodeIsAny(FJ.TenkoCode) && ra.substr(887, 1) != FJ.TenkoCode) return -900;
    const int runners = Num(ra, 883, 2, 0);
    if (FTosuRange) {
        if (FTosuAny && (runners == 0 || runners < FJ.TosuFrom || runners > FJ.TosuTo)) return -900;
    } else if (FTosu1 && runners != FJ.TosuFrom) {
        return -900;
    }
    return 0;
}

int TRaceResultScan::TestPayout()
{
    return FindPayout() && FKensaku.PaysInRange(FHRView) ? 0 : -900;
}

int TRaceResultScan::ExtractionUM()
{
    return ExtractHorse(false);
}

int TRaceResultScan::ExtractionNU()
{
    return ExtractHorse(true);
}

bool TRaceResultScan::NameTest(TKensakuJoken& kensaku, TNameVerdicts& verdicts, std::string_view field,
                               bool (TKensakuJoken::*test)(std::string_view) const)
{
    // A sire's or breeder's name comes with each of its many horses: normalized and
    // compared once per run (a dam's, with few, is not kept).
    verdicts.Key.assign(field);
    const auto it = verdicts.Verdicts.find(verdicts.Key);
    if (it != verdicts.Verdicts.end()) return it->second;
    const bool passes = (kensaku.*test)(field);
    verdicts.Verdicts.emplace(verdicts.Key, passes);
    return passes;
}

int TRaceResultScan::TestHorse(std::string_view h)
{
    return TestHorseWith(FKensaku, FNameVerdicts, h);
}

int TRaceResultScan::TestHorseWith(TKensakuJoken& kensaku, std::array<TNameVerdicts, 4>& names, std::string_view h)
{
    char fields[HorseFieldsWidth];
    PackHorseFields(h, fields);
    return TestHorseFields(kensaku, names, fields);
}

int TRaceResultScan::TestHorseFields(TKensakuJoken& kensaku, std::array<TNameVerdicts, 4>& names, const char* f)
{
    static_assert(HorseFieldsWidth == 1 + 6 + 2 + 36 + 36 + 36 + 36 + 72, "the pieces of HorseFieldPieces");
    if (f[0] == 0) return -900;
    auto field = [f](std::size_t piece) {
        std::size_t at = 1;
        for (std::size_t i = 0; i < piece; ++i)
            at += HorseFieldPieces[i].second;
        return std::string_view(f + at, HorseFieldPieces[piece].second);
    };
    const _KyosobaJoken& k = kensaku.Joken.Kyosoba;
    auto name = [&](std::size_t index, const std::string& condition, std::string_view value,
                    bool (TKensakuJoken::*test)(std::string_view)
                        const) { return condition.empty() || NameTest(kensaku, names[index], value, test); };
    const std::string_view birth = field(0);
    return kensaku.IsBirthYear(birth.substr(0, 4)) && kensaku.IsBirthMonth(birth.substr(4, 2)) &&
                   kensaku.IsKeiro(field(1)) && name(0, k.Seisansya, field(6), &TKensakuJoken::IsSeisansya) &&
                   name(1, k.Father, field(2), &TKensakuJoken::IsFather) && kensaku.IsMother(field(3)) &&
                   name(2, k.FFather, field(4), &TKensakuJoken::IsFFather) &&
                   name(3, k.MFather, field(5), &TKensakuJoken::IsMFather)
               ? 0
               : -900;
}

int TRaceResultScan::ExtractHorse(bool local)
{
    std::string_view& view = local ? FNUView : FUMView;
    std::int64_t& logicalRow = local ? FNURow : FUMRow;
    try {
        // The horse scan has just read the horse's record.
        if (logicalRow >= 0 && view.size() >= 21 && view.compare(11, 10, FCurrentHorse) == 0) return TestHorse(view);
        std::uint64_t number = 0;
        const bool cached = HorseKeyNumber(number);
        auto& verdicts = local ? FNUVerdicts : FUMVerdicts;
        if (cached) {
            if (const THorseVerdict* v = verdicts.Find(number)) {
                logicalRow = v->Row;
                return v->Result;
            }
        }
        THorseVerdict v;
        v.Row = FindHorse(local);
        if (v.Row < 0) {
            v.Result = -902;
        } else if (ViewHorse(local, v.Row) != 0) {
            FDamaged = true;
            v.Row = -1;
            v.Result = -902;
        } else {
            v.Result = TestHorse(view);
        }
        logicalRow = v.Row;
        if (cached) verdicts.Add(number, v);
        return v.Result;
    } catch (const std::exception& e) {
        if (ErrorLog)
            ErrorLog->WriteException(
                e, local ? "TfrmRaceResultSearch.ExtractionNU()" : "TfrmRaceResultSearch.ExtractionUM()",
                "競走馬抽出処理");
        return -999;
    }
}

// ---- scan threads ----------------------------------------------------------------------------

void TRaceResultScan::SetThreads(unsigned threads, std::int64_t pieceEntries)
{
    FThreads = threads;
    FPieceEntries = pieceEntries;
}

unsigned TRaceResultScan::ThreadCount() const
{
    return FThreads > 0 ? FThreads : std::max(1u, std::thread::hardware_concurrency());
}

std::int64_t TRaceResultScan::PieceEntries() const
{
    return FPieceEntries > 0 ? FPieceEntries : DefaultPieceEntries;
}

bool TRaceResultScan::Threaded(std::int64_t entries) const
{
    // The threads share the indexes; one read from the file goes through one buffer.
    for (const TIndexFile* index : {&FIx.fsSDIdx, &FIx.fsRAIdx, &FIx.fsHRIdx, &FIx.fsUMIdx, &FIx.fsNUIdx})
        if (index->IsOpen() && !index->EntriesInMemory()) return false;
    return !FShared && ThreadCount() > 1 && entries >= 2 * PieceEntries();
}

std::int64_t TRaceResultScan::DateEnd(TIndexFile& index, std::int64_t from, const std::string& date)
{
    std::int64_t lo = std::max<std::int64_t>(from, 0), hi = index.Count();
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const char* e = index.Entry(mid);
        if (e && std::memcmp(e, date.data(), std::min<std::size_t>(8, date.size())) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void TRaceResultScan::ReadFailure(int code)
{
    if (FFailureShown) return;
    FFailureShown = true;
    if (ErrorLog)
        ErrorLog->WriteLog("TfrmRaceResultSearch: a record the index names could not be read (" + std::to_string(code) +
                           ")");
    if (FView.Information) FView.Information("データファイルを読めません");
}

std::int64_t TRaceResultScan::FindHorse(bool local)
{
    TIndexFile& index = local ? FIx.fsNUIdx : FIx.fsUMIdx;
    if (FCurrentHorse.size() != 10) return -1;
    const std::int64_t pos = FRS.LowerBoundIndex(index, 10, FCurrentHorse);
    const char* e = index.Entry(pos);
    return e && std::memcmp(e, FCurrentHorse.data(), 10) == 0 ? ::EntryRow(e, local ? IdxLayout::NU : IdxLayout::UM)
                                                              : -1;
}

void TRaceResultScan::OpenLike(const TRaceResultScan& parent)
{
    FRS.OpenRA();
    FRS.OpenHR();
    FRS.OpenUM();
    FRS.OpenNU();
    FNCOpen = parent.FNCOpen && FRS.OpenNC() == 0;
    FRAMap.Borrow(parent.FRAMap, FRS.fsRA);
    FHRMap.Borrow(parent.FHRMap, FRS.fsHR);
    FUMMap.Borrow(parent.FUMMap, FRS.fsUM);
    FNUMap.Borrow(parent.FNUMap, FRS.fsNU);
    FScanKind = parent.FScanKind;
    FMakeRows = parent.FMakeRows;
    FRunnerReader.SetBlock(RaceOrderBlock, BlockBack);
}

bool TRaceResultScan::ThreadTick()
{
    if ((FTickCount++ & 255) == 0) {
        FShared->Walked.fetch_add(FPendingSteps, std::memory_order_relaxed);
        FPendingSteps = 0;
    }
    if (!FShared->Stop.load(std::memory_order_relaxed)) return false;
    FCanceled = true;
    return true;
}

std::string_view TRaceResultScan::Lasting(std::string_view bytes, std::string_view& last)
{
    if (bytes.empty() || FRAMap.Holds(bytes) || FHRMap.Holds(bytes) || FUMMap.Holds(bytes) || FNUMap.Holds(bytes))
        return bytes;
    return FOut->CopyOnce(bytes, last);
}

void TRaceResultScan::FlushBatch()
{
    if (FBatchSink) {
        if (FOut->Made.Size() > 0) FBatchSink(FOut->Made);
    } else if (!FOut->Rows.empty()) {
        FRowsSink(FOut->Rows);
    }
    FOut->Clear();
}

void TRaceResultScan::CollectRow()
{
    // Made ready here, while the records are at hand: nothing to copy for later.
    if (FMakeRows) {
        FOut->Made.Add(Runner, *FNC, FHRView, FNURow >= 0 ? FNUView : std::string_view(FZeroNU),
                       FUMRow >= 0 ? FUMView : std::string_view(FZeroUM), RABytes());
        return;
    }
    // The trainer record and the zero records belong to this scan, which outlives the
    // hand-over; the runner was copied out of its block. A race's or a horse's record
    // read rather than mapped is copied once for its rows in a row.
    TRaceResultRecordRefs row;
    row.Se = FOut->Copy(Runner);
    row.Nc = *FNC;
    row.Hr = Lasting(FHRView, FOut->LastHR);
    row.Nu = FNURow >= 0 ? Lasting(FNUView, FOut->LastNU) : std::string_view(FZeroNU);
    row.Um = FUMRow >= 0 ? Lasting(FUMView, FOut->LastUM) : std::string_view(FZeroUM);
    row.Ra = Lasting(RABytes(), FOut->LastRA);
    FOut->Add(row);
}

int TRaceResultScan::ScanPiece(int kind, std::int64_t first, std::int64_t end)
{
    const int r = ScanRange(kind, first, end);
    FShared->Walked.fetch_add(FPendingSteps, std::memory_order_relaxed);
    FPendingSteps = 0;
    return r;
}

int TRaceResultScan::RunThreads(int kind, TIndexFile& index, std::int64_t first, std::int64_t end)
{
    const unsigned threads = ThreadCount();
    TShared shared;
    // Pieces of about equal length, each beginning with a race's first entry, so that a
    // race is met by one thread as a whole.
    const std::int64_t entries = end - first;
    const std::int64_t pieces =
        std::clamp<std::int64_t>(entries / PieceEntries(), 1, static_cast<std::int64_t>(threads) * PiecesPerThread);
    shared.Bounds.push_back(first);
    char race[12];
    for (std::int64_t k = 1; k < pieces; ++k) {
        std::int64_t b = std::max(first + entries * k / pieces, shared.Bounds.back() + 1);
        const char* e = index.Entry(b - 1);
        if (!e) break;
        std::memcpy(race, e, sizeof race);
        for (; b < end; ++b) {
            e = index.Entry(b);
            if (!e || std::memcmp(e, race, sizeof race) != 0) break;
        }
        if (b >= end) break;
        shared.Bounds.push_back(b);
    }
    shared.Bounds.push_back(end);
    const std::size_t count = shared.Bounds.size() - 1;
    shared.Done.resize(count);
    shared.Ahead = static_cast<std::size_t>(threads) * PiecesAhead;

    struct TScanThread
    {
        TReadStructure Rs;
        std::unique_ptr<TKensakuJoken> Kensaku;
        std::unique_ptr<TRaceResultScan> Scan;
    };
    auto work = [&shared, kind, count](TRaceResultScan* scan) {
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock<std::mutex> lock(shared.Lock);
                shared.WorkReady.wait(lock, [&] {
                    return shared.Stop || shared.Next >= count || shared.Next > shared.FailedAt ||
                           shared.Next < shared.Handed + shared.Ahead;
                });
                if (shared.Stop || shared.Next >= count || shared.Next > shared.FailedAt) return;
                k = shared.Next++;
            }
            std::unique_ptr<TPiece> piece = TShared::Take();
            scan->FOut = piece.get();
            try {
                piece->Result = scan->ScanPiece(kind, shared.Bounds[k], shared.Bounds[k + 1]);
            } catch (const std::exception& e) {
                piece->Result = -999;
                piece->Failure = e.what();
            } catch (...) {
                piece->Result = -999;
            }
            scan->FOut = nullptr;
            {
                std::lock_guard<std::mutex> lock(shared.Lock);
                if (piece->Result != 0 && piece->Result != -901) shared.FailedAt = std::min(shared.FailedAt, k);
                shared.Done[k] = std::move(piece);
            }
            shared.PieceDone.notify_all();
        }
    };

    std::vector<std::unique_ptr<TScanThread>> scans;
    int result = 0;
    std::int64_t walkedShown = 0;
    {
        std::vector<std::jthread> running; // joined when left, also by an exception
        // Stops the threads however this block is left.
        struct TStopper
        {
            TShared& Shared;
            ~TStopper()
            {
                {
                    std::lock_guard<std::mutex> lock(Shared.Lock);
                    Shared.Stop = true;
                }
                Shared.WorkReady.notify_all();
            }
        };
        for (unsigned t = 0; t < threads; ++t) {
            auto s = std::make_unique<TScanThread>();
            s->Kensaku = std::make_unique<TKensakuJoken>(FKensaku);
            s->Scan.reset(new TRaceResultScan(*this, s->Rs, *s->Kensaku));
            s->Scan->FShared = &shared;
            s->Scan->OpenLike(*this);
            scans.push_back(std::move(s));
        }
        TStopper stopper{shared};
        for (auto& s : scans)
            running.emplace_back(work, s->Scan.get());

        auto lastLook = std::chrono::steady_clock::now();
        // Progress, window messages and the cancel button, once a time slice has passed.
        auto look = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastLook < SliceLength) return false;
            lastLook = now;
            const std::int64_t walked = shared.Walked.load(std::memory_order_relaxed);
            FPendingSteps += walked - walkedShown;
            walkedShown = walked;
            FlushProgress();
            FHooks.Yield();
            return FHooks.IsCancelled();
        };
        for (std::size_t k = 0; k < count && result == 0;) {
            std::unique_ptr<TPiece> piece;
            {
                std::unique_lock<std::mutex> lock(shared.Lock);
                shared.PieceDone.wait_for(lock, SliceLength, [&] { return shared.Done[k] != nullptr; });
                piece = std::move(shared.Done[k]);
            }
            bool cancel = false;
            if (piece) {
                // The rows in the order of the walk: this piece's before any later one's.
                if (FBatchSink) {
                    FHitCount += static_cast<int>(piece->Made.Size());
                    if (piece->Made.Size() > 0) FBatchSink(piece->Made);
                } else if (FRowsSink) {
                    FHitCount += static_cast<int>(piece->Rows.size());
                    if (!piece->Rows.empty()) FRowsSink(piece->Rows);
                } else {
                    std::size_t n = 0;
                    for (const TRaceResultRecordRefs& row : piece->Rows) {
                        ++FHitCount;
                        if (FSink) FSink(FHitCount, row.Se, row.Nc, row.Hr, row.Nu, row.Um, row.Ra);
                        if (++n % RowsPerLook == 0 && look()) {
                            cancel = true;
                            break;
                        }
                    }
                }
                result = piece->Result;
                if (result == -999 && ErrorLog)
                    ErrorLog->WriteLog("TfrmRaceResultSearch: a scan thread failed: " + piece->Failure);
                TShared::Give(std::move(piece));
                {
                    std::lock_guard<std::mutex> lock(shared.Lock);
                    ++shared.Handed;
                }
                shared.WorkReady.notify_all();
                ++k;
            }
            if (!cancel && result == 0) cancel = look();
            if (cancel) {
                Cancel();
                result = -901;
            }
        }
    }
    for (std::unique_ptr<TPiece>& piece : shared.Done)
        if (piece) TShared::Give(std::move(piece));
    for (auto& s : scans)
        s->Scan->CloseStatisticsFiles();
    if (result != -901) FPendingSteps += shared.Walked.load() - walkedShown;
    return result;
}
