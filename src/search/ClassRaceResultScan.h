#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/RunHooks.h"
#include "races/ClassFukusuJo.h"
#include "races/ClassRaceSearchJoken.h"
#include "search/ClassRaceResultConditions.h"
#include "search/ClassRaceResultJoken.h"
#include "search/ClassRaceResultRows.h"
#include "store/MappedView.h"
#include "store/StoreLayout.h"

class TIndexFile;
class TKensakuJoken;
class TReadStructure;
class TStoreFile;

// What a statistics run tells its windows. Every member may be empty.
struct TRaceResultScanView
{
    std::function<void(std::int64_t max)> StartProgress; // bar maximum; the dialog is shown
    std::function<void(std::int64_t count)> SetCount;
    std::function<void(std::int64_t step)> StepCount;
    std::function<void(int hits)> HitCount;
    std::function<void(const std::string& text)> Information; // UTF-8
    // The cancel button was pressed: the result window becomes closable.
    std::function<void()> Cancelled;
};

// One accepted runner: the row number (1, 2, ...) and the records as they stand (CP932;
// zero bytes for a record the runner has none of). Valid during the call.
using TRaceResultRowSink =
    std::function<void(int hit, std::string_view runner, std::string_view nc, std::string_view hr, std::string_view nu,
                       std::string_view um, std::string_view ra)>;
// Accepted runners in the order of the scan, many at a time: the records of each as the
// row sink takes them, valid during the call. The first row of a batch follows the last
// of the one before.
using TRaceResultRowsSink = std::function<void(std::span<const TRaceResultRecordRefs> rows)>;
// Accepted runners in the order of the scan, many at a time, as rows made ready for the
// result window's rows (TRaceResultRows::AppendBatch); the batch is valid during the call.
using TRaceResultBatchSink = std::function<void(const TRaceResultRowBatch& rows)>;

// A read buffer of a scan, not cleared first: a scan reads into it before it looks.
class TScanBuffer
{
public:
    // Room for at least the bytes; what it held is lost when it grows.
    char* Room(std::size_t bytes);
    // What the last Room gave.
    const char* Data() const { return FData.get(); }

private:
    std::unique_ptr<char[]> FData;
    std::size_t FSize = 0;
};

// Index entries read one after another in blocks (or straight from an index image),
// so a walk over millions of entries makes a few thousand reads.
class TScanIndexCursor
{
public:
    explicit TScanIndexCursor(TIndexFile& file) : FFile(file) {}
    void Seek(std::int64_t position);
    // The next entry, or nullptr at the end; valid until the next call.
    const char* Next();
    std::int64_t Position() const { return FPos; }

private:
    TIndexFile& FFile;
    std::int64_t FPos = 0;
    std::int64_t FFirst = 0, FCount = 0; // the entries held in FBlock
    TScanBuffer FBlock;
};

// Records of an open data file read in blocks of neighbouring rows. The runner files are
// written race by race, so a walk in race order reads them nearly in order (a race's
// runners a little back and forth): there a block starts a few rows before the row
// asked for. A walk by horse jumps about and reads small blocks.
class TRecordBlockReader
{
public:
    explicit TRecordBlockReader(std::size_t width, std::int64_t records = 512, std::int64_t back = 0);
    TRecordBlockReader(const TRecordBlockReader&) = delete;
    TRecordBlockReader& operator=(const TRecordBlockReader&) = delete;

    // Records per block, and how many of them lie before the row asked for.
    void SetBlock(std::int64_t records, std::int64_t back);
    // Reads the record of a row into out: 0, or -902 when it is not wholly there.
    int Read(TStoreFile& file, std::int64_t row, std::string& out);
    // The same record where it lies in the block, valid until the next read.
    int View(TStoreFile& file, std::int64_t row, std::string_view& out);
    // Forgets the blocks: before the file is closed or another opened in its place.
    void Reset();

private:
    std::size_t FWidth;
    std::int64_t FFirst = 0, FCount = 0;
    std::int64_t FRecords = 0, FBack = 0;
    TScanBuffer FBlock;
};

// The records of a data file of the run where they lie in a mapping of the file, so
// that a record met again (the horse of many rows, the race of its runners) costs no
// read. Rows past the mapped length (written since) and a file that cannot be mapped
// are read instead.
class TRecordMap
{
public:
    TRecordMap() = default;
    TRecordMap(const TRecordMap&) = delete;
    TRecordMap& operator=(const TRecordMap&) = delete;

    // The file through the mapping the store keeps of it from run to run while it stays as
    // it was (KeptMapping): once an earlier run has looked at its pages, every row is
    // looked at there, near or not. near: rows further than this from the last one asked
    // for are read, not looked at in the mapping (0: none).
    void MapKept(TStoreFile& file, std::size_t width, std::int64_t near);
    // Looks at the mapping of another map (kept by it) and reads through this file.
    void Borrow(const TRecordMap& from, TStoreFile& file);
    void Unmap();
    // Whether the bytes lie in the mapping.
    bool Holds(std::string_view bytes) const
    {
        return FData && bytes.data() >= FData && bytes.data() + bytes.size() <= FData + FSize;
    }
    void SetNear(std::int64_t near) { FNear = near; }
    // The record of the row: 0, or -902 when it is not wholly there. A mapped record
    // stays valid until Unmap, a read one until the next read through this map.
    int View(std::int64_t row, std::string_view& out);

private:
    TStoreFile* FFile = nullptr;
    std::size_t FWidth = 0;
    std::shared_ptr<TKeptView> FKept; // held while the run reads
    const char* FData = nullptr;      // the mapping looked at: FKept's or a borrowed one
    std::size_t FSize = 0;
    std::string FRead;
    std::int64_t FNear = 0, FLast = 0;
    bool FPresent = false; // the pages are in the page tables: no row is read
};

// A per-run cache keyed by pedigree number: open addressing in one array grown by
// doubling, so that an entry costs no allocation of its own.
template <typename T> class TNumberTable
{
public:
    // The value of the key, or nullptr.
    T* Find(std::uint64_t key)
    {
        if (FSlots.empty()) return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & FMask) {
            TSlot& s = FSlots[i];
            if (s.Key == key + 1) return &s.Value;
            if (s.Key == 0) return nullptr;
        }
    }
    // Adds the key with its value; the key must not be there yet.
    void Add(std::uint64_t key, const T& value)
    {
        if ((FCount + 1) * 4 > FSlots.size() * 3) Grow();
        for (std::size_t i = Home(key);; i = (i + 1) & FMask) {
            TSlot& s = FSlots[i];
            if (s.Key != 0) continue;
            s.Key = key + 1;
            s.Value = value;
            ++FCount;
            return;
        }
    }
    void Clear()
    {
        FSlots.clear();
        FCount = 0;
        FMask = 0;
    }

private:
    struct TSlot
    {
        std::uint64_t Key = 0; // the number plus one; 0: free
        T Value{};
    };
    std::size_t Home(std::uint64_t key) const
    {
        return static_cast<std::size_t>(((key + 1) * 0x9E3779B97F4A7C15ULL) >> 32) & FMask;
    }
    void Grow()
    {
        std::vector<TSlot> old = std::move(FSlots);
        FSlots.assign(old.empty() ? 1024 : old.size() * 2, TSlot{});
        FMask = FSlots.size() - 1;
        FCount = 0;
        for (const TSlot& s : old)
            if (s.Key != 0) Add(s.Key - 1, s.Value);
    }

    std::vector<TSlot> FSlots;
    std::size_t FCount = 0, FMask = 0;
};

// One statistics run: the choice of scan has been made, the conditions read; the scans
// walk the store's indexes, test each candidate and hand every accepted runner to the
// row sink. Index files stay open as the read layer keeps them; the run opens RA, HR,
// UM, NU and NC (OpenStatisticsFiles) and the runner files as it goes.
class TRaceResultScan
{
public:
    TRaceResultScan(TReadStructure& rs, TKensakuJoken& kensaku, const _RaceResultJoken& joken,
                    const TRaceResultSearchBoxes& boxes, const TFukusuJoSet& courses);
    ~TRaceResultScan();
    TRaceResultScan(const TRaceResultScan&) = delete;
    TRaceResultScan& operator=(const TRaceResultScan&) = delete;

    void SetRunHooks(const TRunHooks& hooks) { FHooks = hooks; }
    // The threads a runner, race or payout scan (and the horse scan's pass over the horse
    // files) may use, and the fewest index entries worth a piece of its own; a walk too
    // short for two pieces runs on the calling thread. By default one thread per core.
    void SetThreads(unsigned threads, std::int64_t pieceEntries);
    void SetView(const TRaceResultScanView& view) { FView = view; }
    void SetRowSink(TRaceResultRowSink sink) { FSink = std::move(sink); }
    // Takes the rows in batches instead of one by one (the row sink is then not called).
    void SetRowsSink(TRaceResultRowsSink sink) { FRowsSink = std::move(sink); }
    // Takes the rows as rows made ready, made on the scan threads (the row sinks are then
    // not called).
    void SetBatchSink(TRaceResultBatchSink sink) { FBatchSink = std::move(sink); }

    // 0, or the code of a missing file after its message. A store without NC still runs.
    int OpenStatisticsFiles();
    // Closes the data files of the run, the runner files included.
    int CloseStatisticsFiles();
    // The scan of the kind; 0, -900 (no start), -901 (cancelled) or a read failure.
    int Run(int scanKind);

    int ScanByRunner();
    int ScanByRace();
    int ScanByPayout();
    int ScanByHorse();
    int ScanHorsesUM();
    int ScanHorsesNU();
    // -900 until the horse gave a row, then 0.
    int ScanRunsOfHorse();

    // The tests: 0 passes. The horse tests give -902 for a horse not in the file and
    // -999 after an exception (logged).
    int TestRaceKey();
    int TestRunner();
    int TestRace();
    int TestPayout();
    int ExtractionUM();
    int ExtractionNU();

    bool IsCourseInArea(std::string_view course) const;
    bool IsCourseChosen(std::string_view course) const;
    bool AllCoursesChosen() const { return FAllChosen; }
    static std::string ToMatchName(std::string_view text);

    // key: bytes 11-26 of a runner, race or payout record.
    void SetCurrentRace(std::string_view key);
    void SetCurrentHorse(std::string_view ketto);

    int ScanKind() const { return FScanKind; }
    void SetScanKind(int kind) { FScanKind = kind; }
    int HitCount() const { return FHitCount; }
    bool Canceled() const { return FCanceled; }

    // The runner and race records the tests look at when the run has not read its own
    // (tests set them).
    std::string Runner, RA;
    const std::string& NC() const { return *FNC; }

private:
    struct TPiece;
    struct TShared;
    // A scan thread's scan: its own read layer for the data files and its own condition
    // set; the indexes, images and mappings are the parent's, looked at, never changed.
    TRaceResultScan(const TRaceResultScan& parent, TReadStructure& own, TKensakuJoken& kensaku);
    TRaceResultScan(TReadStructure& rs, TReadStructure& indexes, TKensakuJoken& kensaku, const _RaceResultJoken& joken,
                    const TRaceResultSearchBoxes& boxes, const TFukusuJoSet& courses);
    unsigned ThreadCount() const;
    std::int64_t PieceEntries() const;
    void OpenLike(const TRaceResultScan& parent);
    // The walk from the index entry first to end split over threads, the rows handed on
    // in index order as each piece is done: 0, -901 or a read failure.
    int RunThreads(int kind, TIndexFile& index, std::int64_t first, std::int64_t end);
    // The runner, race or payout walk of the index from first to the end date: on threads
    // when it is long enough; the failure or no rows told.
    int Walk(int kind, TIndexFile& index, std::int64_t first, const std::string& end);
    int ScanRange(int kind, std::int64_t first, std::int64_t end);
    // One piece of the walk of the kind on a scan thread; the rows go to FOut.
    int ScanPiece(int kind, std::int64_t first, std::int64_t end);
    int RunnerRange(std::int64_t first, std::int64_t end);
    int RaceRange(bool payout, std::int64_t first, std::int64_t end);
    bool Threaded(std::int64_t entries) const;
    // The first entry at or after from whose date lies after the date.
    std::int64_t DateEnd(TIndexFile& index, std::int64_t from, const std::string& date);
    void ReadFailure(int code);
    // The bytes where they stay for the hand-over: in a mapping, or copied into the piece
    // (last: the piece's last copy of the kind, shared when it holds the same).
    std::string_view Lasting(std::string_view bytes, std::string_view& last);
    std::int64_t FindHorse(bool local);

    struct THorseVerdict
    {
        int Result = 1; // 1: not tried yet
        std::int64_t Row = -1;
    };

    // Index entries of every scan: per time slice the progress, the hit count, pending
    // window messages and the cancel button. True when the scan is to stop.
    bool Tick();
    bool ThreadTick();
    void FlushProgress();
    // A scan thread's row into its piece, or a row of a batch.
    void CollectRow();
    // The rows of the batch being collected on the calling thread to the rows sink.
    void FlushBatch();
    void Cancel();
    void NoDataMessage();
    int AcceptRunner(bool testPayout);
    void HandRow();
    int ExtractHorse(bool local);
    int TestRaceRecord();
    bool SwitchFile(bool se, std::string_view tag);
    int ReadRunner(bool se, std::int64_t row);
    // The runner being tested: its bytes in the block read, or Runner.
    std::string_view RunnerBytes() const;
    // Copies a runner that passed its tests into Runner.
    void TakeRunner();
    // The race record being tested: where it lies in the run's mapping, or RA.
    std::string_view RABytes() const;
    // The payout record of the race being tested into FHRView; false when it has none.
    bool FindPayout();
    // The horse record of the row in FUMRow or FNURow into its view; false when it
    // cannot be read.
    bool HorseRecord(bool local);
    // The record of the row into the view of UM or NU: 0 or -902.
    int ViewHorse(bool local, std::int64_t row);
    struct TNameVerdicts
    {
        std::unordered_map<std::string, bool> Verdicts; // by the field's bytes
        std::string Key;
    };
    static bool NameTest(TKensakuJoken& kensaku, TNameVerdicts& verdicts, std::string_view field,
                         bool (TKensakuJoken::*test)(std::string_view) const);
    int TestHorse(std::string_view horse);
    static int TestHorseWith(TKensakuJoken& kensaku, std::array<TNameVerdicts, 4>& names, std::string_view horse);
    // The same on the tested fields of a horse record, packed (HorseFieldsWidth bytes).
    static constexpr std::size_t HorseFieldsWidth = 1 + 6 + 2 + 36 * 4 + 72;
    static int TestHorseFields(TKensakuJoken& kensaku, std::array<TNameVerdicts, 4>& names, const char* fields);
    // TestHorse on every record of UM or NU, read in file order in large blocks.
    void TestHorseFile(bool local);
    // The row of the race being tested in the RA or HR index, walked in race order
    // from pos; -1 when the index has none.
    std::int64_t FollowRace(TIndexFile& index, std::int64_t& pos);
    int ScanRaces(bool payout);
    int ScanHorses(bool local);
    int ScanRunnersOfRace();
    std::int64_t SeekSDRace(std::string_view raceKey);
    void LoadIndexImage(TIndexFile& file);
    std::string RaceKey12() const;
    // Whether the record (runner, race or payout) is of the race being tested.
    bool IsCurrentRace(std::string_view record) const;
    // Whether TestRaceKey last turned down these four bytes of course and race number.
    bool KeyTurnedDown(const char* courseAndNumber) const;
    void SetRace(std::string_view date8, std::string_view course, std::string_view raceNum);
    bool HorseKeyNumber(std::uint64_t& key) const;

    TReadStructure& FRS; // the data files of this scan
    TReadStructure& FIx; // the indexes: the parent's for a scan thread
    TKensakuJoken& FKensaku;
    const _RaceResultJoken& FJ;
    const TRaceResultSearchBoxes& FB;
    TFukusuJoSet FCourses;
    TFukusuJoArea FArea = faNone;
    bool FAllChosen = true;
    TRunHooks FHooks;
    TRaceResultScanView FView;
    TRaceResultRowSink FSink;
    TRaceResultRowsSink FRowsSink;
    TRaceResultBatchSink FBatchSink;
    bool FMakeRows = false; // the rows are made ready as they are found (a batch sink's run)
    int FScanKind = rskRunner;
    int FHitCount = 0;
    bool FCanceled = false;
    unsigned FThreads = 0;
    std::int64_t FPieceEntries = 0;
    // A scan thread's: the run's shared state, and the piece its rows go to.
    TShared* FShared = nullptr;
    TPiece* FOut = nullptr;
    bool FFailureShown = false;
    // A record an index names was not wholly there: the run ends as failed.
    bool FDamaged = false;

    // Condition switches taken from the boxes once.
    bool FRaceNumRange = false, FRaceNum1 = false, FPopularAny = false, FBataiAny = false, FRaceName = false,
         FDistanceRange = false, FDistance1 = false, FTosuRange = false, FTosu1 = false, FTosuAny = false,
         FKyakusitu = false, FJoken = false, FJokenCentral = true, FGrade = false;
    int FKyakusituIndex = 0;
    TSearchGradeRule FGradeRule = grNone;

    // The race being tested: course, race number, and those after the date.
    std::string FCourse, FRaceNum;
    std::string FRaceKey; // date, course, race number
    // The verdict of TestRaceKey on the course and race number it last tested.
    std::string FKeyCourse, FKeyRaceNum;
    bool FKeyTested = false;
    int FKeyVerdict = 0;
    std::string FCurrentHorse;
    std::string FCurrentDataFile;
    // The verdict of the race-level steps of TestRace for the race in FVerdictKey.
    std::string FVerdictKey;
    int FRaceVerdict = -900;

    // Per-run caches: the horse tests by pedigree number, local trainers by code.
    TNumberTable<THorseVerdict> FUMVerdicts, FNUVerdicts;
    std::int64_t FUMRow = -1, FNURow = -1; // the rows of the horse views (-1 zero bytes)
    std::unordered_map<std::string, std::string> FNCCache;
    std::string FNCCode; // the code of the record in FNCLast
    const std::string* FNCLast = nullptr;
    TNumberTable<const std::string*> FNCByNumber; // the records of codes of digits
    const std::string* FNC;
    TNumberTable<char> FDoneHorses;
    // The verdicts of the name tests of the horses: breeder, father, the father's
    // father, the mother's father.
    std::array<TNameVerdicts, 4> FNameVerdicts;
    std::unordered_set<std::string> FDoneOthers; // numbers that are not digits

    // The data files of the run mapped, and the records being tested where they lie.
    TRecordMap FRAMap, FHRMap, FUMMap, FNUMap;
    std::string_view FRAView, FHRView, FUMView, FNUView;
    std::int64_t FUMViewRow = -1, FNUViewRow = -1; // the rows in the horse views
    std::int64_t FRAPos = 0, FHRPos = 0;           // where FollowRace last stood
    // The horse scan's verdicts by row of UM and NU (1 passes); empty when not made.
    std::vector<char> FUMRowVerdicts, FNURowVerdicts;

    TScanIndexCursor FSDCursor, FSECursor;
    TRecordBlockReader FRunnerReader{StoreWidth::SE};
    std::vector<TIndexFile*> FLoadedImages;
    std::string FKey, FName, FKigo, FZeroUM, FZeroNU, FZeroNC;
    std::chrono::steady_clock::time_point FLastSlice;
    std::int64_t FPendingSteps = 0;
    unsigned FTickCount = 0;
    bool FNCOpen = false;
    std::string_view FRunnerView;
};
