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

    // Typed storage, one vector per column (no variant per cell): numbers and date-times as
    // double, integers as qint64, texts as QString, with a Null flag each.
    struct Column {
        std::vector<double> reals;
        std::vector<qint64> ints;
        std::vector<QString> texts;
        std::vector<bool> nulls;
    };
    enum class Storage { Real, Int, Bool, Text };
    Storage storage(int column) const { return m_storage[size_t(column)]; }
    Column &column(int c) { return m_cols[size_t(c)]; }
    // Completes a row whose cells were pushed into the columns directly.
    void rowAppended() { ++m_rowCount; }

private:
    QList<platform::db::FieldDef> m_defs;
    std::vector<Storage> m_storage;
    std::vector<Column> m_cols;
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
