#include "platform/db/column_store.h"

#include <sqlite3.h>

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
    return Storage::Real;
}

std::int32_t StoreColumn::codeFor(const QString &text)
{
    if (dict.empty())
        dict.emplace_back();
    if (text.isEmpty())
        return 0;
    const auto it = codeOfText.constFind(text);
    if (it != codeOfText.constEnd())
        return *it;
    const auto code = std::int32_t(dict.size());
    dict.push_back(text);
    codeOfText.insert(text, code);
    codeOfUtf8.insert(text.toUtf8(), code);
    return code;
}

std::int32_t StoreColumn::codeForUtf8(const char *p, int len)
{
    if (dict.empty())
        dict.emplace_back();
    if (len == 0)
        return 0;
    const QByteArray raw = QByteArray::fromRawData(p, len);
    const auto it = codeOfUtf8.constFind(raw);
    if (it != codeOfUtf8.constEnd())
        return *it;
    const QString text = QString::fromUtf8(p, len);
    const auto code = std::int32_t(dict.size());
    dict.push_back(text);
    codeOfUtf8.insert(QByteArray(p, len), code);
    codeOfText.insert(text, code);
    return code;
}

void ColumnStore::clear()
{
    for (StoreColumn &c : cols) {
        c.reals = {};
        c.ints = {};
        c.codes = {};
        c.dict = {};
        c.codeOfUtf8.clear();
        c.codeOfText.clear();
        c.blobs = {};
        c.nulls = {};
    }
    rowids = {};
    order = {};
}

void ColumnStore::reserve(size_t rows)
{
    rowids.reserve(rows);
    order.reserve(rows);
    for (StoreColumn &c : cols) {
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
    rowids.push_back(withRowId ? sqlite3_column_int64(stmt, 0) : 0);
    for (StoreColumn &c : cols) {
        if (c.deferred)
            continue;
        const int i = c.sqlIndex;
        const bool null = i < 0 || sqlite3_column_type(stmt, i) == SQLITE_NULL;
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
    order.push_back(row);
    return row;
}

int ColumnStore::appendEmpty(qint64 rowid)
{
    const int row = int(rowids.size());
    rowids.push_back(rowid);
    for (StoreColumn &c : cols) {
        if (c.deferred)
            continue;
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

void ColumnStore::setText(int col, int row, const QString &v)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 0;
    c.codes[size_t(row)] = c.codeFor(v);
}

void ColumnStore::setBlob(int col, int row, const QByteArray &v)
{
    StoreColumn &c = cols[size_t(col)];
    c.nulls[size_t(row)] = 0;
    if (keepsBlobs)
        c.blobs[size_t(row)] = v;
}

size_t ColumnStore::bytesPerRow() const
{
    size_t bytes = sizeof(qint64) + sizeof(std::int32_t);
    for (const StoreColumn &c : cols) {
        if (c.deferred)
            continue;
        bytes += 1;
        switch (c.storage) {
        case Storage::Real: bytes += sizeof(double); break;
        case Storage::Int: bytes += sizeof(qint64); break;
        case Storage::Text: bytes += sizeof(std::int32_t); break;
        case Storage::Blob:
            if (keepsBlobs)
                bytes += sizeof(QByteArray);
            break;
        }
    }
    return bytes;
}

} // namespace platform::db
