/*
 * Keeps fetched rows column by column. storageOf picks one of four storage kinds for each field
 * type. appendFromStatement and appendEmpty push one value and one Null flag per non-deferred
 * column, and the setters overwrite a stored row in place. Texts are stored as codes from a
 * per-column dictionary that codeForUtf8 fills through an open-addressing hash. A removed row
 * keeps its slot in every column and leaves only the order, losing its mark and any kept blob.
 */
#include "platform/db/column_store.h"
#include "platform/db/sql_helpers.h"

#include <sqlite3.h>

#include <cstring>

namespace platform::db {

Storage storageOf(FieldType t)
{
    switch (t) {
    case FieldType::Float:
    case FieldType::DateTime: return Storage::Real;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Boolean: return Storage::Int;
    case FieldType::String:
    case FieldType::FixedString: return Storage::Text;
    case FieldType::Blob: return Storage::Blob;
    }
    // A value that matches no case above is treated as Real storage.
    return Storage::Real;
}

// Text storage never reads a stored number as Null, so an integer in a text column reads back as
// its digits. Int storage with SQLITE_TEXT reads as Null.
bool readsAsNull(Storage storage, int sqliteType)
{
    if (sqliteType == SQLITE_NULL)
        return true;
    // A text or blob in a number field (another tool's file) is no number: it reads as Null,
    // not as whatever number its first characters happen to form.
    return (storage == Storage::Real || storage == Storage::Int)
        && (sqliteType == SQLITE_TEXT || sqliteType == SQLITE_BLOB);
}

namespace {
// FNV-1a: short texts (designations, letters, digits) hash in a few nanoseconds.
std::uint64_t hashBytes(const char *p, int len)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < len; ++i) {
        h ^= std::uint8_t(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}
} // namespace

std::int32_t StoreColumn::codeFor(const QString &text)
{
    if (text.isEmpty())
        return codeForUtf8(nullptr, 0);
    const QByteArray utf8 = text.toUtf8();
    return codeForUtf8(utf8.constData(), int(utf8.size()));
}

// The first call seeds code 0 as the empty text and 64 free slots. Empty input always answers 0
// without touching the hash, so code 0 never occupies a slot.
std::int32_t StoreColumn::codeForUtf8(const char *p, int len)
{
    if (dict.empty()) {
        dict.emplace_back();
        dictUtf8.emplace_back();
        hashSlots.assign(64, -1);
    }
    if (len == 0)
        return 0;
    // The slot count starts at 64 and only doubles, so it stays a power of two and masking stands
    // in for a modulo.
    const size_t mask = hashSlots.size() - 1;
    size_t i = size_t(hashBytes(p, len)) & mask;
    // Linear probing ends because growth keeps the table at most half full, so a free slot always
    // exists.
    for (;; i = (i + 1) & mask) {
        const std::int32_t code = hashSlots[i];
        if (code < 0)
            break;
        const std::string &s = dictUtf8[size_t(code)];
        if (int(s.size()) == len && std::memcmp(s.data(), p, size_t(len)) == 0)
            return code;
    }
    const auto code = std::int32_t(dict.size());
    dict.push_back(textFromUtf8(p, len));
    dictUtf8.emplace_back(p, size_t(len));
    hashSlots[i] = code;
    // dict.size() counts the empty entry too. With 64 slots, growth happens when dict.size()
    // reaches 33, that is after the 32nd non-empty text, and the table grows to 128 slots.
    if (dict.size() * 2 > hashSlots.size()) {
        // Grow and re-insert; the table stays at most half full.
        std::vector<std::int32_t> grown(hashSlots.size() * 2, -1);
        const size_t m = grown.size() - 1;
        // Starts at 1 because code 0, the empty text, is never hashed.
        for (size_t c = 1; c < dictUtf8.size(); ++c) {
            size_t k = size_t(hashBytes(dictUtf8[c].data(), int(dictUtf8[c].size()))) & m;
            while (grown[k] >= 0)
                k = (k + 1) & m;
            grown[k] = std::int32_t(c);
        }
        hashSlots = std::move(grown);
    }
    return code;
}

// Drops all rows, dictionaries and marks but keeps each column's definition, storage, sqlIndex and
// deferred flag, as well as keepsBlobs.
void ColumnStore::clear()
{
    for (StoreColumn &c : cols) {
        c.reals = {};
        c.ints = {};
        c.codes = {};
        c.dict = {};
        c.dictUtf8 = {};
        c.hashSlots = {};
        c.blobs = {};
        c.nulls = {};
    }
    rowids = {};
    order = {};
    marks = {};
    markedCount = 0;
}

void ColumnStore::reserve(size_t rows)
{
    rowids.reserve(rows);
    order.reserve(rows);
    marks.reserve(rows);
    for (StoreColumn &c : cols) {
        // Deferred columns hold no per-row vectors, so they need no room.
        if (c.deferred)
            continue;
        c.nulls.reserve(rows);
        switch (c.storage) {
        case Storage::Real: c.reals.reserve(rows); break;
        case Storage::Int: c.ints.reserve(rows); break;
        case Storage::Text: c.codes.reserve(rows); break;
        case Storage::Blob:
            if (keepsBlobs)
                c.blobs.reserve(rows);
            break;
        }
    }
}

int ColumnStore::appendFromStatement(sqlite3_stmt *stmt, bool withRowId)
{
    const int row = int(rowids.size());
    // With a row identity, the rowid must be result column 0; sqlIndex values then start at 1.
    rowids.push_back(withRowId ? sqlite3_column_int64(stmt, 0) : 0);
    marks.push_back(0);
    for (StoreColumn &c : cols) {
        if (c.deferred)
            continue;
        const int i = c.sqlIndex;
        // A column with no place in the statement (sqlIndex -1) is stored as Null.
        const bool null = i < 0 || readsAsNull(c.storage, sqlite3_column_type(stmt, i));
        c.nulls.push_back(null);
        switch (c.storage) {
        case Storage::Real: c.reals.push_back(null ? 0.0 : sqlite3_column_double(stmt, i)); break;
        case Storage::Int: c.ints.push_back(null ? 0 : sqlite3_column_int64(stmt, i)); break;
        case Storage::Text:
            if (null) {
                c.codes.push_back(c.codeForUtf8(nullptr, 0));
            } else {
                const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                c.codes.push_back(c.codeForUtf8(p, sqlite3_column_bytes(stmt, i)));
            }
            break;
        case Storage::Blob:
            if (keepsBlobs)
                c.blobs.push_back(null ? QByteArray()
                                       : QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                                    sqlite3_column_bytes(stmt, i)));
            break;
        }
    }
    // A fetched row joins the order at its end. appendEmpty leaves placing the row to
    // insertIntoOrder.
    order.push_back(row);
    return row;
}

int ColumnStore::appendEmpty(qint64 rowid)
{
    const int row = int(rowids.size());
    rowids.push_back(rowid);
    marks.push_back(0);
    for (StoreColumn &c : cols) {
        if (c.deferred)
            continue;
        // Every value starts as Null until the caller writes the row.
        c.nulls.push_back(1);
        switch (c.storage) {
        case Storage::Real: c.reals.push_back(0.0); break;
        case Storage::Int: c.ints.push_back(0); break;
        case Storage::Text: c.codes.push_back(c.codeFor(QString())); break;
        case Storage::Blob:
            if (keepsBlobs)
                c.blobs.emplace_back();
            break;
        }
    }
    return row;
}

void ColumnStore::insertIntoOrder(int orderPos, int row)
{
    order.insert(order.begin() + orderPos, row);
}

void ColumnStore::removeFromOrder(int orderPos)
{
    const int row = order[size_t(orderPos)];
    order.erase(order.begin() + orderPos);
    // Clearing the mark keeps markedCount counting only rows that are still in the order.
    setMark(row, false);
    // The slot stays, but a kept blob need not.
    if (keepsBlobs)
        for (StoreColumn &c : cols)
            if (c.storage == Storage::Blob)
                c.blobs[size_t(row)] = QByteArray();
}

void ColumnStore::setNull(int col, int row)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 1;
    switch (c.storage) {
    case Storage::Real: c.reals[size_t(row)] = 0.0; break;
    case Storage::Int: c.ints[size_t(row)] = 0; break;
    // An empty QString maps to code 0, the same code that Null texts carry.
    case Storage::Text: c.codes[size_t(row)] = c.codeFor(QString()); break;
    case Storage::Blob:
        if (keepsBlobs)
            c.blobs[size_t(row)] = QByteArray();
        break;
    }
}

void ColumnStore::setReal(int col, int row, double v)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 0;
    c.reals[size_t(row)] = v;
}

void ColumnStore::setInteger(int col, int row, qint64 v)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 0;
    c.ints[size_t(row)] = v;
}

// A new text adds a dictionary entry. The entry a row held before stays in the dictionary even if
// no row uses it any more.
void ColumnStore::setText(int col, int row, const QString &v)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 0;
    c.codes[size_t(row)] = c.codeFor(v);
}

// Without keepsBlobs only the Null flag changes; the content itself stays in the file.
void ColumnStore::setBlob(int col, int row, const QByteArray &v)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 0;
    if (keepsBlobs)
        c.blobs[size_t(row)] = v;
}

} // namespace platform::db
