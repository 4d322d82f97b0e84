#include "platform/db/database.h"
#include "platform/db/sql_helpers.h"

#include "platform/core/file_layer.h"
#include "platform/db/data_set.h"
#include "platform/db/engine_files.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>

namespace platform::db {

namespace {

QHash<QString, Database *> &registry()
{
    static QHash<QString, Database *> names;
    return names;
}

QString sqlLiteral(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default: {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    }
}

QVariant parseDefault(const QString &sql, FieldType type)
{
    QString s = sql.trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (s.size() >= 2 && (s.startsWith(QLatin1Char('\'')) || s.startsWith(QLatin1Char('"')))) {
        s = s.mid(1, s.size() - 2);
        s.replace(QLatin1String("''"), QLatin1String("'"));
        return s;
    }
    switch (type) {
    case FieldType::Float:
    case FieldType::DateTime:
        return s.toDouble();
    case FieldType::SmallInt:
    case FieldType::Integer:
        return s.toLongLong();
    case FieldType::Boolean:
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return s.toLongLong() != 0;
    default:
        return s;
    }
}

// The cipher parameters of each encrypted method, all set explicitly. The first line makes a
// SQLCipher 4 library start from its settings for version 3 files (an older library ignores
// the unknown pragma); the lines after it pin every parameter that defines the method.
const char *cipherPragmas(int method)
{
    switch (method) {
    case method::Current:
        return "PRAGMA cipher_compatibility = 3;"
               "PRAGMA cipher = 'aes-256-cbc';"
               "PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 64000;"
               "PRAGMA cipher_use_hmac = ON;"
               "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
               "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";
    case method::Legacy3:
        return "PRAGMA cipher_compatibility = 3;"
               "PRAGMA cipher = 'aes-256-cbc';"
               "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000;"
               "PRAGMA cipher_use_hmac = ON;"
               "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
               "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";
    case method::Legacy2:
        return "PRAGMA cipher_compatibility = 2;"
               "PRAGMA cipher = 'aes-256-cbc';"
               "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 4000;"
               "PRAGMA cipher_use_hmac = ON;"
               "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
               "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";
    case method::Legacy:
        return "PRAGMA cipher_compatibility = 1;"
               "PRAGMA cipher = 'aes-256-cbc';"
               "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 4000;"
               "PRAGMA cipher_use_hmac = OFF;"
               "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";
    default:
        return nullptr;
    }
}

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// One connection per try: a handle that failed with one key setting cannot be re-keyed.
sqlite3 *openWithMethod(const QString &path, const QString &password, int method, bool create,
                        int *rcOut, bool readOnly = false)
{
    sqlite3 *db = nullptr;
    // A connection is used by one thread only (the user-interface thread), so the engine's
    // per-call locking is left out: it costs more than reading a column of a row.
    const int flags = SQLITE_OPEN_NOMUTEX
                      | (readOnly && !create ? SQLITE_OPEN_READONLY
                                             : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    installEngineFiles();
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, kEngineFilesName);
    if (rc != SQLITE_OK) {
        *rcOut = rc;
        sqlite3_close_v2(db);
        return nullptr;
    }
    // A file another program is writing is waited for, not taken for a wrong password.
    sqlite3_busy_timeout(db, kBusyWaitMs);
    if (method != method::Plain) {
        const QByteArray pw = password.toUtf8();
        sqlite3_key(db, pw.constData(), pw.size());
        sqlite3_exec(db, cipherPragmas(method), nullptr, nullptr, nullptr);
    }
    if (create) {
        *rcOut = SQLITE_OK;
        return db;
    }
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *rcOut = rc;
        sqlite3_close_v2(db);
        return nullptr;
    }
    *rcOut = SQLITE_OK;
    return db;
}

} // namespace

// ---- FieldDef -------------------------------------------------------------------------------

QString FieldDef::sqlType() const
{
    switch (type) {
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::DateTime: return QStringLiteral("DATETIME REAL");
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::String:
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("TEXT");
    case FieldType::FixedString: return QStringLiteral("CHAR(%1)").arg(size);
    case FieldType::Blob: return QStringLiteral("BLOB");
    }
    return QStringLiteral("FLOAT");
}

FieldDef FieldDef::fromSql(const QString &name, const QString &declaredType, bool notNull,
                           const QString &defaultSql)
{
    FieldDef d;
    d.name = name;
    d.required = notNull;
    const QString t = declaredType.trimmed().toUpper();
    static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)\\)"));
    const auto m = sizeRe.match(t);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (t.startsWith(QLatin1String("DATE")) || t.startsWith(QLatin1String("TIMESTAMP")))
        d.type = FieldType::DateTime;
    else if (t.startsWith(QLatin1String("SMALLINT")) || t.startsWith(QLatin1String("WORD")))
        d.type = FieldType::SmallInt;
    else if (t.startsWith(QLatin1String("BOOL")))
        d.type = FieldType::Boolean;
    else if (t.contains(QLatin1String("INT")))
        d.type = FieldType::Integer;
    else if (t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("FIXEDCHAR"))) {
        d.type = FieldType::FixedString;
        d.size = size;
    } else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT"))
               || t.contains(QLatin1String("CLOB")) || t.startsWith(QLatin1String("STRING"))) {
        d.type = FieldType::String;
        d.size = size;
    } else if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        d.type = FieldType::Blob;
    else
        d.type = FieldType::Float;
    d.defaultValue = parseDefault(defaultSql, d.type);
    return d;
}

// ---- Database -------------------------------------------------------------------------------

Database::Database(const QString &databaseName) : m_name(databaseName)
{
    if (!m_name.isEmpty())
        registry().insert(m_name.toLower(), this);
}

Database::~Database()
{
    close();
    if (!m_name.isEmpty() && registry().value(m_name.toLower()) == this)
        registry().remove(m_name.toLower());
}

QString unsafeCompanionFile(const platform::FolderHandle &folder, const QString &databaseName)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = databaseName + QLatin1String(suffix);
        const platform::PathKind kind = folder.kindOf(companion);
        if (kind != platform::PathKind::Missing && kind != platform::PathKind::RegularFile)
            return folder.locationOf(companion);
    }
    return {};
}

Database *Database::byName(const QString &databaseName)
{
    return registry().value(databaseName.toLower(), nullptr);
}

void Database::open()
{
    if (m_db)
        return;
    if (!QFileInfo(m_fileName).isFile())
        throw FileNotFoundError(QStringLiteral("Database file not found: %1").arg(m_fileName));
    QString enginePath = m_fileName;
    std::unique_ptr<platform::PrivateFolder> copyFolder;
    std::unique_ptr<platform::FolderHandle> folder;
    if (m_opensCopy) {
        // Only the main file is copied: companions beside it are neither read nor followed.
        try {
            copyFolder = platform::PrivateFolder::inTemporaryFolder(QStringLiteral("pelmora-open"));
            platform::copyRegularFile(m_fileName, *copyFolder, QStringLiteral("copy.abs"));
            enginePath = copyFolder->filePath(QStringLiteral("copy.abs"));
        } catch (const platform::FileError &e) {
            throw OpenError(QStringLiteral("Cannot open database file %1: %2").arg(m_fileName, e.detailFor(m_fileName)));
        }
    } else {
        // The engine reaches the file through its folder held open: the way there is walked once
        // under the file layer's rule for links (another user's is never followed), and no
        // rename or link put on the way later sends the engine, its journal or a sync elsewhere.
        const QFileInfo file(m_fileName);
        try {
            folder = std::make_unique<platform::FolderHandle>(file.absolutePath(),
                                                              platform::FolderHandle::Check::LinksOnly);
        } catch (const platform::FileError &e) {
            throw OpenError(
                QStringLiteral("Cannot open database file %1: %2").arg(m_fileName, e.detailFor(file.absolutePath())));
        }
        // The engine never opens a database through a link (engine_files); this names why.
        if (folder->kindOf(file.fileName()) == platform::PathKind::Link)
            throw OpenError(QStringLiteral("Cannot open database file %1: it is a link").arg(m_fileName));
        const QString companion = unsafeCompanionFile(*folder, file.fileName());
        if (!companion.isEmpty())
            throw UnsafeCompanionError(
                QStringLiteral("Database file %1: %2 is a link or not a regular file").arg(m_fileName, companion),
                companion);
        enginePath = folder->filePath(file.fileName());
    }
    // The file's own configuration first; the others only tell which method a file has.
    for (int method : {method::Current, method::Plain, method::Legacy3, method::Legacy2,
                       method::Legacy}) {
        int rc = SQLITE_OK;
        sqlite3 *db = openWithMethod(enginePath, m_password, method, false, &rc, m_readOnly);
        if (db) {
            m_db = db;
            m_method = method;
            m_copyFolder = std::move(copyFolder);
            m_folder = std::move(folder);
            sqlite3_extended_result_codes(m_db, 1);
            return;
        }
        if (isBusy(rc))
            throw DatabaseInUseError(QStringLiteral("Database file %1 is in use by another program")
                                         .arg(m_fileName));
        const int primary = rc & 0xff;
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_IOERR
            || primary == SQLITE_NOMEM)
            throw OpenError(QStringLiteral("Cannot open database file %1: %2")
                                .arg(m_fileName, QString::fromUtf8(sqlite3_errstr(rc))));
        // The key fitted the first page but the file is cut short or damaged.
        if (method == method::Current && (rc & 0xff) == SQLITE_CORRUPT)
            throw OpenError(QStringLiteral("Database file %1 is damaged: %2")
                                .arg(m_fileName, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    throw PasswordRefusedError(
        QStringLiteral("Database file %1: password refused or not a database").arg(m_fileName));
}

bool Database::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

void Database::close()
{
    if (!m_db)
        return;
    const auto sets = m_dataSets;
    for (DataSet *ds : sets)
        ds->close();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_method = -1;
    m_depth = 0;
    m_copyFolder.reset();
    m_folder.reset();
}

void Database::createDatabase()
{
    close();
    if (!platform::removeFile(m_fileName))
        throw OpenError(QStringLiteral("Cannot replace database file %1").arg(m_fileName));
    int rc = SQLITE_OK;
    sqlite3 *db = openWithMethod(m_fileName, m_password, m_createMethod, true, &rc);
    if (!db)
        throw OpenError(QStringLiteral("Cannot create database file %1: %2")
                            .arg(m_fileName, QString::fromUtf8(sqlite3_errstr(rc))));
    m_db = db;
    m_method = m_createMethod;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyWaitMs);
    // Writing the schema cookie makes the file exist with its cipher header.
    rc = sqlite3_exec(m_db, "PRAGMA user_version = 1;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw OpenError(QStringLiteral("Cannot create database file %1: %2").arg(m_fileName, msg));
    }
}

void Database::raise(int rc, const QString &context)
{
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                             : QString::fromUtf8(sqlite3_errstr(rc));
    const QString text = context.isEmpty() ? msg : context + QStringLiteral(": ") + msg;
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        throw ConstraintError(text);
    if (isBusy(rc))
        throw DatabaseInUseError(text);
    if ((rc & 0xff) == SQLITE_READONLY)
        throw ReadOnlyError(text);
    if (msg.startsWith(QLatin1String("no such table")) || msg.startsWith(QLatin1String("no such column")))
        throw NotFoundError(text);
    throw DbError(text);
}

sqlite3_stmt *Database::prepare(const QString &sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("Database is not open"));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), utf8.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raise(rc, sql.simplified());
    }
    return stmt;
}

void Database::exec(const QString &sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("Database is not open"));
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        raise(rc, sql.simplified());
}

namespace {
QVariant columnVariant(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return textFromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                            sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    default: return {};
    }
}
} // namespace

int Database::exec(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        bindVariant(stmt, i + 1, params[i]);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        raise(rc, sql.simplified());
    return sqlite3_changes(m_db);
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        bindVariant(stmt, i + 1, params[i]);
    const int rc = sqlite3_step(stmt);
    QVariant result;
    if (rc == SQLITE_ROW)
        result = columnVariant(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(rc, sql.simplified());
    return result;
}

QStringList Database::tableNames()
{
    QStringList names;
    sqlite3_stmt *stmt = prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid"));
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return names;
}

bool Database::tableExists(const QString &table)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                 "AND name = ? COLLATE NOCASE"),
                  {table})
               .toInt()
        > 0;
}

QList<FieldDef> Database::fieldDefs(const QString &table)
{
    QList<FieldDef> defs;
    sqlite3_stmt *stmt = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table)));
    auto text = [stmt](int i) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return p ? QString::fromUtf8(p) : QString();
    };
    while (sqlite3_step(stmt) == SQLITE_ROW)
        defs << FieldDef::fromSql(text(1), text(2), sqlite3_column_int(stmt, 3) != 0, text(4));
    sqlite3_finalize(stmt);
    if (defs.isEmpty())
        throw NotFoundError(QStringLiteral("Table not found: %1").arg(table));
    return defs;
}

FieldDef Database::fieldDef(const QString &table, const QString &field)
{
    for (const FieldDef &d : fieldDefs(table))
        if (d.name.compare(field, Qt::CaseInsensitive) == 0)
            return d;
    throw NotFoundError(QStringLiteral("Field not found: %1.%2").arg(table, field));
}

bool Database::hasField(const QString &table, const QString &field)
{
    try {
        fieldDef(table, field);
        return true;
    } catch (const NotFoundError &) {
        return false;
    }
}

QStringList Database::addMissingFields(const QString &table, const QList<FieldDef> &fields)
{
    const QList<FieldDef> existing = fieldDefs(table);
    QStringList added;
    Transaction tx(*this);
    for (const FieldDef &f : fields) {
        const bool present = std::any_of(existing.begin(), existing.end(), [&](const FieldDef &e) {
            return e.name.compare(f.name, Qt::CaseInsensitive) == 0;
        });
        if (present)
            continue;
        QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(quoteIdent(table), quoteIdent(f.name), f.sqlType());
        if (f.defaultValue.isValid())
            sql += QStringLiteral(" DEFAULT ") + sqlLiteral(f.defaultValue);
        exec(sql);
        added << f.name;
    }
    tx.commit();
    return added;
}

void Database::createTable(const TableDef &def)
{
    QStringList cols;
    for (const FieldDef &f : def.fields) {
        QString c = quoteIdent(f.name) + QLatin1Char(' ') + f.sqlType();
        if (f.required)
            c += QStringLiteral(" NOT NULL");
        if (f.defaultValue.isValid())
            c += QStringLiteral(" DEFAULT ") + sqlLiteral(f.defaultValue);
        cols << c;
    }
    Transaction tx(*this);
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(def.name), cols.join(QStringLiteral(", "))));
    for (const IndexDef &idx : def.indexes)
        createIndex(def.name, idx);
    tx.commit();
}

void Database::createIndex(const QString &table, const IndexDef &index)
{
    QStringList fields;
    for (const QString &f : index.fields)
        fields << quoteIdent(f);
    exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
             .arg(index.unique || index.primary ? QStringLiteral("UNIQUE ") : QString(),
                  quoteIdent(index.name), quoteIdent(table), fields.join(QStringLiteral(", "))));
}

QList<IndexDef> Database::indexes(const QString &table)
{
    QList<IndexDef> result;
    sqlite3_stmt *stmt = prepare(QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(table)));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        IndexDef d;
        d.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        d.unique = sqlite3_column_int(stmt, 2) != 0;
        result << d;
    }
    sqlite3_finalize(stmt);
    for (IndexDef &d : result) {
        sqlite3_stmt *info = prepare(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdent(d.name)));
        while (sqlite3_step(info) == SQLITE_ROW)
            d.fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)));
        sqlite3_finalize(info);
    }
    return result;
}

std::optional<IndexDef> Database::findIndex(const QString &table, const QString &name)
{
    for (const IndexDef &d : indexes(table))
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

void Database::setFieldRange(const QString &table, const QString &field, double min, double max)
{
    for (Range &r : m_ranges) {
        if (r.table.compare(table, Qt::CaseInsensitive) == 0
            && r.field.compare(field, Qt::CaseInsensitive) == 0) {
            r.min = min;
            r.max = max;
            return;
        }
    }
    m_ranges.append({table, field, min, max});
}

std::optional<std::pair<double, double>> Database::fieldRange(const QString &table,
                                                              const QString &field) const
{
    for (const Range &r : m_ranges)
        if (r.table.compare(table, Qt::CaseInsensitive) == 0
            && r.field.compare(field, Qt::CaseInsensitive) == 0)
            return std::make_pair(r.min, r.max);
    return std::nullopt;
}

void Database::begin()
{
    exec(m_depth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void Database::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("No transaction to commit"));
    if (m_depth == 1)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE sp%1").arg(m_depth - 1));
    --m_depth;
}

void Database::rollback()
{
    if (m_depth <= 0)
        return;
    --m_depth;
    ++m_rollbacks;
    if (m_depth == 0)
        exec(QStringLiteral("ROLLBACK"));
    else
        exec(QStringLiteral("ROLLBACK TO sp%1; RELEASE sp%1").arg(m_depth));
    // Rows mirrored by open data sets may no longer be in the file.
    const auto sets = m_dataSets;
    for (DataSet *ds : sets)
        if (ds->isOpen())
            ds->refresh();
}

void Database::attach(DataSet *ds)
{
    if (!m_dataSets.contains(ds))
        m_dataSets.append(ds);
}

void Database::detach(DataSet *ds)
{
    m_dataSets.removeAll(ds);
}

void Database::compact(const QString &path, const QString &password,
                       const CompactionEvents &events)
{
    // VACUUM copies each table in a few engine steps that can take seconds each, and reports
    // no fraction done. So it runs on a connection of its own in a worker thread while this
    // thread reports progress at least every 100 ms: the larger of the engine steps measured
    // against an estimate from the page count, and the time taken against the time such a file
    // takes (a progress window stays painted and the bar keeps moving).
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool opened = false;
        bool done = false;
        std::exception_ptr error;
        std::atomic<qint64> ticks{0};
        qint64 pages = 1;
    } shared;
    std::thread worker([&] {
        try {
            Database db;
            db.setFileName(path);
            db.setPassword(password);
            db.open();
            const qint64 pages = std::max<qint64>(1, db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong());
            {
                std::lock_guard lock(shared.mutex);
                shared.pages = pages;
                shared.opened = true;
            }
            shared.changed.notify_all();
            sqlite3_progress_handler(
                db.handle(), 1000,
                [](void *p) -> int {
                    static_cast<std::atomic<qint64> *>(p)->fetch_add(1, std::memory_order_relaxed);
                    return 0;
                },
                &shared.ticks);
            try {
                db.exec(QStringLiteral("VACUUM"));
            } catch (...) {
                sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
                throw;
            }
            sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
            db.close();
        } catch (...) {
            std::lock_guard lock(shared.mutex);
            shared.error = std::current_exception();
        }
        {
            std::lock_guard lock(shared.mutex);
            shared.done = true;
        }
        shared.changed.notify_all();
    });

    // Waits for the worker to open the file; a file that does not open ends here.
    {
        std::unique_lock lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.opened || shared.done; });
    }
    if (!shared.opened) {
        worker.join();
        std::rethrow_exception(shared.error);
    }
    try {
        if (events.before)
            events.before();
    } catch (...) {
        worker.join();
        throw;
    }
    // About 60 µs per page of an encrypted file on a current machine.
    constexpr double kMsPerPage = 0.06;
    const auto start = std::chrono::steady_clock::now();
    int last = 0;
    std::exception_ptr callbackError;
    for (;;) {
        {
            std::unique_lock lock(shared.mutex);
            if (shared.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return shared.done; }))
                break;
        }
        if (!events.progress || callbackError)
            continue;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const qint64 byTicks = shared.ticks.load(std::memory_order_relaxed) * 100 / (shared.pages * 40);
        const qint64 byTime = qint64(ms * 100.0 / (double(shared.pages) * kMsPerPage));
        last = std::max(last, int(std::min<qint64>(99, std::max(byTicks, byTime))));
        try {
            events.progress(last);
        } catch (...) {
            callbackError = std::current_exception(); // raised once the worker has finished
        }
    }
    worker.join();
    if (shared.error || callbackError) {
        if (events.after)
            events.after();
        std::rethrow_exception(shared.error ? shared.error : callbackError);
    }
    if (events.progress)
        events.progress(100);
    if (events.after)
        events.after();
}

} // namespace platform::db
