// Drawing a 10-minute run (60 000 samples) in the chart with six comparison curves, and
// scrolling the list through runs with the chart following. Runs on the offscreen platform.
#include "bench/support/widgets_main.h"
#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"
#include "workspace/windows/logger_chart.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

namespace fld = evaluation::fld;
using platform::db::DataSet;

// Builds n float samples of 4 bytes each, copied in native byte order: a slow sine around 2.0 with
// amplitude 2.5 plus a small step ripple of up to 0.5. The seed shifts both the phase and the
// ripple, so each record's curve differs. For n = 60000 the array holds 240000 bytes.
QByteArray longRun(int n, int seed)
{
    QByteArray b(n * 4, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        const float v = float(2.0 + 2.5 * std::sin(i * 0.0011 + seed) + 0.05 * ((i * 7 + seed) % 11));
        std::memcpy(b.data() + i * 4, &v, 4);
    }
    return b;
}

// Everything the benchmarks need before timing starts: a temporary folder holding a fresh
// measurement database, the posted records, a query over them with newest first, and a shown chart
// bound to that query.
struct Setup {
    QTemporaryDir dir;
    workspace::AppState app;
    std::unique_ptr<DataSet> q;
    std::unique_ptr<workspace::LoggerChart> chart;

    explicit Setup(int records, int comparisons)
    {
        install::createMeasurementDatabase(dir.path());
        // DataPath is the folder with a trailing separator, and it must be set before
        // openDatabase.
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        app.openDatabase();
        app.UpdatesEnabled = true;
        DataSet ds(workspace::kMeasurementDatabaseName);
        ds.setTableName(evaluation::kLoggerTable);
        ds.open();
        for (int r = 0; r < records; ++r) {
            const QByteArray curve = longRun(60000, r);
            ds.append();
            ds.field(fld::LoggerID).setInteger(1);
            ds.field(fld::Bezeichner).setString(QStringLiteral("W%1").arg(r));
            // Dates rise with r, so the query's descending order puts the last posted record in
            // row 0 and record 0 in the last row.
            ds.field(fld::DatumZeit).setDateTime(45000 + r);
            ds.field(fld::Sensor).setString(QStringLiteral("A"));
            ds.field(fld::Messart).setString(QStringLiteral("0"));
            ds.field(fld::Messwerte).setBytes(curve);
            ds.field(fld::Dauer).setFloat(600.0);
            ds.field(fld::Maxwert).setFloat(4.6);
            ds.field(fld::Marke_A).setFloat(1.0 + r * 0.37);
            ds.field(fld::Marke_B).setFloat(500.0 + r);
            ds.field(fld::Minwert).setFloat(-0.5);
            ds.post();
        }
        q = std::make_unique<DataSet>(workspace::kMeasurementDatabaseName);
        q->setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit DESC"));
        q->open();
        chart = std::make_unique<workspace::LoggerChart>(app);
        chart->setDataSet(q.get());
        chart->resize(900, 450);
        chart->show();
        // With comparisons = 6, rows 0 to 5 are each visited and their grid cell 0 is clicked
        // once, one pass per comparison curve.
        for (int r = 0; r < comparisons; ++r) {
            q->moveTo(r);
            chart->QueryLoggerAfterScroll();
            chart->LoggerGridCellClick(0);
        }
        // Ends on the last row and draws once, so the timed loop starts from a chart that is
        // already drawn.
        q->moveTo(records - 1);
        chart->QueryLoggerAfterScroll();
        chart->render(true);
    }
};

void BM_ShowRecordCurveAndReplot(benchmark::State &state)
{
    // Setup runs outside the timed loop with 7 records; the argument gives 0 or 6 comparison
    // curves.
    Setup s(7, int(state.range(0)));
    for (auto _ : state) {
        s.chart->ShowRecordCurve();
        s.chart->render(true);
    }
}
BENCHMARK(BM_ShowRecordCurveAndReplot)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

// The list moves from record to record; the chart reads each record's curve once.
void BM_ScrollWithChartFollowing(benchmark::State &state)
{
    Setup s(7, 0);
    int row = 0;
    for (auto _ : state) {
        // The row cycles through 1, 2, …, 6, 0, so each iteration lands on a different record from
        // the one before.
        row = (row + 1) % 7;
        s.q->moveTo(row);
        s.chart->QueryLoggerAfterScroll();
        s.chart->render(true);
    }
}
BENCHMARK(BM_ScrollWithChartFollowing)->Unit(benchmark::kMillisecond);

} // namespace

// The widget runner starts the registered benchmarks.
int main(int argc, char **argv)
{
    return pelmora_bench::runWidgetBenchmarks(argc, argv);
}
