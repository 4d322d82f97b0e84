/*
 * Builds and caches SQLite measurement files with a chosen number of runs for the list benchmarks,
 * and provides the single edits those benchmarks apply to a data set. listFile reuses a file in
 * benchDir() when it looks complete; otherwise it creates the schema and fills it through addRuns
 * in one transaction. ListFixture opens that file, adds the list and date indexes when missing,
 * loads the sensor units and builds a German-locale RecordList over it. The edit helpers act on
 * whatever DataSet the caller passes.
 */
#include "bench/support/list_files.h"

#include "bench/support/bench_support.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "platform/db/database.h"
#include "tools/install/initial_database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <map>

using platform::db::Database;

namespace pelmora_bench {

namespace {
constexpr int kCurveSamples = 1200; // 12 s runs: 4.8 KB curves
} // namespace

void addRuns(Database &db, int count, int curveSamples)
{
    // One curve is built and bound to every row. Sample i is float(i % 500) * 0.01, so sample 503
    // is 0.03, stored as four bytes in native order.
    QByteArray curve(curveSamples * 4, Qt::Uninitialized);
    for (int i = 0; i < curveSamples; ++i) {
        const float v = float(i % 500) * 0.01f;
        std::memcpy(curve.data() + 4 * i, &v, 4);
    }
    // There are 28 columns and 28 placeholders. k advances with each bind, so the binds must stay
    // in the column-list order.
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, "
        "Stellzeit, LoggerID, Temperatur, Kommentar, Messwerte, Pruefer, Dauer, MBA, MBE, Vorlauf, Schwelle, "
        "Marke_A, Marke_B, Marke_C, Marke_D, Marke_E, Marke_F, DiaMarke, DiaNummer, Minwert) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    db.begin();
    for (int i = 0; i < count; ++i) {
        // Names cycle over 2000 values: i = 300 gives 2100 % 2000, so "W100". Sensor runs A..J and
        // type 0..9, both with i % 10.
        const QByteArray name = QStringLiteral("W%1").arg(i * 7 % 2000).toUtf8();
        const char sensor[2] = {char('A' + i % 10), 0};
        const char type[2] = {char('0' + i % 10), 0};
        int k = 1;
        sqlite3_bind_text(stmt, k++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, k++, 36000.0 + i * (2.0 / 1440.0)); // one run every two minutes
        sqlite3_bind_double(stmt, k++, 0.5 + (i * 7919 % 1000) / 100.0);
        sqlite3_bind_double(stmt, k++, 1.0 + (i % 300) / 100.0);
        // Every 13th row leaves Restwert null, and only every 50th row carries a Kommentar.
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
        // SQLITE_STATIC is enough here because the same curve outlives the whole loop.
        sqlite3_bind_blob(stmt, k++, curve.constData(), int(curve.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, k++, "Meier", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, k++, curveSamples * 0.01);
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
    // All rows are committed at once, then the statement is finalized.
    db.commit();
    sqlite3_finalize(stmt);
}

QString listFile(int count)
{
    static std::map<int, QString> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    const QString path = QDir(benchDir()).filePath(QStringLiteral("pelmora-list-bench-%1.abs").arg(count));
    // An existing file is reused only if it is larger than count × 4800 curve bytes. For count
    // 1000, that means more than 4 800 000 bytes, which sorts out a file left part-filled.
    // Otherwise the file is deleted and rebuilt.
    if (QFileInfo(path).size() > qint64(count) * kCurveSamples * 4) {
        made[count] = path;
        return path;
    }
    QFile::remove(path);
    Database db;
    db.setFileName(path);
    db.createDatabase();
    // The schema must exist before addRuns inserts into Logger.
    install::createMeasurementSchema(db);
    addRuns(db, count, kCurveSamples);
    db.close();
    made[count] = path;
    return path;
}


ListFixture::ListFixture(int count)
{
    db.setFileName(listFile(count));
    db.open();
    // As the open-time upgrade does for older files.
    for (const platform::db::IndexDef &index : {evaluation::listIndexDef(), evaluation::dateIndexDef()})
        if (!db.findIndex(evaluation::kLoggerTable, index.name))
            db.createIndex(evaluation::kLoggerTable, index);
    // The units are loaded before the list exists, then handed to it by pointer.
    units.LoadSensorUnits(db);
    list = std::make_unique<workspace::RecordList>(db, ini, updatesEnabled, deleting);
    list->setLocale(QLocale(QLocale::German, QLocale::Germany));
    list->setSensorUnits(&units);
    ini.MinDateTime = 0;
}

void ListFixture::filterPeak()
{
    // Every list column gets an empty filter except Maxwert, which gets ">0", so only the peak
    // column filters.
    QStringList texts(workspace::kListColumnCount, QString());
    texts[workspace::colMaxwert] = QStringLiteral(">0");
    list->LoggerGridFilterChanged(texts);
}

void editOne(platform::db::DataSet &q, int i)
{
    // The edit goes to the middle record, so 1000 records give record 500. Its Kommentar is
    // changed, and post saves it.
    q.moveTo(q.recordCount() / 2);
    q.edit();
    q.field(evaluation::fld::Kommentar).setString(QStringLiteral("edit %1").arg(i));
    q.post();
}

void appendOne(platform::db::DataSet &q, int i)
{
    namespace fld = evaluation::fld;
    q.append();
    q.field(fld::Bezeichner).setString(QStringLiteral("NEU"));
    // Each i gives a distinct time, while the name and LoggerID 99 stay fixed.
    q.field(fld::DatumZeit).setDateTime(60000.0 + i);
    q.field(fld::LoggerID).setInteger(99);
    q.field(fld::Maxwert).setFloat(3.0);
    q.post();
}

void appendTransferredRun(platform::db::DataSet &q, int i, const QByteArray &curve, double duration)
{
    namespace fld = evaluation::fld;
    q.append();
    q.field(fld::Bezeichner).setString(QStringLiteral("T%1").arg(i));
    q.field(fld::DatumZeit).setDateTime(70000.0 + i);
    q.field(fld::LoggerID).setInteger(77);
    q.field(fld::Sensor).setString(QStringLiteral("A"));
    q.field(fld::Messart).setString(QStringLiteral("1"));
    q.field(fld::Maxwert).setFloat(4.5);
    q.field(fld::Messwerte).setBytes(curve);
    q.field(fld::Dauer).setFloat(duration);
    q.post();
}

void editAppendDelete(platform::db::DataSet &q, int i)
{
    editOne(q, i);
    appendOne(q, i);
    // remove() deletes whichever record the data set stands on after the append has been posted.
    q.remove();
}

} // namespace pelmora_bench
