#include "workspace/print/print_data_set.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace workspace::print {

using platform::db::FieldType;

const QStringList &printFieldNames()
{
    namespace fld = evaluation::fld;
    static const QStringList names = {fld::Bezeichner, fld::DatumZeit, fld::Maxwert,   fld::Mittelwert,
                                      fld::Restwert,   fld::Messart,   fld::Sensor,    fld::Stellweg,
                                      fld::Stellzeit,  fld::LoggerID,  fld::Temperatur, fld::Kommentar};
    return names;
}

PrintDataSet::PrintDataSet(const QList<platform::db::FieldDef> &columns) : m_defs(columns) {}

int PrintDataSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant PrintDataSet::value(int row, int column) const
{
    const QVariant &v = m_cells[size_t(row) * size_t(m_defs.size()) + size_t(column)];
    if (v.isValid() && m_defs[column].type == FieldType::DateTime)
        return platform::fromDateTimeValue(v.toDouble());
    return v;
}

void PrintDataSet::appendRow(const QVariantList &values)
{
    for (int c = 0; c < m_defs.size(); ++c)
        m_cells.push_back(values.value(c));
    ++m_rowCount;
}

SplitSql splitOrderBy(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bORDER\\s+BY\\b"), QRegularExpression::CaseInsensitiveOption);
    qsizetype last = -1;
    auto it = re.globalMatch(sql);
    while (it.hasNext())
        last = it.next().capturedStart();
    if (last < 0)
        return {sql.trimmed(), {}};
    return {sql.left(last).trimmed(), sql.mid(last).trimmed()};
}

namespace {

// Binds the list's date limit wherever the statement names it.
void bindListParams(sqlite3_stmt *stmt, platform::db::DataSet &listQuery)
{
    const int i = sqlite3_bind_parameter_index(stmt, ":DatumZeit");
    if (i > 0) {
        const QVariant v = listQuery.param(QStringLiteral("DatumZeit"));
        if (v.isValid() && !v.isNull())
            sqlite3_bind_double(stmt, i, v.toDouble());
        else
            sqlite3_bind_null(stmt, i);
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int i, FieldType type)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return {};
    default:
        break;
    }
    switch (type) {
    case FieldType::Float:
    case FieldType::DateTime:
        return sqlite3_column_double(stmt, i);
    case FieldType::SmallInt:
    case FieldType::Integer:
        return qint64(sqlite3_column_int64(stmt, i));
    case FieldType::Boolean:
        return sqlite3_column_int64(stmt, i) != 0;
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    }
}

struct StatementGuard {
    sqlite3_stmt *stmt;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

} // namespace

PrintDataSet copyMarkedRecords(platform::db::Database &db, platform::db::DataSet &listQuery,
                               const MarkedPredicate &isMarked)
{
    const QStringList &names = printFieldNames();
    QList<platform::db::FieldDef> defs;
    for (const QString &n : names)
        defs << db.fieldDef(evaluation::kLoggerTable, n);
    PrintDataSet out(defs);
    if (!isMarked)
        return out;

    // The list's own statement, narrowed to the twelve fields; its order stays the list's.
    const SplitSql split = splitOrderBy(listQuery.sql());
    QStringList cols;
    for (const QString &n : names)
        cols << QLatin1Char('"') + n + QLatin1Char('"');
    const QString sql = QStringLiteral("SELECT %1 FROM (%2) %3").arg(cols.join(QStringLiteral(", ")), split.body,
                                                                       split.orderBy);
    StatementGuard g{db.prepare(sql)};
    bindListParams(g.stmt, listQuery);

    const int iBez = 0, iDatum = 1, iMax = 2, iSensor = 6, iLogger = 9;
    QVariantList row;
    int rc;
    while ((rc = sqlite3_step(g.stmt)) == SQLITE_ROW) {
        const qint64 logger = sqlite3_column_int64(g.stmt, iLogger);
        const QString bez = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(g.stmt, iBez)),
                                              sqlite3_column_bytes(g.stmt, iBez));
        const double datum = sqlite3_column_double(g.stmt, iDatum);
        if (!isMarked(logger, bez, datum))
            continue;
        row.clear();
        for (int c = 0; c < defs.size(); ++c)
            row << (c == iBez ? QVariant(bez) : columnValue(g.stmt, c, defs[c].type));
        // The printed list always shows sensor H's travel as 4 minus the stored value.
        if (row[iSensor].toString() == QLatin1String("H") && row[iMax].isValid())
            row[iMax] = (row[iMax].toDouble() - 4.0) * -1.0;
        out.appendRow(row);
    }
    if (rc != SQLITE_DONE)
        db.raise(rc, sql);
    return out;
}

} // namespace workspace::print
