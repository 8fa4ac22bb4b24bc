// The store at the size of ten years of both services: about 175,000 races and
// 2,000,000 runners. Index images are built once per benchmark in a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "foundation/UnitGeneral.h"
#include "store/UnitRecordTeigi.h"
#include "store/ClassReadStructure.h"

namespace fs = std::filesystem;

namespace {

// Upper bounds for the generated data: RaceKey can repeat a key and RaceIndex drops repeats, while
// the runner index keeps exactly RunnerCount rows.
constexpr std::int64_t RaceCount = 175000;
constexpr std::int64_t RunnerCount = 2000000;
constexpr int WeekNewRunners = 4000;
constexpr int Finds = 100000;

// Owns a temporary folder from construction to destruction; the index files of these benchmarks
// lie below it.
class TBenchFolder
{
public:
    TBenchFolder()
    {
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer; the
        // finished name is then kept in Path.
        std::string templ = (fs::temp_directory_path() / "hoofline-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        Path = templ;
    }
    ~TBenchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Path;
};

TBenchFolder& Folder()
{
    // Made on first use and shared by the benchmarks, so the index images built once stay on disk
    // until the static is destroyed at exit.
    static TBenchFolder folder;
    return folder;
}

std::string RaceKey(std::int64_t i)
{
    // 175,000 distinct races spread over ten years.
    char key[16];
    // Twelve digits: year, month, day, course and race, two each after the year. For i = 17500 the
    // parts are 2015, 12, 22, 08 and 05, giving "201512220805".
    std::snprintf(key, sizeof key, "%04lld%02lld%02lld%02lld%02lld", 2014 + (long long)(i / 17500),
                  1 + (long long)(i / 1459 % 12), 1 + (long long)(i / 49 % 28), 1 + (long long)(i / 12 % 49 % 30),
                  1 + (long long)(i % 12));
    return key;
}

// RA.IDX entries sorted, and the keys in a random order for the finds.
struct TRaceIndex
{
    std::string Bytes;
    std::vector<std::string> Probes;
};

const TRaceIndex& RaceIndex()
{
    static const TRaceIndex index = [] {
        TRaceIndex r;
        std::vector<std::string> keys;
        keys.reserve(RaceCount);
        for (std::int64_t i = 0; i < RaceCount; ++i)
            keys.push_back(RaceKey(i));
        // The entries must ascend for a binary search, and unique removes only neighbours, so the
        // sort comes first.
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        r.Bytes.reserve(keys.size() * 22);
        char row[16];
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // A row is the 12-byte key, its position padded to eight digits and CR LF: 22 bytes,
            // the stride that the lower_bound benchmark relies on.
            std::snprintf(row, sizeof row, "%.8zu", i);
            r.Bytes += keys[i];
            r.Bytes += row;
            r.Bytes += "\r\n";
        }
        // The fixed seed repeats the same probes on each run, and they are drawn from the stored
        // keys, so each one must be found.
        std::mt19937 gen(1);
        for (int i = 0; i < Finds; ++i)
            r.Probes.push_back(keys[gen() % keys.size()]);
        // The scope has to be open before the path is asked for, so that the index is written
        // below the benchmark folder.
        TProgramFolderScope scope(Folder().Path);
        WriteBenchFile(GetRAIdxPath(), r.Bytes);
        return r;
    }();
    return index;
}

// SE.IDX of 2,000,000 runners, kept as a pristine copy beside the working file.
const std::string& PristineSEIndex()
{
    // Two million rows are generated and sorted once; later calls only return the path of the
    // finished file.
    static const std::string path = [] {
        std::vector<std::string> keys;
        keys.reserve(RunnerCount);
        std::mt19937 gen(2);
        for (std::int64_t i = 0; i < RunnerCount; ++i) {
            char key[40];
            // The key is 27 characters: a ten-digit horse number, the 12-digit race, a two-digit
            // runner number and "201". With eight digits of position and CR LF a row takes 37
            // bytes, as reserved below.
            std::snprintf(key, sizeof key, "20%02u%06u%s%02u201", 10 + gen() % 14, gen() % 1000000,
                          RaceKey(static_cast<std::int64_t>(gen() % RaceCount)).c_str(), 1 + gen() % 18);
            keys.emplace_back(key);
        }
        std::sort(keys.begin(), keys.end());
        std::string bytes;
        bytes.reserve(keys.size() * 37);
        char row[16];
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::snprintf(row, sizeof row, "%.8zu", i);
            bytes += keys[i];
            bytes += row;
            bytes += "\r\n";
        }
        std::string p = Folder().Path + "/SE.IDX.pristine";
        WriteBenchFile(p, bytes);
        return p;
    }();
    return path;
}

std::vector<std::string> WeekOfRunners()
{
    // One record buffer is reused: the fixed fields are set once, the others are overwritten on
    // each pass, and push_back stores a copy.
    std::vector<std::string> recs;
    std::mt19937 gen(3);
    std::string rec(555, ' ');
    rec.replace(0, 3, "SE1");
    rec.replace(3, 8, "20240601");
    for (int i = 0; i < WeekNewRunners; ++i) {
        char ketto[16];
        std::snprintf(ketto, sizeof ketto, "20%02u%06u", 10 + gen() % 14, gen() % 1000000);
        char race[16];
        // Date, course and race in one text, cut into three fields below. For i = 2500 it is
        // "202406020605": 2 June, course 06, race 05. The year 2024 lies outside the pristine
        // index's 2014 to 2023, so no new key is there already.
        std::snprintf(race, sizeof race, "202406%02u%02u%02u", 1 + i / 2000, 5 + i % 3, 1 + i % 12);
        rec.replace(11, 8, race, 8);
        rec.replace(19, 2, race + 8, 2);
        rec.replace(25, 2, race + 10, 2);
        rec.replace(28, 2, "01");
        rec.replace(30, 10, ketto);
        recs.push_back(rec);
    }
    return recs;
}

void BM_InsertWeekIntoSEIndex(benchmark::State& state)
{
    const std::string& pristine = PristineSEIndex();
    const std::vector<std::string> week = WeekOfRunners();
    TProgramFolderScope scope(Folder().Path);
    for (auto _ : state) {
        // The insertions change the working file, so each iteration starts from a fresh copy of
        // the pristine index, made while the clock is stopped.
        state.PauseTiming();
        fs::create_directories(fs::path(GetSEIdxPath()).parent_path());
        fs::copy_file(pristine, GetSEIdxPath(), fs::copy_options::overwrite_existing);
        TReadStructure rs;
        rs.OpenSEIndex();
        state.ResumeTiming();
        int added = 0;
        for (const std::string& rec : week)
            added += rs.SetIndexSE(rec) == 1;
        // Flushed inside the timed part, so the cost of writing the changes out is counted with
        // the insertions.
        rs.FlushIndexFiles();
        benchmark::DoNotOptimize(added);
        state.PauseTiming();
        rs.CloseSEIndex();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * WeekNewRunners);
}
BENCHMARK(BM_InsertWeekIntoSEIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindRacesInFile(benchmark::State& state)
{
    // Called before anything is opened: the first call writes the index file that OpenRAIndex then
    // reads.
    const TRaceIndex& index = RaceIndex();
    TProgramFolderScope scope(Folder().Path);
    TReadStructure rs;
    rs.OpenRAIndex();
    std::int64_t misses = 0;
    for (auto _ : state)
        for (const std::string& key : index.Probes)
            misses += rs.FindRA(key) < 0;
    // Every probe is a stored key: a miss means the benchmark searched another store.
    if (misses) state.SkipWithError("the index did not hold the probed races");
    state.SetItemsProcessed(state.iterations() * Finds);
    rs.CloseRAIndex();
}
BENCHMARK(BM_FindRacesInFile)->Unit(benchmark::kMillisecond);

void BM_FindRacesInImage(benchmark::State& state)
{
    const TRaceIndex& index = RaceIndex();
    TProgramFolderScope scope(Folder().Path);
    TReadStructure rs;
    rs.OpenRAIndex();
    // The one difference from the file benchmark: the index is loaded before the loop, so the load
    // itself is not timed.
    rs.fsRAIdx.LoadImage();
    std::int64_t misses = 0;
    for (auto _ : state)
        for (const std::string& key : index.Probes)
            misses += rs.FindRA(key) < 0;
    // Every probe is a stored key: a miss means the benchmark searched another store.
    if (misses) state.SkipWithError("the index did not hold the probed races");
    state.SetItemsProcessed(state.iterations() * Finds);
    rs.CloseRAIndex();
}
BENCHMARK(BM_FindRacesInImage)->Unit(benchmark::kMillisecond);

// The floor: std::lower_bound over the same entries in memory.
void BM_FindRacesLowerBoundFloor(benchmark::State& state)
{
    const TRaceIndex& index = RaceIndex();
    const char* base = index.Bytes.data();
    const std::size_t count = index.Bytes.size() / 22;
    // lower_bound needs a sequence to walk, so row numbers stand in for the 22-byte rows and the
    // comparison looks up the bytes.
    std::vector<std::size_t> positions(count);
    for (std::size_t i = 0; i < count; ++i)
        positions[i] = i;
    for (auto _ : state) {
        for (const std::string& key : index.Probes) {
            auto it =
                std::lower_bound(positions.begin(), positions.end(), key, [&](std::size_t p, const std::string& k) {
                    // Only the 12 key bytes are compared; the position and the line end that
                    // follow are no part of the order.
                    return std::memcmp(base + p * 22, k.data(), 12) < 0;
                });
            benchmark::DoNotOptimize(it);
        }
    }
    state.SetItemsProcessed(state.iterations() * Finds);
}
BENCHMARK(BM_FindRacesLowerBoundFloor)->Unit(benchmark::kMillisecond);

} // namespace
