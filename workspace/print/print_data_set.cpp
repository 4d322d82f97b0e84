/*
 * Builds an in-memory, column-wise copy of the list's marked records for printing. Each column
 * keeps one null flag per row and one value vector chosen by its field type: reals for floats and
 * date-times, 64-bit ints for integers and booleans, and texts otherwise. value() rebuilds a cell
 * from the null flag and that vector. copyMarkedRecords wraps the list query's SQL so that it
 * selects only the twelve print fields while keeping the list's ORDER BY. It steps the statement
 * directly through SQLite, filters rows with the caller's predicate and appends them straight into
 * the columns.
 */
#include "workspace/print/print_data_set.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "platform/db/sql_helpers.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace workspace::print {

using platform::db::FieldType;

const QStringList &printFieldNames()
{
    namespace fld = evaluation::fld;
    // These positions fix the column indices copyMarkedRecords uses: 0 Bezeichner, 1 DatumZeit, 2
    // Maxwert, 6 Sensor, 9 LoggerID.
    static const QStringList names = {fld::Bezeichner, fld::DatumZeit, fld::Maxwert,   fld::Mittelwert,
                                      fld::Restwert,   fld::Messart,   fld::Sensor,    fld::Stellweg,
                                      fld::Stellzeit,  fld::LoggerID,  fld::Temperatur, fld::Kommentar};
    return names;
}

namespace {

PrintDataSet::Storage storageOf(FieldType t)
{
    switch (t) {
    case FieldType::Float:
    // Date-times are kept as reals and turned back into date values only when value() reads them.
    case FieldType::DateTime:
        return PrintDataSet::Storage::Real;
    case FieldType::SmallInt:
    case FieldType::Integer:
        return PrintDataSet::Storage::Int;
    case FieldType::Boolean:
        return PrintDataSet::Storage::Bool;
    default:
        return PrintDataSet::Storage::Text;
    }
}

} // namespace

PrintDataSet::PrintDataSet(const QList<platform::db::FieldDef> &columns)
    : m_defs(columns)
    , m_cols(size_t(columns.size()))
{
    for (const auto &d : columns)
        m_storage.push_back(storageOf(d.type));
}

int PrintDataSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant PrintDataSet::value(int row, int column) const
{
    const Column &c = m_cols[size_t(column)];
    const size_t r = size_t(row);
    // Requires row and column within the row count and the definitions; a null cell gives an
    // invalid QVariant whatever its storage.
    if (c.nulls[r])
        return {};
    switch (m_storage[size_t(column)]) {
    case Storage::Real:
        if (m_defs[column].type == FieldType::DateTime)
            return platform::fromDateTimeValue(c.reals[r]);
        return c.reals[r];
    case Storage::Int:
        return c.ints[r];
    case Storage::Bool:
        return c.ints[r] != 0;
    case Storage::Text:
        return c.texts[r];
    }
    return {};
}

void PrintDataSet::appendRow(const QVariantList &values)
{
    for (int i = 0; i < m_defs.size(); ++i) {
        Column &c = m_cols[size_t(i)];
        const QVariant v = values.value(i);
        // Both an invalid and a null variant are stored as null with a zero or empty placeholder,
        // so the null flags and the value vector grow together by one per row.
        const bool null = !v.isValid() || v.isNull();
        c.nulls.push_back(null);
        switch (m_storage[size_t(i)]) {
        case Storage::Real:
            c.reals.push_back(null ? 0.0 : v.toDouble());
            break;
        case Storage::Int:
        case Storage::Bool:
            // Booleans share the int vector; value() reports any nonzero entry as true.
            c.ints.push_back(null ? 0 : v.toLongLong());
            break;
        case Storage::Text:
            c.texts.push_back(null ? QString() : v.toString());
            break;
        }
    }
    ++m_rowCount;
}

SplitSql splitOrderBy(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("\\bORDER\\s+BY\\b"), QRegularExpression::CaseInsensitiveOption);
    qsizetype last = -1;
    auto it = re.globalMatch(sql);
    // Only the last occurrence counts: "SELECT * FROM L ORDER BY DatumZeit" splits into "SELECT *
    // FROM L" and "ORDER BY DatumZeit".
    while (it.hasNext())
        last = it.next().capturedStart();
    // Without ORDER BY the whole trimmed statement is the body and the order part is empty.
    if (last < 0)
        return {sql.trimmed(), {}};
    return {sql.left(last).trimmed(), sql.mid(last).trimmed()};
}

namespace {

// Binds the list's date limit wherever the statement names it.
void bindListParams(sqlite3_stmt *stmt, platform::db::DataSet &listQuery)
{
    // sqlite3_bind_parameter_index gives 0 when the name does not occur, so statements without the
    // date limit bind nothing.
    const int i = sqlite3_bind_parameter_index(stmt, ":DatumZeit");
    if (i > 0) {
        const QVariant v = listQuery.param(QStringLiteral("DatumZeit"));
        if (v.isValid() && !v.isNull())
            sqlite3_bind_double(stmt, i, v.toDouble());
        else
            sqlite3_bind_null(stmt, i);
    }
}

struct StatementGuard {
    sqlite3_stmt *stmt;
    // Finalizing in the destructor releases the statement also when binding, stepping, the
    // predicate or db.raise throws.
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
    // Without a predicate no row can be marked, so the empty set with its twelve column
    // definitions is returned without running a query.
    if (!isMarked)
        return out;

    // The list's own statement, narrowed to the twelve fields; its order stays the list's.
    const SplitSql split = splitOrderBy(listQuery.sql());
    QStringList cols;
    for (const QString &n : names)
        cols << QLatin1Char('"') + n + QLatin1Char('"');
    // The list's statement becomes a subquery aliased Logger, and the kept ORDER BY is appended to
    // the outer select, so rows arrive in the list's order.
    const QString sql = QStringLiteral("SELECT %1 FROM (%2) AS Logger %3").arg(cols.join(QStringLiteral(", ")), split.body,
                                                                       split.orderBy);
    StatementGuard g{db.prepare(sql)};
    bindListParams(g.stmt, listQuery);

    const int iBez = 0, iDatum = 1, iMax = 2, iSensor = 6, iLogger = 9;
    // Texts repeat from row to row (types, sensors, comments): the last text of each column is
    // kept and shared when the next row holds the same bytes.
    std::vector<std::string> lastBytes(size_t(defs.size()));
    std::vector<QString> lastText(size_t(defs.size()));
    // When a column's bytes equal those of its previous row, the same QString is returned instead
    // of decoding the UTF-8 again.
    auto text = [&](int c) -> QString {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(g.stmt, c));
        const int n = sqlite3_column_bytes(g.stmt, c);
        const size_t i = size_t(c);
        if (lastBytes[i].size() == size_t(n) && std::memcmp(lastBytes[i].data(), p, size_t(n)) == 0)
            return lastText[i];
        lastBytes[i].assign(p, size_t(n));
        lastText[i] = platform::db::textFromUtf8(p, n);
        return lastText[i];
    };
    int rc;
    while ((rc = sqlite3_step(g.stmt)) == SQLITE_ROW) {
        // The predicate's three keys are read before anything is stored, so unmarked rows are
        // skipped without copying their columns.
        const qint64 logger = sqlite3_column_int64(g.stmt, iLogger);
        const QString bez = platform::db::textFromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(g.stmt, iBez)), sqlite3_column_bytes(g.stmt, iBez));
        const double datum = sqlite3_column_double(g.stmt, iDatum);
        if (!isMarked(logger, bez, datum))
            continue;
        bool sensorH = false;
        for (int c = 0; c < defs.size(); ++c) {
            PrintDataSet::Column &col = out.column(c);
            const bool null = sqlite3_column_type(g.stmt, c) == SQLITE_NULL;
            col.nulls.push_back(null);
            switch (out.storage(c)) {
            case PrintDataSet::Storage::Real:
                col.reals.push_back(null ? 0.0 : sqlite3_column_double(g.stmt, c));
                break;
            case PrintDataSet::Storage::Int:
            case PrintDataSet::Storage::Bool:
                col.ints.push_back(null ? 0 : sqlite3_column_int64(g.stmt, c));
                break;
            case PrintDataSet::Storage::Text:
                // Bezeichner was already decoded for the predicate and is reused; other text
                // columns go through the byte cache.
                col.texts.push_back(null ? QString() : c == iBez ? bez : text(c));
                if (c == iSensor)
                    sensorH = col.texts.back() == QLatin1String("H");
                break;
            }
        }
        // The printed list always shows sensor H's travel as 4 minus the stored value.
        PrintDataSet::Column &max = out.column(iMax);
        if (sensorH && !max.nulls.back())
            max.reals.back() = (max.reals.back() - 4.0) * -1.0;
        // The row count grows only after every column received its entry, keeping it equal to each
        // column's length.
        out.rowAppended();
    }
    // Any step result other than SQLITE_DONE ends the loop and is passed to db.raise with the
    // statement text.
    if (rc != SQLITE_DONE)
        db.raise(rc, sql);
    return out;
}

} // namespace workspace::print
