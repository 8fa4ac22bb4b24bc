// The inbreeding calculator and the name-list builders on a store of ten offspring
// year files (6,000 horses a year) and 60,000 central horses, against reading the
// bytes they touch once (the floor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QDate>

#include "BenchFolder.h"
#include "foundation/UnitGeneral.h"
#include "import/ClassInbreed.h"
#include "import/UnitRecordBlocks.h"
#include "search/ClassSankuScan.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitSankuRecord.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway store in a temp folder and times the inbreeding, list and offspring search
// code against plain reads of the same year files. Store() makes one TInbreedStore on its first
// call, and later calls share it with its index files open. The constructor writes year files for
// Y - 10 up to Y - 1, then the central horse file and its index, and only then opens the indexes.
// Single-year benchmarks use Y - 2, which has to stay inside the range written.
constexpr int Years = 10;
constexpr int HorsesPerYear = 6000;

struct TInbreedStore
{
    std::string Path;
    int Y = QDate::currentDate().year();
    TReadStructure Rs;

    TInbreedStore()
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-inbreed-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        Path = templ;
        SetProgramFolder(Path);
        std::mt19937 rnd(11);
        // Ancestors of generation g come from a pool that shrinks with g, so crosses
        // appear in the fourth and fifth generations as in real pedigrees.
        const int pools[5] = {2000, 1500, 800, 300, 120};
        std::string um, umIdx;
        std::int64_t row = 0;
        for (int y = Y - Years; y < Y; ++y) {
            std::string bytes;
            for (int h = 0; h < HorsesPerYear; ++h) {
                char ketto[16];
                // Ten characters: four for the year, a fixed 1 and five for the horse, so year
                // 2024 and h 42 give 2024100042. Rising y and h also put the keys in ascending
                // order, which the index file inherits.
                std::snprintf(ketto, sizeof ketto, "%04d1%05d", y, h);
                std::string rec = MakeSankuRecordFor(ketto, y);
                for (int k = 0; k < SankuLayout::SlotCount; ++k) {
                    int g = 0, first = 0;
                    // Finds the generation of slot k. Generation g holds 2 << g slots and first is
                    // where it begins: 0, 2, 6, 14, 30. For k = 7 the loop steps past slots 0-1
                    // and 2-5 and stops at g = 2. pools has five entries, so k has to stay below
                    // 62.
                    while (k >= first + (2 << g)) {
                        first += 2 << g;
                        ++g;
                    }
                    char num[16], name[40];
                    // Where g is 4, 32 slots draw from 120 ids, which gives about four matching
                    // pairs per pedigree on average (32 * 31 / 2 / 120).
                    const int id = static_cast<int>(rnd() % static_cast<unsigned>(pools[g]));
                    // The generation digit is part of the number, so id 5 gives 1300000005 at g =
                    // 3 and 1400000005 at g = 4, and numbers can only repeat within one
                    // generation. The result has ten characters, the width replaced below.
                    std::snprintf(num, sizeof num, "1%d%08d", g, id);
                    std::snprintf(name, sizeof name, "%-36s",
                                  ("ANCESTOR " + std::to_string(g) + "-" + std::to_string(id)).c_str());
                    const std::size_t at = SankuLayout::KettoBlockOffset + SankuLayout::SlotOffset(k);
                    rec.replace(at, 10, num);
                    rec.replace(at + 10, 36, name);
                }
                bytes += rec;
                std::string m(StoreWidth::UM, ' ');
                m.replace(0, 2, "UM");
                m.replace(11, 10, ketto);
                // The added spaces and the cut to 8 make the value exactly as long as the field it
                // replaces, so the record keeps its width. The next two fields work the same way
                // with 20.
                m.replace(854, 8, "TR" + std::to_string(h % 400) + std::string(8, ' '), 0, 8);
                m.replace(890, 20, "BREEDER " + std::to_string(h % 900) + std::string(20, ' '), 0, 20);
                m.replace(988, 20, "OWNER " + std::to_string(h % 1500) + std::string(20, ' '), 0, 20);
                m.replace(StoreWidth::UM - 2, 2, "\r\n");
                um += m;
                // row counts across all years because um becomes one file. It has to go up once
                // per record appended there, or the index would point at the wrong horse.
                umIdx += MakeIndexEntry(ketto, row++);
            }
            WriteBenchFile(GetSKDatPath(std::to_string(y)), bytes);
        }
        WriteBenchFile(GetUMDatPath(), um);
        WriteBenchFile(GetUMIdxPath(), umIdx);
        for (const std::string& empty : {GetBTDatPath(), GetHNDatPath(), GetBRDatPath(), GetNUDatPath()})
            WriteBenchFile(empty, "");
        Rs.OpenIndexFiles();
    }
    ~TInbreedStore()
    {
        Rs.CloseIndexFiles();
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    static std::string MakeSankuRecordFor(const std::string& ketto, int year)
    {
        std::string sk(100, ' ');
        sk.replace(0, 2, "SK");
        sk.replace(11, 10, ketto);
        sk.replace(21, 4, std::to_string(year));
        return MakeSankuRecord(sk);
    }
};

TInbreedStore& Store()
{
    static TInbreedStore store;
    return store;
}

std::int64_t ReadYearFloor(int year)
{
    TStoreFile f;
    f.Open(GetSKDatPath(std::to_string(year)), false);
    std::int64_t sum = 0;
    // One byte of each record goes into the sum, so the result depends on the data read while the
    // work per record stays minimal.
    ForEachStoreRecord(f, StoreWidth::SK, TRunHooks{}, [&](std::string_view rec) { sum += rec[100]; });
    return sum;
}

void BM_InbreedOneYear(benchmark::State& state)
{
    TInbreedStore& s = Store();
    TInbreed in(&s.Rs);
    for (auto _ : state) {
        TStoreFile f;
        f.Open(GetSKDatPath(std::to_string(s.Y - 2)), false);
        int crosses = 0;
        ForEachStoreRecord(f, StoreWidth::SK, TRunHooks{},
                           [&](std::string_view rec) { crosses += in.FindInbreeds(rec); });
        benchmark::DoNotOptimize(crosses);
    }
}
BENCHMARK(BM_InbreedOneYear)->Unit(benchmark::kMillisecond);

void BM_InbreedOneYearFloor(benchmark::State& state)
{
    TInbreedStore& s = Store();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadYearFloor(s.Y - 2));
}
BENCHMARK(BM_InbreedOneYearFloor)->Unit(benchmark::kMillisecond);

void BM_MakeInbreedList(benchmark::State& state)
{
    TInbreed in(&Store().Rs);
    for (auto _ : state)
        benchmark::DoNotOptimize(in.MakeInbreedList());
}
BENCHMARK(BM_MakeInbreedList)->Unit(benchmark::kMillisecond);

void BM_MakeSireLists(benchmark::State& state)
{
    TInbreed in(&Store().Rs);
    for (auto _ : state)
        benchmark::DoNotOptimize(in.MakeSireLists());
}
BENCHMARK(BM_MakeSireLists)->Unit(benchmark::kMillisecond);

void BM_MakeSireListsFloor(benchmark::State& state)
{
    TInbreedStore& s = Store();
    for (auto _ : state)
        for (int y = s.Y - 10; y < s.Y; ++y)
            benchmark::DoNotOptimize(ReadYearFloor(y));
}
BENCHMARK(BM_MakeSireListsFloor)->Unit(benchmark::kMillisecond);

void BM_MakePersonLists(benchmark::State& state)
{
    TInbreed in(&Store().Rs);
    for (auto _ : state)
        benchmark::DoNotOptimize(in.MakePersonLists());
}
BENCHMARK(BM_MakePersonLists)->Unit(benchmark::kMillisecond);

// The offspring search with a sire and an inbreeding condition, over one year file
// and over all ten; the floors above read the same files once.
int SankuSearch(bool allYears)
{
    TInbreedStore& s = Store();
    TSankuControls c;
    c.Year = std::to_string(s.Y - 2);
    c.ZenSedai = allYears;
    // The store names ancestors by generation and id, so this is id 1 of generation 0, while the
    // next line gives only the start of names such as ANCESTOR 3-17.
    c.FatherName = "ANCESTOR 0-1";
    c.InbreedBamei = "ANCESTOR 3";
    TSankuScan scan(s.Rs, c, MakeSankuJoken(c));
    scan.OpenFiles();
    const int r = allYears ? scan.SearchAllYears(ListSankuYearFiles()) : scan.SearchOneYear(c.Year);
    scan.CloseFiles();
    return r + static_cast<int>(scan.Hits().size());
}

void BM_SankuSearchOneYear(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SankuSearch(false));
}
BENCHMARK(BM_SankuSearchOneYear)->Unit(benchmark::kMillisecond);

void BM_SankuSearchAllYears(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SankuSearch(true));
}
BENCHMARK(BM_SankuSearchAllYears)->Unit(benchmark::kMillisecond);

} // namespace
