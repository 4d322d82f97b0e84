#include "platform/db/batch_move.h"
#include "platform/db/sql_helpers.h"

#include "platform/core/datetime.h"
#include "platform/core/numeric.h"
#include "platform/db/data_set.h"

#include <sqlite3.h>

#include <cmath>
#include <exception>
#include <optional>
#include <vector>

namespace platform::db {

namespace {

// Finalizes a prepared statement when it goes out of scope, errors included.
class Statement {
public:
    Statement(Database &db, const QString &sql) : m_db(db), m_stmt(db.prepare(sql)) {}
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    operator sqlite3_stmt *() const { return m_stmt; }
    // Runs a statement without result rows; throws the engine's error.
    void run()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            m_db.raise(rc);
    }

private:
    Database &m_db;
    sqlite3_stmt *m_stmt;
};

// The bytes of a text or blob value, never a null pointer: the engine hands out a null pointer
// for a zero-length blob, and a text bound from a null pointer would be Null, not empty.
struct ValueBytes {
    const char *data;
    int size;
};
ValueBytes valueBytes(sqlite3_value *v, bool asBlob)
{
    // The pointer is asked for before the length: asking converts the value.
    const void *p = asBlob ? sqlite3_value_blob(v) : static_cast<const void *>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    if (!p && n > 0)
        throw DbError(QStringLiteral("Out of memory reading a value"));
    return {p ? static_cast<const char *>(p) : "", n};
}

QVariant valueVariant(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const ValueBytes b = valueBytes(v, false);
        return textFromUtf8(b.data, b.size);
    }
    case SQLITE_BLOB: {
        const ValueBytes b = valueBytes(v, true);
        return QByteArray(b.data, b.size);
    }
    default: return {};
    }
}

bool isTextType(FieldType t) { return t == FieldType::String || t == FieldType::FixedString; }

// Engine results that concern one record's values; any other result ends the move.
bool isRecordError(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

// What a source value becomes in a target field of a given type.
enum class Verdict {
    Keep,        // copied as it is
    WholeNumber, // a whole real number taken as an integer
    BlobText,    // a blob holding valid UTF-8, taken as text
    Refuse       // of the wrong type or range: the record is not stored
};

// Well-formed UTF-8 only: no stray or missing continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF. SQLite keeps a text's bytes as it was given them, so a
// text that is not UTF-8 would be shown, compared and exported as other characters than it
// holds, and its key would no longer be its own.
bool isValidUtf8(const unsigned char *p, int n)
{
    if (n > 0 && !p)
        return false;
    for (int i = 0; i < n;) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80; // the second byte's range narrows for some lead bytes
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong below U+0800
            else if (lead == 0xED)
                high = 0x9F; // surrogates U+D800 to U+DFFF
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong below U+10000
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false; // a continuation byte, an overlong lead 0xC0/0xC1, or 0xF5 and up
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

// Well-formed UTF-16: every high surrogate followed by a low one and no low one alone. A text
// of a file stored as UTF-16 reaches us through the engine's conversion to UTF-8, which pairs a
// lone high surrogate with whatever unit follows: D800 0041 would arrive as U+10041, a
// character the file never held.
bool isValidUtf16(sqlite3_value *v)
{
    const auto *u = static_cast<const char16_t *>(sqlite3_value_text16(v));
    const int n = sqlite3_value_bytes16(v) / 2;
    if (n > 0 && !u)
        return false;
    for (int i = 0; i < n; ++i) {
        if (QChar::isLowSurrogate(u[i]))
            return false;
        if (QChar::isHighSurrogate(u[i])) {
            if (i + 1 >= n || !QChar::isLowSurrogate(u[i + 1]))
                return false;
            ++i;
        }
    }
    return true;
}

// Checks a value against the target field's type. SQLite keeps whatever type a value was
// written with, so a file of another tool can hold a text in a number field, a real in an
// integer field or a number beyond every range: none of it may reach the target.
Verdict verdictFor(FieldType target, sqlite3_value *v, int type, bool utf16Source)
{
    if (type == SQLITE_NULL)
        return Verdict::Keep; // required fields refuse it when stored
    switch (target) {
    case FieldType::Float:
    case FieldType::DateTime: {
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return Verdict::Refuse;
        const double d = sqlite3_value_double(v);
        if (!std::isfinite(d))
            return Verdict::Refuse;
        if (target == FieldType::DateTime && !platform::isShowableDateTime(d))
            return Verdict::Refuse;
        return Verdict::Keep;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Boolean: {
        const double lo = target == FieldType::SmallInt ? -32768.0 : -9223372036854775808.0;
        const double hi = target == FieldType::SmallInt ? 32767.0 : 9223372036854774784.0;
        if (type == SQLITE_INTEGER) {
            const qint64 x = sqlite3_value_int64(v);
            return target != FieldType::SmallInt || (x >= -32768 && x <= 32767) ? Verdict::Keep : Verdict::Refuse;
        }
        if (type == SQLITE_FLOAT && platform::isWholeIn(sqlite3_value_double(v), lo, hi))
            return Verdict::WholeNumber;
        return Verdict::Refuse;
    }
    case FieldType::String:
    case FieldType::FixedString:
        if (type == SQLITE_TEXT) {
            // A file stored as UTF-16 holds its texts so: checked before they are converted.
            if (utf16Source && !isValidUtf16(v))
                return Verdict::Refuse;
            const ValueBytes text = valueBytes(v, false);
            return isValidUtf8(reinterpret_cast<const unsigned char *>(text.data), text.size) ? Verdict::Keep
                                                                                             : Verdict::Refuse;
        }
        if (type == SQLITE_BLOB) {
            const ValueBytes blob = valueBytes(v, true);
            return isValidUtf8(reinterpret_cast<const unsigned char *>(blob.data), blob.size) ? Verdict::BlobText
                                                                                             : Verdict::Refuse;
        }
        return Verdict::Refuse;
    case FieldType::Blob:
        return type == SQLITE_BLOB ? Verdict::Keep : Verdict::Refuse;
    }
    return Verdict::Refuse;
}

QString typeName(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return QStringLiteral("integer");
    case SQLITE_FLOAT: return QStringLiteral("real");
    case SQLITE_TEXT: return QStringLiteral("text");
    case SQLITE_BLOB: return QStringLiteral("blob");
    default: return QStringLiteral("null");
    }
}

QString refusedReason(const QString &field, sqlite3_value *v, int type)
{
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return QStringLiteral("%1 is not a valid value for field %2").arg(sqlite3_value_double(v)).arg(field);
    return QStringLiteral("a %1 is not a valid value for field %2").arg(typeName(type), field);
}

int fieldIndex(const QList<FieldDef> &defs, const QString &name)
{
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<QVariant> fixedValue(const BatchMoveOptions &options, const QString &field)
{
    for (const auto &[name, value] : options.fixedValues)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace

int percentDone(qint64 i, qint64 n)
{
    if (n <= 0)
        return 0;
    // Exact rational rounding: a binary fraction such as 0.025 * 100 would miss the half.
    const qint64 num = i * 100;
    qint64 q = num / n;
    const qint64 twiceRest = 2 * (num % n);
    if (twiceRest > n || (twiceRest == n && (q & 1) != 0))
        ++q;
    return int(q);
}

// ---- copy -----------------------------------------------------------------------------------

BatchMoveResult batchCopy(DataSet &source, Database &target, const QString &targetTable,
                          const BatchMoveOptions &options, const BatchMoveEvents &events)
{
    BatchMoveResult result;
    TableDef def;
    def.name = targetTable;
    def.fields = source.fieldDefs();
    def.indexes = options.copyIndexes;
    if (def.indexes.isEmpty() && !source.tableName().isEmpty())
        def.indexes = source.database()->indexes(source.tableName());

    Transaction tx(target);
    target.createTable(def);

    QStringList names, marks;
    std::vector<Field> fields;
    std::vector<std::optional<QVariant>> fixed;
    for (int c = 0; c < def.fields.size(); ++c) {
        names << quoteIdent(def.fields[c].name);
        marks << QStringLiteral("?");
        fields.push_back(source.fieldAt(c));
        fixed.push_back(fixedValue(options, def.fields[c].name));
    }
    Statement insert(target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(quoteIdent(targetTable), names.join(QLatin1Char(',')),
                                      marks.join(QLatin1Char(','))));

    const int n = source.recordCount();
    result.sourceCount = n;
    if (events.before)
        events.before();
    try {
        std::vector<QByteArray> keep(fields.size()); // bytes bound without copying
        int i = 0;
        source.first();
        while (!source.eof() && n > 0) {
            ++i;
            if (events.progress) {
                bool proceed = true;
                events.progress(percentDone(i, n), result.appended, proceed);
                if (!proceed) {
                    result.stopped = true;
                    break;
                }
            }
            sqlite3_reset(insert);
            for (size_t c = 0; c < fields.size(); ++c) {
                const int k = int(c) + 1;
                const Field &f = fields[c];
                if (fixed[c]) {
                    bindVariant(insert, k, *fixed[c]);
                    continue;
                }
                if (f.isNull()) {
                    sqlite3_bind_null(insert, k);
                    continue;
                }
                switch (f.type()) {
                case FieldType::Float:
                case FieldType::DateTime: sqlite3_bind_double(insert, k, f.asFloat()); break;
                case FieldType::SmallInt:
                case FieldType::Integer:
                case FieldType::Boolean: sqlite3_bind_int64(insert, k, f.asInteger()); break;
                case FieldType::String:
                case FieldType::FixedString:
                    keep[c] = f.asString().toUtf8();
                    sqlite3_bind_text(insert, k, keep[c].constData(), int(keep[c].size()), SQLITE_STATIC);
                    break;
                case FieldType::Blob:
                    keep[c] = f.asBytes();
                    sqlite3_bind_blob(insert, k, keep[c].constData(), int(keep[c].size()), SQLITE_STATIC);
                    break;
                }
            }
            const int rc = sqlite3_step(insert);
            if (rc != SQLITE_DONE) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(target.handle()));
                sqlite3_reset(insert);
                throw DbError(QStringLiteral("Writing table %1: %2").arg(targetTable, msg));
            }
            sqlite3_reset(insert);
            ++result.appended;
            source.next();
        }
        tx.commit();
    } catch (...) {
        // The new table and its rows are taken back: nothing was stored.
        tx.rollback();
        if (events.after)
            events.after(0);
        throw;
    }
    if (events.after)
        events.after(result.appended);
    return result;
}

// ---- append ---------------------------------------------------------------------------------

namespace {

// One target field and where its value comes from.
struct TargetColumn {
    FieldDef def;
    std::optional<QVariant> fixed;
    int rowColumn = -1; // column of the per-record statement
    std::optional<std::pair<double, double>> range;
};

// What a record's value becomes in a target field.
enum class Stored {
    Value,   // a value other than Null
    Null,    // Null: the source's, or a fixed one
    Cleared, // an out-of-range value, stored as Null
    Refused  // not storable: the record fails
};

// Binds to parameter k the value that `col` stores for the source value `v` (unused for a fixed
// value), applying the target field's rules: its type, its range, texts taken from blobs and
// cut to the field's size by characters. The insert stores exactly this, and the key is looked
// up as exactly this. `keep` holds the bytes of a cut text until the next call.
Stored bindStored(sqlite3_stmt *stmt, int k, const TargetColumn &col, sqlite3_value *v, bool utf16Source,
                  bool clearOutOfRange, QByteArray &keep, QString &refused)
{
    if (col.fixed) {
        bindVariant(stmt, k, *col.fixed);
        return col.fixed->isValid() && !col.fixed->isNull() ? Stored::Value : Stored::Null;
    }
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        sqlite3_bind_null(stmt, k);
        return Stored::Null;
    }
    const Verdict verdict = verdictFor(col.def.type, v, type, utf16Source);
    if (verdict == Verdict::Refuse) {
        refused = refusedReason(col.def.name, v, type);
        return Stored::Refused;
    }
    if (verdict == Verdict::WholeNumber) {
        const double d = sqlite3_value_double(v);
        if (col.range && !(d >= col.range->first && d <= col.range->second)) {
            refused = refusedReason(col.def.name, v, type);
            return Stored::Refused;
        }
        sqlite3_bind_int64(stmt, k, qint64(d));
        return Stored::Value;
    }
    if (col.range) {
        const double d = sqlite3_value_double(v);
        if (!(d >= col.range->first && d <= col.range->second)) {
            if (clearOutOfRange) {
                sqlite3_bind_null(stmt, k);
                return Stored::Cleared;
            }
            refused = QStringLiteral("%1 is not a valid value for field %2").arg(d).arg(col.def.name);
            return Stored::Refused;
        }
    }
    if (verdict == Verdict::BlobText
        || (col.def.size > 0 && isTextType(col.def.type) && sqlite3_value_bytes(v) > col.def.size)) {
        // A text is stored with the bytes it was given; only one longer than its field is cut,
        // to the field's size in characters, never inside one.
        const ValueBytes b = valueBytes(v, verdict == Verdict::BlobText);
        const QString s = textFromUtf8(b.data, b.size);
        if (col.def.size > 0 && characterCount(s) > col.def.size) {
            keep = cutToCharacters(s, col.def.size).toUtf8();
            sqlite3_bind_text(stmt, k, keep.constData(), int(keep.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_text(stmt, k, b.data, b.size, SQLITE_TRANSIENT);
        }
        return Stored::Value;
    }
    sqlite3_bind_value(stmt, k, v);
    return Stored::Value;
}

} // namespace

BatchMoveResult batchAppend(Database &source, const QString &sourceTable, Database &target,
                            const QString &targetTable, const BatchMoveOptions &options,
                            const BatchMoveEvents &events)
{
    BatchMoveResult result;
    const QList<FieldDef> sourceDefs = source.fieldDefs(sourceTable);
    const QList<FieldDef> targetDefs = target.fieldDefs(targetTable);
    const auto sourceIndex = source.findIndex(sourceTable, options.keyIndex);
    if (!sourceIndex)
        throw NotFoundError(QStringLiteral("Index %1 not found in table %2 of %3")
                                .arg(options.keyIndex, sourceTable, source.fileName()));
    const auto targetIndex = target.findIndex(targetTable, options.keyIndex);
    if (!targetIndex || !targetIndex->unique)
        throw NotFoundError(QStringLiteral("Unique index %1 not found in table %2 of %3")
                                .arg(options.keyIndex, targetTable, target.fileName()));

    // The streaming statement reads only the rowid and the key fields, which the key index
    // covers; the rest of a record, its curve included, is read only when it is stored.
    QStringList streamList{QStringLiteral("rowid")};
    QStringList rowList;
    std::vector<int> keyColumns;
    std::vector<TargetColumn> keyTargets; // the key fields as the target stores them
    for (const QString &key : targetIndex->fields) {
        TargetColumn kc;
        const int t = fieldIndex(targetDefs, key);
        if (t >= 0) {
            kc.def = targetDefs[t];
        } else {
            kc.def.name = key;
            kc.def.type = FieldType::Blob;
        }
        kc.fixed = fixedValue(options, key);
        kc.range = target.fieldRange(targetTable, key);
        keyTargets.push_back(std::move(kc));
        const int s = fieldIndex(sourceDefs, key);
        if (s < 0)
            throw NotFoundError(QStringLiteral("Key field %1 not found in table %2 of %3")
                                    .arg(key, sourceTable, source.fileName()));
        streamList << quoteIdent(sourceDefs[s].name);
        keyColumns.push_back(int(streamList.size()) - 1);
    }
    std::vector<TargetColumn> columns;
    for (const FieldDef &t : targetDefs) {
        TargetColumn col;
        col.def = t;
        col.fixed = fixedValue(options, t.name);
        col.range = target.fieldRange(targetTable, t.name);
        const int s = fieldIndex(sourceDefs, t.name);
        if (!col.fixed && s < 0)
            continue; // the target's default applies
        if (!col.fixed) {
            rowList << quoteIdent(sourceDefs[s].name);
            col.rowColumn = int(rowList.size()) - 1;
        }
        columns.push_back(std::move(col));
    }
    QStringList order;
    for (const QString &f : sourceIndex->fields)
        order << quoteIdent(f);
    const bool utf16Source = source.scalar(QStringLiteral("PRAGMA encoding")).toString() != QLatin1String("UTF-8");

    result.sourceCount =
        source.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(sourceTable))).toInt();

    Statement stream(source, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                 .arg(streamList.join(QLatin1Char(',')), quoteIdent(sourceTable),
                                      order.join(QLatin1Char(','))));
    std::optional<Statement> record;
    if (!rowList.isEmpty())
        record.emplace(source, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                   .arg(rowList.join(QLatin1Char(',')), quoteIdent(sourceTable)));
    QStringList where;
    for (const QString &key : targetIndex->fields)
        where << quoteIdent(key) + QStringLiteral(" = ?");
    Statement lookup(target, QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                 .arg(quoteIdent(targetTable), where.join(QStringLiteral(" AND "))));
    QStringList names, marks;
    for (const TargetColumn &c : columns) {
        names << quoteIdent(c.def.name);
        marks << QStringLiteral("?");
    }
    // OR FAIL: one row is checked against its constraints before any of it is written, so a
    // refused record leaves the file as the default ABORT would. But a statement that ABORT
    // could have to undo halfway (one that fires a trigger) makes the engine keep a statement
    // journal inside the transaction, and on an encrypted file every page of it is encrypted:
    // for every record.
    Statement insert(target, names.isEmpty()
                                 ? QStringLiteral("INSERT OR FAIL INTO %1 DEFAULT VALUES").arg(quoteIdent(targetTable))
                                 : QStringLiteral("INSERT OR FAIL INTO %1 (%2) VALUES (%3)")
                                       .arg(quoteIdent(targetTable), names.join(QLatin1Char(',')),
                                            marks.join(QLatin1Char(','))));

    Transaction tx(target);

    auto keyOf = [&](sqlite3_stmt *row) {
        QVariantList key;
        for (int k : keyColumns)
            key << valueVariant(sqlite3_column_value(row, k));
        return key;
    };
    auto fail = [&](sqlite3_stmt *row, const QString &reason) {
        ++result.failed;
        if (result.failedKeys.size() < options.exampleKeys) {
            result.failedKeys << keyOf(row);
            result.failReasons << reason;
        }
    };

    if (events.before)
        events.before();
    std::exception_ptr error;
    try {
        const int n = result.sourceCount;
        int i = 0;
        std::vector<QByteArray> keep(columns.size());
        std::vector<QByteArray> keyKeep(keyTargets.size());
        for (;;) {
            const int rc = sqlite3_step(stream);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                source.raise(rc, QStringLiteral("Reading %1").arg(source.fileName()));
            ++i;
            if (events.progress) {
                bool proceed = true;
                events.progress(percentDone(i, std::max(n, i)), result.appended, proceed);
                if (!proceed) {
                    result.stopped = true;
                    break;
                }
            }
            // The key is looked up as it would be stored. A record whose key is not complete
            // then (Null, also after conversion), or is of the wrong type, is not stored.
            bool keyComplete = true;
            QString keyRefused;
            sqlite3_reset(lookup);
            for (size_t k = 0; k < keyColumns.size() && keyRefused.isEmpty(); ++k) {
                sqlite3_value *v = sqlite3_column_value(stream, keyColumns[k]);
                const Stored stored = bindStored(lookup, int(k) + 1, keyTargets[k], v, utf16Source,
                                                 options.clearOutOfRange, keyKeep[k], keyRefused);
                keyComplete = keyComplete && (stored == Stored::Value || stored == Stored::Refused);
            }
            if (!keyRefused.isEmpty()) {
                fail(stream, keyRefused);
                continue;
            }
            if (!keyComplete) {
                fail(stream, QStringLiteral("incomplete key"));
                continue;
            }
            const int found = sqlite3_step(lookup);
            sqlite3_reset(lookup);
            if (found == SQLITE_ROW) {
                ++result.present;
                continue;
            }
            if (found != SQLITE_DONE)
                target.raise(found, QStringLiteral("Looking up a key in %1").arg(target.fileName()));

            if (record) {
                sqlite3_reset(*record);
                sqlite3_bind_int64(*record, 1, sqlite3_column_int64(stream, 0));
                const int brc = sqlite3_step(*record);
                if (brc != SQLITE_ROW)
                    source.raise(brc == SQLITE_DONE ? SQLITE_CORRUPT : brc,
                                 QStringLiteral("Reading %1").arg(source.fileName()));
            }
            // Bind every value, applying the target's field rules.
            QString refused;
            bool cleared = false;
            sqlite3_reset(insert);
            for (size_t c = 0; c < columns.size() && refused.isEmpty(); ++c) {
                const TargetColumn &col = columns[c];
                sqlite3_value *v = col.fixed ? nullptr : sqlite3_column_value(*record, col.rowColumn);
                const Stored stored = bindStored(insert, int(c) + 1, col, v, utf16Source, options.clearOutOfRange,
                                                 keep[c], refused);
                cleared = cleared || stored == Stored::Cleared;
            }
            if (!refused.isEmpty()) {
                fail(stream, refused);
                continue;
            }
            // One INSERT of one row: a record the engine refuses (a constraint) is backed out by
            // the statement itself, the records before it stay in the transaction.
            const int irc = sqlite3_step(insert);
            if (irc == SQLITE_DONE) {
                sqlite3_reset(insert);
                ++result.appended;
                if (cleared) {
                    ++result.cleared;
                    if (result.clearedKeys.size() < options.exampleKeys)
                        result.clearedKeys << keyOf(stream);
                }
                continue;
            }
            const QString msg = QString::fromUtf8(sqlite3_errmsg(target.handle()));
            sqlite3_reset(insert);
            if (!isRecordError(irc))
                throw DbError(QStringLiteral("Writing table %1 of %2: %3").arg(targetTable, target.fileName(), msg));
            fail(stream, msg);
        }
        if (record)
            sqlite3_reset(*record);
    } catch (...) {
        error = std::current_exception();
    }
    // The records stored before an error stay. The commit waits for other programs' readers as
    // long as any statement does; when it still cannot write, nothing of the move is kept and the
    // move ends with that error, its events and result counting nothing stored.
    try {
        tx.commit();
    } catch (...) {
        if (!error)
            error = std::current_exception();
        tx.rollback();
        result.appended = 0;
        result.cleared = 0;
        result.clearedKeys.clear();
    }
    if (events.after)
        events.after(result.appended);
    if (error)
        std::rethrow_exception(error);
    return result;
}

} // namespace platform::db
