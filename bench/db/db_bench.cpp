// The data-set layer against raw SQLCipher calls on the same file:
// opening the record list over many records, and appending runs with their curves.
#include "bench/support/bench_support.h"
#include "bench/support/raw_step.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <map>

using namespace platform::db;
namespace fld = evaluation::fld;

namespace {

using pelmora_bench::rawStep;
using pelmora_bench::tempDir;

// A sawtooth of floats, 4 bytes each, rising by 0.01 per sample from 0 to 4.99 and starting over
// every 500 samples. 64 samples give 256 bytes and 3000 give 12000 bytes.
QByteArray makeCurve(int samples)
{
    QByteArray b(samples * 4, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const float v = float(i % 500) * 0.01f;
        std::memcpy(b.data() + 4 * i, &v, 4);
    }
    return b;
}

// A file with `count` records of short curves, made once per size.
QString listFile(int count)
{
    // The cache lives for the whole process, so each size is built only on its first call and
    // later calls return the same path.
    static std::map<int, QString> made;
    auto it = made.find(count);
    if (it != made.end())
        return it->second;
    const QString path = tempDir().filePath(QStringLiteral("list-%1.abs").arg(count));
    Database db;
    db.setFileName(path);
    db.createDatabase();
    db.createTable(evaluation::loggerTableDef());
    const QByteArray curve = makeCurve(64);
    // One prepared insert is reused for every row. Its 18 placeholders are bound by position, in
    // the order the columns are listed.
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, Maxwert, Mittelwert, Messart, Sensor, Stellweg, "
        "Stellzeit, LoggerID, Temperatur, Messwerte, Dauer, MBE, Marke_A, Marke_B, DiaMarke, DiaNummer, "
        "Minwert) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // A single transaction wraps all inserts, so the file is written once at commit rather than
    // once per row.
    db.begin();
    for (int i = 0; i < count; ++i) {
        // The UTF-8 buffer of the name is replaced on every pass, so SQLITE_TRANSIENT makes SQLite
        // copy it. The literals and the curve outlive each step and are bound with SQLITE_STATIC.
        const QByteArray name = QStringLiteral("W%1").arg(i % 400).toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // Dates rise by 0.001 per record; 1000000 records span 1000 days starting at 40000.
        sqlite3_bind_double(stmt, 2, 40000.0 + i * 0.001);
        sqlite3_bind_double(stmt, 3, 3.5);
        sqlite3_bind_double(stmt, 4, 1.25);
        sqlite3_bind_text(stmt, 5, "1", 1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 6, "A", 1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 7, 160);
        sqlite3_bind_double(stmt, 8, 4.2);
        // LoggerID cycles through 1 to 7.
        sqlite3_bind_int(stmt, 9, 1 + i % 7);
        sqlite3_bind_double(stmt, 10, 12.5);
        sqlite3_bind_blob(stmt, 11, curve.constData(), int(curve.size()), SQLITE_STATIC);
        sqlite3_bind_double(stmt, 12, 0.64);
        sqlite3_bind_double(stmt, 13, 10.0);
        sqlite3_bind_double(stmt, 14, 0.2);
        sqlite3_bind_double(stmt, 15, 4.4);
        sqlite3_bind_int(stmt, 16, 0);
        sqlite3_bind_int(stmt, 17, -1);
        sqlite3_bind_double(stmt, 18, 0);
        // Reset keeps the bindings, but every parameter is bound again on the next pass anyway.
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    db.commit();
    sqlite3_finalize(stmt);
    db.close();
    made[count] = path;
    return path;
}

// Each iteration builds and opens a new DataSet. The parameter 0.0 lies below every stored date,
// so the filter keeps all records. The list file is made before the loop, so its creation is not
// timed.
void BM_OpenQuery_DataSet(benchmark::State &state)
{
    Database db;
    db.setFileName(listFile(int(state.range(0))));
    db.open();
    for (auto _ : state) {
        DataSet q(db);
        q.setSql(QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC"));
        q.setParam(QStringLiteral("DatumZeit"), 0.0);
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    // The item count is the number of records opened per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenQuery_RawStep(benchmark::State &state)
{
    Database db;
    db.setFileName(listFile(int(state.range(0))));
    db.open();
    QStringList cols;
    // The raw query selects every field, but each blob is replaced by its length. Curves are
    // therefore not fetched, and rowid comes first.
    for (const FieldDef &f : evaluation::loggerFieldDefs())
        cols << (f.type == FieldType::Blob ? QStringLiteral("length(%1)").arg(f.name) : f.name);
    const QString sql = QStringLiteral("SELECT rowid, %1 FROM Logger WHERE DatumZeit >= ? ORDER BY DatumZeit DESC")
                            .arg(cols.join(QLatin1Char(',')));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawStep(db, sql));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Removing the earlier file lets createDatabase start from nothing on every iteration.
QString freshFile(const QString &name)
{
    const QString path = tempDir().filePath(name);
    QFile::remove(path);
    return path;
}

void BM_AppendRuns_DataSet(benchmark::State &state)
{
    const QByteArray curve = makeCurve(3000);
    const int count = int(state.range(0));
    for (auto _ : state) {
        // Creating the file and table and opening the query are kept out of the timing.
        state.PauseTiming();
        Database db;
        db.setFileName(freshFile(QStringLiteral("append-ds.abs")));
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
        DataSet q(db);
        q.setSql(QStringLiteral("SELECT * FROM Logger"));
        q.open();
        state.ResumeTiming();
        // The Transaction covers all posts and is committed inside the timed part, so only
        // appending and committing are measured.
        Transaction tx(db);
        for (int i = 0; i < count; ++i) {
            q.append();
            q.field(fld::Bezeichner).setString(QStringLiteral("W%1").arg(i % 400));
            q.field(fld::DatumZeit).setDateTime(40000.0 + i * 0.001);
            q.field(fld::LoggerID).setInteger(1);
            q.field(fld::Maxwert).setFloat(3.5);
            q.field(fld::Sensor).setString(QStringLiteral("A"));
            q.field(fld::Messart).setString(QStringLiteral("1"));
            q.field(fld::Messwerte).setBytes(curve);
            q.field(fld::Dauer).setFloat(30.0);
            // DiaMarke and DiaNummer are set here; the raw insert binds the same 0 and -1.
            q.field(fld::DiaMarke).setBoolean(false);
            q.field(fld::DiaNummer).setInteger(-1);
            q.post();
        }
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_AppendRuns_RawInsert(benchmark::State &state)
{
    const QByteArray curve = makeCurve(3000);
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        db.setFileName(freshFile(QStringLiteral("append-raw.abs")));
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
        state.ResumeTiming();
        // Preparing the statement is part of the timed region. Its ten columns match the fields
        // the DataSet side sets.
        sqlite3_stmt *stmt = db.prepare(QStringLiteral(
            "INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID, Maxwert, Sensor, Messart, Messwerte, "
            "Dauer, DiaMarke, DiaNummer) VALUES (?,?,?,?,?,?,?,?,?,?)"));
        db.begin();
        for (int i = 0; i < count; ++i) {
            const QByteArray name = QStringLiteral("W%1").arg(i % 400).toUtf8();
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(stmt, 2, 40000.0 + i * 0.001);
            sqlite3_bind_int(stmt, 3, 1);
            sqlite3_bind_double(stmt, 4, 3.5);
            sqlite3_bind_text(stmt, 5, "A", 1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 6, "1", 1, SQLITE_STATIC);
            sqlite3_bind_blob(stmt, 7, curve.constData(), int(curve.size()), SQLITE_STATIC);
            sqlite3_bind_double(stmt, 8, 30.0);
            sqlite3_bind_int(stmt, 9, 0);
            sqlite3_bind_int(stmt, 10, -1);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        db.commit();
        sqlite3_finalize(stmt);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// A fixed three iterations per size; the first call builds the list file before its loop.
BENCHMARK(BM_OpenQuery_DataSet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenQuery_RawStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The append benchmarks run one iteration of 100000 records each.
BENCHMARK(BM_AppendRuns_DataSet)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendRuns_RawInsert)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
