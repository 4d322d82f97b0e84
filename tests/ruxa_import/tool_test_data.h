/*
 * Test helpers for the import tool. MemoryLogSource feeds prepared RuxaLogRow values through the
 * RuxaLogSource interface and can throw at a chosen row. logRow and csvLine build one row or one
 * CSV line that differ only in the fields the tests vary, and csvFile puts the header in front.
 * readExchangeFile opens a written database and reads table Logger in insertion order into
 * StoredRecord values, keeping the nullable columns as QVariant so a Null stays apart from 0.
 */
#pragma once
// Rows and CSV lines of the older software for the import tool's tests, and a reader of the
// exchange files the tool writes.
#include "platform/db/data_set.h"
#include "platform/db/database.h"
#include "ruxa_import/csv_file.h"
#include "ruxa_import/ruxa_log_row.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <ostream>
#include <optional>
#include <stdexcept>

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ruxa_test {

// Table "log" held in memory; can fail after a number of rows like a broken file.
class MemoryLogSource : public ruxa::RuxaLogSource {
public:
    // A failAfter of -1 or below never fails.
    explicit MemoryLogSource(QList<ruxa::RuxaLogRow> rows, int failAfter = -1)
        : m_rows(std::move(rows)), m_failAfter(failAfter) {}
    qint64 rowCount() const override { return m_rows.size(); }
    bool next(ruxa::RuxaLogRow &row) override
    {
        // The throw comes when row index failAfter is asked for, so failAfter 2 delivers rows 0
        // and 1 first.
        if (m_failAfter >= 0 && m_pos == m_failAfter)
            throw std::runtime_error("Lesefehler auf Seite 7");
        // Once the rows run out, every further call returns false.
        if (m_pos >= m_rows.size())
            return false;
        row = m_rows.at(m_pos++);
        return true;
    }

private:
    QList<ruxa::RuxaLogRow> m_rows;
    int m_failAfter;
    qsizetype m_pos = 0;
};

// Only the identifier, serial, switch and time vary; every other field has a fixed value that the
// tests can expect.
inline ruxa::RuxaLogRow logRow(qint32 id, qint16 serial, const QString &switchId, double time)
{
    ruxa::RuxaLogRow r;
    r.log_id = id;
    r.log_serial = serial;
    r.log_switch_id = switchId;
    r.log_switch_sens = QStringLiteral("A");
    r.log_switch_lra = QStringLiteral("1");
    r.log_time = time;
    r.log_temp = 21.3;
    r.log_values = "0.5 1.25 2.5 3";
    r.log_maxvalue = 3.3;
    r.log_comment = QStringLiteral("Kommentar");
    r.log_offset = 0.01;
    r.log_end = 0.02;
    r.log_dist = 160.7;
    r.log_slipforce = 2.1;
    r.log_slipfrom = 0.005;
    r.log_slipto = 0.8;
    return r;
}

// One CSV line of 20 fields with the given values; the time as day/month/year text.
inline QByteArray csvLine(int id, const QByteArray &serial, const QByteArray &switchId, const QByteArray &time,
                          const QByteArray &comment = "Kommentar", const QByteArray &temp = "21.3",
                          const QByteArray &values = "0.5 1.25 2.5 3")
{
    // The 20 fields are joined with commas. Switch id, time, values and comment are wrapped in
    // single quotes and inserted as given.
    return QByteArray::number(id) + "," + serial + ",1,'" + switchId + "',A,1,'" + time + "'," + temp
           + ",100,'" + values + "',3.3,'" + comment + "',0.01,0.02,160.7,0,2.1,0.005,0.8,0";
}

inline QByteArray csvFile(const QList<QByteArray> &lines)
{
    // The header and every line, including the last, end in CRLF.
    QByteArray bytes = QByteArray(ruxa::kCsvHeader) + "\r\n";
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    return bytes;
}

// One record of an exchange file, with Null kept apart from 0.
struct StoredRecord {
    QString Bezeichner;
    double DatumZeit = 0;
    qint64 LoggerID = 0;
    QString Kommentar;
    // These columns hold the raw field value, so a Null read from the database stays distinct from
    // 0.
    QVariant Temperatur, Stellweg, Maxwert, Mittelwert, Marke_A, Marke_B, Marke_C, Marke_D, Dauer, Stellzeit;
    QByteArray Messwerte;
};

inline QList<StoredRecord> readExchangeFile(const QString &path)
{
    platform::db::Database db;
    db.setFileName(path);
    db.open();
    QList<StoredRecord> records;
    platform::db::DataSet ds(db);
    // ORDER BY rowid returns the records in the order they were written.
    ds.setSql(QStringLiteral("SELECT Bezeichner, DatumZeit, LoggerID, Kommentar, Temperatur, Stellweg, "
                             "Maxwert, Mittelwert, Marke_A, Marke_B, Marke_C, Marke_D, Dauer, "
                             "Stellzeit, Messwerte FROM Logger ORDER BY rowid"));
    ds.setReadOnly(true);
    ds.open();
    for (ds.first(); !ds.eof(); ds.next()) {
        StoredRecord r;
        r.Bezeichner = ds.field(QStringLiteral("Bezeichner")).asString();
        r.DatumZeit = ds.field(QStringLiteral("DatumZeit")).asFloat();
        r.LoggerID = ds.field(QStringLiteral("LoggerID")).asInteger();
        r.Kommentar = ds.field(QStringLiteral("Kommentar")).asString();
        r.Temperatur = ds.field(QStringLiteral("Temperatur")).value();
        r.Stellweg = ds.field(QStringLiteral("Stellweg")).value();
        r.Maxwert = ds.field(QStringLiteral("Maxwert")).value();
        r.Mittelwert = ds.field(QStringLiteral("Mittelwert")).value();
        r.Marke_A = ds.field(QStringLiteral("Marke_A")).value();
        r.Marke_B = ds.field(QStringLiteral("Marke_B")).value();
        r.Marke_C = ds.field(QStringLiteral("Marke_C")).value();
        r.Marke_D = ds.field(QStringLiteral("Marke_D")).value();
        r.Dauer = ds.field(QStringLiteral("Dauer")).value();
        r.Stellzeit = ds.field(QStringLiteral("Stellzeit")).value();
        r.Messwerte = ds.field(QStringLiteral("Messwerte")).asBytes();
        records << r;
    }
    return records;
}

} // namespace ruxa_test
