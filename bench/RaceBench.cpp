// Loading races into the race model on a store of many years, beside the floor: the
// same RA, SD and UM records and odds lines read at offsets known beforehand.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RaceStoreBench.h"
#include "foundation/UnitGeneral.h"
#include "races/ClassRace.h"
#include "races/UnitRaceWalk.h"
#include "store/StoreFile.h"
#include "store/StoreLayout.h"

namespace
{

// Times TRace loading a spread of races, then reading the same races' records straight from the
// files. Both benchmarks ask SpreadEntries for the same 12-character keys. The floor first
// collects a TRaceOffsets per race, using the indexes and a scan of the odds files, so that its
// timed loop can read by row number or offset without searching.
constexpr int RaceCount = 2000;

void BM_RaceLoad(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state)
    const std::vector<std::string> keys = RaceBench::SpreadEntries(store->Rs->fsRAIdx, RaceCount, 12);
    auto race = std::make_unique<TRace>();
    race->SetReadStructure(store->Rs.get());
    std::int64_t runners = 0;
    for (auto _ : state) {
        for (const std::string& k : keys) {
            // The key is cut into date, course and race number: 202405050511 loads course 05, race
            // 11 of 20240505. stoi throws if the last two characters hold no number.
            race->LoadRace(k.substr(8, 2), static_cast<std::uint8_t>(std::stoi(k.substr(10, 2))), k.substr(0, 8));
            runners += race->EntryCount;
        }
    }
    state.counters["races"] = benchmark::Counter(static_cast<double>(keys.size()), benchmark::Counter::kIsRate);
    state.counters["runners"] = benchmark::Counter(static_cast<double>(runners), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceLoad)->Apply(RaceBench::YearsArgs);

// What one race costs at least: its records read where they are known to lie.
struct TRaceOffsets
{
    std::int64_t RaRow = -1;
    std::string SdFile;
    std::vector<std::int64_t> SdRows, UmRows;
    struct TLine
    {
        std::string Path;
        std::int64_t Offset;
        std::size_t Width;
    };
    std::vector<TLine> Odds;
};

void BM_RaceLoadFloor(benchmark::State& state)
{
    HOOF_STORE_OR_SKIP(state)
    TReadStructure& rs = *store->Rs;
    const std::vector<std::string> keys = RaceBench::SpreadEntries(rs.fsRAIdx, RaceCount, 12);
    // Outside the timed part: where every record lies.
    std::vector<TRaceOffsets> races;
    // Pairs with paths by position: widths[kind] is the line length in the file that paths[kind]
    // names. The largest value also sizes the read buffer further down, so a longer line needs
    // both changed.
    const std::size_t widths[6] = {962, 2042, 2654, 4031, 12293, 83285};
    std::string (*paths[6])(std::string_view) = {GetO1DatPath, GetO2DatPath, GetO3DatPath,
                                                 GetO4DatPath, GetO5DatPath, GetO6DatPath};
    rs.OpenUM();
    for (const std::string& k : keys) {
        TRaceOffsets o;
        o.RaRow = rs.FindRA(k);
        o.SdFile = GetSDDatPath(k.substr(0, 4));
        std::vector<std::string> kettos;
        WalkRaceSD(rs, k, [&](const char* e, std::int64_t row) {
            o.SdRows.push_back(row);
            kettos.emplace_back(e + IdxSD::KettoNum.Offset, 10);
            return true;
        });
        for (const std::string& ketto : kettos)
            if (std::int64_t r = rs.FindUM(ketto); r >= 0) o.UmRows.push_back(r);
        for (int kind = 0; kind < 6; ++kind) {
            TStoreFile f;
            const std::string path = paths[kind](k.substr(0, 8));
            // A kind without a path or a file that opens is passed over, so a race can end up with
            // fewer than six entries in Odds.
            if (path.empty() || !f.Open(path, false)) continue;
            std::string line(widths[kind], '\0');
            for (std::int64_t n = 0; n < f.Count(widths[kind]); ++n) {
                f.ReadAt(n * static_cast<std::int64_t>(widths[kind]), line.data(), widths[kind]);
                // The race key is split in the line: ten characters at 11 and two at 25. The first
                // match ends the scan, and its offset is n times the width, so n = 3 in the first
                // kind lies at 3 * 962 = 2886.
                if (line.compare(11, 10, k, 0, 10) == 0 && line.compare(25, 2, k, 10, 2) == 0) {
                    o.Odds.push_back({path, n * static_cast<std::int64_t>(widths[kind]), widths[kind]});
                    break;
                }
            }
        }
        races.push_back(std::move(o));
    }
    rs.CloseUM();

    std::string buffer(83285, '\0');
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Opened once per iteration, while the runner file and the odds files are opened again for
        // each race.
        TStoreFile ra, um;
        ra.Open(GetRADatPath(), false);
        um.Open(GetUMDatPath(), false);
        for (const TRaceOffsets& o : races) {
            // Row number times record length gives the byte offset: row 5 starts at 5 * 1272 =
            // 6360. The 555 and 1609 below work alike, so each has to match the record width of
            // its file.
            bytes += static_cast<std::int64_t>(ra.ReadAt(o.RaRow * 1272, buffer.data(), 1272));
            TStoreFile sd;
            if (sd.Open(o.SdFile, false))
                for (std::int64_t r : o.SdRows)
                    bytes += static_cast<std::int64_t>(sd.ReadAt(r * 555, buffer.data(), 555));
            for (std::int64_t r : o.UmRows)
                bytes += static_cast<std::int64_t>(um.ReadAt(r * 1609, buffer.data(), 1609));
            for (const TRaceOffsets::TLine& l : o.Odds) {
                TStoreFile f;
                if (f.Open(l.Path, false)) bytes += static_cast<std::int64_t>(f.ReadAt(l.Offset, buffer.data(), l.Width));
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["races"] = benchmark::Counter(static_cast<double>(races.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceLoadFloor)->Apply(RaceBench::YearsArgs);

} // namespace
