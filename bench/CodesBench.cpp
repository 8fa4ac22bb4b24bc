// The code-book lookups the statistics make for every runner record.
#include <array>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/UnitGeneralCodes.h"

namespace {

// Times table and code lookups that run purely on arguments held in memory, with Google Benchmark
// driving each loop. One benchmark sends a fixed set of runner rows through the conversions, one
// turns two class codes into text, and one sums combination counts. Results are summed or written
// to strings, then handed to DoNotOptimize so the calls cannot be dropped as unused.
struct TRunnerFields
{
    const char* Course;
    int Track;
    const char* Margin;
    const char* Kigo;
    int Runners;
    int Corners[4];
    int Position;
    int Ijo;
};

// Margins keep their padding blanks: "H  " is three characters wide, like "112".
constexpr std::array<TRunnerFields, 8> kRunners = {{
    {"05", 11, "112", "A1 ", 16, {0, 0, 3, 4}, 2, 0},
    {"44", 24, "H  ", "a  ", 12, {5, 5, 6, 7}, 4, 0},
    {"83", 90, "Z  ", "A1A", 10, {1, 1, 1, 1}, 1, 0},
    {"09", 54, " 12", "N34", 14, {0, 0, 0, 13}, 13, 0},
    {"30", 26, "   ", "  A", 11, {9, 8, 7, 6}, 0, 1},
    {"06", 17, "D  ", "C2 ", 18, {17, 16, 15, 14}, 15, 0},
    {"XX", 0, "3  ", "", 0, {0, 0, 0, 0}, 0, 0},
    {"47", 23, "K  ", "X1B", 9, {2, 2, 2, 2}, 3, 5},
}};

void BM_CodesPerRunner(benchmark::State& state)
{
    // Declared outside the loop so that later iterations can reuse the capacity the strings have
    // gained.
    std::string course, margin, kigo, position, surface;
    for (auto _ : state) {
        int sum = 0;
        for (const TRunnerFields& r : kRunners) {
            CourseCodeToName(r.Course, course);
            sum += IsJraCourse(r.Course) + IsBaneiCourse(r.Course);
            sum += TrackCodeToSurfaceKind(r.Track) + TrackCodeToTurfDirt(r.Track);
            TrackCodeToSurfaceText(r.Track, surface);
            ChakusaToText(r.Margin, margin);
            RaceKigoToText(r.Kigo, r.Course, kigo);
            FormatChakujun(r.Position, r.Ijo, position);
            sum += GetKyakusitu(r.Runners, r.Corners[0], r.Corners[1], r.Corners[2], r.Corners[3]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(course.data());
        benchmark::DoNotOptimize(margin.data());
        benchmark::DoNotOptimize(kigo.data());
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(surface.data());
    }
    // Counts runners, not passes: 1,000 iterations report 8,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRunners.size()));
}
BENCHMARK(BM_CodesPerRunner);

void BM_RaceClassFromRecord(benchmark::State& state)
{
    std::string text;
    for (auto _ : state) {
        RaceClassTextFromChars("20190531", "005", text);
        RaceClassTextFromChars("20240101", "016", text);
        benchmark::DoNotOptimize(text.data());
    }
    // The factor must match the number of calls in the loop body.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RaceClassFromRecord);

void BM_CountCombinations(benchmark::State& state)
{
    for (auto _ : state) {
        int sum = 0;
        // Eight types by nineteen values of n, zero included: the reported time covers 152 calls.
        for (int type = 1; type <= 8; ++type)
            for (int n = 0; n <= 18; ++n)
                sum += CountCombinations(type, n);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CountCombinations);

} // namespace
