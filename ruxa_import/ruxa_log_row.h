#pragma once
// One row of table "log" of the older software's Access database, as the import reads it.
// Null values arrive as 0 or as an empty text; texts hold only characters that Windows-1252
// can store ("?" stands for any other).
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace ruxa {

struct RuxaLogRow {
    qint32 log_id = 0;
    qint16 log_serial = 0;
    qint16 log_count = 0;
    QString log_switch_id;
    QString log_switch_sens;
    QString log_switch_lra;
    double log_time = 0;      // date-time as stored: days since 1899-12-30
    double log_temp = 0;
    qint16 log_rate = 0;
    QByteArray log_values;    // the memo whole, as Windows-1252 bytes
    double log_maxvalue = 0;
    QString log_comment;
    double log_offset = 0;
    double log_end = 0;
    double log_dist = 0;
    double log_area = 0;
    double log_slipforce = 0;
    double log_slipfrom = 0;
    double log_slipto = 0;
    double log_avg = 0;
};

// A source of rows that cannot be opened or read: the file and the reason (German). The
// message names the file once; a caller that names it itself uses the reason alone.
class RuxaSourceError : public std::runtime_error {
public:
    RuxaSourceError(const QString &file, const QString &reason)
        : std::runtime_error(QStringLiteral("Ruxa-Datenbank \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(file), reason).toStdString()),
          m_reason(reason)
    {
    }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// The rows of table "log" in table order.
class RuxaLogSource {
public:
    virtual ~RuxaLogSource() = default;
    // Number of rows in the table.
    virtual qint64 rowCount() const = 0;
    // Reads the next row into `row`; false after the last one. Throws on a read failure.
    virtual bool next(RuxaLogRow &row) = 0;
};

} // namespace ruxa
