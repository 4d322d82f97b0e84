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

// A stored UTF-8 text as a QString, every character kept: QString::fromUtf8 drops a leading
// byte-order mark, so a text that begins with U+FEFF would lose it (and a key would no longer
// find its record).
QString textFromUtf8(const char *p, qsizetype bytes);

// Characters (code points) of a text, a surrogate pair counting once: field sizes count them.
qsizetype characterCount(const QString &text);
// The first `size` characters of a text; a pair is never cut in two.
QString cutToCharacters(const QString &text, qsizetype size);

} // namespace platform::db
