#pragma once
// Shared pieces of the exchange tests: an installed measurement database opened through the
// application state, a record list over it as the main window would hold it, records with every
// field set, and row comparison over real files.
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"
#include "workspace/exchange/exchange_host.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace exchange_test {

namespace fld = evaluation::fld;
using platform::db::Database;
using platform::db::DataSet;

// The record list: rows at or after the date limit, newest first, through a column filter.
class ListHost : public workspace::ExchangeHost {
public:
    explicit ListHost(Database &db) : list(db)
    {
        list.setSql(QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC"));
    }
    DataSet &QueryLogger() override { return list; }
    void detachListControls() override { calls << QStringLiteral("detach"); }
    void attachListControls() override { calls << QStringLiteral("attach"); }
    void closeList() override
    {
        calls << QStringLiteral("closeList");
        list.close();
    }
    void UpdateCounts() override { calls << QStringLiteral("UpdateCounts"); }
    void boxAnfDatumChange() override { calls << QStringLiteral("boxAnfDatumChange"); }
    void InitSorting() override
    {
        calls << QStringLiteral("InitSorting");
        open();
    }
    void open()
    {
        list.close();
        list.setParam(QStringLiteral("DatumZeit"), limit);
        list.setFilterCallback(filter);
        list.setFiltered(bool(filter));
        list.open();
    }

    DataSet list;
    double limit = 0;
    DataSet::FilterCallback filter;
    QStringList calls;
};

// One installed measurement database in its own folder, opened as the program opens it.
struct Installation {
    QTemporaryDir dir;
    workspace::AppState app;
    std::unique_ptr<ListHost> host;

    Installation()
    {
        EXPECT_TRUE(install::createMeasurementDatabase(dir.path()));
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        EXPECT_EQ(app.openDatabase(), workspace::StartupState::Normal);
        host = std::make_unique<ListHost>(db());
    }
    Database &db() { return app.database.LoggerBase(); }
    QString livePath() const { return dir.filePath(workspace::kMeasurementFileName); }
};

inline QByteArray curveOf(int samples, float scale)
{
    QByteArray b(samples * 4, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const float v = scale * float(i) / 3.0f;
        std::memcpy(b.data() + 4 * i, &v, 4);
    }
    return b;
}

// Record i with every field of the evaluation program set (some to Null), marked as a
// comparison curve when i is a multiple of 4.
inline QVariantList recordValues(int i)
{
    const QVariant null;
    return {
        QStringLiteral("Wü%1").arg(i),                 // Bezeichner
        45000.0 + i * 0.37 + 1.0 / 3.0,                // DatumZeit
        i * 1.1 / 3.0,                                 // Maxwert
        i % 3 == 0 ? null : QVariant(i / 7.0),        // Mittelwert
        i % 2 == 0 ? null : QVariant(0.1 * i),        // Restwert
        QString::number(i % 10),                       // Messart
        QString(QChar(u'A' + i % 3)),                  // Sensor
        i % 5 == 0 ? null : QVariant(40.0 + i * 2.5), // Stellweg
        1.0 / (i + 1),                                 // Stellzeit
        qint64(i % 4 == 3 ? -3 : 100 + i % 4),         // LoggerID
        -5.25 + i,                                     // Temperatur
        QStringLiteral("Kommentar ä %1").arg(i),       // Kommentar
        curveOf(20 + i, float(i + 1)),                 // Messwerte
        null,                                          // Pruefer
        (20 + i) * 0.01,                               // Dauer
        0.0,                                           // MBA
        25.0,                                          // MBE
        0.2,                                           // Vorlauf
        i / 1023.0,                                    // Schwelle
        0.01 * i,                                      // Marke_A
        0.02 * i,                                      // Marke_B
        0.0,                                           // Marke_C
        0.0,                                           // Marke_D
        i % 2 ? -1.0 : 0.5,                            // Marke_E
        0.0,                                           // Marke_F
        i % 4 == 0,                                    // DiaMarke
        qint64(i % 4 == 0 ? i : -1),                   // DiaNummer
        i * 0.5,                                       // Minwert
    };
}

inline void insertRecords(Database &db, int from, int to)
{
    QStringList names, marks;
    for (const auto &f : evaluation::loggerFieldDefs()) {
        names << f.name;
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO Logger (%1) VALUES (%2)").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    platform::db::Transaction tx(db);
    for (int i = from; i < to; ++i)
        db.exec(sql, recordValues(i));
    tx.commit();
}

// Every row of table Logger as the 28 fields in the evaluation program's order.
inline std::vector<QVariantList> rowsOf(Database &db, const QString &orderBy = QStringLiteral("rowid"))
{
    QStringList names;
    for (const auto &f : evaluation::loggerFieldDefs())
        names << (db.hasField(evaluation::kLoggerTable, f.name) ? f.name : QStringLiteral("NULL"));
    std::vector<QVariantList> rows;
    sqlite3_stmt *s = db.prepare(QStringLiteral("SELECT %1 FROM Logger ORDER BY %2").arg(names.join(QLatin1Char(',')), orderBy));
    while (sqlite3_step(s) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < names.size(); ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: row << qint64(sqlite3_column_int64(s, c)); break;
            case SQLITE_FLOAT: row << sqlite3_column_double(s, c); break;
            case SQLITE_TEXT: row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c))); break;
            case SQLITE_BLOB:
                row << QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
                break;
            default: row << QVariant(); break;
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(s);
    return rows;
}

// Field values compared bit for bit: a double must have the same bits, Null must stay Null.
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

inline int fieldNo(const QString &name)
{
    const auto defs = evaluation::loggerFieldDefs();
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].name == name)
            return i;
    return -1;
}

// Compares two rows field by field, the comparison marks excepted when asked.
inline void expectSameRow(const QVariantList &got, const QVariantList &want, bool marksCleared, const char *where)
{
    ASSERT_EQ(got.size(), want.size()) << where;
    for (int c = 0; c < got.size(); ++c) {
        const QString name = evaluation::loggerFieldDefs()[c].name;
        if (marksCleared && name == fld::DiaMarke) {
            EXPECT_EQ(got[c], QVariant(qint64(0))) << where;
            continue;
        }
        if (marksCleared && name == fld::DiaNummer) {
            EXPECT_EQ(got[c], QVariant(qint64(-1))) << where;
            continue;
        }
        EXPECT_TRUE(sameValue(got[c], want[c]))
            << where << " field " << name.toStdString() << ": " << got[c].toString().toStdString() << " vs "
            << want[c].toString().toStdString();
    }
}

inline std::unique_ptr<Database> openFile(const QString &path)
{
    auto db = std::make_unique<Database>();
    db->setFileName(path);
    db->open();
    return db;
}

} // namespace exchange_test
