// Costs of the routines every shown field and statistics row goes through.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"

namespace {

// Record-like name fields: CP932 names padded with half- and full-width blanks.
std::vector<std::string> NameFields()
{
    const char* names[] = {"ディープインパクト", "ｷﾀｻﾝﾌﾞﾗｯｸ", "ソダシ", "Almond Eye", "漢字の名前"};
    std::vector<std::string> fields;
    for (const char* name : names) {
        // The bytes 81 40 are the CP932 full-width blank, so each field has a two-byte blank in
        // front and the trim has work at both ends.
        std::string field = "\x81\x40" + Utf8ToSjis(name);
        // Padded to a fixed 36 bytes. The longest name has nine full-width characters: 2 + 18 = 20
        // bytes, then 16 half-width blanks. A name of more than 34 bytes in CP932 would be cut
        // here, possibly inside a character.
        field.resize(36, ' ');
        fields.push_back(field);
    }
    return fields;
}

void BM_TrimSjis(benchmark::State& state)
{
    const std::vector<std::string> fields = NameFields();
    for (auto _ : state)
        for (const std::string& f : fields)
            benchmark::DoNotOptimize(TrimSjis(f));
    // One iteration goes through all the fields, so the count is multiplied by their number and
    // the rate is per field, not per pass.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_TrimSjis);

void BM_SjisLength(benchmark::State& state)
{
    const std::vector<std::string> fields = NameFields();
    for (auto _ : state)
        for (const std::string& f : fields)
            benchmark::DoNotOptimize(SjisLength(f));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_SjisLength);

void BM_NormaliseTypedName(benchmark::State& state)
{
    const std::string typed = Utf8ToSjis("ｷﾀｻﾝﾌﾞﾗｯｸ abc");
    // The width conversion runs first and the upper-casing works on its result; the two are timed
    // as one step.
    for (auto _ : state)
        benchmark::DoNotOptimize(SjisToUpperCase(SjisToFullWidth(typed)));
}
BENCHMARK(BM_NormaliseTypedName);

void BM_SjisToUtf8(benchmark::State& state)
{
    const std::vector<std::string> fields = NameFields();
    for (auto _ : state)
        for (const std::string& f : fields)
            benchmark::DoNotOptimize(SjisToUtf8(f));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_SjisToUtf8);

void BM_FormatMoney(benchmark::State& state)
{
    int64_t amount = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatMoney(amount));
        // The amount changes on every pass, so texts of different lengths are formatted. It stays
        // between 0 and 99,999,999: after 810 steps the sum is 100,000,170, which wraps to 170.
        amount = (amount + 123457) % 100000000;
    }
}
BENCHMARK(BM_FormatMoney);

void BM_FormatRunnerRow(benchmark::State& state)
{
    // What a results row formats: time, corners, odds and popularity, body weight.
    std::string odds, ninki;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatRaceTime(1345));
        benchmark::DoNotOptimize(FormatCornerOrder("03", "03", "02", "01"));
        // Both strings are declared before the loop, so constructing them is not part of the
        // measured time.
        FormatWinOddsNinki("20230105", "0125", "03", "0", odds, ninki);
        benchmark::DoNotOptimize(odds);
        benchmark::DoNotOptimize(FormatBataijuZogen("+", "004"));
        benchmark::DoNotOptimize(CalcRate(12, 57));
    }
}
BENCHMARK(BM_FormatRunnerRow);

void BM_ParseMoneyText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseMoneyText("12,345千円"));
}
BENCHMARK(BM_ParseMoneyText);

} // namespace
