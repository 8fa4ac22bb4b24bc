// A shown grid filled with 500,000 rows, without and with a screen reader. With one
// (argument 1), each fill is followed by what a reader does when a table is refilled:
// the table's children are asked for and read. walk_ms is that reading alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <QAccessible>
#include <QApplication>

#include "BenchApplication.h"
#include "platform/AdvStringGrid.h"

namespace {

void BM_GridFillAccessibility(benchmark::State& state)
{
    if (!HaveApplication()) {
        state.SkipWithError("no application");
        return;
    }
    const bool reader = state.range(0) != 0;
    constexpr int rows = 500000;
    constexpr int cols = 10;
    std::vector<QString> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(QString::number(i * 7919));
    TAdvStringGrid grid;
    grid.SetColCount(cols);
    grid.SetFixedRows(1);
    grid.resize(800, 600);
    grid.show();
    double walkMs = 0;
    int children = 0;
    qsizetype read = 0;
    for (auto _ : state) {
        grid.BeginUpdate();
        grid.SetRowCount(1);
        grid.SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r)
            for (int c = 0; c < cols; ++c)
                grid.SetCells(c, r, texts[static_cast<size_t>(r * 7 + c) % texts.size()]);
        grid.EndUpdate();
        QApplication::processEvents();
        if (!reader) continue;
        const auto start = std::chrono::steady_clock::now();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
        children = table->childCount();
        for (int i = 0; i < children; ++i)
            if (QAccessibleInterface* cell = table->child(i)) read += cell->text(QAccessible::Name).size();
        walkMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(read);
    state.counters["walk_ms"] = benchmark::Counter(walkMs, benchmark::Counter::kAvgIterations);
    state.counters["children"] = children;
}
BENCHMARK(BM_GridFillAccessibility)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
