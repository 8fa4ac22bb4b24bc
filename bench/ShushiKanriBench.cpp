// The history of stakes and returns on the store of both services (StatsStoreBench.h): a first search that
// judges every line and writes the day files back (after its result is ready:
// written_back_ms is when they are all durable), a second one of the same window with
// nothing left to judge, beside the floor: the same history files read once.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "StatsStoreBench.h"
#include "betting/ClassShushiKanri.h"
#include "betting/UnitTohyoLog.h"

namespace {

namespace fs = std::filesystem;

constexpr int LineCount = 100000;

// Day files of the history: lines on the store's races with payouts, spread evenly.
class THistory
{
public:
    static THistory* Get(StatsBench::TStatsStore& store)
    {
        static std::unique_ptr<THistory> history;
        if (!history) {
            history = std::make_unique<THistory>();
            history->Build(*store.Rs);
        }
        return history.get();
    }

    void Build(TReadStructure& rs)
    {
        const std::int64_t races = rs.fsHRIdx.Count();
        for (int i = 0; i < LineCount && races > 0; ++i) {
            const char* e = rs.fsHRIdx.Entry(races * i / LineCount);
            if (!e) continue;
            const std::string key(e, 12);
            std::string legs(54, '0');
            const int a = 1 + i % 12, b = 1 + (i + 5) % 12;
            legs[a - 1] = '1';
            legs[18 + b - 1] = '1';
            const std::string line = "WAGEXLOG001,20240106,0000,10:20,00," + key.substr(0, 8) + "," + key.substr(8, 2) +
                                     "," + key.substr(10, 2) + ",4,0," + legs + ",0,00001,INE*****,1";
            Days[key.substr(0, 8)].push_back(line);
        }
    }
    // Puts the unjudged files back.
    void Write() const
    {
        std::error_code ec;
        fs::remove_all(TohyoLogFolder(), ec);
        std::string error;
        for (const auto& [date, lines] : Days)
            SaveTohyoFile(TohyoRirekiPath(TohyoLogFolder(), "skjra", date), lines, error);
    }

    std::map<std::string, std::vector<std::string>> Days;
};

void Args(benchmark::internal::Benchmark* b)
{
    b->ArgName("years")->Arg(StatsBench::Years())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

void Search(benchmark::State& state, bool judged)
{
    StatsBench::TStatsStore* store = StatsBench::TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    THistory* history = THistory::Get(*store);
    history->Write();
    // The window keeps its logic from one search to the next.
    TShushiKanri window(store->Rs.get());
    if (judged) window.Search(TShushiFilter{});
    if (judged) window.WaitWriteBack();
    std::size_t lines = 0;
    std::chrono::steady_clock::time_point start;
    for (auto _ : state) {
        start = std::chrono::steady_clock::now();
        window.Search(TShushiFilter{});
        lines += window.DetailWork.size();
    }
    // The day files are written back after the result shows: how long after the
    // search's start they are all durable (outside the timing).
    window.WaitWriteBack();
    const std::chrono::duration<double, std::milli> written = std::chrono::steady_clock::now() - start;
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.counters["files_rewritten"] = window.RewrittenFiles;
    state.counters["written_back_ms"] = written.count();
}

void BM_ShushiKanriFirstSearch(benchmark::State& state)
{
    Search(state, false);
}
BENCHMARK(BM_ShushiKanriFirstSearch)->Apply(Args);

void BM_ShushiKanriSecondSearch(benchmark::State& state)
{
    Search(state, true);
}
BENCHMARK(BM_ShushiKanriSecondSearch)->Apply(Args);

// What a search costs at least: every history file read once.
void BM_ShushiKanriFloor(benchmark::State& state)
{
    StatsBench::TStatsStore* store = StatsBench::TStatsStore::Get();
    if (!store) {
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");
        return;
    }
    THistory* history = THistory::Get(*store);
    history->Write();
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> day;
        for (const auto& entry : history->Days) {
            LoadTohyoFile(TohyoRirekiPath(TohyoLogFolder(), "skjra", entry.first), day);
            lines += day.size();
        }
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShushiKanriFloor)->Apply(Args);

} // namespace
