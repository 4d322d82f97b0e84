/*
 * Builds a Jet4Writer from a JSON description in two passes. First all table and column
 * definitions are parsed and checked, so a bad definition throws before the writer creates any
 * file. Then the rows of each table are converted cell by cell and added in table order; a table's
 * index in the description is the index the writer uses. Every problem is raised as WriteError
 * through fail.
 */
#include "tools/mdb_writer/description.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace mdbwriter {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw WriteError(message.toStdString());
}

// The match ignores case, so "Long" and "LONG" both give ColumnType::Long.
ColumnType parseType(const QString &name)
{
    static const std::pair<const char *, ColumnType> kinds[] = {
        {"byte", ColumnType::Byte},     {"integer", ColumnType::Integer},
        {"long", ColumnType::Long},     {"single", ColumnType::Single},
        {"double", ColumnType::Double}, {"datetime", ColumnType::DateTime},
        {"text", ColumnType::Text},     {"memo", ColumnType::Memo},
        {"ole", ColumnType::Ole}};
    for (const auto &[text, type] : kinds)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return type;
    fail(QStringLiteral("unknown column type \"%1\"").arg(name));
}

// The text "ruxa_log" selects the fixed column set. In a list, size defaults to 50 characters and
// compressed to true. An entry that is not an object reads as empty and fails for its missing
// name.
QList<ColumnDef> parseColumns(const QJsonValue &value)
{
    if (value.isString() && value.toString() == QLatin1String("ruxa_log"))
        return ruxaLogColumns();
    if (!value.isArray())
        fail(QStringLiteral("\"columns\" must be \"ruxa_log\" or a list"));
    QList<ColumnDef> columns;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        ColumnDef column;
        column.name = object.value(QLatin1String("name")).toString();
        if (column.name.isEmpty())
            fail(QStringLiteral("a column without a name"));
        column.type = parseType(object.value(QLatin1String("type")).toString());
        column.maxChars = object.value(QLatin1String("size")).toInt(50);
        column.autoIncrement = object.value(QLatin1String("auto")).toBool(false);
        column.compressed = object.value(QLatin1String("compressed")).toBool(true);
        columns.append(column);
    }
    return columns;
}

// Counts days from midnight of 1899-12-30, with a fraction for the time of day:
// "1900-01-01T12:00:00" gives 2.5. The clock fields are relabelled as UTC, so no time-zone
// conversion moves the result.
double parseDate(const QString &text)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        fail(QStringLiteral("not a date-time: \"%1\"").arg(text));
    moment.setTimeSpec(Qt::UTC);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return double(epoch.msecsTo(moment)) / 86400000.0;
}

// A null or missing cell gives the Null value. A number for a Byte, Integer or Long column becomes
// qint64 only when it is whole; a fraction stays a double for the writer to refuse. A string
// becomes a date for DateTime columns and text otherwise. Booleans, arrays and objects are
// refused.
Value parseValue(const QJsonValue &value, const ColumnDef &column)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Value();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const bool integral = column.type == ColumnType::Byte || column.type == ColumnType::Integer
                              || column.type == ColumnType::Long;
        if (integral && std::trunc(number) == number)
            return qint64(number);
        return number;
    }
    case QJsonValue::String:
        if (column.type == ColumnType::DateTime)
            return parseDate(value.toString());
        return value.toString();
    default:
        fail(QStringLiteral("unsupported value for column \"%1\"").arg(column.name));
    }
}

MemoPlacement parsePlacement(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("auto"))
        return MemoPlacement::Auto;
    if (text == QLatin1String("inline"))
        return MemoPlacement::Inline;
    if (text == QLatin1String("single"))
        return MemoPlacement::SinglePage;
    if (text == QLatin1String("chain"))
        return MemoPlacement::Chain;
    fail(QStringLiteral("unknown memo placement \"%1\"").arg(text));
}

} // namespace

// A row is either an array, matched to columns by position, or an object, matched by column name.
// An array row may be shorter than the column list. An object row's missing names become Null, and
// names that match no column are refused.
void writeFromDescription(const QByteArray &json, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("JSON error at offset %1: %2").arg(error.offset).arg(error.errorString()));
    // A root that is not an object reads as empty and so fails as a description without tables.
    const QJsonArray tables = document.object().value(QLatin1String("tables")).toArray();
    if (tables.isEmpty())
        fail(QStringLiteral("the description has no \"tables\""));

    QList<TableDef> definitions;
    for (const QJsonValue &table : tables) {
        const QJsonObject object = table.toObject();
        TableDef definition{object.value(QLatin1String("name")).toString(),
                            parseColumns(object.value(QLatin1String("columns")))};
        if (definition.name.isEmpty())
            fail(QStringLiteral("a table without a name"));
        definitions.append(definition);
    }

    Jet4Writer writer(path, definitions);
    for (int t = 0; t < tables.size(); ++t) {
        const QJsonObject object = tables[t].toObject();
        const QList<ColumnDef> &columns = definitions[t].columns;
        // The placement is set before each table's rows, so it applies to that table's memos only.
        // A missing key gives an empty text and therefore Auto.
        writer.setMemoPlacement(parsePlacement(object.value(QLatin1String("memo")).toString()));
        for (const QJsonValue &row : object.value(QLatin1String("rows")).toArray()) {
            QList<Value> values;
            if (row.isArray()) {
                const QJsonArray cells = row.toArray();
                if (cells.size() > columns.size())
                    fail(QStringLiteral("a row of table \"%1\" has too many values")
                             .arg(definitions[t].name));
                for (int i = 0; i < cells.size(); ++i)
                    values.append(parseValue(cells[i], columns[i]));
            } else {
                const QJsonObject cells = row.toObject();
                for (const ColumnDef &column : columns)
                    values.append(parseValue(cells.value(column.name), column));
                for (auto it = cells.begin(); it != cells.end(); ++it) {
                    const bool known = std::any_of(columns.begin(), columns.end(),
                        [&](const ColumnDef &c) { return c.name == it.key(); });
                    if (!known)
                        fail(QStringLiteral("table \"%1\" has no column \"%2\"")
                                 .arg(definitions[t].name, it.key()));
                }
            }
            writer.addRow(t, values);
        }
    }
    // If anything above throws, finish is never reached and the writer's destructor removes its
    // temporary file.
    writer.finish();
}

} // namespace mdbwriter
