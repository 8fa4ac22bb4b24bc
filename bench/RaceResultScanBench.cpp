// The statistics run over a ten-year store of both services (the generator's feed of ten
// years, about 175,000 races and 2,000,000 runners, imported once per run through the
// tools into a program folder below the temporary folder, removed at exit), the rows
// going into the result window's row store: a full-range runner scan (popularity 1 to 3),
// a horse scan (one sire) and a payout scan (３連単 from 100,000 yen). Beside them the
// floor: SD.IDX read once in order and every runner record it names read once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "search/ClassKensakuJoken.h"
#include "search/ClassRaceResultConditions.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRows.h"
#include "search/ClassRaceResultScan.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

#include "RaceStoreBench.h"

namespace fs = std::filesystem;

namespace {

constexpr int ThisYear = 2024;

class TStatsStore
{
public:
    static TStatsStore* Get()
    {
        static std::unique_ptr<TStatsStore> store;
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto s = std::unique_ptr<TStatsStore>(new TStatsStore());
            if (s->Build()) store = std::move(s);
        }
        if (store) {
            SetProgramFolder(store->FProgram);
            Config = &store->FConfig;
        }
        return store.get();
    }
    ~TStatsStore()
    {
        if (Rs) Rs->CloseIndexFiles();
        Rs.reset();
        Config = nullptr;
        std::error_code ec;
        if (!FRoot.empty()) fs::remove_all(FRoot, ec);
    }

    std::unique_ptr<TReadStructure> Rs;

private:
    TStatsStore() = default;

    bool Build()
    {
        if (!RaceBench::MakeBenchRoot("hoofline-statsbench", FRoot)) return false;
        std::error_code ec;
        const std::string tools = fs::read_symlink("/proc/self/exe", ec).parent_path().string() + "/../tools/";
        const std::string feed = FRoot + "/feed";
        FProgram = FRoot + "/program";
        const std::string gen = "'" + tools + "hoofgen' --date 20240106 --years 10 --out '" + feed + "' > /dev/null";
        if (std::system(gen.c_str()) != 0) return false;
        for (const char* service : {"central", "local"}) {
            const std::string import = "'" + tools + "hoofimport' --program-folder '" + FProgram + "' --feed '" +
                                       feed + "' --service " + service + " --setup > /dev/null";
            if (std::system(import.c_str()) != 0) return false;
        }
        fs::remove_all(feed, ec);
        SetProgramFolder(FProgram);
        FConfig.InstallFolder = FProgram;
        Config = &FConfig;
        Rs = std::make_unique<TReadStructure>();
        Rs->OpenIndexFiles();
        return Rs->fsSDIdx.Count() > 0;
    }

    std::string FRoot, FProgram;
    TConfig FConfig;
};

using TSetup = std::function<void(TRaceResultSearchBoxes&, TKensakuJoken&)>;

void RunScan(benchmark::State& state, int kind, const TSetup& setup)
{
    TStatsStore* store = TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the ten-year store could not be made (hoofgen, hoofimport)");
        return;
    }
    TComboMaster combo;
    std::int64_t hits = 0;
    for (auto _ : state) {
        TRaceResultSearchBoxes boxes;
        TKensakuJoken kensaku(ThisYear);
        kensaku.ClearHaito();
        setup(boxes, kensaku);
        for (TRaceSearchCombo* c : {&boxes.Tozai, &boxes.Sex, &boxes.Keiro})
            c->Index = 0;
        CheckRaceResultBoxes(boxes, ThisYear, &combo, kensaku);
        _RaceResultJoken joken;
        SetDefaultConditions(joken, ThisYear);
        std::vector<std::string> lines;
        const TFukusuJoSet courses = TFukusuJoSet::AllCourses();
        ReadConditions(boxes, &combo, courses, joken, lines);
        TRaceResultRows rows(RaceResultColCount);
        TRaceResultRowTexts texts;
        TRaceResultScan scan(*store->Rs, kensaku, joken, boxes, courses);
        scan.SetRowSink([&](int, std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                            std::string_view um, std::string_view ra) {
            MakeRaceResultRow(se, nc, hr, nu, um, ra, texts);
            const int row = rows.AppendRow();
            TTextTable& t = rows.Texts();
            for (int col = 0; col < RaceResultColCount; ++col) {
                const TRaceResultCell& cell = texts.Cells[static_cast<size_t>(col)];
                rows.SetCellId(row, col, cell.Sjis ? t.InternSjis(cell.Text) : t.Intern(cell.Text));
            }
        });
        scan.OpenStatisticsFiles();
        scan.Run(kind);
        scan.CloseStatisticsFiles();
        hits = scan.HitCount();
        benchmark::DoNotOptimize(rows.RowCount());
    }
    const double runners = static_cast<double>(store->Rs->fsSDIdx.Count());
    state.counters["rows"] = static_cast<double>(hits);
    state.counters["runners/s"] =
        benchmark::Counter(runners * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StatsRunnerScanPopular1To3(benchmark::State& state)
{
    RunScan(state, rskRunner, [](TRaceResultSearchBoxes& b, TKensakuJoken&) { b.Popular = {"1", "3", true}; });
}
BENCHMARK(BM_StatsRunnerScanPopular1To3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsHorseScanOneSire(benchmark::State& state)
{
    TStatsStore* store = TStatsStore::Get();
    std::string sire;
    if (store) {
        // The sire of the first central horse of the store: a popular stallion of the feed.
        std::string um;
        if (store->Rs->OpenUM() == 0 && store->Rs->ReadUM(0, um) == 0) sire = TrimSjis(um.substr(214, 36));
        store->Rs->CloseUM();
    }
    RunScan(state, rskHorse, [&](TRaceResultSearchBoxes& b, TKensakuJoken&) { b.Father = sire; });
}
BENCHMARK(BM_StatsHorseScanOneSire)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsPayoutScanTrifecta100k(benchmark::State& state)
{
    RunScan(state, rskPayout, [](TRaceResultSearchBoxes& b, TKensakuJoken&) { b.Haito[7] = {"100000", "", true}; });
}
BENCHMARK(BM_StatsPayoutScanTrifecta100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every SD.IDX entry once in order, and every runner record it names once,
// in file order, in large blocks.
void BM_StatsFloorReadSD(benchmark::State& state)
{
    TStatsStore* store = TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the ten-year store could not be made (hoofgen, hoofimport)");
        return;
    }
    TReadStructure& rs = *store->Rs;
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        std::int64_t entries = 0, bytes = 0;
        TStoreFile& idx = rs.fsSDIdx.Stream();
        for (std::int64_t at = 0;; at += static_cast<std::int64_t>(block.size())) {
            const std::size_t got = idx.ReadAt(at, block.data(), block.size());
            entries += static_cast<std::int64_t>(got / IdxLayout::SD.Width);
            if (got < block.size()) break;
        }
        for (const auto& e : fs::directory_iterator(GetProgramFolder() + "/Data/SD")) {
            TStoreFile f;
            if (!f.Open(e.path().string(), false)) continue;
            for (std::int64_t at = 0;; at += static_cast<std::int64_t>(block.size())) {
                const std::size_t got = f.ReadAt(at, block.data(), block.size());
                bytes += static_cast<std::int64_t>(got);
                if (got < block.size()) break;
            }
        }
        benchmark::DoNotOptimize(entries + bytes);
    }
    state.counters["runners/s"] = benchmark::Counter(static_cast<double>(rs.fsSDIdx.Count()) *
                                                         static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatsFloorReadSD)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
