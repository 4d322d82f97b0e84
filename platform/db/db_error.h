#pragma once
// Errors of the data-set layer. Callers catch the specific kinds they expect
// (a missing field before an upgrade, a refused password, a duplicate key).
#include <QString>

#include <stdexcept>

namespace platform::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Opening a database file failed.
class OpenError : public DbError {
public:
    using DbError::DbError;
};

// The file does not exist.
class FileNotFoundError : public OpenError {
public:
    using OpenError::OpenError;
};

// The file exists but opens under no known configuration with the given password
// (wrong password, or not a database at all).
class PasswordRefusedError : public OpenError {
public:
    using OpenError::OpenError;
};

// Another program holds a lock on the file and did not release it within the busy wait.
class DatabaseInUseError : public OpenError {
public:
    using OpenError::OpenError;
};

// A file the engine would write beside the database (its rollback journal, write-ahead log or
// shared-memory index) is a link or not a regular file: the engine would write through it.
class UnsafeCompanionError : public OpenError {
public:
    UnsafeCompanionError(const QString &message, const QString &companion)
        : OpenError(message), m_companion(companion)
    {
    }
    // Full path of the refused file.
    const QString &companion() const { return m_companion; }

private:
    QString m_companion;
};

// A change was refused because the file (or its folder) cannot be written.
class ReadOnlyError : public DbError {
public:
    using DbError::DbError;
};

// A table, field or index named by the caller does not exist.
class NotFoundError : public DbError {
public:
    using DbError::DbError;
};

// A record would duplicate the key of a unique index, or a required field is Null.
class ConstraintError : public DbError {
public:
    using DbError::DbError;
};

// A value cannot be stored in a field (out of range, not a number, wrong state of the data set).
class FieldValueError : public DbError {
public:
    using DbError::DbError;
};

} // namespace platform::db
