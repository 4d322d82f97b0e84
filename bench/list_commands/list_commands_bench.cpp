// The list commands over a million runs with short curves, 100 000 of them marked across the
// list: deleting them against a prepared "DELETE … WHERE rowid=?" loop over the same rows in one
// transaction; a bulk edit of the comment against a raw loop that reads each curve and writes
// the same values by a prepared UPDATE in one transaction; marking every row; copying the
// marked rows; compacting the file afterwards against a raw VACUUM of a copy, with the largest
// gap between two progress events.
//
// The master file is made once under $PELMORA_BENCH_DIR (default: the temporary folder); every
// run works on a fresh copy, made while the clock is stopped.
#include "bench/support/bench_support.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"
#include "workspace/bulk_edit/bulk_edit.h"
#include "workspace/deletion/list_commands.h"
#include "workspace/list/record_list.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <chrono>
#include <cstring>

using namespace platform::db;
using namespace workspace;

namespace {

using pelmora_bench::benchDir;

constexpr int kRecords = 1000000;
constexpr int kMarkEvery = 10; // 100 000 marked, spread over the whole list
// 64 floats make 256 bytes per curve, about 256 MB of curves over the million records.
constexpr int kSamples = 64;

// Builds the shared master file unless its ".done" marker exists; the marker is made only after
// the commit and the close, so a build cut short leaves no marker and the next start deletes the
// file and builds it again.
QString masterFile()
{
    const QString path = QDir(benchDir()).filePath(QStringLiteral("pelmora-commands-bench-%1.abs").arg(kRecords));
    if (QFileInfo::exists(path + QStringLiteral(".done")))
        return path;
    QFile::remove(path);
    Database db;
    db.setFileName(path);
    db.createDatabase();
    install::createMeasurementSchema(db);
    // The curve is 0.2 for samples 0 to 9, 4.0 for 10 to 49 and 0.5 for 50 to 63, the same for
    // every record.
    QByteArray curve(kSamples * 4, Qt::Uninitialized);
    for (int i = 0; i < kSamples; ++i) {
        const float v = i < 10 ? 0.2f : i < 50 ? 4.0f : 0.5f;
        std::memcpy(curve.data() + 4 * i, &v, 4);
    }
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, Maxwert, Mittelwert, Messart, Sensor, Stellweg, Stellzeit, "
        "LoggerID, Temperatur, Messwerte, Dauer, MBE, Marke_A, Marke_B, DiaMarke, DiaNummer, Minwert, Kommentar) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // The million inserts run in one transaction.
    db.begin();
    for (int i = 0; i < kRecords; ++i) {
        // Names repeat every 400 records, W0 to W399, 2500 records each.
        const QByteArray name = QStringLiteral("W%1").arg(i % 400).toUtf8();
        // Even records get '0', odd records '3'; the buffer is local to the pass and is bound with
        // SQLITE_TRANSIENT.
        const char type[2] = {char('0' + (i % 2) * 3), 0}; // types 0 and 3
        int k = 1;
        sqlite3_bind_text(stmt, k++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // Dates step by 0.001 day (86.4 s), so the million records span 1000 days.
        sqlite3_bind_double(stmt, k++, 40000.0 + i * 0.001);
        sqlite3_bind_double(stmt, k++, 4.0);
        sqlite3_bind_double(stmt, k++, 1.25);
        sqlite3_bind_text(stmt, k++, type, 1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, k++, "A", 1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, k++, 160);
        sqlite3_bind_double(stmt, k++, 0.4);
        // Logger ids cycle through 1 to 7.
        sqlite3_bind_int(stmt, k++, 1 + i % 7);
        sqlite3_bind_double(stmt, k++, 12.5);
        sqlite3_bind_blob(stmt, k++, curve.constData(), int(curve.size()), SQLITE_STATIC);
        // Dauer is kSamples * 0.01 = 0.64.
        sqlite3_bind_double(stmt, k++, kSamples * 0.01);
        sqlite3_bind_double(stmt, k++, 10.0);
        sqlite3_bind_double(stmt, k++, 0.1);
        sqlite3_bind_double(stmt, k++, 0.5);
        sqlite3_bind_int(stmt, k++, 0);
        sqlite3_bind_int(stmt, k++, -1);
        sqlite3_bind_double(stmt, k++, 0);
        // Every record starts with the comment "alt", which the bulk edit replaces.
        sqlite3_bind_text(stmt, k++, "alt", 3, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    db.commit();
    sqlite3_finalize(stmt);
    db.close();
    // The empty marker file is the only sign that the master is complete.
    QFile done(path + QStringLiteral(".done"));
    done.open(QIODevice::WriteOnly);
    return path;
}

// A fresh copy of the master file as the data folder's measurement database.
QString freshCopy()
{
    // Every fixture works in the same folder, so each copy replaces the previous pass's file.
    const QString folder = QDir(benchDir()).filePath(QStringLiteral("pelmora-commands-work"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(kMeasurementFileName);
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(path);
    QFile::copy(masterFile(), path);
    // Returns the folder, not the file, since the program finds its measurement file by name
    // inside its data path.
    return folder;
}

// The program's state, its list sorted by date and every tenth listed row marked.
struct Fixture {
    AppState app;
    std::unique_ptr<RecordList> list;
    std::unique_ptr<ListCommandHost> host;

    // Opens a fresh copy as the program would, then builds the list, its counts, its date sorting
    // and the command host over it. Marking walks positions 0, 10, 20 and onward, so the million
    // rows give 100 000 marks; pass false for none marked.
    explicit Fixture(bool markRows = true)
    {
        // The trailing slash matters: fileAfterDeletion joins DataPath and the file name with no
        // separator.
        app.settings.DataPath = freshCopy() + QLatin1Char('/');
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        // Any start-up state other than Normal stops the fixture, so no benchmark runs on a file
        // that failed to open.
        if (app.openDatabase() != StartupState::Normal)
            throw std::runtime_error("bench database did not open");
        list = std::make_unique<RecordList>(app.database.LoggerBase(), app.settings.IniOption, app.UpdatesEnabled,
                                            app.DeletingRecords);
        list->setLocale(QLocale(QLocale::German, QLocale::Germany));
        list->setSensorUnits(&app.sensorUnits);
        // Counts and sorting come before the host and the marks, so the marks refer to positions
        // in the date-sorted list.
        list->UpdateCounts();
        list->InitSorting();
        host = std::make_unique<ListCommandHost>(app, *list);
        if (markRows)
            for (int p = 0; p < list->QueryLogger.recordCount(); p += kMarkEvery)
                list->setMarked(p, true);
    }

    // Row identities of the marked rows.
    std::vector<qint64> markedRowIds()
    {
        std::vector<qint64> ids;
        DataSet &q = list->QueryLogger;
        // Moves the list cursor to each marked position and records its rowid, so the raw loops
        // touch exactly the rows the list would.
        for (int p : list->markedPositions()) {
            q.moveTo(p);
            ids.push_back(q.currentRowId());
        }
        return ids;
    }
};

// The fixture is built and torn down with the clock stopped, so only the delete command is timed.
void BM_DeleteMarked_List(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        state.ResumeTiming();
        const int deleted = btnDeleteClick(*f.host);
        state.PauseTiming();
        // The command must report all 100 000 marked rows deleted, otherwise the result is
        // reported as an error.
        if (deleted != kRecords / kMarkEvery)
            state.SkipWithError("not every marked row was deleted");
        // The list is dropped before the file is closed, both with the clock stopped.
        f.list.reset();
        f.app.database.LoggerBase().close();
        state.ResumeTiming();
    }
}

void BM_DeleteMarked_RawLoop(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        // The ids are collected and the list dropped before the clock starts, so only the prepared
        // statement and the transaction are timed.
        const std::vector<qint64> ids = f.markedRowIds();
        f.list.reset();
        Database &db = f.app.database.LoggerBase();
        sqlite3 *h = db.handle();
        state.ResumeTiming();
        sqlite3_stmt *stmt = nullptr;
        // One prepared DELETE, rebound and reset for each id, all inside a single BEGIN and
        // COMMIT.
        sqlite3_prepare_v2(h, "DELETE FROM Logger WHERE rowid=?", -1, &stmt, nullptr);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (qint64 id : ids) {
            sqlite3_bind_int64(stmt, 1, id);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(stmt);
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
}

void BM_BulkComment_List(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        BulkEditChoice choice;
        // Only the comment is set in the choice.
        choice.Kommentar = QStringLiteral("geprüft");
        state.ResumeTiming();
        const int changed = applyBulkEdit(f.app, *f.list, choice);
        state.PauseTiming();
        if (changed != kRecords / kMarkEvery)
            state.SkipWithError("not every marked row was changed");
        f.list.reset();
        f.app.database.LoggerBase().close();
        state.ResumeTiming();
    }
}

// Reads each marked record's curve and fields and writes the comment and the values the
// evaluation writes back unchanged, by prepared statements in one transaction.
void BM_BulkComment_RawLoop(benchmark::State &state)
{
    // Eighteen columns are read and written back unchanged next to the new comment.
    static const char *fields[] = {"Stellweg", "Mittelwert", "Restwert", "Stellzeit", "Marke_A", "Marke_B",
                                   "Marke_C",  "Marke_D",    "Marke_E",  "Marke_F",   "MBA",     "MBE",
                                   "Vorlauf",  "Schwelle",   "Maxwert",  "Minwert",   "Messart", "Sensor"};
    // Builds "SELECT Messwerte, Stellweg, …" and "UPDATE Logger SET Kommentar=?, Stellweg=?, …",
    // each ending in "WHERE rowid=?".
    QByteArray select = "SELECT Messwerte";
    QByteArray update = "UPDATE Logger SET Kommentar=?";
    for (const char *f : fields) {
        select += QByteArray(", ") + f;
        update += QByteArray(", ") + f + "=?";
    }
    select += " FROM Logger WHERE rowid=?";
    update += " WHERE rowid=?";
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        const std::vector<qint64> ids = f.markedRowIds();
        f.list.reset();
        Database &db = f.app.database.LoggerBase();
        sqlite3 *h = db.handle();
        state.ResumeTiming();
        sqlite3_stmt *rd = nullptr, *wr = nullptr;
        sqlite3_prepare_v2(h, select.constData(), -1, &rd, nullptr);
        sqlite3_prepare_v2(h, update.constData(), -1, &wr, nullptr);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        // With 18 fields the update takes the comment at 1, the fields at 2 to 19 and the rowid at
        // 20 (n + 2).
        const int n = int(std::size(fields));
        double sum = 0;
        for (qint64 id : ids) {
            sqlite3_bind_int64(rd, 1, id);
            if (sqlite3_step(rd) == SQLITE_ROW) {
                // The curve is summed only so that each record's blob is really read, like the
                // evaluation's pass over it; sum goes to DoNotOptimize at the end.
                const auto *curve = static_cast<const char *>(sqlite3_column_blob(rd, 0));
                const int bytes = sqlite3_column_bytes(rd, 0);
                for (int i = 0; i + 4 <= bytes; i += 4) {
                    float v;
                    std::memcpy(&v, curve + i, 4);
                    sum += v;
                }
                sqlite3_bind_text(wr, 1, "geprüft", -1, SQLITE_STATIC);
                for (int c = 0; c < n; ++c)
                    sqlite3_bind_value(wr, c + 2, sqlite3_column_value(rd, c + 1));
                sqlite3_bind_int64(wr, n + 2, id);
                sqlite3_step(wr);
                sqlite3_reset(wr);
            }
            // The read statement is reset for every id, whether or not a row was found, so it can
            // be bound again.
            sqlite3_reset(rd);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(rd);
        sqlite3_finalize(wr);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
}

void BM_MarkAll(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // No rows are marked beforehand, so the command marks all million itself; CountMarked must
        // then equal kRecords.
        Fixture f(false);
        state.ResumeTiming();
        mnuMarkierenClick(*f.host);
        state.PauseTiming();
        if (f.list->CountMarked != kRecords)
            state.SkipWithError("not every row was marked");
        f.list.reset();
        f.app.database.LoggerBase().close();
        state.ResumeTiming();
    }
}

void BM_CopyMarked(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        state.ResumeTiming();
        // Copies through the application clipboard; the offscreen platform set in main lets this
        // run without a display.
        const QString text = mnuKopierenClick(*f.host, QGuiApplication::clipboard());
        state.PauseTiming();
        // text.size() counts the UTF-16 code units of the copied text.
        state.counters["bytes"] = double(text.size());
        f.list.reset();
        f.app.database.LoggerBase().close();
        state.ResumeTiming();
    }
}

// The file after the deletion, closed; compacted through the program's compaction.
QString fileAfterDeletion()
{
    // The file after deletion is made once per process and its path kept; every later call returns
    // it at once.
    static QString path;
    if (!path.isEmpty())
        return path;
    // The first call runs a whole deletion on a fresh fixture, so the first compaction pass calls
    // it while the clock is stopped.
    Fixture f;
    btnDeleteClick(*f.host);
    f.list.reset();
    f.app.database.LoggerBase().close();
    path = QDir(benchDir()).filePath(QStringLiteral("pelmora-commands-deleted.abs"));
    QFile::remove(path);
    // The closed data file is copied out so the work folder can be reused by later fixtures.
    QFile::copy(f.app.settings.DataPath + kMeasurementFileName, path);
    return path;
}

void BM_CompactAfterDeletion_Program(benchmark::State &state)
{
    // The gap maximum and the event count accumulate over both passes.
    double maxGapMs = 0;
    int events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Compaction changes the file, so each pass works on a new copy of the deleted file.
        const QString work = fileAfterDeletion() + QStringLiteral(".work");
        QFile::remove(work);
        QFile::copy(fileAfterDeletion(), work);
        QElapsedTimer gap;
        state.ResumeTiming();
        CompactionEvents ev;
        // The gap timer starts before the first event; each progress event records the time since
        // the previous one and restarts the timer, and the after event closes the last gap. Events
        // at 40, 95 and an end at 120 ms give gaps 40, 55 and 25, so 55.
        ev.before = [&] { gap.start(); };
        ev.progress = [&](int) {
            maxGapMs = std::max(maxGapMs, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
            ++events;
        };
        ev.after = [&] { maxGapMs = std::max(maxGapMs, double(gap.nsecsElapsed()) / 1e6); };
        Database::compact(work, kFixedPassword, ev);
    }
    state.counters["max_gap_ms"] = maxGapMs;
    state.counters["progress_events"] = events;
}

void BM_CompactAfterDeletion_RawVacuum(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The raw vacuum uses its own copy, opened with the clock stopped, so only VACUUM is
        // timed.
        const QString work = fileAfterDeletion() + QStringLiteral(".raw");
        QFile::remove(work);
        QFile::copy(fileAfterDeletion(), work);
        Database db;
        db.setFileName(work);
        db.open();
        state.ResumeTiming();
        sqlite3_exec(db.handle(), "VACUUM", nullptr, nullptr, nullptr);
        state.PauseTiming();
        db.close();
        state.ResumeTiming();
    }
}

// Each case runs two passes; every pass starts from a fresh copy of the master file.
BENCHMARK(BM_DeleteMarked_List)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteMarked_RawLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulkComment_List)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulkComment_RawLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MarkAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopyMarked)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompactAfterDeletion_Program)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompactAfterDeletion_RawVacuum)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set only when none is given, and before QGuiApplication exists,
    // since the platform is chosen when it is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
