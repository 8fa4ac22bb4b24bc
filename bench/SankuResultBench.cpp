// The offspring result window filled with a run's rows (20,000 offspring) and painted
// once: the hits kept compactly under the grid (made as the scan makes them, row by
// row), beside the same rows written as texts row by row as the window filled its grid
// before. held_B_per_row is what the kept hits hold per row, record_B the size of the
// record each row came from.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <QApplication>

#include "BenchApplication.h"
#include "platform/AdvStringGrid.h"
#include "search/FormSankuData.h"
#include "store/UnitRecordTeigi.h"

namespace {
constexpr int Rows = 20000;

std::vector<_DispSanku> MakeRows()
{
    std::vector<_DispSanku> rows(Rows);
    for (int i = 0; i < Rows; ++i) {
        _DispSanku& row = rows[static_cast<std::size_t>(i)];
        for (int c = 0; c < _DispSanku::ColumnCount; ++c)
            row.Cols[static_cast<std::size_t>(c)] = "セル" + std::to_string((i * 31 + c) % 977);
        row.Cols[0] = "ウマ" + std::to_string(i);
        row.Cols[10] =
            std::to_string(2010 + i % 10) + "年0" + std::to_string(1 + i % 9) + "月1" + std::to_string(i % 10) + "日";
        row.Cols[5] = std::to_string(i % 9000) + "円";
        row.Cols[6] = std::to_string(2 + i % 9);
        row.Cols[9] = i % 3 ? "在" : "抹";
        row.Cols[11] = std::to_string(1 + i % 999) + ",000千円";
        row.Cols[30] = std::to_string(2010100000 + i);
        row.Inbreeds = {"I" + std::to_string(i % 40)};
    }
    return rows;
}

void Run(benchmark::State& state, bool kept)
{
    if (!HaveApplication()) {
        state.SkipWithError("no application");
        return;
    }
    const std::vector<_DispSanku> rows = MakeRows();
    TfrmSankuData form;
    form.resize(800, 600);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        form.ClearGrids();
        std::vector<_DispSanku> copy = rows;
        QApplication::processEvents();
        state.ResumeTiming();
        form.grdSankuData->setVisible(false);
        if (kept) {
            TSankuHits hits;
            for (const _DispSanku& row : copy)
                hits.Add(row);
            form.SetSankuHits(std::move(hits));
        } else {
            for (const _DispSanku& row : copy)
                form.AddSankuRow(row);
        }
        form.grdSankuData->setVisible(true);
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.grdSankuData->viewport()->grab());
    }
    state.counters["rows"] = form.grdSankuData->RowCount() - 1;
    if (kept) {
        TSankuHits hits;
        for (const _DispSanku& row : rows)
            hits.Add(row);
        hits.Seal();
        state.counters["held_B_per_row"] = static_cast<double>(hits.HeldBytes()) / Rows;
    }
    state.counters["record_B"] = static_cast<double>(SankuRecordLength);
}

void BM_SankuResultRows(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_SankuResultRows)->Unit(benchmark::kMillisecond);

void BM_SankuResultRowsAsTexts(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_SankuResultRowsAsTexts)->Unit(benchmark::kMillisecond);

} // namespace
