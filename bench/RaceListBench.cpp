// The racing-day choice and the race list on the store of many years: the racing-day
// list beside reading the same RA records once, and a search-hit list holding every
// race of the store filled and sorted by two user keys, beside std::stable_sort of the
// same keys in memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>

#include "BenchApplication.h"
#include "RaceStoreBench.h"
#include "foundation/UnitGeneralCodes.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassRaceIchiran.h"
#include "races/ClassSelectKaisaibi.h"
#include "races/FormRaceIchiran.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace
{

// Every RA record of the store in index order.
std::vector<std::string> AllRaces(TReadStructure& rs)
{
    std::vector<std::string> races;
    std::string ra;
    rs.OpenRA();
    for (std::int64_t n = 0;; ++n) {
        const char* e = rs.fsRAIdx.Entry(n);
        if (!e) break;
        const std::string_view entry(e, IdxLayout::RA.Width);
        if (rs.ReadRA(IdxRA::Row.AsInt(entry), ra) == 0) races.push_back(ra);
    }
    rs.CloseRA();
    return races;
}

void BM_KaisaibiList(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state);
    std::vector<TKaisaibiRow> rows;
    for (auto _ : state)
        ReadKaisaibiList(*store->Rs, 0, rows);
    state.counters["days"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_KaisaibiList)->Apply(RaceBench::YearsArgs);

// The floor: the RA records of the same 365 days, read once from the end of RA.IDX.
void BM_KaisaibiListFloor(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state);
    TReadStructure& rs = *store->Rs;
    std::string ra;
    std::int64_t read = 0;
    for (auto _ : state) {
        rs.OpenRA();
        read = 0;
        int days = 0;
        std::string lastDate;
        for (std::int64_t n = rs.fsRAIdx.Count() - 1; n >= 0; --n) {
            const char* e = rs.fsRAIdx.Entry(n);
            if (!e) break;
            const std::string_view entry(e, IdxLayout::RA.Width);
            if (entry.substr(0, 8) != lastDate) {
                if (++days > KaisaibiMaxDays) break;
                lastDate = entry.substr(0, 8);
            }
            if (rs.ReadRA(IdxRA::Row.AsInt(entry), ra) == 0) ++read;
        }
        rs.CloseRA();
    }
    state.counters["races"] = static_cast<double>(read);
}
BENCHMARK(BM_KaisaibiListFloor)->Apply(RaceBench::YearsArgs);

void BM_RaceListEveryRace(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state);
    if (!HaveApplication()) {
        state.SkipWithError("no widget application");
        return;
    }
    const std::vector<std::string> races = AllRaces(*store->Rs);
    for (auto _ : state) {
        TfrmRaceIchiran list;
        list.SetMode(RaceIchiranSearchMode);
        for (const std::string& ra : races)
            list.AddRaceRecord(ra);
        list.Sort().HeaderClick(RaceIchiranCol::Jomei, false);
        list.Sort().HeaderClick(RaceIchiranCol::RaceNo, true);
        list.SortList();
        benchmark::DoNotOptimize(list.grdList->RowCount());
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(races.size()),
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RaceListEveryRace)->Apply(RaceBench::YearsArgs);

// The floor: the same keys (course name, race number, then date descending and course
// code) sorted in memory.
void BM_RaceListEveryRaceFloor(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state);
    using TKey = std::tuple<std::string, int, std::string, int>;
    std::vector<TKey> keys;
    std::string name;
    for (const std::string& ra : AllRaces(*store->Rs)) {
        CourseCodeToName(RecRA::JyoCD.Of(ra), name);
        keys.emplace_back(name, static_cast<int>(RecRA::RaceNum.AsInt(ra)), std::string(RecRA::Date.Of(ra)),
                          static_cast<int>(RecRA::JyoCD.AsInt(ra)));
    }
    for (auto _ : state) {
        std::vector<TKey> rows = keys;
        std::stable_sort(rows.begin(), rows.end(), [](const TKey& a, const TKey& b) {
            if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
            if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
            if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) > std::get<2>(b);
            return std::get<3>(a) < std::get<3>(b);
        });
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(keys.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RaceListEveryRaceFloor)->Apply(RaceBench::YearsArgs);

} // namespace
