// The horse list on a store of fourteen birth years (5,000 central horses a year,
// 6,000 local ones of which a fifth are central horses too, and 8,000 ばんえい horses):
// the "中央" search for ages 2 to 11 and the "ばんえい" search, against reading the
// same horse records by their rows (the floor); and the window's road from the search
// button to the grid painted, beside the same rows put into the grid as texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QPushButton>

#include "BenchApplication.h"
#include "StatsStoreBench.h"
#include "foundation/UnitGeneral.h"
#include "people/ClassKyosobaIchiran.h"
#include "people/FormKyosobaIchiran.h"
#include "people/FormListCommon.h"
#include "platform/AdvStringGrid.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace
{
constexpr int Year = 2024;
constexpr int BirthYears = 14;
constexpr int CentralPerYear = 5000;
constexpr int LocalPerYear = 6000;
constexpr int Banei = 8000;

struct TEntry
{
    std::string Number;
    std::int64_t Row;
};

// Writes the text over the record's bytes from pos, keeping the record's width.
void Put(std::string& rec, std::size_t pos, const std::string& text)
{
    rec.replace(pos, text.size(), text);
}

std::string Horse(std::size_t width, const char* kind, const std::string& number, int birthYear, int n)
{
    std::string rec(width, ' ');
    Put(rec, 0, kind);
    Put(rec, 11, number);
    Put(rec, 30, n % 7 == 0 ? "20230105" : "00000000");
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", birthYear, 1 + n % 12, 1 + n % 28);
    Put(rec, 38, date);
    Put(rec, 46, "HORSE " + std::to_string(n));
    rec[178] = n % 2 ? '1' : '0';
    rec[200] = static_cast<char>('1' + n % 3);
    Put(rec, 202, "03");
    Put(rec, 214, "SIRE " + std::to_string(n % 300));
    Put(rec, 260, "DAM " + std::to_string(n % 5000));
    rec[848] = static_cast<char>('1' + n % 4);
    Put(rec, 854, "TRAINER ");
    Put(rec, 862, "REGION  ");
    Put(rec, 890, "BREEDER " + std::to_string(n % 900));
    Put(rec, 988, "OWNER " + std::to_string(n % 1500));
    Put(rec, 1052, "000012345");
    rec.replace(width == StoreWidth::UM ? 1088 : 1070, 9, "000023456");
    rec.replace(width == StoreWidth::UM ? 1106 : 1079, 18, "001002003004005006");
    Put(rec, width - 2, "\r\n");
    return rec;
}

// Writes the records in a shuffled order of rows, as years of imports leave them, and
// the index sorted by number.
void WriteMaster(std::vector<std::pair<std::string, std::string>> horses, const std::string& dat,
                 const std::string& idx, std::vector<TEntry>& entries)
{
    std::mt19937 rnd(7);
    std::shuffle(horses.begin(), horses.end(), rnd);
    fs::create_directories(fs::path(dat).parent_path());
    fs::create_directories(fs::path(idx).parent_path());
    std::ofstream data(dat, std::ios::binary);
    entries.clear();
    for (std::size_t row = 0; row < horses.size(); ++row) {
        data << horses[row].second;
        entries.push_back({horses[row].first, static_cast<std::int64_t>(row)});
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Number < b.Number; });
    std::ofstream index(idx, std::ios::binary);
    for (const TEntry& e : entries)
        index << MakeIndexEntry(e.Number, e.Row);
}

struct THorseListStore
{
    std::string Path;
    TReadStructure Rs;
    std::vector<TEntry> UM, NU;

    THorseListStore()
    {
        std::string templ = (fs::temp_directory_path() / "hoofline-horselist-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        Path = templ;
        SetProgramFolder(Path);
        std::vector<std::pair<std::string, std::string>> um, nu;
        char number[16];
        int n = 0;
        for (int y = Year - BirthYears; y < Year; ++y) {
            for (int h = 0; h < CentralPerYear; ++h, ++n) {
                std::snprintf(number, sizeof number, "%04d1%05d", y, h);
                um.emplace_back(number, Horse(StoreWidth::UM, "UM", number, y, n));
            }
            for (int h = 0; h < LocalPerYear; ++h, ++n) {
                // A fifth of the local horses came from the central master.
                std::snprintf(number, sizeof number, h % 5 == 0 ? "%04d1%05d" : "%04d3%05d", y, h);
                nu.emplace_back(number, Horse(StoreWidth::NU, "NU", number, y, n));
            }
        }
        for (int h = 0; h < Banei; ++h, ++n) {
            std::snprintf(number, sizeof number, "21%08d", h);
            nu.emplace_back(number, Horse(StoreWidth::NU, "NU", number, Year - 2 - h % BirthYears, n));
        }
        WriteMaster(std::move(um), GetUMDatPath(), GetUMIdxPath(), UM);
        WriteMaster(std::move(nu), GetNUDatPath(), GetNUIdxPath(), NU);
        Rs.OpenIndexFiles();
    }
    ~THorseListStore()
    {
        Rs.CloseIndexFiles();
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
};

THorseListStore& Store()
{
    static THorseListStore store;
    SetProgramFolder(store.Path);
    return store;
}

void RunSearch(benchmark::State& state, TIchiranTab tab)
{
    THorseListStore& s = Store();
    TKyosobaSearch search;
    search.Tab = tab;
    search.Year = Year;
    search.AgeFrom = 2;
    search.AgeTo = 11;
    TRunHooks hooks;
    hooks.yield = [] {};
    TKyosobaProgress progress;
    TKyosobaList list;
    for (auto _ : state) {
        FillKyosobaList(s.Rs, search, hooks, progress, list);
        benchmark::DoNotOptimize(list.Rows.data());
    }
    state.counters["rows"] = static_cast<double>(list.Rows.size());
    state.counters["held_MB"] =
        static_cast<double>(list.Rows.size() * sizeof(TKyosobaRecord) + list.Names.size()) / 1e6;
}

// The floor: the same records read by their rows (for "中央" also the local record of
// each horse the local master has).
void RunFloor(benchmark::State& state, bool banei)
{
    THorseListStore& s = Store();
    std::vector<std::int64_t> umRows, nuRows;
    const std::string from = std::to_string(Year - 11), to = std::to_string(Year - 2) + "99999999";
    if (banei) {
        for (const TEntry& e : s.NU)
            if (e.Number >= "2100000000") nuRows.push_back(e.Row);
    } else {
        for (const TEntry& e : s.UM)
            if (e.Number >= from && e.Number <= to) umRows.push_back(e.Row);
        for (const TEntry& e : s.NU)
            if (e.Number >= from && e.Number <= to && e.Number[4] == '1') nuRows.push_back(e.Row);
    }
    std::string rec;
    for (auto _ : state) {
        s.Rs.OpenUM();
        s.Rs.OpenNU();
        std::int64_t sum = 0;
        for (std::int64_t row : umRows)
            if (s.Rs.ReadUM(row, rec) == 0) sum += rec[40];
        for (std::int64_t row : nuRows)
            if (s.Rs.ReadNU(row, rec) == 0) sum += rec[40];
        s.Rs.CloseUM();
        s.Rs.CloseNU();
        benchmark::DoNotOptimize(sum);
    }
}

void BM_KyosobaIchiranChuo(benchmark::State& state)
{
    RunSearch(state, TIchiranTab::JRA);
}
BENCHMARK(BM_KyosobaIchiranChuo)->Unit(benchmark::kMillisecond);

void BM_KyosobaIchiranChuoFloor(benchmark::State& state)
{
    RunFloor(state, false);
}
BENCHMARK(BM_KyosobaIchiranChuoFloor)->Unit(benchmark::kMillisecond);

void BM_KyosobaIchiranBanei(benchmark::State& state)
{
    RunSearch(state, TIchiranTab::Banei);
}
BENCHMARK(BM_KyosobaIchiranBanei)->Unit(benchmark::kMillisecond);

void BM_KyosobaIchiranBaneiFloor(benchmark::State& state)
{
    RunFloor(state, true);
}
BENCHMARK(BM_KyosobaIchiranBaneiFloor)->Unit(benchmark::kMillisecond);

// The store of a window benchmark: 0 the store above (50,000 central rows), 1 the
// statistics benchmarks' store of both services (HOOF_BENCH_YEARS years, the generator's
// horses); null when it cannot be had. Year is the year the ages count from.
TReadStructure* WindowStore(benchmark::State& state, int& year)
{
    if (!HaveApplication()) {
        state.SkipWithError("no application");
        return nullptr;
    }
    if (state.range(0) == 0) {
        THorseListStore& s = Store();
        SetReadStructure(&s.Rs);
        year = Year;
        return &s.Rs;
    }
    StatsBench::TStatsStore* store = StatsBench::TStatsStore::Get();
    if (!store) {
        state.SkipWithError("no statistics store");
        return nullptr;
    }
    year = 2024; // the generator's feed ends on 2024-01-06
    return store->Rs.get();
}

// The real window, shown offscreen: the search button clicked ("中央", ages 2 to 11),
// then the grid painted once (what the user first sees).
void BM_KyosobaIchiranWindow(benchmark::State& state)
{
    int year = 0;
    if (!WindowStore(state, year)) return;
    {
        TfrmKyosobaIchiran form;
        form.Today = [year] {
            return std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(6), std::chrono::day(1)};
        };
        form.resize(1011, 642);
        form.show();
        QApplication::processEvents();
        for (auto _ : state) {
            form.btnSearch->click();
            QApplication::processEvents();
            benchmark::DoNotOptimize(form.grdKihonUM->viewport()->grab());
        }
        state.counters["rows"] = form.grdKihonUM->RowCount() - 1;
    }
    SetReadStructure(nullptr);
}
BENCHMARK(BM_KyosobaIchiranWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same rows made as texts and put into a grid of the window's size, as the list
// filled its grid before it kept records.
void BM_KyosobaIchiranWindowTexts(benchmark::State& state)
{
    int year = 0;
    TReadStructure* rs = WindowStore(state, year);
    if (!rs) return;
    TKyosobaSearch search;
    search.Year = year;
    TRunHooks hooks;
    hooks.yield = [] {};
    TAdvStringGrid grid;
    std::vector<TListColumn> columns(KyosobaIchiranCol::Count, TListColumn{"列", 80});
    InitListGrid(&grid, columns);
    grid.resize(990, 560);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        std::vector<QStringList> rows;
        FillKyosobaIchiran(*rs, search, hooks, {},
                           [&rows](const TIchiranRow& row) { rows.push_back(ToQStringList(row)); });
        PutListRows(&grid, rows);
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.viewport()->grab());
    }
    state.counters["rows"] = grid.RowCount() - 1;
    SetReadStructure(nullptr);
}
BENCHMARK(BM_KyosobaIchiranWindowTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
