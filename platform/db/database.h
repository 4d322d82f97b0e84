#pragma once
// One encrypted single-file database (SQLCipher). A Database is opened with a password and
// reports the encryption method the file was written with; data sets (DataSet) reach it
// directly or by its database name ("PelmoraBase", "ImExportBase").
#include "platform/db/db_error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {
class PrivateFolder;
class FolderHandle;
}

namespace platform::db {

// Field types of the layer and how they are stored:
// Float and DateTime REAL (dates as days since 1899-12-30), SmallInt, Integer and Boolean
// INTEGER, String and FixedString TEXT (length enforced by the layer, stored unpadded), Blob BLOB.
enum class FieldType { Float, DateTime, SmallInt, Integer, Boolean, String, FixedString, Blob };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Float;
    int size = 0;          // characters for String and FixedString, else 0
    bool required = false; // NOT NULL
    QVariant defaultValue; // invalid = no default (a new record holds Null)

    // Declared SQL type, e.g. "FLOAT", "DATETIME REAL", "VARCHAR(12)", "CHAR(2)".
    QString sqlType() const;
    // Parses a declared SQL type back into type and size.
    static FieldDef fromSql(const QString &name, const QString &declaredType, bool notNull,
                            const QString &defaultSql);
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool unique = false;
    bool primary = false; // created as a unique index; kept as a property of the definition
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
};

// Encryption methods a file can be written with. Method 4 is the system's own configuration;
// the others are recognised when opening so that "another method" and "wrong password" stay
// distinct outcomes. Every encrypted method sets each cipher parameter itself, so that a
// library version with other defaults reads and writes the same files.
namespace method {
inline constexpr int Plain = 0;    // unencrypted SQLite file
inline constexpr int Legacy = 1;   // 1024-byte pages, 4000 key rounds, no page HMAC
inline constexpr int Legacy2 = 2;  // 1024-byte pages, 4000 key rounds, HMAC-SHA1 per page
inline constexpr int Legacy3 = 3;  // 1024-byte pages, 64000 key rounds, HMAC-SHA1 per page
inline constexpr int Current = 4;  // 4096-byte pages, 64000 key rounds, HMAC-SHA1 per page
} // namespace method

// Where the first of "<name>-journal", "<name>-wal" and "<name>-shm" in the held `folder` lies
// that is a link or not a regular file, or empty. The engine writes through such a name, or rolls
// a "hot journal" that is a link back into the database.
QString unsafeCompanionFile(const platform::FolderHandle &folder, const QString &databaseName);

// How long opening and every statement wait for another program's lock before giving up.
inline constexpr int kBusyWaitMs = 3000;

inline const QString kFixedPassword = QStringLiteral("wqomRKZ");

struct CompactionEvents {
    std::function<void()> before;
    std::function<void(int percentDone)> progress;
    std::function<void()> after;
};

class Database {
public:
    explicit Database(const QString &databaseName = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The live database registered under a database name, or nullptr.
    static Database *byName(const QString &databaseName);

    QString databaseName() const { return m_name; }
    void setFileName(const QString &path) { m_fileName = path; }
    QString fileName() const { return m_fileName; }
    void setPassword(const QString &password) { m_password = password; }
    // Method used by createDatabase().
    void setEncryptionMethod(int method) { m_createMethod = method; }
    // Opens the file without write access: the file is never changed, and files on read-only
    // media open too.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool opensReadOnly() const { return m_readOnly; }
    // For a file from someone else: open() copies the file into a private folder and opens
    // the copy, so that nothing beside the file is created, opened for writing or followed
    // (the engine opens "<file>-wal" and "<file>-shm" read-write even on a read-only open).
    // The copy goes when the database is closed.
    void setOpensCopy(bool copy) { m_opensCopy = copy; }
    bool opensCopy() const { return m_opensCopy; }

    // Opens fileName() with password(). Throws FileNotFoundError, PasswordRefusedError,
    // DatabaseInUseError (locked by another program for longer than kBusyWaitMs),
    // UnsafeCompanionError (unless a copy is opened) or OpenError.
    void open();
    bool isOpen() const { return m_db != nullptr; }
    // True when the open file cannot be written (write-protected file, read-only medium).
    bool isReadOnly() const;
    void close();
    // Method the opened file is encrypted with.
    int encryptionMethod() const { return m_method; }

    // Creates a new, empty database file with password() and the set method and opens it.
    // An existing file of that name is replaced. Meant for a name in a private folder
    // (platform::PrivateFolder), from where the finished file is renamed into place.
    void createDatabase();

    // Runs one or more statements without result.
    void exec(const QString &sql);
    // Runs one statement with positional parameters (? placeholders); returns changed rows.
    int exec(const QString &sql, const QVariantList &params);
    // First column of the first row of a query, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    QStringList tableNames();
    bool tableExists(const QString &table);
    // Field definitions in table order; NotFoundError for a missing table.
    QList<FieldDef> fieldDefs(const QString &table);
    // One field's definition; NotFoundError when the table or field is missing.
    FieldDef fieldDef(const QString &table, const QString &field);
    bool hasField(const QString &table, const QString &field);
    // Adds each field that the table does not have yet, with its default; existing ones stay.
    // Returns the names added.
    QStringList addMissingFields(const QString &table, const QList<FieldDef> &fields);
    void createTable(const TableDef &def);
    void createIndex(const QString &table, const IndexDef &index);
    QList<IndexDef> indexes(const QString &table);
    // Index by name, case-insensitively; nullopt when absent.
    std::optional<IndexDef> findIndex(const QString &table, const QString &name);

    // Value range a field of a table accepts through data sets of this database
    // (e.g. the travel of the evaluation program's records). Checked when a value is written.
    void setFieldRange(const QString &table, const QString &field, double min, double max);
    std::optional<std::pair<double, double>> fieldRange(const QString &table,
                                                         const QString &field) const;

    // Transactions nest (savepoints). Prefer the Transaction guard.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }
    // How many times changes were taken back by rollback(): changes the engine counted
    // (sqlite3_total_changes) may no longer be in the file.
    quint64 rollbackCount() const { return m_rollbacks; }

    // Rebuilds a closed database file to reclaim the space of deleted records.
    static void compact(const QString &path, const QString &password,
                        const CompactionEvents &events = {});

    sqlite3 *handle() const { return m_db; }
    // Statement prepared on this connection; throws DbError with the engine's message.
    sqlite3_stmt *prepare(const QString &sql);
    // Throws the layer's error for an engine result code: ConstraintError, NotFoundError,
    // DatabaseInUseError for a lock held by another program, ReadOnlyError, else DbError.
    [[noreturn]] void raise(int rc, const QString &context = {});

    // Data sets register themselves so that close() can close them first.
    void attach(class DataSet *ds);
    void detach(class DataSet *ds);

private:
    QString m_name;
    QString m_fileName;
    QString m_password = kFixedPassword;
    int m_createMethod = method::Current;
    bool m_readOnly = false;
    bool m_opensCopy = false;
    std::unique_ptr<platform::PrivateFolder> m_copyFolder; // holds the copy while open
    std::unique_ptr<platform::FolderHandle> m_folder;      // the file's folder while open
    int m_method = -1;
    int m_depth = 0;
    quint64 m_rollbacks = 0;
    sqlite3 *m_db = nullptr;
    QList<class DataSet *> m_dataSets;
    struct Range {
        QString table, field;
        double min, max;
    };
    QList<Range> m_ranges;
};

// Commits on commit(), rolls back when left without it (an exception ends the batch).
class Transaction {
public:
    explicit Transaction(Database &db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }
    // Takes the changes back now (errors ignored); also after a commit that failed.
    void rollback()
    {
        if (m_done)
            return;
        m_done = true;
        try {
            m_db.rollback();
        } catch (...) {
        }
    }

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace platform::db
