#pragma once
// Small pieces of SQL handling that the database, the data sets and the batch move share.
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace platform::db {

// A table, index or column name as an SQL identifier: in double quotes, inner quotes doubled.
QString quoteIdent(const QString &name);

// Binds a value to parameter i (1-based): Null, whole numbers and Booleans as integers,
// floating-point values as doubles, byte arrays as blobs, everything else as UTF-8 text.
void bindVariant(sqlite3_stmt *stmt, int i, const QVariant &v);

} // namespace platform::db
