// Opening races the way the entry table and the results view do, without a screen, on
// a store of many years, beside the floor: the same records read at offsets known
// beforehand (outside the timed part).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RaceStoreBench.h"
#include "foundation/UnitGeneral.h"
#include "races/ClassDenma.h"
#include "races/ClassSeiseki.h"
#include "races/UnitRaceWalk.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace {

constexpr int RaceCount = 100;

// The RA records of races with results, spread evenly over the store.
std::vector<std::string> SpreadRaces(TReadStructure& rs)
{
    std::vector<std::string> races;
    const std::int64_t n = rs.fsRAIdx.Count();
    std::string ra;
    for (std::int64_t i = 0; i < n && static_cast<int>(races.size()) < RaceCount;
         i += std::max<std::int64_t>(1, n / (4 * RaceCount))) {
        const char* e = rs.fsRAIdx.Entry(i);
        if (!e || rs.LookupRA(std::string_view(e, 12), ra) != 0) continue;
        if (RecRA::DataKubun.Of(ra) == "7") races.push_back(ra);
    }
    return races;
}

std::string KeyOf(const std::string& ra)
{
    return std::string(RecRace::Year.Of(ra)) + std::string(RecRace::MonthDay.Of(ra)) +
           std::string(RecRace::JyoCD.Of(ra)) + std::string(RecRace::RaceNum.Of(ra));
}

// The race key of a runner record.
std::string RunKey(std::string_view se)
{
    return std::string(RecSE::Date.Of(se)) + std::string(RecSE::JyoCD.Of(se)) + std::string(RecSE::RaceNum.Of(se));
}

// Reads at known places: file, offset, width.
class TFloor
{
public:
    void Add(const std::string& path, std::int64_t row, std::size_t width)
    {
        if (path.empty() || row < 0) return;
        auto [it, added] = FPaths.try_emplace(path, static_cast<int>(FPaths.size()));
        FReads.push_back({it->second, row * static_cast<std::int64_t>(width), width});
    }
    // One race's runners, as the read layer finds them.
    void AddRace(TReadStructure& rs, const std::string& key, std::vector<std::string>* kettos)
    {
        Add(GetRADatPath(), rs.FindRA(key), StoreWidth::RA);
        const std::string sd = GetSDDatPath(key.substr(0, 4));
        WalkRaceSD(rs, key, [&](const char* e, std::int64_t row) {
            Add(sd, row, StoreWidth::SE);
            if (kettos) kettos->emplace_back(e + IdxSD::KettoNum.Offset, IdxSD::KettoNum.Width);
            return true;
        });
    }
    // Every run of a horse (its SE list); gives the records.
    std::vector<std::string> AddRuns(TReadStructure& rs, const std::string& ketto)
    {
        const std::string path = GetSEDatPath(ketto);
        for (std::int64_t n = rs.LowerBoundIndex(rs.fsSEIdx, 10, ketto);; ++n) {
            const char* e = rs.fsSEIdx.Entry(n);
            if (!e || std::string_view(e, 10) != ketto) break;
            Add(path, EntryRow(e, IdxLayout::SE), StoreWidth::SE);
        }
        std::vector<std::string> list;
        rs.ListSE(ketto, list);
        return list;
    }
    void AddKijunTime(TReadStructure& rs, const std::string& key)
    {
        std::string time;
        int position = 0, file = 0;
        if (rs.FindKijunTime(key, time, position, file) == 2)
            Add(GetKijunTimeDatPath(key.substr(0, 4)), position, TKijunTimeStore::StoreRecordLength);
    }

    std::int64_t Read() const
    {
        std::vector<std::unique_ptr<TStoreFile>> files(FPaths.size());
        for (const auto& [path, i] : FPaths) {
            files[static_cast<std::size_t>(i)] = std::make_unique<TStoreFile>();
            files[static_cast<std::size_t>(i)]->Open(path, false);
        }
        std::string buffer(StoreWidth::SK, '\0');
        std::int64_t bytes = 0;
        for (const TRead& r : FReads)
            bytes += static_cast<std::int64_t>(
                files[static_cast<std::size_t>(r.File)]->ReadAt(r.Offset, buffer.data(), r.Width));
        return bytes;
    }

private:
    struct TRead
    {
        int File;
        std::int64_t Offset;
        std::size_t Width;
    };
    std::map<std::string, int> FPaths;
    std::vector<TRead> FReads;
};

void BM_DenmaPastRuns(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state)
    const std::vector<std::string> races = SpreadRaces(*store->Rs);
    auto d = std::make_unique<TDenmaData>();
    d->SetReadStructure(store->Rs.get());
    std::int64_t runs = 0;
    for (auto _ : state) {
        for (const std::string& ra : races) {
            d->LoadRaceFromRecord(ra);
            d->LoadRunners();
            d->OpenAbilityFiles();
            std::vector<std::string> cells;
            for (int slot = 1; slot <= d->SlotCount(); ++slot) {
                d->Zen5AbilityTest(slot, cells);
                for (const _BachuInfo& b : d->BachuInfo[slot])
                    runs += b.RaceDate.empty() ? 0 : 1;
            }
            d->CloseAbilityFiles();
        }
    }
    state.counters["races"] = benchmark::Counter(static_cast<double>(races.size()), benchmark::Counter::kIsRate);
    state.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DenmaPastRuns)->Apply(RaceBench::YearsArgs);

// Times reading, at the places found beforehand, what build adds for each race.
void TimeFloor(benchmark::State& state, void (*build)(TReadStructure&, const std::string& key, TFloor&))
{
    HOOF_STORE_OR_SKIP(state)
    TReadStructure& rs = *store->Rs;
    const std::vector<std::string> races = SpreadRaces(rs);
    TFloor floor;
    rs.OpenRA();
    rs.OpenUM();
    for (const std::string& ra : races)
        build(rs, KeyOf(ra), floor);
    rs.CloseUM();
    rs.CloseRA();
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.Read());
    state.counters["races"] = benchmark::Counter(static_cast<double>(races.size()), benchmark::Counter::kIsRate);
}

// The floor of the past runs: each race's RA and SD records, every SE record of its
// horses, the RA record and standard time of each run taken, the SD records of the
// newest run's race (where the HV value is looked for).
void DenmaFloor(TReadStructure& rs, const std::string& key, TFloor& floor)
{
    std::vector<std::string> kettos;
    floor.AddRace(rs, key, &kettos);
    for (const std::string& ketto : kettos) {
        int taken = 0;
        const std::vector<std::string> list = floor.AddRuns(rs, ketto);
        for (auto it = list.rbegin(); it != list.rend() && taken < BachuMaxRuns; ++it) {
            const std::string_view kind = RecSE::DataKubun.Of(*it);
            if ((kind != "7" && kind != "A" && kind != "B") || !(RecSE::Date.Of(*it) < key.substr(0, 8))) continue;
            const std::string run = RunKey(*it);
            floor.Add(GetRADatPath(), rs.FindRA(run), StoreWidth::RA);
            floor.AddKijunTime(rs, run);
            if (taken++ == 0) floor.AddRace(rs, run, nullptr);
        }
    }
}

void BM_DenmaPastRunsFloor(benchmark::State& state)
{
    TimeFloor(state, DenmaFloor);
}
BENCHMARK(BM_DenmaPastRunsFloor)->Apply(RaceBench::YearsArgs);

void BM_SeisekiLoad(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state)
    const std::vector<std::string> races = SpreadRaces(*store->Rs);
    auto d = std::make_unique<TSeisekiData>();
    d->SetReadStructure(store->Rs.get());
    std::int64_t runners = 0;
    for (auto _ : state) {
        for (const std::string& ra : races) {
            d->LoadRace(ra);
            runners += static_cast<std::int64_t>(d->RunnerOrder().size());
        }
    }
    state.counters["races"] = benchmark::Counter(static_cast<double>(races.size()), benchmark::Counter::kIsRate);
    state.counters["runners"] = benchmark::Counter(static_cast<double>(runners), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeisekiLoad)->Apply(RaceBench::YearsArgs);

// The floor of the results view: each race's RA, HR, SD records and standard time,
// its horses' UM and offspring records, every SE record of its horses and the RA
// records of their previous and next runs.
void SeisekiFloor(TReadStructure& rs, const std::string& key, TFloor& floor)
{
    std::vector<std::string> kettos;
    floor.AddRace(rs, key, &kettos);
    floor.Add(GetHRDatPath(), rs.FindHR(key), StoreWidth::HR);
    floor.AddKijunTime(rs, key);
    for (const std::string& ketto : kettos) {
        const std::int64_t um = rs.FindUM(ketto);
        floor.Add(GetUMDatPath(), um, StoreWidth::UM);
        std::string rec;
        if (um >= 0 && rs.ReadUM(um, rec) == 0)
            floor.Add(GetSKDatPath(RecUM::BirthDate.Of(rec).substr(0, 4)), rs.FindSK(ketto), StoreWidth::SK);
        const std::vector<std::string> list = floor.AddRuns(rs, ketto);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (RecSE::Date.Of(list[i]) != key.substr(0, 8)) continue;
            for (std::size_t j : {i - 1, i + 1})
                if (j < list.size()) floor.Add(GetRADatPath(), rs.FindRA(RunKey(list[j])), StoreWidth::RA);
            break;
        }
    }
}

void BM_SeisekiLoadFloor(benchmark::State& state)
{
    TimeFloor(state, SeisekiFloor);
}
BENCHMARK(BM_SeisekiLoadFloor)->Apply(RaceBench::YearsArgs);

} // namespace
