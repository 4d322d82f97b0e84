// The record list over years of runs: opening it sorted by date, re-sorting, filtering, scrolling
// to the end, and posting, appending and deleting one run in a large list; against a raw
// sqlite3_step loop over the same columns, and against the list query as it was before the list
// index (every column read from the rows, curve lengths included, sorted by the engine).
//
// The files are made once and kept under $PELMORA_BENCH_DIR (default: the temporary folder),
// named by their size, because writing a million runs with their curves takes a while.
#include "bench/support/bench_support.h"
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

using pelmora_bench::benchDir;
using pelmora_bench::rawStep;

constexpr int kCurveSamples = 1200; // 12 s runs: 4.8 KB curves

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

QString listFile(int count)
{
    static std::map<int, QString> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    const QString path = QDir(benchDir()).filePath(QStringLiteral("pelmora-list-bench-%1.abs").arg(count));
    if (QFileInfo(path).size() > qint64(count) * kCurveSamples * 4) {
        made[count] = path;
        return path;
    }
    QFile::remove(path);
    Database db;
    db.setFileName(path);
    db.createDatabase();
    install::createMeasurementSchema(db);
    QByteArray curve(kCurveSamples * 4, Qt::Uninitialized);
    for (int i = 0; i < kCurveSamples; ++i) {
        const float v = float(i % 500) * 0.01f;
        std::memcpy(curve.data() + 4 * i, &v, 4);
    }
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, "
        "Stellzeit, LoggerID, Temperatur, Kommentar, Messwerte, Pruefer, Dauer, MBA, MBE, Vorlauf, Schwelle, "
        "Marke_A, Marke_B, Marke_C, Marke_D, Marke_E, Marke_F, DiaMarke, DiaNummer, Minwert) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    db.begin();
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QStringLiteral("W%1").arg(i * 7 % 2000).toUtf8();
        const char sensor[2] = {char('A' + i % 10), 0};
        const char type[2] = {char('0' + i % 10), 0};
        int k = 1;
        sqlite3_bind_text(stmt, k++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, k++, 36000.0 + i * (2.0 / 1440.0)); // one run every two minutes
        sqlite3_bind_double(stmt, k++, 0.5 + (i * 7919 % 1000) / 100.0);
        sqlite3_bind_double(stmt, k++, 1.0 + (i % 300) / 100.0);
        if (i % 13 == 0)
            sqlite3_bind_null(stmt, k++);
        else
            sqlite3_bind_double(stmt, k++, (i * 31 % 300) / 100.0);
        sqlite3_bind_text(stmt, k++, type, 1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, k++, sensor, 1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, k++, 160);
        sqlite3_bind_double(stmt, k++, 4.0 + (i % 20) / 10.0);
        sqlite3_bind_int(stmt, k++, 1 + i % 40);
        sqlite3_bind_double(stmt, k++, (i * 13 % 400) / 10.0 - 10.0);
        if (i % 50 == 0)
            sqlite3_bind_text(stmt, k++, "Weiche nachgestellt", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(stmt, k++);
        sqlite3_bind_blob(stmt, k++, curve.constData(), int(curve.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, k++, "Meier", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, k++, kCurveSamples * 0.01);
        for (int m = 0; m < 4; ++m) // MBA, MBE, Vorlauf, Schwelle
            sqlite3_bind_double(stmt, k++, 10.0 + m);
        for (int m = 0; m < 6; ++m) // Marke_A .. Marke_F
            sqlite3_bind_double(stmt, k++, 1.0 + m);
        sqlite3_bind_int(stmt, k++, 0);
        sqlite3_bind_int(stmt, k++, -1);
        sqlite3_bind_double(stmt, k++, 0.1);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    db.commit();
    sqlite3_finalize(stmt);
    db.close();
    made[count] = path;
    return path;
}

// One open measurement database with the program's list over it.
struct ListFixture {
    Database db;
    SensorUnits units;
    IniOptionTyp ini;
    bool updatesEnabled = false;
    bool deleting = false;
    std::unique_ptr<RecordList> list;

    explicit ListFixture(int count)
    {
        db.setFileName(listFile(count));
        db.open();
        // As the open-time upgrade does for older files.
        for (const IndexDef &index : {evaluation::listIndexDef(), evaluation::dateIndexDef()})
            if (!db.findIndex(evaluation::kLoggerTable, index.name))
                db.createIndex(evaluation::kLoggerTable, index);
        units.LoadSensorUnits(db);
        list = std::make_unique<RecordList>(db, ini, updatesEnabled, deleting);
        list->setLocale(QLocale(QLocale::German, QLocale::Germany));
        list->setSensorUnits(&units);
        ini.MinDateTime = 0;
    }
};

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

void BM_ListCounts(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    for (auto _ : state)
        f.list->UpdateCounts();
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

// One run edited and posted, one appended, one deleted, in the open list (with a filter set,
// so the filter of the posted row counts too).
void BM_ListPostOneRow(benchmark::State &state)
{
    ListFixture f(int(state.range(0)));
    f.list->InitSorting();
    QStringList texts(kListColumnCount, QString());
    texts[colMaxwert] = QStringLiteral(">0");
    f.list->LoggerGridFilterChanged(texts);
    auto &q = f.list->QueryLogger;
    Transaction tx(f.db); // not committed: the file stays as made
    int i = 0;
    for (auto _ : state) {
        q.moveTo(q.recordCount() / 2);
        q.edit();
        q.field(fld::Kommentar).setString(QStringLiteral("edit %1").arg(i));
        q.post();
        q.append();
        q.field(fld::Bezeichner).setString(QStringLiteral("NEU"));
        q.field(fld::DatumZeit).setDateTime(60000.0 + i);
        q.field(fld::LoggerID).setInteger(99);
        q.field(fld::Maxwert).setFloat(3.0);
        q.post();
        q.remove();
        ++i;
    }
}

} // namespace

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
BENCHMARK(BM_ListPostOneRow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(50);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
