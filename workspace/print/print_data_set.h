#pragma once
// The print data set of list printing: an in-memory table of the twelve record fields the list
// shows, one row per marked list record, existing only while a list print runs. It is the
// list report's data-set connection.
#include "platform/db/database.h"
#include "platform/report/report_connections.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <vector>

namespace platform::db {
class DataSet;
}

namespace workspace::print {

// Whether the list record with this key is marked.
using MarkedPredicate = std::function<bool(qint64 LoggerID, const QString &Bezeichner, double DatumZeit)>;

class PrintDataSet : public platform::report::DataSetSource {
public:
    // Columns with the name, type and size of the record's fields `Bezeichner` ... `Kommentar`.
    explicit PrintDataSet(const QList<platform::db::FieldDef> &columns);

    int columnCount() const override { return int(m_defs.size()); }
    QString columnName(int column) const override { return m_defs[column].name; }
    int rowCount() const override { return m_rowCount; }
    // Null as an invalid QVariant, date-times as QDateTime, numbers as double or qint64.
    QVariant value(int row, int column) const override;

    const QList<platform::db::FieldDef> &fieldDefs() const { return m_defs; }
    int columnIndex(const QString &name) const;

    // Appends one row; `values` in column order, an invalid QVariant for Null.
    void appendRow(const QVariantList &values);

private:
    QList<platform::db::FieldDef> m_defs;
    std::vector<QVariant> m_cells; // row-major
    int m_rowCount = 0;
};

// The twelve field names of the print data set, in list order.
const QStringList &printFieldNames();

// Copies the marked records of the list query into a new print data set, in list order, by
// key, without moving the list's cursor: the list's own SQL and date limit are run again over
// the twelve fields only. A record of sensor "H" carries (Maxwert - 4) x -1 as its peak.
PrintDataSet copyMarkedRecords(platform::db::Database &db, platform::db::DataSet &listQuery,
                               const MarkedPredicate &isMarked);

// The list query's SQL split into its part before ORDER BY and the ORDER BY clause.
struct SplitSql {
    QString body;
    QString orderBy; // "ORDER BY ..." or empty
};
SplitSql splitOrderBy(const QString &sql);

} // namespace workspace::print
