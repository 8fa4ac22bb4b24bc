// The statistics result on half a million rows made from the runners of the store of
// both services (StatsStoreBench.h): filling the row store as the result window does,
// three aggregate tabs and the CSV of the detail grid, beside their floors measured in
// the same run: counting the same key bytes of the records in a plain hash map, and
// writing the same CSV bytes; and the export from a result window's button, with the
// longest time its event loop did not turn. The tabs and the export start from rows
// whose columns have not been made yet, as in a window just filled.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "BenchApplication.h"
#include "StatsStoreBench.h"
#include "foundation/FormProgress.h"
#include "search/ClassCsvExport.h"
#include "search/ClassRaceResultCsv.h"
#include "search/ClassRaceResultRow.h"
#include "search/ClassRaceResultRowMaker.h"
#include "search/ClassRaceResultRows.h"
#include "search/ClassRaceResultTotals.h"
#include "search/FormRaceResultData.h"
#include "search/RaceResultGrid.h"
#include "search/UnitCsvGrid.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace {

#define HOOF_STATS_STORE_OR_SKIP(state)                                                                                \
    StatsBench::TStatsStore* store = StatsBench::TStatsStore::Get();                                                   \
    if (!store) {                                                                                                      \
        state.SkipWithError("the store could not be made (hoofgen, hoofimport)");                                      \
        return;                                                                                                        \
    }

constexpr int RowTarget = 500000;
constexpr TRecordField SDRaceKey{11, 16}; // date, course, meeting, day, race: "yyyymmddjjkknnrr"
constexpr TRecordField SDKetto{30, 10};

// The records of the rows, read once outside every timed part: each runner with the
// race, payout and horse it points at (kept once each).
struct TRowSource
{
    std::vector<std::string> Runners;
    std::vector<std::uint32_t> Race, Horse;
    std::vector<std::string> RA, HR, UM, NU;
};

std::string RaceIndexKey(std::string_view sd)
{
    // RA and HR are keyed by date, course and race number.
    std::string_view k = SDRaceKey.Of(sd);
    return std::string(k.substr(0, 10)).append(k.substr(14, 2));
}

const TRowSource* Source(TReadStructure& rs)
{
    static std::unique_ptr<TRowSource> src;
    if (src) return src.get();
    src = std::make_unique<TRowSource>();
    std::map<std::string, std::uint32_t> races, horses;
    const std::int64_t n = rs.fsSDIdx.Count();
    const std::int64_t step = std::max<std::int64_t>(1, n / RowTarget);
    std::string tag, rec, ra, hr, um;
    rs.OpenRA();
    rs.OpenHR();
    rs.OpenUM();
    rs.OpenNU();
    for (std::int64_t i = 0; i < n && static_cast<int>(src->Runners.size()) < RowTarget; i += step) {
        const char* e = rs.fsSDIdx.Entry(i);
        if (!e) break;
        if (tag != std::string_view(e, 3)) {
            rs.CloseSD();
            tag.assign(e, 3);
            if (rs.OpenSD(std::string_view(e, 8)) != 0) continue;
        }
        if (rs.ReadSD(EntryRow(e, IdxLayout::SD), rec) != 0) continue;
        const std::string raceKey = RaceIndexKey(rec);
        auto [r, newRace] = races.try_emplace(raceKey, static_cast<std::uint32_t>(src->RA.size()));
        if (newRace) {
            const std::int64_t raRow = rs.FindRA(raceKey), hrRow = rs.FindHR(raceKey);
            src->RA.push_back(raRow >= 0 && rs.ReadRA(raRow, ra) == 0 ? ra : std::string());
            src->HR.push_back(hrRow >= 0 && rs.ReadHR(hrRow, hr) == 0 ? hr : std::string());
        }
        const std::string ketto(SDKetto.Of(rec));
        auto [h, newHorse] = horses.try_emplace(ketto, static_cast<std::uint32_t>(src->UM.size()));
        if (newHorse) {
            const std::int64_t umRow = rs.FindUM(ketto), nuRow = rs.FindNU(ketto);
            src->UM.push_back(umRow >= 0 && rs.ReadUM(umRow, um) == 0 ? um : std::string());
            src->NU.push_back(nuRow >= 0 && rs.ReadNU(nuRow, um) == 0 ? um : std::string());
        }
        src->Runners.push_back(rec);
        src->Race.push_back(r->second);
        src->Horse.push_back(h->second);
    }
    rs.CloseSD();
    rs.CloseRA();
    rs.CloseHR();
    rs.CloseUM();
    rs.CloseNU();
    return src.get();
}

// The records of each row as a scan hands them over.
std::vector<TRaceResultRecordRefs> RecordRefs(const TRowSource& s)
{
    std::vector<TRaceResultRecordRefs> refs;
    refs.reserve(s.Runners.size());
    for (std::size_t i = 0; i < s.Runners.size(); ++i)
        refs.push_back(
            {s.Runners[i], std::string_view(), s.HR[s.Race[i]], s.NU[s.Horse[i]], s.UM[s.Horse[i]], s.RA[s.Race[i]]});
    return refs;
}

// The rows as the statistics scans hand them over: made ready piece by piece on the
// machine's threads (as each scan thread makes the rows of its piece), in order.
std::vector<std::unique_ptr<TRaceResultRowBatch>> MadeBatches(const std::vector<TRaceResultRecordRefs>& refs)
{
    constexpr std::size_t PieceRows = 8192;
    const std::size_t pieces = (refs.size() + PieceRows - 1) / PieceRows;
    std::vector<std::unique_ptr<TRaceResultRowBatch>> batches(pieces);
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
            threads.emplace_back([&] {
                for (std::size_t k; (k = next++) < pieces;) {
                    auto batch = std::make_unique<TRaceResultRowBatch>();
                    for (std::size_t i = k * PieceRows; i < std::min(refs.size(), (k + 1) * PieceRows); ++i)
                        batch->Add(refs[i].Se, refs[i].Nc, refs[i].Hr, refs[i].Nu, refs[i].Um, refs[i].Ra);
                    batches[k] = std::move(batch);
                }
            });
    }
    return batches;
}

// The detail rows as the statistics scans add them: all the hits, made ready and appended.
void FillRows(const TRowSource& s, TRaceResultRows& rows)
{
    for (const auto& batch : MadeBatches(RecordRefs(s)))
        rows.AppendBatch(*batch);
}

TCsvSource DetailCsv(const TRaceResultRows& rows)
{
    TCsvSource src;
    src.RowCount = rows.RowCount() + 1;
    src.ColCount = rows.ColCount();
    src.ColVisible = [](int col) { return col < RaceResultCol::RaceKey; };
    src.Cell = [&rows](int col, int row) { return row == 0 ? std::string("col") : rows.Cell(row - 1, col); };
    src.CellId = [&rows](int col, int row) { return row == 0 ? TCsvSource::NoId : rows.CellId(row - 1, col); };
    src.IdText = [&rows](int col, unsigned id) -> const std::string& { return rows.IdText(col, id); };
    auto cells = std::make_shared<TRaceResultCsvCells>(rows);
    src.AppendCells = [cells](int row, const std::vector<int>& cols, std::string& out) {
        if (row == 0) return false;
        cells->Append(row - 1, cols, out);
        return true;
    };
    return src;
}

int TabOf(const char* caption)
{
    for (int t = 1; t < RaceResult::RaceResultTabCount; ++t)
        if (std::string_view(RaceResult::RaceResultTab(t).Caption) == caption) return t;
    return 0;
}

TRaceResultRows* Rows(TReadStructure& rs)
{
    static std::unique_ptr<TRaceResultRows> rows;
    if (!rows) {
        rows = std::make_unique<TRaceResultRows>(RaceResultColCount);
        FillRows(*Source(rs), *rows);
    }
    return rows.get();
}

std::string CsvPath()
{
    return (std::filesystem::temp_directory_path() / "hoofline-bench-detail.csv").string();
}

void BM_RaceResultFill(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRowSource& s = *Source(*store->Rs);
    // The scans collect these as they find their hits.
    const std::vector<TRaceResultRecordRefs> refs = RecordRefs(s);
    std::size_t memory = 0;
    for (auto _ : state) {
        TRaceResultRows rows(RaceResultColCount);
        for (const auto& batch : MadeBatches(refs))
            rows.AppendBatch(*batch);
        memory = rows.MemoryBytes();
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(s.Runners.size()), benchmark::Counter::kIsRate);
    state.counters["held_MB"] = static_cast<double>(memory) / 1e6;
    state.counters["records_MB"] = static_cast<double>(s.Runners.size() * StoreWidth::SE) / 1e6;
}
BENCHMARK(BM_RaceResultFill)->Apply(RaceBench::YearsArgs);

// The same rows appended one at a time, as the result window adds them.
void BM_RaceResultFillOneByOne(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRowSource& s = *Source(*store->Rs);
    for (auto _ : state) {
        TRaceResultRows rows(RaceResultColCount);
        TRaceResultRowMaker maker(rows);
        for (std::size_t i = 0; i < s.Runners.size(); ++i)
            maker.Append(s.Runners[i], std::string_view(), s.HR[s.Race[i]], s.NU[s.Horse[i]], s.UM[s.Horse[i]],
                         s.RA[s.Race[i]]);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(s.Runners.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceResultFillOneByOne)->Apply(RaceBench::YearsArgs);

// The floor of the fill: every record a row is made from (runner, race, payout, both
// horse records) read once, copied into one scratch buffer.
void BM_RaceResultFillFloor(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRowSource& s = *Source(*store->Rs);
    std::string scratch(8192, '\0');
    std::size_t sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.Runners.size(); ++i) {
            std::size_t at = 0;
            for (const std::string* rec :
                 {&s.Runners[i], &s.RA[s.Race[i]], &s.HR[s.Race[i]], &s.UM[s.Horse[i]], &s.NU[s.Horse[i]]}) {
                const std::size_t n = std::min(rec->size(), scratch.size() - at);
                std::memcpy(scratch.data() + at, rec->data(), n);
                at += n;
            }
            sum += static_cast<unsigned char>(scratch[at / 2]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(s.Runners.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceResultFillFloor)->Apply(RaceBench::YearsArgs);

void BM_RaceResultTabs(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRaceResultRows& rows = *Rows(*store->Rs);
    const int tabs[] = {TabOf("騎手別"), TabOf("競走名別"), TabOf("父別")};
    std::size_t groups = 0;
    for (auto _ : state) {
        rows.DropColumns();
        for (int tab : tabs)
            groups += RaceResult::MakeTotals(rows, RaceResult::TabKeyColInfo(tab, 0)).size();
    }
    state.counters["rows"] = benchmark::Counter(3.0 * rows.RowCount(), benchmark::Counter::kIsRate);
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_RaceResultTabs)->Apply(RaceBench::YearsArgs);

// The floor of a tab: the key bytes of the same rows (jockey code, race name, sire
// name) counted in a plain hash map.
void BM_RaceResultTabsFloor(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRowSource& s = *Source(*store->Rs);
    std::size_t groups = 0;
    for (auto _ : state) {
        for (int tab = 0; tab < 3; ++tab) {
            std::unordered_map<std::string_view, int> counts;
            for (std::size_t i = 0; i < s.Runners.size(); ++i) {
                const std::string_view key = tab == 0   ? RecSE::KisyuCode.Of(s.Runners[i])
                                             : tab == 1 ? RecRA::Ryakusyo10.Of(s.RA[s.Race[i]])
                                                        : RecUM::FatherName.Of(s.UM[s.Horse[i]]);
                ++counts[key];
            }
            groups += counts.size();
        }
    }
    state.counters["rows"] =
        benchmark::Counter(3.0 * static_cast<double>(s.Runners.size()), benchmark::Counter::kIsRate);
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_RaceResultTabsFloor)->Apply(RaceBench::YearsArgs);

void BM_RaceResultExport(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRaceResultRows& rows = *Rows(*store->Rs);
    const std::string path = CsvPath();
    for (auto _ : state) {
        rows.DropColumns();
        if (ExportCSV(DetailCsv(rows), path) != 0) state.SkipWithError("export failed");
    }
    std::error_code ec;
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(std::filesystem::file_size(path, ec)), benchmark::Counter::kIsRate);
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_RaceResultExport)->Apply(RaceBench::YearsArgs);

// The floor of the export: the same bytes, made beforehand, written and synced.
void BM_RaceResultExportFloor(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    const TRaceResultRows& rows = *Rows(*store->Rs);
    const std::string path = CsvPath();
    if (ExportCSV(DetailCsv(rows), path) != 0) {
        state.SkipWithError("export failed");
        return;
    }
    std::string bytes;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        bytes.resize(std::filesystem::file_size(path));
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("read failed");
        if (f) std::fclose(f);
    }
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) break;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes.size()), benchmark::Counter::kIsRate);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_RaceResultExportFloor)->Apply(RaceBench::YearsArgs);

// The export as the user runs it: the button of a result window holding the same rows,
// the file written on a thread of its own while the window's thread shows the progress
// and lets messages run. "longest_gap_ms": the longest time the window's event loop did
// not turn, from the click to the end of the export (a 1 ms timer notes every turn).
void BM_RaceResultExportWindow(benchmark::State& state)
{
    HOOF_STATS_STORE_OR_SKIP(state)
    if (!HaveApplication()) {
        state.SkipWithError("no application");
        return;
    }
    if (!frmProgress) frmProgress = new TfrmProgress();
    // The window's columns as a fresh installation shows them.
    TConfig settings;
    settings.LoadConfig();
    TConfig* const storeSettings = Config;
    Config = &settings;
    QPointer<TfrmRaceResultData> w = CreateRaceResultData(nullptr);
    w->InitDspIchiran(0);
    w->BeginFill();
    for (const auto& batch : MadeBatches(RecordRefs(*Source(*store->Rs))))
        w->AddRaceResultBatch(*batch);
    w->SetKensu(w->RowCount() - 1);
    w->EndFill();
    const std::string path = CsvPath();
    SetCsvFileChooser([&path](QWidget*, const QString&) { return QString::fromStdString(path); });
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
    });
    for (auto _ : state) {
        w->grdRaceResultData->Rows().DropColumns();
        QCoreApplication::processEvents();
        turns.start();
        sinceTurn.start();
        w->btnCSVExport->click();
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        turns.stop();
    }
    SetCsvFileChooser({});
    std::error_code ec;
    state.counters["rows"] = static_cast<double>(w->RowCount() - 1);
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(std::filesystem::file_size(path, ec)), benchmark::Counter::kIsRate);
    state.counters["longest_gap_ms"] = static_cast<double>(longest) / 1e6;
    std::filesystem::remove(path, ec);
    delete w.data();
    QCoreApplication::processEvents();
    Config = storeSettings;
}
BENCHMARK(BM_RaceResultExportWindow)->Apply(RaceBench::YearsArgs);

} // namespace
