// The post-import sort and the index rebuild at store scale: an unsorted SE split
// file of 200,000 runners, and SE.IDX with SD.IDX over 2,000,000 runners (ten years
// of both services). Each sits beside a plain read and write of the same bytes, the
// floor no sort can beat. Inputs are generated once; records carry valid keys only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "platform/RunHooks.h"
#include "store/ClassMakeIndex.h"
#include "store/ClassReadStructure.h"
#include "store/ClassSortFileName.h"
#include "store/RbtreeBynaryIndexSE.h"
#include "store/RbtreeFileIO.h"

namespace fs = std::filesystem;

namespace {

// The length of one record in bytes, with the CR LF that PutRunner puts into its last two.
constexpr std::size_t SE = 555;
constexpr int SortRecords = 200000;
// Each runner is written once to an SE and once to an SD file, so the store takes 2 x 2,000,000 x
// 555 = 2,220,000,000 bytes of the temporary folder.
constexpr int RebuildRunners = 2000000;

// A temporary folder that serves as the program folder for as long as the object lives. Create it
// before asking for a data path, so that the path is formed under its scope.
class TSortBenchFolder
{
public:
    explicit TSortBenchFolder(const char* name)
    {
        std::string templ = (fs::temp_directory_path() / (std::string("hoofline-") + name + "-XXXXXX")).string();
        if (!mkdtemp(templ.data())) std::abort();
        Path = templ;
        FScope = std::make_unique<TProgramFolderScope>(Path);
    }
    ~TSortBenchFolder()
    {
        // The scope ends before its folder is deleted; left to the member's own destruction, it
        // would end only afterwards.
        FScope.reset();
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Path;

private:
    std::unique_ptr<TProgramFolderScope> FScope;
};

// A runner with its race (index r) and horse (index h); the rest is blank.
void PutRunner(char* rec, int r, int h)
{
    std::memset(rec, ' ', SE);
    char head[41];
    // For r = 25001 and h = 37 the race is on 2015-03-25, with 02 at offset 19 and 05 at offset
    // 25; the horse gets 02 at offset 28 and 2010100002 at offset 30. h / 16 must stay below
    // 100,000, or the number outgrows its five digits and the head its 40 bytes.
    const int year = 2014 + r / 20000, month = 1 + (r / 1700) % 12, day = 1 + (r / 60) % 28;
    std::snprintf(head, sizeof head, "SE1%04d%02d%02d%04d%02d%02d%02d0101%02d %02d%04d1%05d", 2024, 1, 1, year, month,
                  day, 1 + r % 10, 1 + (r / 10) % 12, 1 + h % 18, 2005 + h % 16, h / 16);
    // Exactly 40 bytes are copied: the terminating null stays out of the record.
    std::memcpy(rec, head, 40);
    rec[SE - 2] = '\r';
    rec[SE - 1] = '\n';
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    TReplacingWriter out(path, path + ".tmp");
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

const std::vector<char>& UnsortedSplitFile()
{
    static const std::vector<char> bytes = [] {
        std::vector<char> b(std::size_t(SortRecords) * SE);
        std::mt19937 rng(5);
        for (int i = 0; i < SortRecords; ++i)
            PutRunner(b.data() + std::size_t(i) * SE, int(rng() % 200000), int(rng() % 40000) * 16);
        return b;
    }();
    return bytes;
}

void BM_SortUnsortedSESplitFile(benchmark::State& state)
{
    TSortBenchFolder folder("sort");
    const std::string path = GetSEDatPath("200");
    const auto& bytes = UnsortedSplitFile();
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works on the file itself, so each iteration needs the unsorted bytes again;
        // writing them is kept out of the time.
        WriteBytes(path, bytes);
        state.ResumeTiming();
        TRbtreeBynaryIndexSE tree;
        if (tree.SortJVFile(path) != 0) state.SkipWithError("sort failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SortUnsortedSESplitFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortFloorReadWrite(benchmark::State& state)
{
    TSortBenchFolder folder("sortfloor");
    const std::string path = GetSEDatPath("200");
    const auto& bytes = UnsortedSplitFile();
    std::vector<char> buf;
    for (auto _ : state) {
        state.PauseTiming();
        // The same untimed write as in the sort benchmark, so both start from a freshly written
        // file.
        WriteBytes(path, bytes);
        state.ResumeTiming();
        ReadWholeFile(path, buf);
        TReplacingWriter out(path);
        out.Write(buf.data(), buf.size());
        out.Commit();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SortFloorReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten years of runners: SE split by birth decade of the horse, SD by race decade,
// both in arrival (race) order as an import leaves them.
struct TRebuildStore
{
    std::string Path;
    std::int64_t DataBytes = 0;
    std::int64_t IndexBytes = 0;

    ~TRebuildStore()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }

    TRebuildStore()
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-rebuild-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        Path = templ;
        // This scope covers only the construction; a benchmark that asks for paths in the store
        // later has to open its own.
        TProgramFolderScope scope(Path);
        // Written straight through one writer per split file: nothing large in memory.
        std::map<std::string, std::unique_ptr<TReplacingWriter>> files;
        auto writer = [&](const std::string& path) -> TReplacingWriter& {
            // The first record for a path finds an empty pointer and creates its writer; later
            // ones reuse it.
            auto& w = files[path];
            if (!w) w = std::make_unique<TReplacingWriter>(path, path + ".tmp");
            return *w;
        };
        std::vector<char> rec(SE);
        for (int i = 0; i < RebuildRunners; ++i) {
            // Ten runners in a row share a race. The product reaches about 15.8 billion, hence 64
            // bits. 7919 has no factor in common with 100,000, so each horse comes up exactly 20
            // times, spread over the whole run.
            const int r = i / 10, h = int((std::int64_t(i) * 7919) % 100000);
            PutRunner(rec.data(), r, h);
            // Offset 30 holds the birth year and offset 11 the race year; three digits name the
            // decade. A horse of 2010 that runs in 2023 goes to SE "201" and SD "202".
            writer(GetSEDatPath(std::string(rec.data() + 30, 3))).Write(rec.data(), SE);
            writer(GetSDDatPath(std::string(rec.data() + 11, 3))).Write(rec.data(), SE);
        }
        for (auto& [path, w] : files) {
            DataBytes += std::int64_t(w->Written());
            w->Commit();
        }
        // 148,000,000 bytes, which the floor benchmark writes as one file.
        IndexBytes = std::int64_t(RebuildRunners) * 37 * 2;
    }
};

TRebuildStore& RebuildStore()
{
    // Built at the first call, which both benchmarks make before their timed loop, and removed at
    // program exit.
    static TRebuildStore store;
    return store;
}

void BM_RebuildSEAndSDIndexes(benchmark::State& state)
{
    auto& store = RebuildStore();
    TProgramFolderScope scope(store.Path);
    TConfig config;
    // The global pointer refers to a local object, so it is set before the read structure is
    // opened and cleared below, before the object goes away.
    Config = &config;
    TReadStructure rs;
    rs.OpenIndexFiles();
    TMakeIndex mi(&rs);
    TRunHooks hooks;
    for (auto _ : state) {
        // Set before each pass, so the second does not depend on what the first left in the flags.
        config.SEImportFlg = config.SDImportFlg = true;
        if (mi.RebuildIndexes(hooks, TSortView{}, true) != 0) state.SkipWithError("rebuild failed");
    }
    rs.CloseIndexFiles();
    Config = nullptr;
    // Only the data bytes are counted, here and in the floor, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * store.DataBytes);
}
BENCHMARK(BM_RebuildSEAndSDIndexes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_RebuildFloorReadWrite(benchmark::State& state)
{
    auto& store = RebuildStore();
    std::vector<char> buf;
    for (auto _ : state) {
        for (const char* kind : {"SE", "SD"}) {
            const fs::path dir = fs::path(store.Path) / "Data" / kind;
            // The folder is read without a program folder scope. Files with other extensions, such
            // as an index, are passed over.
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().extension() == ".DAT") ReadWholeFile(e.path().string(), buf);
        }
        TReplacingWriter out((fs::path(store.Path) / "floor.IDX").string());
        std::vector<char> index(std::size_t(store.IndexBytes), '0');
        out.Write(index.data(), index.size());
        out.Commit();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * store.DataBytes);
}
BENCHMARK(BM_RebuildFloorReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
