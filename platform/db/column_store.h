#pragma once
// The materialised rows of a data set, one typed vector per column.
//
// Rows are stored in the order they arrive (fetched or posted) and never move; the result order
// is a separate permutation (`order`), so a record posted into the middle of a list of a million
// rows shifts one vector of row numbers instead of every column. Texts are dictionary-coded:
// a column keeps each distinct text once and a 4-byte code per row, which keeps a list of
// switches, sensors and types small however many runs it holds. A removed row stays in the
// store as an unused slot until the result is fetched again.
#include "platform/db/database.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace platform::db {

enum class Storage { Real, Int, Text, Blob };
Storage storageOf(FieldType t);
// Whether a stored value of an engine type (SQLITE_NULL …) reads as Null from a column with
// this storage.
bool readsAsNull(Storage storage, int sqliteType);

struct StoreColumn {
    FieldDef def;
    Storage storage = Storage::Real;
    int sqlIndex = -1; // index in the fetch statement's result, -1 when not fetched
    // Not materialised: read from the file for the row that is asked for.
    bool deferred = false;
    std::vector<double> reals;
    std::vector<qint64> ints;
    std::vector<std::int32_t> codes;   // texts: index into dict
    std::vector<QString> dict;         // distinct texts of the column; code 0 is the empty text
    std::vector<std::string> dictUtf8; // the same texts as stored in the file
    std::vector<std::int32_t> hashSlots;   // open-addressing hash of dictUtf8, -1 free
    std::vector<QByteArray> blobs; // only results without row identity keep blob contents
    std::vector<std::uint8_t> nulls;

    std::int32_t codeFor(const QString &text);
    std::int32_t codeForUtf8(const char *p, int len);
};

class ColumnStore {
public:
    std::vector<StoreColumn> cols;
    bool keepsBlobs = false;       // true for results without row identity
    std::vector<qint64> rowids;    // per stored row
    std::vector<std::int32_t> order; // stored rows in result order
    // Marked records: one flag per stored row and the number set. A flag stays with its row
    // whatever the order or the filter; a row leaving the order loses it.
    std::vector<std::uint8_t> marks;
    int markedCount = 0;

    void clear();
    int rowCount() const { return int(order.size()); }
    int storedRows() const { return int(rowids.size()); }
    int rowAt(int orderPos) const { return order[size_t(orderPos)]; }

    // Appends one row read from a statement positioned on a result row; returns its store index.
    int appendFromStatement(sqlite3_stmt *stmt, bool withRowId);
    // Appends a row of Nulls; returns its store index. Not yet part of the order.
    int appendEmpty(qint64 rowid);
    void insertIntoOrder(int orderPos, int row);
    void removeFromOrder(int orderPos);
    void reserve(size_t rows);
    // Sets or clears the flag of a stored row; answers whether it changed.
    bool setMark(int row, bool on)
    {
        std::uint8_t &m = marks[size_t(row)];
        if (bool(m) == on)
            return false;
        m = on ? 1 : 0;
        markedCount += on ? 1 : -1;
        return true;
    }
    bool isMarked(int row) const { return marks[size_t(row)] != 0; }

    bool isNull(int col, int row) const { return cols[size_t(col)].nulls[size_t(row)] != 0; }
    double real(int col, int row) const { return cols[size_t(col)].reals[size_t(row)]; }
    qint64 integer(int col, int row) const { return cols[size_t(col)].ints[size_t(row)]; }
    const QString &text(int col, int row) const
    {
        const StoreColumn &c = cols[size_t(col)];
        return c.dict[size_t(c.codes[size_t(row)])];
    }

    void setNull(int col, int row);
    void setReal(int col, int row, double v);
    void setInteger(int col, int row, qint64 v);
    void setText(int col, int row, const QString &v);
    void setBlob(int col, int row, const QByteArray &v);
};

} // namespace platform::db
