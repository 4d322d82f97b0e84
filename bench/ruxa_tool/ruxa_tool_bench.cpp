// The import tool's two roads through its real flow (table "log" held in memory, and CSV
// files on disk) against a raw baseline over the same data: reading the rows or the files'
// bytes and inserting the same curve bytes with plain sqlite3 calls into a method-4 file in one
// transaction. Counters: runs per second and the process's peak resident memory.
//   ruxa_tool_bench --benchmark_filter=Database   (100 000 runs of 600 samples)
//   ruxa_tool_bench --benchmark_filter=Csv        (10 000 files holding the same runs)
//   ruxa_tool_bench --benchmark_filter=Mdb        (the same runs in a real Access file, read by
//                                                  libmdb: our reader against a raw libmdb loop)
// Run each filter in its own process: peak memory is the process's.
#include "bench/support/bench_support.h"
#include "bench/support/raw_mdb.h"
#include "ruxa_import/csv_file.h"
#include "ruxa_import/import_ruxa_logic.h"
#include "ruxa_import/record_building.h"
#include "ruxa_import/ruxa_table.h"
#include "tools/mdb_writer/jet4_writer.h"

#include <benchmark/benchmark.h>
#include <mdbtools.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <stdexcept>

namespace {

using pelmora_bench::peakRssMb;
using pelmora_bench::tempDir;

// Samples in each run's text.
constexpr int kSamples = 600;
// There are 16 distinct curves, picked by row index modulo 16. Their texts and blobs are built
// once and shared by every row.
constexpr int kVariants = 16;
// Ten runs go into each CSV file, so 100 000 runs make 10 000 files.
constexpr int kRunsPerFile = 10;

// Samples texts as the older software writes them, and their curve bytes.
struct Curves {
    QByteArray texts[kVariants];
    QByteArray blobs[kVariants];
    // Sample i of variant v is ((i*7 + v*13) % 2000) * 0.01 with two decimals. For v = 1 and i =
    // 2, (14 + 13) % 2000 = 27, giving "0.27". Values are separated by single spaces, with none
    // after the last.
    Curves()
    {
        for (int v = 0; v < kVariants; ++v) {
            for (int i = 0; i < kSamples; ++i) {
                texts[v] += QByteArray::number(((i * 7 + v * 13) % 2000) * 0.01, 'f', 2);
                if (i + 1 < kSamples)
                    texts[v] += ' ';
            }
            // The finished text goes to ruxa::appendSamples with the still-empty blob, so each
            // blob holds exactly its own text's curve bytes.
            ruxa::appendSamples(texts[v], blobs[v]);
        }
    }
};

const Curves &curves()
{
    // The function-local static is built on the first call. The benchmarks call curves() before
    // their timed loop, so that cost stays out of the timings.
    static const Curves c;
    return c;
}

// Row i is always the same. log_id is i + 1, serial cycles through 100..149, and the switch id
// changes every 50 rows: i = 120 gives "W2". log_time grows by 1/1000 per row, so no two rows
// share a key. log_values takes variant i % 16, matching the blob the baselines choose.
ruxa::RuxaLogRow rowOf(qint64 i)
{
    ruxa::RuxaLogRow r;
    r.log_id = static_cast<qint32>(i + 1);
    r.log_serial = static_cast<qint16>(100 + i % 50);
    r.log_switch_id = QStringLiteral("W%1").arg(i / 50);
    r.log_switch_sens = QStringLiteral("A");
    r.log_switch_lra = QStringLiteral("1");
    r.log_time = 40000.0 + static_cast<double>(i) / 1000.0;
    r.log_temp = 21.5;
    r.log_values = curves().texts[i % kVariants];
    r.log_maxvalue = 19.9;
    r.log_comment = QStringLiteral("Messung");
    r.log_offset = 0.5;
    r.log_end = 4.5;
    r.log_dist = 160;
    r.log_slipforce = 12;
    r.log_slipfrom = 1.5;
    r.log_slipto = 3.5;
    return r;
}

// Table "log" made on the fly, one row at a time, like a reader over a file.
class GeneratedLog : public ruxa::RuxaLogSource {
public:
    explicit GeneratedLog(qint64 rows) : m_rows(rows) {}
    qint64 rowCount() const override { return m_rows; }
    bool next(ruxa::RuxaLogRow &row) override
    {
        // There is no rewind: once m_pos reaches m_rows, next only returns false. Each pass
        // therefore needs a fresh GeneratedLog.
        if (m_pos >= m_rows)
            return false;
        row = rowOf(m_pos++);
        return true;
    }

private:
    qint64 m_rows;
    qint64 m_pos = 0;
};

// A window that only answers the dialogs.
class HeadlessView : public ruxa::ImportRuxaView {
public:
    // files and target are the answers to the file and target dialogs. Every text passed to
    // showMessage lands in messages, which the benchmarks treat as a failure.
    QStringList files;
    QString target;
    QStringList messages;
    // count stands in for the list, so listCount follows add, remove and clear.
    int count = 0;
    void setControlEnabled(Control, bool) override {}
    bool isControlEnabled(Control) const override { return true; }
    void clearList() override { count = 0; }
    void addListEntry(const QString &) override { ++count; }
    void removeListEntry(int) override { --count; }
    int listCount() const override { return count; }
    QList<int> selectedEntries() const override { return {}; }
    void clearSelection() override {}
    void setRecordsText(const QString &) override {}
    void setProgressMaximum(int) override {}
    void setProgress(int) override {}
    QStringList askCsvFiles() override { return files; }
    QString askTargetFile() override { return target; }
    void showMessage(const QString &text) override { messages << text; }
    void setBusy(bool) override {}
    void processEvents() override {}
};

QString targetPath(const char *name)
{
    // Every path lies in the program's one temporary folder, and each benchmark reuses its own
    // name on every iteration.
    return tempDir().filePath(QString::fromLatin1(name));
}

// Raw baseline: a method-4 file, one transaction, one prepared insert of key and curve.
class RawWriter {
public:
    explicit RawWriter(const QString &path)
    {
        // Deleting the earlier file makes each pass start empty. Otherwise the unique index would
        // reject the rows of the previous pass.
        QFile::remove(path);
        m_db.setFileName(path);
        m_db.createDatabase();
        m_db.exec(QStringLiteral("CREATE TABLE Logger (LoggerID SMALLINT, Bezeichner VARCHAR(12), "
                                 "DatumZeit DATETIME REAL, Messwerte BLOB)"));
        m_db.exec(QStringLiteral("CREATE UNIQUE INDEX idxMessung ON Logger (LoggerID, Bezeichner, DatumZeit)"));
        // The transaction is opened here and committed only in the destructor, so all inserts of a
        // pass share it.
        m_db.begin();
        m_insert = m_db.prepare(QStringLiteral("INSERT INTO Logger VALUES (?1, ?2, ?3, ?4)"));
    }
    void insert(int id, const QByteArray &bez, double time, const QByteArray &blob)
    {
        sqlite3_bind_int(m_insert, 1, id);
        // SQLITE_STATIC does not copy the bytes. bez and blob only need to live until the
        // sqlite3_step below, and the next call binds all four parameters again.
        sqlite3_bind_text(m_insert, 2, bez.constData(), int(bez.size()), SQLITE_STATIC);
        sqlite3_bind_double(m_insert, 3, time);
        sqlite3_bind_blob(m_insert, 4, blob.constData(), int(blob.size()), SQLITE_STATIC);
        // Any failed step throws, including a duplicate key rejected by idxMessung.
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            throw std::runtime_error("insert failed");
        sqlite3_reset(m_insert);
    }
    ~RawWriter()
    {
        // The statement is finalized before the commit and the close. The writer lives inside the
        // timed loop, so that commit is part of the measured time.
        sqlite3_finalize(m_insert);
        m_db.commit();
        m_db.close();
    }

private:
    platform::db::Database m_db;
    sqlite3_stmt *m_insert = nullptr;
};

void report(benchmark::State &state, qint64 runs)
{
    // Runs times iterations, as a rate, gives runs per second over the measured time. With
    // UseRealTime, that is wall-clock time.
    state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
    // This is the process's peak so far, including building the fixtures the benchmark requested
    // before its loop.
    state.counters["peak_MB"] = peakRssMb();
}

void BM_DatabaseImport(benchmark::State &state)
{
    const qint64 runs = state.range(0);
    curves();
    for (auto _ : state) {
        HeadlessView view;
        view.target = targetPath("db.abs");
        // The factory ignores the path it is given and serves `runs` generated rows, so this
        // measures the import without a file read.
        ruxa::ImportRuxaLogic logic(view, [runs](const QString &) { return std::make_unique<GeneratedLog>(runs); });
        // The path and found flag are set before switching to database mode, in the same order as
        // BM_MdbImport.
        logic.RuxaDatabasePath = QStringLiteral("/ruxa/ruxa.mdb");
        logic.RuxaDatabaseFound = true;
        logic.grpDateienClick(ruxa::ImportRuxaLogic::DatabaseMode);
        // This runs the import into view.target. Any message it shows skips the benchmark, with
        // the first message as the error.
        logic.btnUebernahmeClick();
        if (!view.messages.isEmpty())
            state.SkipWithError(view.messages.first().toStdString().c_str());
    }
    report(state, runs);
}

void BM_DatabaseBaseline(benchmark::State &state)
{
    const qint64 runs = state.range(0);
    curves();
    for (auto _ : state) {
        // The writer is declared before the log, so its commit happens when the iteration ends.
        RawWriter writer(targetPath("db-raw.abs"));
        GeneratedLog log(runs);
        ruxa::RuxaLogRow row;
        while (log.next(row))
            writer.insert(row.log_serial, row.log_switch_id.toUtf8(), row.log_time,
                          curves().blobs[(row.log_id - 1) % kVariants]);
    }
    report(state, runs);
}

// The same runs as CSV files, kRunsPerFile per file, written once.
QStringList csvFiles(qint64 runs)
{
    // The list is built on the first call only. Later calls return it whatever `runs` they pass.
    static QStringList files;
    if (!files.isEmpty())
        return files;
    const QString folder = tempDir().filePath(QStringLiteral("csv"));
    QDir().mkpath(folder);
    // Each file gets the header and up to ten CRLF-ended lines. A final partial group gives a
    // shorter last file.
    for (qint64 first = 0; first < runs; first += kRunsPerFile) {
        QByteArray bytes = QByteArray(ruxa::kCsvHeader) + "\r\n";
        for (qint64 i = first; i < std::min(runs, first + kRunsPerFile); ++i) {
            const ruxa::RuxaLogRow r = rowOf(i);
            // The CSV timestamp is a fixed start plus i seconds, so i = 3661 lies one hour, one
            // minute and one second after it. It is unrelated to rowOf's log_time.
            const QDateTime when = QDateTime(QDate(2009, 1, 1), QTime(0, 0)).addSecs(i);
            bytes += QByteArray::number(r.log_id) + ',' + QByteArray::number(r.log_serial) + ",1,'"
                     + r.log_switch_id.toLatin1() + "',A,1,'" + when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toLatin1()
                     + "',21.5,100,'" + r.log_values + "',19.9,'Messung',0.5,4.5,160,0,12,1.5,3.5,0\r\n";
        }
        // The name holds the file index first / 10, padded to six digits, so first = 12340 gives
        // "run001234.csv". Sorted names keep the run order.
        const QString path = QDir(folder).filePath(QStringLiteral("run%1.csv").arg(first / kRunsPerFile, 6, 10, QLatin1Char('0')));
        QFile f(path);
        // Both a failed open and a short write throw.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the CSV files");
        files << path;
    }
    return files;
}

void BM_CsvImport(benchmark::State &state)
{
    const qint64 runs = state.range(0);
    const QStringList files = csvFiles(runs);
    for (auto _ : state) {
        HeadlessView view;
        view.target = targetPath("csv.abs");
        view.files = files;
        // No table factory is needed, because the files come from askCsvFiles.
        ruxa::ImportRuxaLogic logic(view, {});
        // Collecting the files must come before the transfer.
        logic.btnSammelnClick();
        logic.btnUebernahmeClick();
        if (!view.messages.isEmpty())
            state.SkipWithError(view.messages.first().toStdString().c_str());
    }
    report(state, runs);
}

void BM_CsvBaseline(benchmark::State &state)
{
    const qint64 runs = state.range(0);
    const QStringList files = csvFiles(runs);
    for (auto _ : state) {
        RawWriter writer(targetPath("csv-raw.abs"));
        qint64 i = 0;
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read");
            // The bytes are only read, never parsed. DoNotOptimize keeps the read from being
            // dropped.
            const QByteArray bytes = f.readAll();
            benchmark::DoNotOptimize(bytes.constData());
            // i carries on across files, and the i < runs guard stops inside a last partial file.
            for (int k = 0; k < kRunsPerFile && i < runs; ++k, ++i) {
                const ruxa::RuxaLogRow r = rowOf(i);
                writer.insert(r.log_serial, r.log_switch_id.toUtf8(), r.log_time, curves().blobs[i % kVariants]);
            }
        }
    }
    report(state, runs);
}

// The same runs in a real Jet 4 file, written once.
QString mdbFile(qint64 runs)
{
    // The file is written once per process, and later calls return the same path whatever `runs`
    // they pass.
    static QString path;
    if (!path.isEmpty())
        return path;
    path = tempDir().filePath(QStringLiteral("ruxa.mdb"));
    mdbwriter::Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
    for (qint64 i = 0; i < runs; ++i) {
        const ruxa::RuxaLogRow r = rowOf(i);
        // The twenty values follow mdbwriter::ruxaLogColumns() order. Index 6 is log_time, which
        // BM_MdbBaseline reads straight from the page.
        writer.addRow(0, {mdbwriter::Value(), qint64(r.log_serial), qint64(1), r.log_switch_id,
                          r.log_switch_sens, r.log_switch_lra, r.log_time, r.log_temp, qint64(100),
                          QString::fromLatin1(r.log_values), r.log_maxvalue, r.log_comment,
                          r.log_offset, r.log_end, r.log_dist, 0.0, r.log_slipforce,
                          r.log_slipfrom, r.log_slipto, 0.0});
    }
    // finish() completes the file before anyone reads it.
    writer.finish();
    return path;
}

void BM_MdbImport(benchmark::State &state)
{
    const qint64 runs = state.range(0);
    const QString mdb = mdbFile(runs);
    for (auto _ : state) {
        HeadlessView view;
        view.target = targetPath("mdb.abs");
        // The factory opens a RuxaTable on the path the logic passes in, here RuxaDatabasePath.
        ruxa::ImportRuxaLogic logic(view, [](const QString &path) { return std::make_unique<ruxa::RuxaTable>(path); });
        logic.RuxaDatabasePath = mdb;
        logic.RuxaDatabaseFound = true;
        logic.grpDateienClick(ruxa::ImportRuxaLogic::DatabaseMode);
        logic.btnUebernahmeClick();
        if (!view.messages.isEmpty())
            state.SkipWithError(view.messages.first().toStdString().c_str());
    }
    report(state, runs);
}

// Raw libmdb: every column bound (memo whole, in libmdb's text form), the key's date taken as
// the stored double from the page, the same curve bytes inserted with plain sqlite3.
void BM_MdbBaseline(benchmark::State &state)
{
    const qint64 runs = state.range(0);
    const QString mdb = mdbFile(runs);
    constexpr size_t kBind = 64 * 1024; // more than any memo of this file
    for (auto _ : state) {
        RawWriter writer(targetPath("mdb-raw.abs"));
        qint64 rows = 0;
        {
            pelmora_bench::RawLogTable log(mdb, kBind);
            auto *timeColumn = static_cast<MdbColumn *>(g_ptr_array_index(log.table->columns, 6));
            while (log.fetch()) {
                double time = 0;
                // memcpy copies the eight stored bytes into an aligned double and skips libmdb's
                // text form of the date.
                std::memcpy(&time, log.handle->pg_buf + timeColumn->cur_value_start, sizeof time);
                // The first column's text is parsed as the id. The blob is chosen from it the same
                // way as in BM_DatabaseBaseline.
                const qint64 id = std::atoll(log.buffers[0].data());
                // Column 1 gives the serial as text. Column 3's buffer is cut to its bound length
                // to form the key name.
                writer.insert(std::atoi(log.buffers[1].data()), QByteArray(log.buffers[3].data(), log.lengths[3]),
                              time, curves().blobs[(id - 1) % kVariants]);
                ++rows;
            }
        }
        if (rows != runs)
            state.SkipWithError("row count differs");
    }
    report(state, runs);
}

} // namespace

// Each benchmark runs exactly one iteration, so each rate comes from a single wall-clock measured
// pass.
BENCHMARK(BM_MdbBaseline)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdbImport)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatabaseBaseline)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatabaseImport)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CsvBaseline)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CsvImport)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
