// The record list over years of runs: opening it sorted by date, re-sorting, filtering, scrolling
// to the end, posting, appending and deleting one run in a large list, and the list's part of
// a marker drop and of a one-run transfer with the counts they renew; against a raw
// sqlite3_step loop over the same columns, and against the list query as it was before the list
// index (every column read from the rows, curve lengths included, sorted by the engine).
//
// The files are made once and kept under $PELMORA_BENCH_DIR (default: the temporary folder),
// named by their size, because writing a million runs with their curves takes a while.
#include "bench/support/bench_support.h"
#include "bench/support/list_files.h"
#include "bench/support/raw_step.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/list/record_list.h"
#include "workspace/master_data/sensor_units.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

using namespace platform::db;
using namespace workspace;
namespace fld = evaluation::fld;

namespace {

using pelmora_bench::ListFixture;
using pelmora_bench::rawStep;

// Resident memory of this process in bytes (Linux), 0 elsewhere.
double residentBytes()
{
#ifdef __linux__
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0;
#else
    return 0;
#endif
}

// The columns the list reads with its rows.
QString listColumns()
{
    return evaluation::listIndexDef().fields.join(QLatin1Char(','));
}

// Every column, as the list read them before: the curve's length included.
QString rawColumns(bool withCurveLength)
{
    QStringList cols;
    for (const FieldDef &f : evaluation::loggerFieldDefs()) {
        if (f.type == FieldType::Blob) {
            if (withCurveLength)
                cols << QStringLiteral("length(%1)").arg(f.name);
            continue;
        }
        cols << f.name;
    }
    return cols.join(QLatin1Char(','));
}

void BM_ListOpen_RawStep(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    const QString sql = QStringLiteral("SELECT rowid,%1 FROM Logger WHERE DatumZeit >= ? "
                                       "ORDER BY DatumZeit DESC, LoggerID DESC, Bezeichner DESC")
                            .arg(listColumns());
    for (auto _ : state)
        benchmark::DoNotOptimize(rawStep(f.db, sql));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The list query as it ran before the list index: every column from the rows, the curve's
// length included, sorted by the engine.
void BM_ListOpen_RawStepWithoutListIndex(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    const QString sql = QStringLiteral("SELECT rowid,%1 FROM Logger NOT INDEXED WHERE DatumZeit >= ? "
                                       "ORDER BY DatumZeit DESC")
                            .arg(rawColumns(true));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawStep(f.db, sql));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Walking the list index alone: what reading the pages costs before any column is taken.
void BM_ListOpen_RawIndexWalk(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    const QString sql = QStringLiteral("SELECT rowid FROM Logger WHERE DatumZeit >= ? "
                                       "ORDER BY DatumZeit DESC, LoggerID DESC, Bezeichner DESC");
    for (auto _ : state)
        benchmark::DoNotOptimize(rawStep(f.db, sql));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListOpen_RecordList(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->UpdateCounts();
    const double before = residentBytes();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.list->QueryLogger.close();
        state.ResumeTiming();
        f.list->InitSorting();
        benchmark::DoNotOptimize(f.list->CountFiltered);
        state.PauseTiming();
        peak = std::max(peak, residentBytes() - before);
        state.ResumeTiming();
    }
    // Resident growth of the process over the openings (the allocator keeps freed memory, so
    // this is meaningful when the benchmark runs alone) and the rows' own bytes.
    state.counters["rss_MB"] = peak / 1e6;
    state.counters["rows_MB"] = double(f.list->QueryLogger.materialisedBytes()) / 1e6;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The counts as at start-up: a list that has not counted yet counts the file.
void BM_ListCounts(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<workspace::RecordList>(f.db, f.ini, f.updatesEnabled, f.deleting);
        state.ResumeTiming();
        fresh->UpdateCounts();
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}

void BM_ListResort(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->InitSorting();
    int i = 0;
    for (auto _ : state)
        f.list->LoggerGridTitleClick(++i % 2 ? colMaxwert : colBezeichner);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void filterBench(benchmark::State &state, int column, const QString &text)
{
    ListFixture f(int(state.range(0)));
    f.list->InitSorting();
    QStringList texts(kListColumnCount, QString());
    texts[column] = text;
    int kept = 0;
    for (auto _ : state) {
        f.list->LoggerGridFilterChanged(texts);
        kept = f.list->CountFiltered;
        state.PauseTiming();
        f.list->FilterLoeschen();
        state.ResumeTiming();
    }
    state.counters["kept"] = kept;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListFilter_Designation(benchmark::State &state) { filterBench(state, colBezeichner, QStringLiteral("w12")); }
void BM_ListFilter_PeakAbove(benchmark::State &state) { filterBench(state, colMaxwert, QStringLiteral(">5,5")); }
void BM_ListFilter_PeakText(benchmark::State &state) { filterBench(state, colMaxwert, QStringLiteral("2,5")); }
void BM_ListFilter_DateText(benchmark::State &state) { filterBench(state, colDatum, QStringLiteral(".05.2001")); }

// Scrolling to the end: the cursor to the last row and the texts of a screenful of rows.
void BM_ListScrollToEnd(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->InitSorting();
    for (auto _ : state) {
        f.list->QueryLogger.first();
        f.list->QueryLogger.last();
        const int n = f.list->QueryLogger.recordCount();
        for (int r = std::max(0, n - 30); r < n; ++r)
            for (int c = 1; c < kListColumnCount; ++c)
                benchmark::DoNotOptimize(f.list->cellText(r, c));
    }
}

// One run edited and posted, one appended, one deleted, in the open list (args: rows, a filter
// set, so the filter of the posted row counts too; every row marked).
void BM_ListPostOneRow(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->InitSorting();
    if (state.range(1))
        f.filterPeak();
    if (state.range(2))
        f.list->setMarkedRange(0, f.list->QueryLogger.recordCount() - 1, true);
    auto &q = f.list->QueryLogger;
    Transaction tx(f.db); // not committed: the file stays as made
    int i = 0;
    for (auto _ : state)
        pelmora_bench::editAppendDelete(q, i++);
}

// The list's part of a marker drop in the chart: the drawn run's two markers edited and posted,
// then the counts as the drop renews them. A drop changes no date, so the counts are kept, not
// counted: its cost should not grow with the list (process CPU, 1 M against 10 k runs).
void BM_ListMarkerDrop(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->UpdateCounts();
    f.list->InitSorting();
    auto &q = f.list->QueryLogger;
    Transaction tx(f.db); // not committed: the file stays as made
    int i = 0;
    for (auto _ : state) {
        q.moveTo(q.recordCount() / 2);
        q.edit();
        q.field(fld::Marke_A).setFloat(1.0 + (++i % 50) * 0.01);
        q.field(fld::Marke_B).setFloat(3.0 + (i % 50) * 0.01);
        q.post();
        f.list->UpdateCounts();
    }
    state.counters["total"] = f.list->CountTotal;
}

// The list's part of a transfer of one run: the run appended with its 1200-sample curve and
// posted, then the counts as the end of the transfer renews them; the added run's date is
// added to the kept counts. The run is deleted again with the clock stopped.
void BM_ListTransferOneRun(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->UpdateCounts();
    f.list->InitSorting();
    auto &q = f.list->QueryLogger;
    QByteArray curve(1200 * 4, Qt::Uninitialized);
    for (int s = 0; s < 1200; ++s) {
        const float v = float(s % 500) * 0.01f;
        std::memcpy(curve.data() + 4 * s, &v, 4);
    }
    Transaction tx(f.db);
    int i = 0;
    for (auto _ : state) {
        pelmora_bench::appendTransferredRun(q, ++i, curve, 12.0);
        f.list->UpdateCounts();
        state.PauseTiming();
        q.remove();
        state.ResumeTiming();
    }
    state.counters["total"] = f.list->CountTotal;
}

} // namespace

BENCHMARK(BM_ListMarkerDrop)
    ->Arg(10000)
    ->Arg(1000000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);
BENCHMARK(BM_ListTransferOneRun)
    ->Arg(10000)
    ->Arg(1000000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);
BENCHMARK(BM_ListOpen_RawStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListOpen_RawStepWithoutListIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ListOpen_RawIndexWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListOpen_RecordList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListCounts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListResort)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListFilter_Designation)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListFilter_PeakAbove)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListFilter_PeakText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListFilter_DateText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListScrollToEnd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPostOneRow)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {0, 1}})
    ->ArgNames({"rows", "filter", "marked"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
