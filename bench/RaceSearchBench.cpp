// The race search over a ten-year store (about 175,000 races with their payouts): a
// full-range search by a race-name part and one by a 3連単 payout range, beside the
// floor of reading RA.IDX and every RA record once in index order through the same
// read layer. The store is written once per run in the store's own format below a
// temporary program folder, removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "platform/EventPump.h"
#include "races/ClassRaceSearchJoken.h"
#include "store/ClassReadStructure.h"

namespace fs = std::filesystem;

namespace {

constexpr int Years = 10;
constexpr int FirstYear = 2014;

// Overwrites exactly as many bytes as the value holds, so a record keeps its length while the
// value ends inside it. A value running past the end would lengthen the record and shift the rows
// after it.
void Put(std::string& rec, std::size_t at, std::string_view value)
{
    rec.replace(at, value.size(), value);
}

// Pads with leading zeros to the given width; a longer number is not cut, so callers must keep
// values in range to hold the field width.
std::string Num(long long value, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

// The store of this run: 243 racing days a year, six courses a day, twelve races a
// course, written once.
class TBenchStore
{
public:
    // The function-local static builds the store on the first call, so benchmark functions that
    // run repeatedly, with different iteration counts, share one store. Callers fetch it before
    // their timed loop, which keeps the build out of the measurement.
    static TBenchStore& Get()
    {
        static TBenchStore store;
        return store;
    }
    ~TBenchStore()
    {
        // The index files are closed before their folder is deleted. The error_code overload of
        // remove_all reports failure without throwing out of the destructor.
        Rs.CloseIndexFiles();
        SetProgramFolder(FPrevious);
        std::error_code ec;
        fs::remove_all(FRoot, ec);
    }
    TReadStructure Rs;
    long long Races = 0;

private:
    // The previous folder is captured in the initializer, before the body switches to the
    // temporary one, so the destructor can restore it.
    TBenchStore() : FPrevious(GetProgramFolder())
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-racesearch-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer,
        // and templ then holds the real path.
        if (!mkdtemp(templ.data())) std::abort();
        FRoot = templ;
        SetProgramFolder(FRoot);
        fs::create_directories(fs::path(GetRADatPath()).parent_path());
        fs::create_directories(fs::path(GetHRDatPath()).parent_path());
        std::ofstream ra(GetRADatPath(), std::ios::binary), raIdx(GetRAIdxPath(), std::ios::binary);
        std::ofstream hr(GetHRDatPath(), std::ios::binary), hrIdx(GetHRIdxPath(), std::ios::binary);
        const std::string names[4] = {Utf8ToSjis("ﾀﾞｰﾋﾞｰ"), Utf8ToSjis("オークス"), Utf8ToSjis("Ｃｕｐ　ステークス"),
                                      Utf8ToSjis("特別")};
        std::string raRec(StoreWidth::RA, ' '), hrRec(StoreWidth::HR, ' ');
        for (int year = FirstYear; year < FirstYear + Years; ++year)
            for (int day = 0; day < 243; ++day) {
                // Days are spread over twelve months of at most 21 days, so each date is valid:
                // day 0 gives 0101, day 21 gives 0201 and day 242 gives 1212.
                const std::string date = Num(year, 4) + Num(1 + day / 21, 2) + Num(1 + day % 21, 2);
                for (int course = 1; course <= 6; ++course)
                    for (int race = 1; race <= 12; ++race) {
                        // Courses 1 to 6 become codes 08, 15, 22, 29, 36 and 43. They rise with
                        // the loop, so the twelve-digit keys of date, course and race are written
                        // in ascending order.
                        const std::string key = date + Num(course * 7 % 58 + 1, 2) + Num(race, 2);
                        raRec.assign(StoreWidth::RA, ' ');
                        Put(raRec, 0, "RA7");
                        Put(raRec, 11, key.substr(0, 10));
                        Put(raRec, 21, "0201");
                        Put(raRec, 25, key.substr(10, 2));
                        // The four names take turns in the order 0, 3, 2, 1, so each is on a
                        // quarter of the races.
                        Put(raRec, 572, names[(Races * 7) % 4]);
                        Put(raRec, 697, "1600");
                        Put(raRec, 705, "11");
                        Put(raRec, 883, "16");
                        raRec[StoreWidth::RA - 2] = '\r';
                        raRec[StoreWidth::RA - 1] = '\n';
                        ra << raRec;
                        // Races is the zero-based row of the record just written. RA and HR get
                        // one record per race in the same order, so one number serves both
                        // indexes.
                        raIdx << MakeIndexEntry(key, Races);
                        hrRec.assign(StoreWidth::HR, ' ');
                        Put(hrRec, 0, "HR2");
                        Put(hrRec, 11, key.substr(0, 10));
                        Put(hrRec, 25, key.substr(10, 2));
                        // Payouts are multiples of 10 from 0 to 3999990, scattered rather than
                        // rising: race 1 gets 79190 and race 2 gets 158380.
                        Put(hrRec, 603, "010203" + Num(Races * 7919 % 400000 * 10, 9));
                        hrRec[StoreWidth::HR - 2] = '\r';
                        hrRec[StoreWidth::HR - 1] = '\n';
                        hr << hrRec;
                        hrIdx << MakeIndexEntry(key, Races);
                        ++Races;
                    }
            }
        // Closing flushes the buffered output, so the index files are complete on disk before
        // OpenIndexFiles reads them.
        ra.close();
        raIdx.close();
        hr.close();
        hrIdx.close();
        Rs.OpenIndexFiles();
    }
    std::string FRoot;
    std::string FPrevious;
};

void RunSearch(benchmark::State& state, const TRaceSearchBoxes& boxes)
{
    TBenchStore& store = TBenchStore::Get();
    TRunHooks hooks = MakeRunHooks([] { return false; });
    long long hits = 0;
    for (auto _ : state) {
        // Conditions are rebuilt and the data files reopened on each pass, so the time covers a
        // whole search and not just the scan.
        TRaceSearchJoken joken;
        joken.InitConditions(FirstYear + Years);
        joken.SetConditions(boxes, nullptr, TFukusuJoSet::AllCourses());
        store.Rs.OpenRA();
        store.Rs.OpenHR();
        // Reset on each pass, so the reported counter is the hits of one search, not a sum over
        // iterations.
        hits = 0;
        TRaceScanSink sink;
        sink.Hit = [&](const std::string&) { ++hits; };
        ScanRaceIndex(store.Rs, joken, true, hooks, sink);
        store.Rs.CloseRA();
        store.Rs.CloseHR();
    }
    state.counters["hits"] = static_cast<double>(hits);
    // The rate flag multiplies the store's race count by the iterations and divides by the elapsed
    // time, so the value passed must be the races of a single pass.
    state.counters["races/s"] =
        benchmark::Counter(static_cast<double>(store.Races), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RaceSearchByName(benchmark::State& state)
{
    TRaceSearchBoxes boxes;
    // The box is full-width kana while the stored name is half-width, and the two differ in
    // Shift_JIS bytes.
    boxes.Hondai = Utf8ToSjis("ダービー");
    RunSearch(state, boxes);
}
BENCHMARK(BM_RaceSearchByName)->Unit(benchmark::kMillisecond);

void BM_RaceSearchByPayout(benchmark::State& state)
{
    TRaceSearchBoxes boxes;
    boxes.HaitoRange[7] = true;
    // Race 1, at 79190, and race 2, at 158380, fall on either side of this bound.
    boxes.Haito1[7] = "100000";
    RunSearch(state, boxes);
}
BENCHMARK(BM_RaceSearchByPayout)->Unit(benchmark::kMillisecond);

// The floor: RA.IDX and every RA record once, in index order, through the read layer.
void BM_RaceSearchFloor(benchmark::State& state)
{
    TBenchStore& store = TBenchStore::Get();
    std::string ra;
    long long read = 0;
    for (auto _ : state) {
        store.Rs.OpenRA();
        read = 0;
        for (std::int64_t n = 0;; ++n) {
            const char* e = store.Rs.fsRAIdx.Entry(n);
            // A null entry marks the end of the index and is the loop's only exit.
            if (!e) break;
            if (store.Rs.ReadRA(EntryRow(e, IdxLayout::RA), ra) == 0) ++read;
        }
        store.Rs.CloseRA();
        // Keeps the optimizer from discarding the count, which is not reported anywhere.
        benchmark::DoNotOptimize(read);
    }
    state.counters["races/s"] =
        benchmark::Counter(static_cast<double>(store.Races), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RaceSearchFloor)->Unit(benchmark::kMillisecond);

} // namespace
