// Exchange files with many runs of full-length curves: the batch moves of the exchange export
// and import against a raw sqlite3 loop that copies the same rows between the same two
// SQLCipher files in one transaction (with the same key check for the import).
// Arguments: number of records; every record carries a curve of 3 000 samples (12 kB).
// Counters: records per second and the process's peak resident memory.
//
// ImportIntoList_*: the import step into a measurement database of twice as many runs that the
// record list counts, its counts renewed afterwards, as the exchange window does it. Arguments:
// records and samples of each curve (3 000: 12 kB; 64: 256 bytes). KeptCounts: the list keeps
// its counts through the writes (its triggers count every stored record); FreshCount: the list
// keeps none and counts the file afresh after the import. Process CPU time.
#include "bench/support/bench_support.h"
#include "evaluation/record.h"
#include "platform/db/batch_move.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/list/record_list.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <optional>

using namespace platform::db;
namespace fld = evaluation::fld;

namespace {

using pelmora_bench::peakRssMb;
using pelmora_bench::tempDir;

constexpr int kSamples = 3000;

// The measurement database with `count` records of `samples` samples each, made once per size.
QString measurementFile(int count, int samples = kSamples)
{
    static std::map<std::pair<int, int>, QString> made;
    if (auto it = made.find({count, samples}); it != made.end())
        return it->second;
    const QString path = tempDir().filePath(QStringLiteral("measurement-%1-%2.abs").arg(count).arg(samples));
    Database db;
    db.setFileName(path);
    db.createDatabase();
    db.createTable(evaluation::loggerTableDef());
    QByteArray curve(samples * 4, Qt::Uninitialized);
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, Maxwert, Mittelwert, Messart, Sensor, Stellweg, Stellzeit, "
        "LoggerID, Temperatur, Kommentar, Messwerte, Dauer, MBA, MBE, Vorlauf, Schwelle, Marke_A, Marke_B, Marke_C, "
        "Marke_D, Marke_E, Marke_F, DiaMarke, DiaNummer, Minwert) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    db.begin();
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < samples; ++s) {
            const float v = float((i * 7 + s) % 1000) * 0.01f;
            std::memcpy(curve.data() + 4 * s, &v, 4);
        }
        const QByteArray name = QStringLiteral("W%1").arg(i % 500).toUtf8();
        int k = 1;
        sqlite3_bind_text(stmt, k++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, k++, 40000.0 + i * 0.01);
        for (int f = 0; f < 2; ++f)
            sqlite3_bind_double(stmt, k++, 1.0 + i / 3.0 + f);
        sqlite3_bind_text(stmt, k++, "0", 1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, k++, "A", 1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, k++, 150.0);
        sqlite3_bind_double(stmt, k++, 3.5);
        sqlite3_bind_int(stmt, k++, 100 + i % 7);
        sqlite3_bind_double(stmt, k++, 12.5);
        sqlite3_bind_text(stmt, k++, "Kommentar", -1, SQLITE_STATIC);
        sqlite3_bind_blob(stmt, k++, curve.constData(), int(curve.size()), SQLITE_STATIC);
        for (int f = 0; f < 11; ++f)
            sqlite3_bind_double(stmt, k++, 0.01 * f + i * 1e-6);
        sqlite3_bind_int(stmt, k++, 0);
        sqlite3_bind_int(stmt, k++, -1);
        sqlite3_bind_double(stmt, k++, 0.0);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    db.commit();
    sqlite3_finalize(stmt);
    made[{count, samples}] = path;
    return path;
}

// A measurement database as the program keeps it (its schema, list and date indexes) with
// `count` runs of 64-sample curves whose keys no exchange file above holds, their dates among
// those of the files' runs. Made once per size; the benchmarks work on copies.
QString listFile(int count)
{
    static std::map<int, QString> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    const QString path = tempDir().filePath(QStringLiteral("list-%1.abs").arg(count));
    Database db;
    db.setFileName(path);
    db.createDatabase();
    install::createMeasurementSchema(db);
    const QByteArray curve(64 * 4, '\x01');
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID, Maxwert, Messart, Sensor, Stellweg, Messwerte, Dauer) "
        "VALUES (?,?,?,2.5,'0','A',150,?,0.64)"));
    db.begin();
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QStringLiteral("V%1").arg(i % 500).toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 2, 40000.0 + i * 0.005 + 0.0025);
        sqlite3_bind_int(stmt, 3, 1 + i % 7);
        sqlite3_bind_blob(stmt, 4, curve.constData(), int(curve.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    db.commit();
    sqlite3_finalize(stmt);
    made[count] = path;
    return path;
}

std::unique_ptr<Database> openDb(const QString &path)
{
    auto db = std::make_unique<Database>();
    db->setFileName(path);
    db->open();
    return db;
}

std::unique_ptr<Database> newDb(const QString &path, bool withTable)
{
    QFile::remove(path);
    auto db = std::make_unique<Database>();
    db->setFileName(path);
    db->createDatabase();
    if (withTable)
        db->createTable(evaluation::loggerTableDef());
    return db;
}

// The raw loop: every row of `sql` on `from` into table Logger of `to`, one transaction; with
// `checkKey` each key is looked up in the target first.
void rawCopy(Database &from, Database &to, const char *sql, bool checkKey)
{
    sqlite3_stmt *read = from.prepare(QString::fromLatin1(sql));
    const int n = sqlite3_column_count(read);
    QStringList marks;
    for (int c = 0; c < n; ++c)
        marks << QStringLiteral("?");
    sqlite3_stmt *write = to.prepare(QStringLiteral("INSERT INTO Logger VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    sqlite3_stmt *look = to.prepare(QStringLiteral(
        "SELECT 1 FROM Logger WHERE LoggerID = ? AND Bezeichner = ? AND DatumZeit = ?"));
    to.begin();
    while (sqlite3_step(read) == SQLITE_ROW) {
        if (checkKey) {
            sqlite3_bind_value(look, 1, sqlite3_column_value(read, 9));
            sqlite3_bind_value(look, 2, sqlite3_column_value(read, 0));
            sqlite3_bind_value(look, 3, sqlite3_column_value(read, 1));
            const bool present = sqlite3_step(look) == SQLITE_ROW;
            sqlite3_reset(look);
            if (present)
                continue;
        }
        for (int c = 0; c < n; ++c)
            sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    to.commit();
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_finalize(look);
}

void finish(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MB"] = peakRssMb();
}

const QString kListSql = QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC");

// Exchange export: the open list (newest first) copied into a new exchange file.
void BM_ExportList(benchmark::State &state)
{
    auto source = openDb(measurementFile(int(state.range(0))));
    DataSet list(*source);
    list.setSql(kListSql);
    list.setParam(QStringLiteral("DatumZeit"), 0.0);
    list.open();
    BatchMoveOptions options;
    options.copyIndexes = {{evaluation::kKeyIndexName, evaluation::keyFields(), true, false}};
    options.fixedValues = {{fld::DiaMarke, false}, {fld::DiaNummer, qint64(-1)}};
    for (auto _ : state) {
        state.PauseTiming();
        auto target = newDb(tempDir().filePath(QStringLiteral("export.abs")), false);
        state.ResumeTiming();
        batchCopy(list, *target, evaluation::kLoggerTable, options);
        target->close();
    }
    finish(state);
}

void BM_RawExport(benchmark::State &state)
{
    auto source = openDb(measurementFile(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto target = newDb(tempDir().filePath(QStringLiteral("raw-export.abs")), true);
        state.ResumeTiming();
        rawCopy(*source, *target, "SELECT * FROM Logger ORDER BY DatumZeit DESC", false);
        target->close();
    }
    finish(state);
}

// Import of a whole exchange file into an empty measurement database.
void BM_ImportIntoEmpty(benchmark::State &state)
{
    auto source = openDb(measurementFile(int(state.range(0))));
    source->setReadOnly(true);
    BatchMoveOptions options;
    options.fixedValues = {{fld::DiaMarke, false}, {fld::DiaNummer, qint64(-1)}};
    options.clearOutOfRange = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = newDb(tempDir().filePath(QStringLiteral("import.abs")), true);
        evaluation::applyRecordRules(*target);
        state.ResumeTiming();
        batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, options);
        target->close();
    }
    finish(state);
}

void BM_RawImportIntoEmpty(benchmark::State &state)
{
    auto source = openDb(measurementFile(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto target = newDb(tempDir().filePath(QStringLiteral("raw-import.abs")), true);
        state.ResumeTiming();
        rawCopy(*source, *target, "SELECT * FROM Logger ORDER BY LoggerID, Bezeichner, DatumZeit", true);
        target->close();
    }
    finish(state);
}

// Import of a file whose keys are all present: nothing is written, no curve is read.
void BM_ImportAllPresent(benchmark::State &state)
{
    const QString file = measurementFile(int(state.range(0)));
    auto source = openDb(file);
    auto target = openDb(file); // the same records: every key is there
    evaluation::applyRecordRules(*target);
    for (auto _ : state)
        batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable);
    finish(state);
}

void BM_RawImportAllPresent(benchmark::State &state)
{
    const QString file = measurementFile(int(state.range(0)));
    auto source = openDb(file);
    auto target = openDb(file);
    for (auto _ : state)
        rawCopy(*source, *target, "SELECT * FROM Logger ORDER BY LoggerID, Bezeichner, DatumZeit", true);
    finish(state);
}

void importIntoList(benchmark::State &state, bool keptCounts)
{
    const int count = int(state.range(0));
    auto source = openDb(measurementFile(count, int(state.range(1))));
    source->setReadOnly(true);
    const QString master = listFile(2 * count);
    BatchMoveOptions options;
    options.fixedValues = {{fld::DiaMarke, false}, {fld::DiaNummer, qint64(-1)}};
    options.clearOutOfRange = true;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = tempDir().filePath(QStringLiteral("list-import.abs"));
        QFile::remove(path);
        QFile::copy(master, path);
        auto target = openDb(path);
        evaluation::applyRecordRules(*target);
        workspace::IniOptionTyp ini;
        bool updatesEnabled = false, deleting = false;
        std::optional<workspace::RecordList> list(std::in_place, *target, ini, updatesEnabled, deleting);
        if (keptCounts)
            list->UpdateCounts();
        state.ResumeTiming();
        batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, options);
        list->UpdateCounts();
        state.PauseTiming();
        if (list->CountTotal != 3 * count)
            state.SkipWithError("the counts after the import are not those of the file");
        list.reset();
        target->close();
        state.ResumeTiming();
    }
    finish(state);
}

void BM_ImportIntoList_KeptCounts(benchmark::State &state) { importIntoList(state, true); }
void BM_ImportIntoList_FreshCount(benchmark::State &state) { importIntoList(state, false); }

#define LIST_IMPORT_SIZES                                                                                  \
    ->Args({20000, 3000})->Args({100000, 64})->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()

BENCHMARK(BM_ImportIntoList_KeptCounts) LIST_IMPORT_SIZES;
BENCHMARK(BM_ImportIntoList_FreshCount) LIST_IMPORT_SIZES;

#define EXCHANGE_SIZES ->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)

BENCHMARK(BM_ExportList) EXCHANGE_SIZES;
BENCHMARK(BM_RawExport) EXCHANGE_SIZES;
BENCHMARK(BM_ImportIntoEmpty) EXCHANGE_SIZES;
BENCHMARK(BM_RawImportIntoEmpty) EXCHANGE_SIZES;
BENCHMARK(BM_ImportAllPresent) EXCHANGE_SIZES;
BENCHMARK(BM_RawImportAllPresent) EXCHANGE_SIZES;

} // namespace

BENCHMARK_MAIN();
