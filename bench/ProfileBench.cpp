// The horse profile's header and race record for many horses of a store of many years,
// beside the floor: the same offspring, horse-master, runner and race records read at
// rows found beforehand.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RaceStoreBench.h"
#include "people/ClassKyosobaProfile.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace
{

// Times loading the profile header and race record for a spread of horses, then the bare record
// reads behind them. Both benchmarks take their horses from the same SpreadEntries call, so they
// work on the same keys. FindRows looks up the row numbers before the floor's timed loop starts,
// and that loop then opens files and reads by row without searching an index itself.
constexpr int HorseCount = 10000;

// The race of a runner record: date and course, then the race number.
constexpr TRecordField SEDateCourse{11, 10};
// Bytes 21 to 24 lie between the two fields and are left out: 10 characters plus 2 make the 12
// that FindRA is given.
constexpr TRecordField SERaceNum{25, 2};

void BM_ProfileLoad(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state)
    const std::vector<std::string> horses = RaceBench::SpreadEntries(store->Rs->fsUMIdx, HorseCount, 10);
    TKyosobaProfile profile(store->Rs.get());
    profile.SetCurrentYear(2024);
    std::vector<TSeisekiRow> rows;
    std::string title;
    std::int64_t runs = 0;
    for (auto _ : state) {
        for (const std::string& k : horses) {
            benchmark::DoNotOptimize(profile.LoadProfile(k, k.substr(0, 4), 0));
            profile.FillSeiseki(k, rows, title);
            runs += static_cast<std::int64_t>(rows.size());
        }
    }
    state.counters["horses"] = benchmark::Counter(static_cast<double>(horses.size()), benchmark::Counter::kIsRate);
    state.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProfileLoad)->Apply(RaceBench::YearsArgs);

// The rows of what one profile reads, found outside the timed part.
struct TProfileRows
{
    std::string Ketto;
    std::int64_t SK = -1, UM = -1, NU = -1;
    std::vector<std::int64_t> SE, RA;
};

std::vector<TProfileRows> FindRows(TReadStructure& rs, const std::vector<std::string>& horses)
{
    std::vector<TProfileRows> out;
    rs.OpenRA();
    for (const std::string& k : horses) {
        TProfileRows p;
        p.Ketto = k;
        // The first four characters of the key choose the offspring file. If it cannot be opened,
        // SK stays -1 and the floor skips that read.
        if (rs.OpenSK(k.substr(0, 4)) == 0) p.SK = rs.FindSK(k);
        rs.CloseSK();
        p.UM = rs.FindUM(k);
        p.NU = rs.FindNU(k);
        std::string rec;
        if (rs.OpenSE(k) == 0) {
            // Starts at the first index entry not below k and has no end test of its own: a null
            // entry or a different 10-character key ends the loop. A horse without runs therefore
            // stops at the first entry looked at.
            for (std::int64_t n = rs.LowerBoundIndex(rs.fsSEIdx, 10, k);; ++n) {
                const char* e = rs.fsSEIdx.Entry(n);
                if (!e || std::string_view(e, 10) != k) break;
                const std::int64_t row = EntryRow(e, IdxLayout::SE);
                if (rs.ReadSE(row, rec) != 0) break;
                p.SE.push_back(row);
                const std::int64_t ra =
                    rs.FindRA(std::string(SEDateCourse.Of(rec)) + std::string(SERaceNum.Of(rec)));
                // A run whose race is not found adds no RA row, so RA can be shorter than SE and
                // the two do not pair up by position.
                if (ra >= 0) p.RA.push_back(ra);
            }
        }
        rs.CloseSE();
        out.push_back(std::move(p));
    }
    rs.CloseRA();
    return out;
}

void BM_ProfileLoadFloor(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state)
    TReadStructure& rs = *store->Rs;
    const std::vector<TProfileRows> all = FindRows(rs, RaceBench::SpreadEntries(rs.fsUMIdx, HorseCount, 10));
    std::string rec;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const TProfileRows& p : all) {
            // The checks run left to right, so the file is opened only when a row is known, and
            // bytes grows only after a successful read. Opening and closing for each horse is part
            // of the timed work.
            if (p.SK >= 0 && rs.OpenSK(p.Ketto.substr(0, 4)) == 0 && rs.ReadSK(p.SK, rec) == 0)
                bytes += static_cast<std::int64_t>(rec.size());
            rs.CloseSK();
            if (p.UM >= 0 && rs.OpenUM() == 0 && rs.ReadUM(p.UM, rec) == 0) bytes += static_cast<std::int64_t>(rec.size());
            rs.CloseUM();
            if (p.NU >= 0 && rs.OpenNU() == 0 && rs.ReadNU(p.NU, rec) == 0) bytes += static_cast<std::int64_t>(rec.size());
            rs.CloseNU();
            if (!p.SE.empty() && rs.OpenSE(p.Ketto) == 0)
                for (std::int64_t row : p.SE)
                    if (rs.ReadSE(row, rec) == 0) bytes += static_cast<std::int64_t>(rec.size());
            rs.CloseSE();
            if (rs.OpenRA() == 0)
                for (std::int64_t row : p.RA)
                    if (rs.ReadRA(row, rec) == 0) bytes += static_cast<std::int64_t>(rec.size());
            rs.CloseRA();
        }
    }
    state.counters["horses"] = benchmark::Counter(static_cast<double>(all.size()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProfileLoadFloor)->Apply(RaceBench::YearsArgs);

} // namespace
