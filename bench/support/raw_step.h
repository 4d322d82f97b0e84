#pragma once
// The raw baseline of the list benchmarks: a query stepped with plain sqlite3 calls, every
// column read as its stored type. Header only: only the benchmarks that link the database
// layer include it.
#include "platform/db/database.h"

#include <sqlite3.h>

#include <QString>

namespace pelmora_bench {

// Runs `sql` (its one parameter bound to 0.0) to the end; returns the sum of the numbers and
// text lengths read, so the compiler cannot drop the reads.
inline double rawStep(platform::db::Database &db, const QString &sql)
{
    sqlite3_stmt *stmt = db.prepare(sql);
    sqlite3_bind_double(stmt, 1, 0.0);
    double sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_FLOAT: sum += sqlite3_column_double(stmt, c); break;
            case SQLITE_INTEGER: sum += double(sqlite3_column_int64(stmt, c)); break;
            case SQLITE_TEXT:
                sqlite3_column_text(stmt, c);
                sum += sqlite3_column_bytes(stmt, c);
                break;
            default: break;
            }
        }
    }
    sqlite3_finalize(stmt);
    return sum;
}

} // namespace pelmora_bench
