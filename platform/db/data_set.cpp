#include "platform/db/data_set.h"
#include "platform/core/numeric.h"
#include "platform/db/sql_helpers.h"

#include "platform/db/column_store.h"

#include <sqlite3.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

namespace platform::db {

namespace {

QString stateError(const QString &what)
{
    return QStringLiteral("Data set is not in edit or insert mode (%1)").arg(what);
}

// Numbers in texts always use ".", whatever the user's locale.
bool parseNumber(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok)
        *out = v;
    return ok;
}

// One row while the rows are sorted: its sort number for the pass and its stored row. Packed,
// as every pass moves all items through memory and 12 bytes move faster than 16.
#pragma pack(push, 4)
struct SortItem {
    std::uint64_t key;
    std::int32_t row;
};
#pragma pack(pop)
static_assert(sizeof(SortItem) == 12);

// A double as an unsigned number in the same order (-0 and 0 alike).
std::uint64_t realSortBits(double v)
{
    if (v == 0)
        v = 0;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Rows the arrays of a result have room for beyond those read, for the records posts add.
constexpr size_t kRoomForPosts = 1024;

// The place of a stored row that is not among the rows sorted.
constexpr std::uint32_t kNoPlace = ~std::uint32_t(0);

// How many items ahead a pass over rows in any order asks for their values.
constexpr size_t kPrefetchAhead = 16;

// Asks the processor to load a row's value of a column and its Null flag.
void prefetchRow(const StoreColumn &c, Storage storage, size_t r)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(c.nulls.data() + r);
    switch (storage) {
    case Storage::Real: __builtin_prefetch(c.reals.data() + r); break;
    case Storage::Int: __builtin_prefetch(c.ints.data() + r); break;
    case Storage::Text: __builtin_prefetch(c.codes.data() + r); break;
    case Storage::Blob: break;
    }
#else
    (void)c;
    (void)storage;
    (void)r;
#endif
}

// Stable sort of a few items by key.
void insertionSortItems(SortItem *items, size_t n)
{
    for (size_t i = 1; i < n; ++i) {
        const SortItem x = items[i];
        size_t j = i;
        for (; j > 0 && items[j - 1].key > x.key; --j)
            items[j] = items[j - 1];
        items[j] = x;
    }
}

// Turns items ordered by descending key round, items of equal keys staying in their order.
void reverseStably(SortItem *items, size_t n)
{
    std::reverse(items, items + n);
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && items[j].key == items[i].key)
            ++j;
        std::reverse(items + i, items + j);
        i = j;
    }
}

// Stable sort of n items by key (`differ`: the bits in which their keys differ): spreads them
// over up to 2048 buckets by the highest bits in which they differ and does the same with
// every bucket that still holds different keys; small ranges are sorted directly. The buckets
// stay few enough for the spreading to write to a few places the processor can keep at hand,
// and each bucket is sorted while it is in the caches. Answers whether the sorted items lie in
// `spare` rather than in `items`: each level leaves its buckets where most of them ended, so
// items move between the two arrays as seldom as possible.
bool sortItemRange(SortItem *items, SortItem *spare, size_t n, std::uint64_t differ)
{
    if (n < 2 || differ == 0)
        return false;
    if (n <= 64) {
        insertionSortItems(items, n);
        return false;
    }
    const int bits = std::clamp(int(std::bit_width(n)) - 4, 4, 11);
    const int top = int(std::bit_width(differ)); // the bits from here up are the same in all
    const int shift = std::max(top - bits, 0);
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
    std::vector<std::uint32_t> start(size_t(mask) + 2, 0);
    for (size_t i = 0; i < n; ++i)
        ++start[size_t((items[i].key >> shift) & mask) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        spare[next[size_t((items[i].key >> shift) & mask)]++] = items[i];
    if (shift == 0) // every bucket holds one key
        return true;
    // Each bucket sorted with the other array as its spare; `endedInItems` says where it lies.
    std::vector<std::uint8_t> endedInItems(size_t(mask) + 1, 0);
    size_t inItems = 0;
    for (size_t b = 0; b <= size_t(mask); ++b) {
        const size_t at = start[b], count = start[b + 1] - at;
        if (count < 2)
            continue;
        std::uint64_t bucketDiffer = 0;
        for (size_t i = at; i < at + count; ++i)
            bucketDiffer |= spare[i].key ^ spare[at].key;
        if (sortItemRange(spare + at, items + at, count, bucketDiffer)) {
            endedInItems[b] = 1;
            inItems += count;
        }
    }
    const bool toItems = inItems * 2 > n;
    for (size_t b = 0; b <= size_t(mask); ++b) {
        const size_t at = start[b], count = start[b + 1] - at;
        if (count == 0 || bool(endedInItems[b]) == toItems)
            continue;
        if (toItems)
            std::memcpy(static_cast<void *>(items + at), spare + at, count * sizeof(SortItem));
        else
            std::memcpy(static_cast<void *>(spare + at), items + at, count * sizeof(SortItem));
    }
    return !toItems;
}

// Room for the items of a re-sort and their spare. A large one comes from the system with its
// pages already in place: taken one at a time on first use they would cost more than a sort.
class SortRoom
{
public:
    SortRoom() = default;
    SortRoom(const SortRoom &) = delete;
    SortRoom &operator=(const SortRoom &) = delete;
    ~SortRoom() { release(); }

    // Room for at least `count` items; what it held is lost.
    SortItem *reserve(size_t count)
    {
        if (count > m_count || !m_items) {
            release();
            const size_t bytes = std::max<size_t>(count, 1) * sizeof(SortItem);
#if defined(__linux__)
            if (bytes >= kMapFrom) {
                void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
                if (p == MAP_FAILED)
                    throw std::bad_alloc();
                m_items = static_cast<SortItem *>(p);
                m_mapped = bytes;
            }
#endif
            if (!m_items)
                m_items = static_cast<SortItem *>(::operator new(bytes));
            m_count = count;
        }
        return m_items;
    }

    void release()
    {
#if defined(__linux__)
        if (m_mapped != 0)
            munmap(m_items, m_mapped);
        else
#endif
            ::operator delete(m_items);
        m_items = nullptr;
        m_count = m_mapped = 0;
    }

    size_t bytes() const { return m_count * sizeof(SortItem); }

private:
    static constexpr size_t kMapFrom = size_t(4) << 20;
    SortItem *m_items = nullptr;
    size_t m_count = 0;
    size_t m_mapped = 0;
};

} // namespace

// A value of the record being edited or inserted.
struct DataSet::Cell {
    bool null = true;
    double real = 0;
    qint64 integer = 0;
    QString text;
    QByteArray bytes;
    bool loaded = true; // false: blob not read from the file yet
    bool modified = false;
};

struct DataSet::Impl {
    ColumnStore store;
    std::vector<StoreColumn> &cols = store.cols;
    std::vector<qint64> &rowids = store.rowids; // per stored row
    QHash<QString, int> byName; // lower-case name -> column
    bool defsLoaded = false;
    bool hasRowId = false;
    // Result-order positions of the rows passing the filter, ascending (when filtered).
    std::vector<int> visible;
    std::vector<Cell> buffer;
    int editPhys = -1;       // stored row being edited
    int insertOrder = -1;    // result-order position a new record goes to
    int posBeforeInsert = -1;
    sqlite3_stmt *blobStmt = nullptr;
    QString blobStmtColumn;
    sqlite3_stmt *blobNullStmt = nullptr;
    QString blobNullStmtColumn;
    QHash<QString, sqlite3_stmt *> writeStmts;
    QString fetchSql;
    struct Listener {
        int id;
        Event event;
        Handler handler;
    };
    std::vector<Listener> listeners;
    struct Observer {
        int id;
        RowsObserver observer;
    };
    std::vector<Observer> observers;
    int nextId = 1;
    // Writes of the connection as last seen by this data set; any other write makes the rows
    // read possibly out of date.
    qint64 changesSeen = -1;
    bool stale = false;
    // The deferred fields of one stored row, read on demand.
    sqlite3_stmt *deferredStmt = nullptr;
    int deferredRow = -1;
    std::vector<Cell> deferredCells;
    // Row batch: result-order positions deleted, and (order position, stored row) of posts.
    bool batch = false;
    std::vector<char> batchRemoved;
    std::vector<std::pair<int, int>> batchPosted;
    // Grows with every change of the rows in the store or in the order (reading, posting,
    // deleting): the orders kept by reorder() belong to one value of it.
    quint64 storeGeneration = 0;
    // The rows in the order of the keys behind the first (all keys but the first of a re-sort),
    // for the last few sets of such keys: a re-sort then sorts by its first key only.
    struct TailOrder {
        std::vector<std::pair<int, bool>> keys; // column, ascending
        size_t rows = 0; // how many were sorted
        std::vector<std::uint32_t> placeOf; // per stored row its place in that order, kNoPlace if none
    };
    std::vector<TailOrder> tailOrders;
    // Room for the items of a re-sort and their spare, kept while the rows are open: fresh
    // pages for a million rows cost more than sorting them.
    SortRoom sortRoom;
    quint64 tailGeneration = ~quint64(0);
    // Marks of the rows while they are read again: the marked rowids, ascending, of this table.
    std::vector<qint64> carriedMarks;
    QString carriedTable;
    quint64 marksGeneration = 0;

    void finalize()
    {
        if (blobStmt)
            sqlite3_finalize(blobStmt);
        blobStmt = nullptr;
        if (blobNullStmt)
            sqlite3_finalize(blobNullStmt);
        blobNullStmt = nullptr;
        if (deferredStmt)
            sqlite3_finalize(deferredStmt);
        deferredStmt = nullptr;
        deferredRow = -1;
        for (sqlite3_stmt *s : std::as_const(writeStmts))
            sqlite3_finalize(s);
        writeStmts.clear();
    }
    int rowCount() const { return store.rowCount(); }

    // Keeps the filtered positions in step with a row entering or leaving the result order;
    // only the positions behind it change.
    void shiftVisible(int fromOrder, int delta)
    {
        for (auto it = std::lower_bound(visible.begin(), visible.end(), fromOrder); it != visible.end(); ++it)
            *it += delta;
    }
    // Visible position of a result-order position, or of the first visible row behind it.
    int visibleAtOrBehind(int orderPos) const
    {
        return int(std::lower_bound(visible.begin(), visible.end(), orderPos) - visible.begin());
    }
    bool isVisibleOrder(int orderPos) const
    {
        const auto it = std::lower_bound(visible.begin(), visible.end(), orderPos);
        return it != visible.end() && *it == orderPos;
    }
    // Before the rows are dropped: the rowids of the marked ones.
    void carryMarks(const QString &table)
    {
        if (store.markedCount == 0)
            return;
        carriedMarks.clear();
        if (hasRowId) {
            carriedMarks.reserve(size_t(store.markedCount));
            for (size_t r = 0; r < store.marks.size(); ++r)
                if (store.marks[r])
                    carriedMarks.push_back(store.rowids[r]);
            std::sort(carriedMarks.begin(), carriedMarks.end());
        }
        carriedTable = table;
        ++marksGeneration;
    }
    // After the rows were read again: the rows with a carried rowid are marked.
    void restoreMarks(const QString &table)
    {
        if (carriedMarks.empty())
            return;
        if (hasRowId && table == carriedTable)
            for (int r = 0; r < store.storedRows(); ++r)
                if (std::binary_search(carriedMarks.begin(), carriedMarks.end(), store.rowids[size_t(r)]))
                    store.setMark(r, true);
        carriedMarks.clear();
        carriedMarks.shrink_to_fit();
        ++marksGeneration;
    }
    void notify(DataSet &ds, RowChange change, int pos)
    {
        for (const Observer &o : observers)
            o.observer(ds, change, pos);
    }
};

using Cell = DataSet::Cell;

// ---- Field ----------------------------------------------------------------------------------

QString Field::name() const { return m_ds->d->cols[m_col].def.name; }
FieldType Field::type() const { return m_ds->d->cols[m_col].def.type; }
int Field::size() const { return m_ds->d->cols[m_col].def.size; }
bool Field::isNull() const { return m_ds->cellIsNull(m_col); }

double Field::asFloat() const
{
    if (isNull())
        return 0.0;
    switch (m_ds->d->cols[m_col].storage) {
    case Storage::Real: return m_ds->cellReal(m_col);
    case Storage::Int: return double(m_ds->cellInt(m_col));
    case Storage::Text: {
        double v = 0;
        if (!parseNumber(m_ds->cellText(m_col), &v))
            throw FieldValueError(QStringLiteral("'%1' is not a valid number (field %2)")
                                      .arg(m_ds->cellText(m_col), name()));
        return v;
    }
    case Storage::Blob: break;
    }
    throw FieldValueError(QStringLiteral("Field %1 cannot be read as a number").arg(name()));
}

qint64 Field::asInteger() const
{
    if (isNull())
        return 0;
    switch (m_ds->d->cols[m_col].storage) {
    case Storage::Int: return m_ds->cellInt(m_col);
    case Storage::Real: return platform::roundClamped<qint64>(m_ds->cellReal(m_col));
    case Storage::Text: {
        bool ok = false;
        const qint64 v = m_ds->cellText(m_col).trimmed().toLongLong(&ok);
        if (!ok)
            throw FieldValueError(QStringLiteral("'%1' is not a valid integer (field %2)")
                                      .arg(m_ds->cellText(m_col), name()));
        return v;
    }
    case Storage::Blob: break;
    }
    throw FieldValueError(QStringLiteral("Field %1 cannot be read as an integer").arg(name()));
}

QString Field::asString() const
{
    if (isNull())
        return {};
    switch (m_ds->d->cols[m_col].storage) {
    case Storage::Text: return m_ds->cellText(m_col);
    case Storage::Int:
        if (type() == FieldType::Boolean)
            return m_ds->cellInt(m_col) ? QStringLiteral("True") : QStringLiteral("False");
        return QString::number(m_ds->cellInt(m_col));
    case Storage::Real: return QString::number(m_ds->cellReal(m_col), 'g', 15);
    case Storage::Blob: return QString::fromLatin1(asBytes());
    }
    return {};
}

bool Field::asBoolean() const
{
    if (isNull())
        return false;
    switch (m_ds->d->cols[m_col].storage) {
    case Storage::Int: return m_ds->cellInt(m_col) != 0;
    case Storage::Real: return m_ds->cellReal(m_col) != 0.0;
    case Storage::Text: {
        const QString t = m_ds->cellText(m_col).trimmed();
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0;
    }
    case Storage::Blob: break;
    }
    return false;
}

QVariant Field::value() const
{
    if (isNull())
        return {};
    switch (m_ds->d->cols[m_col].storage) {
    case Storage::Real: return m_ds->cellReal(m_col);
    case Storage::Int:
        if (type() == FieldType::Boolean)
            return m_ds->cellInt(m_col) != 0;
        return m_ds->cellInt(m_col);
    case Storage::Text: return m_ds->cellText(m_col);
    case Storage::Blob: return asBytes();
    }
    return {};
}

QByteArray Field::asBytes() const
{
    if (m_ds->d->cols[m_col].storage != Storage::Blob)
        return asString().toUtf8();
    return m_ds->readBlob(m_col);
}

void Field::setFloat(double v)
{
    const StoreColumn &c = m_ds->d->cols[m_col];
    switch (c.storage) {
    case Storage::Real: {
        m_ds->checkRange(m_col, v);
        Cell &cell = m_ds->writableCell(m_col);
        cell.null = false;
        cell.real = v;
        return;
    }
    case Storage::Int: {
        const double whole = std::nearbyint(v);
        // 2^63 itself is beyond qint64; NaN and infinities fail the comparison too.
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
            throw FieldValueError(QStringLiteral("%1 is not a valid value for field %2").arg(v).arg(name()));
        setInteger(qint64(whole));
        return;
    }
    case Storage::Text:
        setString(QString::number(v, 'g', 15));
        return;
    case Storage::Blob: break;
    }
    throw FieldValueError(QStringLiteral("Field %1 cannot hold a number").arg(name()));
}

void Field::setInteger(qint64 v)
{
    const StoreColumn &c = m_ds->d->cols[m_col];
    switch (c.storage) {
    case Storage::Int: {
        if (c.def.type == FieldType::SmallInt && (v < -32768 || v > 32767))
            throw FieldValueError(
                QStringLiteral("%1 is not a valid value for field %2").arg(v).arg(name()));
        if (c.def.type == FieldType::Boolean)
            v = v != 0;
        Cell &cell = m_ds->writableCell(m_col);
        cell.null = false;
        cell.integer = v;
        return;
    }
    case Storage::Real:
        setFloat(double(v));
        return;
    case Storage::Text:
        setString(QString::number(v));
        return;
    case Storage::Blob: break;
    }
    throw FieldValueError(QStringLiteral("Field %1 cannot hold a number").arg(name()));
}

namespace {
// A text as a text field stores it: a fixed text unpadded ("J " would look up as no sensor), a
// text longer than the field cut to its size in characters. Located as stored, too.
QString storedText(const StoreColumn &c, const QString &v)
{
    QString t = v;
    if (c.def.type == FieldType::FixedString) {
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
    }
    if (c.def.size > 0 && t.size() > c.def.size)
        t = cutToCharacters(t, c.def.size);
    return t;
}
} // namespace

void Field::setString(const QString &v)
{
    const StoreColumn &c = m_ds->d->cols[m_col];
    switch (c.storage) {
    case Storage::Text: {
        const QString t = storedText(c, v);
        Cell &cell = m_ds->writableCell(m_col);
        cell.null = false;
        cell.text = t;
        return;
    }
    case Storage::Real:
    case Storage::Int: {
        if (v.trimmed().isEmpty()) {
            clear();
            return;
        }
        if (c.def.type == FieldType::Boolean) {
            const QString t = v.trimmed();
            setBoolean(t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0);
            return;
        }
        double d = 0;
        if (!parseNumber(v, &d))
            throw FieldValueError(
                QStringLiteral("'%1' is not a valid value for field %2").arg(v, name()));
        setFloat(d);
        return;
    }
    case Storage::Blob:
        setBytes(v.toUtf8());
        return;
    }
}

void Field::setBoolean(bool v)
{
    if (m_ds->d->cols[m_col].storage == Storage::Text) {
        setString(v ? QStringLiteral("True") : QStringLiteral("False"));
        return;
    }
    setInteger(v ? 1 : 0);
}

void Field::setValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        clear();
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool: setBoolean(v.toBool()); break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort: setInteger(v.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: setFloat(v.toDouble()); break;
    case QMetaType::QByteArray: setBytes(v.toByteArray()); break;
    default: setString(v.toString());
    }
}

void Field::clear()
{
    Cell &cell = m_ds->writableCell(m_col);
    cell.null = true;
    cell.real = 0;
    cell.integer = 0;
    cell.text.clear();
    cell.bytes.clear();
    cell.loaded = true;
}

void Field::setBytes(const QByteArray &bytes)
{
    if (m_ds->d->cols[m_col].storage != Storage::Blob) {
        setString(textFromUtf8(bytes.constData(), bytes.size()));
        return;
    }
    Cell &cell = m_ds->writableCell(m_col);
    cell.null = false;
    cell.bytes = bytes;
    cell.loaded = true;
}

// ---- blob streams ---------------------------------------------------------------------------

BlobReadStream::BlobReadStream(const Field &field) : m_data(field.asBytes()) {}

qint64 BlobReadStream::read(char *dest, qint64 n)
{
    const qint64 count = qBound<qint64>(0, n, m_data.size() - m_pos);
    if (count > 0)
        std::memcpy(dest, m_data.constData() + m_pos, size_t(count));
    m_pos += count;
    return count;
}

BlobWriteStream::BlobWriteStream(const Field &field) : m_field(field)
{
    // Fails early when the data set is not being edited.
    m_field.m_ds->writableCell(m_field.m_col);
}

BlobWriteStream::~BlobWriteStream()
{
    try {
        close();
    } catch (...) {
    }
}

void BlobWriteStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_field.setBytes(m_data);
}

// ---- DataSet --------------------------------------------------------------------------------

DataSet::DataSet(Database &db) : m_db(&db), d(std::make_unique<Impl>()) {}

DataSet::DataSet(const QString &databaseName) : m_dbName(databaseName), d(std::make_unique<Impl>()) {}

DataSet::~DataSet()
{
    // Whoever watches a data set that goes away may be gone already.
    d->observers.clear();
    d->listeners.clear();
    close();
    d->finalize();
}

Database *DataSet::database() const
{
    if (m_db)
        return m_db;
    Database *db = Database::byName(m_dbName);
    if (!db)
        throw DbError(QStringLiteral("Unknown database name: %1").arg(m_dbName));
    return db;
}

void DataSet::setDatabase(Database &db)
{
    close();
    m_db = &db;
    m_dbName.clear();
    d->defsLoaded = false;
}

void DataSet::setDatabaseName(const QString &databaseName)
{
    close();
    m_db = nullptr;
    m_dbName = databaseName;
    d->defsLoaded = false;
}

void DataSet::setTableName(const QString &table)
{
    close();
    m_queryMode = false;
    m_table = table;
    d->defsLoaded = false;
}

void DataSet::setIndexName(const QString &index)
{
    m_indexName = index;
    if (isOpen())
        refresh();
}

void DataSet::setSql(const QString &sql)
{
    close();
    m_queryMode = true;
    m_sql = sql;
    m_table.clear();
    d->defsLoaded = false;
}

void DataSet::setDeferredFields(const QStringList &names)
{
    m_deferred = names;
    if (!isOpen())
        d->defsLoaded = false;
}

void DataSet::setParam(const QString &name, const QVariant &value)
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (auto &p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_params.append({key, value});
}

QVariant DataSet::param(const QString &name) const
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (const auto &p : m_params)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

bool DataSet::isReadOnly() const
{
    return m_readOnly || (d->defsLoaded && !d->hasRowId);
}

void DataSet::bindParams(sqlite3_stmt *stmt) const
{
    for (const auto &p : m_params) {
        const int i = sqlite3_bind_parameter_index(stmt, p.first.toUtf8().constData());
        if (i <= 0)
            continue;
        const QVariant &v = p.second;
        if (!v.isValid() || v.isNull())
            sqlite3_bind_null(stmt, i);
        else if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
            sqlite3_bind_double(stmt, i, v.toDouble());
        else if (v.metaType().id() == QMetaType::QString) {
            const QByteArray s = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        } else if (v.canConvert<qint64>() && v.metaType().id() != QMetaType::QDateTime)
            sqlite3_bind_int64(stmt, i, v.toLongLong());
        else
            sqlite3_bind_double(stmt, i, v.toDouble());
    }
}

// The column list that materialises the rows of a table. Blob columns are left out: their
// content (and whether there is any) stays in the file until a caller asks, so reading the list
// never touches a curve's overflow pages, and an index holding the other columns covers it.
static QString columnList(const std::vector<StoreColumn> &cols);

// The statement that materialises the rows. An editable result carries the row identity first.
QString DataSet::selectSql() const
{
    if (!m_queryMode) {
        QString order = QStringLiteral(" ORDER BY rowid");
        if (!m_indexName.isEmpty()) {
            const auto idx = database()->findIndex(m_table, m_indexName);
            if (!idx)
                throw NotFoundError(QStringLiteral("Index not found: %1").arg(m_indexName));
            QStringList f;
            for (const QString &n : idx->fields)
                f << quoteIdent(n);
            order = QStringLiteral(" ORDER BY ") + f.join(QStringLiteral(", "));
        }
        return QStringLiteral("SELECT rowid, %1 FROM %2%3")
            .arg(columnList(d->cols), quoteIdent(m_table), order);
    }
    return d->fetchSql;
}

namespace {
struct SelectParts {
    QString table;   // the one table of an editable query, else empty
    QString list;    // the select list
    QString fromOn;  // the text from FROM on
};

// A query over one table without grouping or joins can be written back row by row.
SelectParts splitSelect(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*SELECT\\s+(.*?)\\s+(FROM\\s+\"?([A-Za-z_][A-Za-z0-9_]*)\"?(\\s+.*)?)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    static const QRegularExpression blocked(
        QStringLiteral("\\b(JOIN|GROUP\\s+BY|DISTINCT|UNION|HAVING|COUNT\\s*\\(|MIN\\s*\\(|MAX\\s*\\(|SUM\\s*\\(|AVG\\s*\\()"),
        QRegularExpression::CaseInsensitiveOption);
    if (blocked.match(sql).hasMatch() || m.captured(4).trimmed().startsWith(QLatin1Char(',')))
        return {};
    return {m.captured(3), m.captured(1).trimmed(), m.captured(2)};
}
} // namespace

// A query without an order of its own lists the rows in table order, as a table does; without
// it the engine would pick the order of whichever index it reads.
static QString inTableOrder(const QString &table, const QString &fromOn)
{
    static const QRegularExpression ordered(QStringLiteral("\\b(ORDER\\s+BY|LIMIT|GROUP\\s+BY)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (ordered.match(fromOn).hasMatch())
        return fromOn;
    QString text = fromOn.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    return text + QStringLiteral(" ORDER BY %1.rowid").arg(quoteIdent(table));
}

static QString columnList(const std::vector<StoreColumn> &cols)
{
    QStringList names;
    for (const auto &c : cols)
        if (c.storage != Storage::Blob && !c.deferred)
            names << quoteIdent(c.def.name);
    return names.join(QStringLiteral(", "));
}

void DataSet::loadDefs()
{
    if (d->defsLoaded)
        return;
    Database *db = database();
    d->cols.clear();
    d->byName.clear();
    auto addColumn = [this](StoreColumn &&c) {
        c.storage = storageOf(c.def.type);
        d->byName.insert(c.def.name.toLower(), int(d->cols.size()));
        d->cols.push_back(std::move(c));
    };
    if (!m_queryMode) {
        const QList<FieldDef> defs = db->fieldDefs(m_table);
        int next = 1;
        for (int i = 0; i < defs.size(); ++i) {
            StoreColumn c;
            c.def = defs[i];
            c.sqlIndex = storageOf(c.def.type) == Storage::Blob ? -1 : next++;
            addColumn(std::move(c));
        }
        d->hasRowId = true;
        d->defsLoaded = true;
        return;
    }
    const SelectParts parts = splitSelect(m_sql);
    m_table = parts.table;
    if (!m_table.isEmpty() && parts.list == QLatin1String("*")) {
        // All columns of one table: the table's definitions, blobs and deferred fields fetched
        // on demand.
        const QList<FieldDef> defs = db->fieldDefs(m_table);
        int next = 1;
        for (int i = 0; i < defs.size(); ++i) {
            StoreColumn c;
            c.def = defs[i];
            c.deferred = storageOf(c.def.type) != Storage::Blob && m_deferred.contains(c.def.name, Qt::CaseInsensitive);
            c.sqlIndex = storageOf(c.def.type) == Storage::Blob || c.deferred ? -1 : next++;
            addColumn(std::move(c));
        }
        d->hasRowId = true;
        d->fetchSql = QStringLiteral("SELECT %1.rowid, %2 %3")
                          .arg(quoteIdent(m_table), columnList(d->cols), inTableOrder(m_table, parts.fromOn));
        d->defsLoaded = true;
        return;
    }
    d->hasRowId = !m_table.isEmpty();
    sqlite3_stmt *stmt = nullptr;
    if (d->hasRowId) {
        d->fetchSql = QStringLiteral("SELECT %1.rowid, %2 %3")
                          .arg(quoteIdent(m_table), parts.list, inTableOrder(m_table, parts.fromOn));
        try {
            stmt = db->prepare(d->fetchSql);
        } catch (const DbError &) {
            d->hasRowId = false; // the statement does not take a row identity: read-only
        }
    }
    if (!d->hasRowId) {
        m_table.clear();
        d->fetchSql = m_sql;
        stmt = db->prepare(m_sql);
    }
    const int first = d->hasRowId ? 1 : 0;
    const int n = sqlite3_column_count(stmt);
    QHash<QString, QList<FieldDef>> tableDefs;
    for (int i = first; i < n; ++i) {
        StoreColumn c;
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char *table = sqlite3_column_table_name(stmt, i);
        const char *origin = sqlite3_column_origin_name(stmt, i);
        bool found = false;
        if (table && origin) {
            const QString t = QString::fromUtf8(table);
            if (!tableDefs.contains(t))
                tableDefs.insert(t, db->fieldDefs(t));
            for (const FieldDef &fd : tableDefs[t]) {
                if (fd.name.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0) {
                    c.def = fd;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            const char *decl = sqlite3_column_decltype(stmt, i);
            c.def = decl ? FieldDef::fromSql(name, QString::fromUtf8(decl), false, {})
                         : FieldDef{name, FieldType::Float, 0, false, {}};
        }
        c.def.name = name;
        c.sqlIndex = i;
        addColumn(std::move(c));
    }
    sqlite3_finalize(stmt);
    d->defsLoaded = true;
}

QList<FieldDef> DataSet::fieldDefs()
{
    loadDefs();
    QList<FieldDef> defs;
    for (const StoreColumn &c : d->cols)
        defs << c.def;
    return defs;
}

Field DataSet::findField(const QString &name)
{
    loadDefs();
    const auto it = d->byName.constFind(name.toLower());
    return it == d->byName.constEnd() ? Field() : Field(this, *it);
}

Field DataSet::field(const QString &name)
{
    Field f = findField(name);
    if (!f.isValid())
        throw NotFoundError(QStringLiteral("Field not found: %1").arg(name));
    return f;
}

Field DataSet::fieldAt(int index)
{
    loadDefs();
    if (index < 0 || index >= int(d->cols.size()))
        throw NotFoundError(QStringLiteral("Field index out of range: %1").arg(index));
    return Field(this, index);
}

int DataSet::fieldCount()
{
    loadDefs();
    return int(d->cols.size());
}

void DataSet::open()
{
    if (isOpen())
        return;
    fire(Event::BeforeOpen);
    Database *db = database();
    if (!db->isOpen())
        throw DbError(QStringLiteral("Database is not open"));
    d->defsLoaded = false;
    loadDefs();
    d->notify(*this, RowChange::AboutToReset, -1);
    try {
        db->attach(this);
        fetchAll();
        m_state = State::Browse;
        rebuildVisible();
    } catch (...) {
        d->store.clear();
        d->visible.clear();
        m_state = State::Inactive;
        db->detach(this);
        d->notify(*this, RowChange::Reset, -1);
        throw;
    }
    setPos(recordCount() > 0 ? 0 : -1, false);
    d->notify(*this, RowChange::Reset, -1);
    fire(Event::AfterOpen);
    fire(Event::AfterScroll);
}

void DataSet::fetchAll()
{
    Database *db = database();
    d->carryMarks(m_table);
    ++d->storeGeneration;
    d->store.clear();
    d->store.keepsBlobs = !d->hasRowId;
    d->finalize();
    // Room for the records a transfer or an import appends to the open list.
    if (m_expectedRows > 0)
        d->store.reserve(size_t(m_expectedRows) + kRoomForPosts);
    sqlite3_stmt *stmt = db->prepare(selectSql());
    bindParams(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        d->store.appendFromStatement(stmt, d->hasRowId);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        db->raise(rc, QStringLiteral("Reading %1").arg(m_queryMode ? m_sql.simplified() : m_table));
    d->restoreMarks(m_table);
    d->changesSeen = sqlite3_total_changes(db->handle());
    d->stale = false;
}

void DataSet::close()
{
    if (!isOpen())
        return;
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    fire(Event::BeforeClose);
    d->batch = false;
    d->batchRemoved.clear();
    d->batchPosted.clear();
    d->notify(*this, RowChange::AboutToReset, -1);
    d->finalize();
    d->carryMarks(m_table);
    d->store.clear();
    d->tailOrders.clear();
    d->sortRoom.release();
    d->visible.clear();
    d->buffer.clear();
    m_state = State::Inactive;
    m_pos = -1;
    m_eof = m_bof = true;
    if (Database *db = m_db ? m_db : Database::byName(m_dbName))
        db->detach(this);
    d->notify(*this, RowChange::Reset, -1);
    fire(Event::AfterClose);
}

void DataSet::refresh()
{
    requireOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    const qint64 rowid = currentRowId();
    const int oldPos = m_pos;
    d->notify(*this, RowChange::AboutToReset, -1);
    try {
        fetchAll();
        rebuildVisible();
    } catch (...) {
        d->notify(*this, RowChange::Reset, -1);
        throw;
    }
    int pos = -1;
    if (rowid != 0) {
        for (int p = 0; p < recordCount(); ++p) {
            if (d->rowids[size_t(visibleToPhysical(p))] == rowid) {
                pos = p;
                break;
            }
        }
    }
    if (pos < 0)
        pos = std::min(oldPos, recordCount() - 1);
    setPos(recordCount() > 0 ? std::max(pos, 0) : -1, false);
    d->notify(*this, RowChange::Reset, -1);
    fire(Event::AfterScroll);
}

bool DataSet::reorder(const QString &sql, const QList<std::pair<QString, bool>> &keys)
{
    if (!isOpen() || m_state != State::Browse || !d->hasRowId || !m_queryMode)
        return false;
    Database *db = database();
    if (d->stale || sqlite3_total_changes(db->handle()) != d->changesSeen)
        return false;
    struct Key {
        int col;
        Storage storage;
        bool ascending;
        // Texts: 1 + rank of each dictionary entry by its bytes. A text sorts by this code, Null
        // as 0, reversed when descending; its Nulls then need no pass of their own.
        std::vector<std::uint64_t> rank;
    };
    std::vector<Key> sortKeys;
    for (const auto &k : keys) {
        const Field f = findField(k.first);
        if (!f.isValid())
            return false;
        Key key{f.index(), d->cols[size_t(f.index())].storage, k.second, {}};
        if (key.storage == Storage::Blob || d->cols[size_t(f.index())].deferred)
            return false;
        if (key.storage == Storage::Text) {
            const std::vector<std::string> &utf8 = d->cols[size_t(key.col)].dictUtf8;
            std::vector<std::int32_t> byBytes(utf8.size());
            std::iota(byBytes.begin(), byBytes.end(), 0);
            std::sort(byBytes.begin(), byBytes.end(),
                      [&](std::int32_t a, std::int32_t b) { return utf8[size_t(a)] < utf8[size_t(b)]; });
            key.rank.assign(utf8.size(), 0);
            for (size_t r = 0; r < byBytes.size(); ++r)
                key.rank[size_t(byBytes[r])] = r + 1;
        }
        sortKeys.push_back(std::move(key));
    }
    d->notify(*this, RowChange::AboutToReset, -1);
    std::vector<std::uint8_t> shown;
    const bool filtering = m_filtered && m_filter;
    if (filtering) {
        shown.assign(size_t(d->store.storedRows()), 0);
        for (int o : d->visible)
            shown[size_t(d->store.rowAt(o))] = 1;
    }
    // Least significant key first, each by a stable sort of one 64-bit number per row that
    // orders as the engine does (numbers by value, texts by their bytes), then, unless it is a
    // text, once more by whether the value is Null (Null first). The first pass takes the
    // rows in the order they were read, so rows equal in every key keep that order whatever
    // the order before. Every pass works on one contiguous array.
    const ColumnStore &st = d->store;
    std::vector<std::int32_t> &order = d->store.order;
    const size_t n = order.size();
    // Rows in the order of all keys but the first: kept from an earlier re-sort by the same keys
    // while the rows did not change, else sorted here and kept.
    std::vector<std::pair<int, bool>> tailKeys;
    for (size_t k = 1; k < sortKeys.size(); ++k)
        tailKeys.emplace_back(sortKeys[k].col, sortKeys[k].ascending);
    if (d->tailGeneration != d->storeGeneration) {
        d->tailOrders.clear();
        d->tailGeneration = d->storeGeneration;
    }
    auto kept = std::find_if(d->tailOrders.begin(), d->tailOrders.end(),
                             [&](const Impl::TailOrder &t) { return t.keys == tailKeys; });
    if (kept != d->tailOrders.end() && (kept->rows != n || kept->placeOf.size() != size_t(st.storedRows())))
        kept = d->tailOrders.end();
    // Left undefined until a pass fills them.
    SortItem *items = d->sortRoom.reserve(2 * n);
    SortItem *spare = items + n;
    // The first pass reads the rows as they are stored, or, given their places, writes each
    // there.
    bool fromStore = true;
    const std::uint32_t *givenPlaces = nullptr;
    // One stable pass over a key: by its value (texts: by their code), then, unless a text, by
    // whether it is Null (Null first).
    const auto sortBy = [&](const Key &k) {
        const StoreColumn &c = st.cols[size_t(k.col)];
        const std::uint64_t flip = k.ascending ? 0 : ~std::uint64_t(0);
        const auto keyOf = [&](size_t r) {
            std::uint64_t v = 0;
            if (k.storage == Storage::Text) {
                if (!c.nulls[r])
                    v = k.rank[size_t(c.codes[r])];
                return k.ascending ? v : std::uint64_t(k.rank.size()) - v;
            }
            if (!c.nulls[r]) {
                switch (k.storage) {
                case Storage::Real: v = realSortBits(c.reals[r]); break;
                case Storage::Int: v = std::uint64_t(c.ints[r]) ^ (std::uint64_t(1) << 63); break;
                case Storage::Text: v = k.rank[size_t(c.codes[r])]; break;
                case Storage::Blob: break;
                }
            }
            return v ^ flip;
        };
        size_t nulls = 0;
        bool ascending = true, descending = true;
        std::uint64_t allOr = 0, allAnd = ~std::uint64_t(0), previous = 0;
        // Takes stored row r as item i; notes whether the keys so far run one way.
        const auto take = [&](size_t i, size_t r) {
            nulls += c.nulls[r];
            const std::uint64_t v = keyOf(r);
            if (i != 0) {
                ascending = ascending && v >= previous;
                descending = descending && v <= previous;
            }
            previous = v;
            allOr |= v;
            allAnd &= v;
            items[i] = SortItem{v, std::int32_t(r)};
        };
        if (const std::uint32_t *places = std::exchange(givenPlaces, nullptr)) {
            // Each stored row's place is known: the columns are read in the order they lie in
            // memory and each item is written to its place, much faster than reading the rows'
            // values in the order of the places. Their keys come in no order. (Written out, not
            // through `take`: called from three places it is no longer inlined.)
            ascending = descending = false;
            const size_t stored = size_t(st.storedRows());
            for (size_t r = 0; r < stored; ++r) {
                const std::uint32_t at = places[r];
                if (at == kNoPlace)
                    continue;
                nulls += c.nulls[r];
                const std::uint64_t v = keyOf(r);
                allOr |= v;
                allAnd &= v;
                items[at] = SortItem{v, std::int32_t(r)};
            }
        } else if (std::exchange(fromStore, false)) {
            // Rows deleted since the reading stay stored but are not among those sorted.
            std::vector<std::uint8_t> listed;
            if (n != size_t(st.storedRows())) {
                listed.assign(size_t(st.storedRows()), 0);
                for (const std::int32_t r : order)
                    listed[size_t(r)] = 1;
            }
            size_t i = 0;
            for (size_t r = 0; r < size_t(st.storedRows()); ++r)
                if (listed.empty() || listed[r])
                    take(i++, r);
        } else {
            for (size_t i = 0; i < n; ++i) {
                // The rows lie anywhere in the columns: those a little ahead are asked for early.
                if (i + kPrefetchAhead < n)
                    prefetchRow(c, k.storage, size_t(items[i + kPrefetchAhead].row));
                take(i, size_t(items[i].row));
            }
        }
        // Rows often come in the order asked for already, or in the opposite one (a list read
        // by date, sorted by date).
        if (descending && !ascending)
            reverseStably(items, n);
        else if (!ascending && sortItemRange(items, spare, n, allOr ^ allAnd))
            std::swap(items, spare);
        if (k.storage != Storage::Text && nulls != 0 && nulls != n) {
            // Null rows first (last when descending), each part in the order it has.
            size_t toNull = k.ascending ? 0 : n - nulls, toValue = k.ascending ? nulls : 0;
            for (size_t i = 0; i < n; ++i)
                spare[c.nulls[size_t(items[i].row)] ? toNull++ : toValue++] = items[i];
            std::swap(items, spare);
        }
    };
    if (!sortKeys.empty() && kept == d->tailOrders.end()) {
        for (size_t k = sortKeys.size(); k-- > 1;)
            sortBy(sortKeys[k]);
        if (!tailKeys.empty()) {
            Impl::TailOrder tail{tailKeys, n, std::vector<std::uint32_t>(size_t(st.storedRows()), kNoPlace)};
            for (size_t i = 0; i < n; ++i)
                tail.placeOf[size_t(items[i].row)] = std::uint32_t(i);
            if (d->tailOrders.size() >= 4)
                d->tailOrders.erase(d->tailOrders.begin());
            d->tailOrders.push_back(std::move(tail));
            kept = d->tailOrders.end() - 1;
        }
    }
    if (kept != d->tailOrders.end())
        givenPlaces = kept->placeOf.data();
    if (!sortKeys.empty()) {
        sortBy(sortKeys.front());
        for (size_t i = 0; i < n; ++i)
            order[i] = items[i].row;
    }
    if (filtering) {
        d->visible.clear();
        for (int o = 0; o < d->rowCount(); ++o)
            if (shown[size_t(d->store.rowAt(o))])
                d->visible.push_back(o);
    }
    m_sql = sql;
    setPos(0, false);
    d->notify(*this, RowChange::Reset, -1);
    fire(Event::AfterScroll);
    return true;
}

qint64 DataSet::materialisedBytes() const
{
    qint64 bytes = qint64(d->store.rowids.capacity() * sizeof(qint64) + d->store.order.capacity() * sizeof(std::int32_t) +
                          d->store.marks.capacity() + d->visible.capacity() * sizeof(int) +
                          d->sortRoom.bytes());
    for (const Impl::TailOrder &t : d->tailOrders)
        bytes += qint64(t.placeOf.capacity() * sizeof(std::uint32_t));
    for (const StoreColumn &c : d->cols) {
        bytes += qint64(c.reals.capacity() * sizeof(double) + c.ints.capacity() * sizeof(qint64) +
                        c.codes.capacity() * sizeof(std::int32_t) + c.nulls.capacity());
        for (const QString &t : c.dict)
            bytes += qint64(sizeof(QString) + size_t(t.capacity()) * 2 + 24);
        for (const std::string &t : c.dictUtf8)
            bytes += qint64(sizeof(std::string) + t.capacity());
        bytes += qint64(c.hashSlots.capacity() * sizeof(std::int32_t));
        for (const QByteArray &b : c.blobs)
            bytes += qint64(sizeof(QByteArray) + size_t(b.capacity()));
    }
    return bytes;
}

// ---- marks ----------------------------------------------------------------------------------

void DataSet::setMarked(int position, bool marked)
{
    const int row = visibleToPhysical(position);
    if (row < 0)
        throw DbError(QStringLiteral("Row %1 is not in the result").arg(position));
    if (d->store.setMark(row, marked))
        ++d->marksGeneration;
}

void DataSet::setMarkedRange(int first, int last, bool marked)
{
    first = std::max(first, 0);
    last = std::min(last, recordCount() - 1);
    // Every stored row (no filter hides one, none is on its way in or out): one pass over the
    // flags instead of a look-up through the order per position.
    const int rows = recordCount();
    if (first == 0 && last == rows - 1 && rows == d->store.storedRows() && d->store.marks.size() == size_t(rows)) {
        const int wanted = marked ? rows : 0;
        if (d->store.markedCount != wanted) {
            std::fill(d->store.marks.begin(), d->store.marks.end(), std::uint8_t(marked ? 1 : 0));
            d->store.markedCount = wanted;
            ++d->marksGeneration;
        }
        return;
    }
    bool changed = false;
    for (int p = first; p <= last; ++p)
        changed |= d->store.setMark(visibleToPhysical(p), marked);
    if (changed)
        ++d->marksGeneration;
}

bool DataSet::isMarked(int position) const
{
    if (d->store.markedCount == 0)
        return false;
    const int row = visibleToPhysical(position);
    return row >= 0 && d->store.isMarked(row);
}

int DataSet::markedCount() const
{
    return isOpen() ? d->store.markedCount : int(d->carriedMarks.size());
}

void DataSet::clearMarks()
{
    if (d->store.markedCount > 0) {
        std::fill(d->store.marks.begin(), d->store.marks.end(), std::uint8_t(0));
        d->store.markedCount = 0;
    }
    d->carriedMarks.clear();
    ++d->marksGeneration;
}

std::vector<int> DataSet::markedPositions() const
{
    std::vector<int> result;
    const int marked = d->store.markedCount;
    if (marked == 0 || !isOpen())
        return result;
    const std::vector<std::uint8_t> &marks = d->store.marks;
    const std::vector<std::int32_t> &order = d->store.order;
    if (m_filtered && m_filter) {
        for (size_t p = 0; p < d->visible.size() && result.size() < size_t(marked); ++p)
            if (marks[size_t(order[size_t(d->visible[p])])])
                result.push_back(int(p));
    } else {
        for (size_t p = 0; p < order.size() && result.size() < size_t(marked); ++p)
            if (marks[size_t(order[p])])
                result.push_back(int(p));
    }
    return result;
}

void DataSet::forEachMarked(const std::function<void(DataSet &)> &visit)
{
    if (d->store.markedCount == 0 || !isOpen())
        return;
    const int saved = m_probeRow;
    try {
        int seen = 0;
        for (size_t p = 0; p < d->store.order.size() && seen < d->store.markedCount; ++p) {
            const int row = d->store.order[p];
            if (!d->store.isMarked(row))
                continue;
            ++seen;
            m_probeRow = row;
            visit(*this);
        }
    } catch (...) {
        m_probeRow = saved;
        throw;
    }
    m_probeRow = saved;
}

quint64 DataSet::marksGeneration() const
{
    return d->marksGeneration;
}

void DataSet::requireOpen() const
{
    if (!isOpen())
        throw DbError(QStringLiteral("Data set is closed"));
}

int DataSet::recordCount() const
{
    if (!isOpen())
        return 0;
    return m_filtered && m_filter ? int(d->visible.size()) : d->rowCount();
}

int DataSet::visibleToOrder(int pos) const
{
    if (pos < 0)
        return -1;
    if (m_filtered && m_filter)
        return pos < int(d->visible.size()) ? d->visible[size_t(pos)] : -1;
    return pos < d->rowCount() ? pos : -1;
}

int DataSet::visibleToPhysical(int pos) const
{
    const int o = visibleToOrder(pos);
    return o < 0 ? -1 : d->store.rowAt(o);
}

int DataSet::physicalRow() const
{
    if (m_probeRow >= 0)
        return m_probeRow;
    return visibleToPhysical(m_pos);
}

qint64 DataSet::currentRowId() const
{
    if (m_state == State::Insert)
        return 0;
    const int phys = physicalRow();
    return phys >= 0 && phys < d->store.storedRows() ? d->rowids[size_t(phys)] : 0;
}

bool DataSet::passesFilter(int row)
{
    const int saved = m_probeRow;
    m_probeRow = row;
    bool keep = false;
    try {
        keep = m_filter(*this);
    } catch (...) {
        m_probeRow = saved;
        throw;
    }
    m_probeRow = saved;
    return keep;
}

void DataSet::rebuildVisible()
{
    d->visible.clear();
    if (!(m_filtered && m_filter) || !isOpen())
        return;
    const int n = d->rowCount();
    for (int o = 0; o < n; ++o)
        if (passesFilter(d->store.rowAt(o)))
            d->visible.push_back(o);
    // No more room than the rows take, but for some that posts add: the first of them would
    // otherwise copy all the others.
    d->visible.shrink_to_fit();
    d->visible.reserve(d->visible.size() + kRoomForPosts);
}

void DataSet::setPos(int pos, bool scrollEvent)
{
    const int n = recordCount();
    m_pos = n == 0 ? -1 : std::clamp(pos, 0, n - 1);
    m_bof = m_pos <= 0;
    m_eof = n == 0;
    if (scrollEvent)
        fire(Event::AfterScroll);
}

void DataSet::first()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    setPos(0);
    m_bof = true;
}

void DataSet::last()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    setPos(recordCount() - 1);
    m_eof = true;
}

void DataSet::next()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    if (m_pos + 1 < recordCount()) {
        setPos(m_pos + 1);
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    if (m_pos > 0) {
        setPos(m_pos - 1);
        m_eof = false;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void DataSet::moveTo(int position)
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    setPos(position);
}

bool DataSet::locate(const QStringList &fields, const QVariantList &values)
{
    requireOpen();
    if (fields.size() != values.size())
        throw DbError(QStringLiteral("Locate needs one value per field"));
    if (m_state != State::Browse)
        post();
    std::vector<int> cols;
    std::vector<QString> texts; // a text as its field stores it
    for (int k = 0; k < fields.size(); ++k) {
        cols.push_back(field(fields[k]).index());
        const StoreColumn &c = d->cols[size_t(cols.back())];
        texts.push_back(c.storage == Storage::Text ? storedText(c, values[k].toString()) : QString());
    }
    const int n = recordCount();
    for (int p = 0; p < n; ++p) {
        const int r = visibleToPhysical(p);
        bool match = true;
        for (size_t k = 0; k < cols.size() && match; ++k) {
            const StoreColumn &c = d->cols[size_t(cols[k])];
            const QVariant &v = values[int(k)];
            const bool wantNull = !v.isValid() || v.isNull();
            const Cell *deferred = c.deferred ? &deferredCell(cols[k], r) : nullptr;
            const bool isNull = deferred ? deferred->null : c.nulls[size_t(r)] != 0;
            if (isNull || wantNull) {
                match = isNull && wantNull;
                continue;
            }
            switch (c.storage) {
            case Storage::Real: match = (deferred ? deferred->real : c.reals[size_t(r)]) == v.toDouble(); break;
            case Storage::Int: {
                const qint64 i = deferred ? deferred->integer : c.ints[size_t(r)];
                match = v.metaType().id() == QMetaType::Double ? double(i) == v.toDouble() : i == v.toLongLong();
                break;
            }
            case Storage::Text: {
                // As given (a file of another tool can hold a text its field would not take) or
                // as the field stores it.
                const QString &stored = deferred ? deferred->text : d->store.text(cols[k], r);
                match = stored == texts[k] || stored == v.toString();
                break;
            }
            case Storage::Blob: match = false; break;
            }
        }
        if (match) {
            setPos(p);
            m_eof = false;
            return true;
        }
    }
    return false;
}

// ---- editing --------------------------------------------------------------------------------

void DataSet::readRowInto(int phys, std::vector<Cell> &buffer) const
{
    buffer.assign(d->cols.size(), Cell{});
    for (size_t i = 0; i < d->cols.size(); ++i) {
        const StoreColumn &c = d->cols[i];
        Cell &cell = buffer[i];
        if (c.deferred) {
            cell = deferredCell(int(i), phys);
            cell.modified = false;
            continue;
        }
        cell.null = c.nulls[size_t(phys)];
        switch (c.storage) {
        case Storage::Real: cell.real = c.reals[size_t(phys)]; break;
        case Storage::Int: cell.integer = c.ints[size_t(phys)]; break;
        case Storage::Text: cell.text = d->store.text(int(i), phys); break;
        case Storage::Blob:
            cell.loaded = !d->hasRowId;
            if (!d->hasRowId)
                cell.bytes = c.blobs[size_t(phys)];
            break;
        }
    }
}

void DataSet::edit()
{
    requireOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (isReadOnly())
        throw DbError(QStringLiteral("Data set is read-only"));
    if (m_pos < 0)
        throw DbError(QStringLiteral("No current record to edit"));
    fire(Event::BeforeEdit);
    d->editPhys = physicalRow();
    readRowInto(d->editPhys, d->buffer);
    m_state = State::Edit;
    fire(Event::AfterEdit);
}

void DataSet::insert()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    beginInsert(m_pos < 0 ? d->rowCount() : visibleToOrder(m_pos));
}

void DataSet::append()
{
    requireOpen();
    if (m_state != State::Browse)
        post();
    beginInsert(d->rowCount());
}

// A new record, to take result-order position `orderPos`; it shows the defaults it will get
// from the file.
void DataSet::beginInsert(int orderPos)
{
    if (d->batch)
        throw DbError(QStringLiteral("No insert during a row batch"));
    if (isReadOnly())
        throw DbError(QStringLiteral("Data set is read-only"));
    fire(Event::BeforeInsert);
    d->posBeforeInsert = m_pos;
    d->insertOrder = orderPos;
    d->buffer.assign(d->cols.size(), Cell{});
    for (size_t i = 0; i < d->cols.size(); ++i) {
        const QVariant &def = d->cols[i].def.defaultValue;
        Cell &cell = d->buffer[i];
        if (def.isValid()) {
            cell.null = false;
            cell.real = def.toDouble();
            cell.integer = def.toLongLong();
            cell.text = def.toString();
        }
    }
    m_state = State::Insert;
    fire(Event::AfterInsert);
}

void DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    fire(Event::BeforePost);
    Database *db = database();
    // Only the fields set by the caller are written; a new record takes the file's defaults
    // for the others.
    std::vector<int> cols;
    for (size_t i = 0; i < d->cols.size(); ++i)
        if (d->buffer[i].modified)
            cols.push_back(int(i));

    // OR FAIL: one row is checked against its constraints before any of it is written, so a
    // refused post leaves the file as the default ABORT would. But a statement that ABORT could
    // have to undo halfway (one that fires a trigger) makes the engine keep a statement journal
    // when it runs inside a transaction, and on an encrypted file every page of it is encrypted:
    // for every post of a batch.
    QString sql;
    if (m_state == State::Insert) {
        if (cols.empty()) {
            sql = QStringLiteral("INSERT OR FAIL INTO %1 DEFAULT VALUES").arg(quoteIdent(m_table));
        } else {
            QStringList names, marks;
            for (int c : cols) {
                names << quoteIdent(d->cols[size_t(c)].def.name);
                marks << QStringLiteral("?");
            }
            sql = QStringLiteral("INSERT OR FAIL INTO %1 (%2) VALUES (%3)")
                      .arg(quoteIdent(m_table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
    } else {
        if (cols.empty()) {
            m_state = State::Browse;
            d->buffer.clear();
            fire(Event::AfterPost);
            return;
        }
        QStringList sets;
        for (int c : cols)
            sets << quoteIdent(d->cols[size_t(c)].def.name) + QStringLiteral("=?");
        sql = QStringLiteral("UPDATE OR FAIL %1 SET %2 WHERE rowid=?")
                  .arg(quoteIdent(m_table), sets.join(QLatin1Char(',')));
    }

    sqlite3_stmt *stmt = d->writeStmts.value(sql, nullptr);
    if (!stmt) {
        stmt = db->prepare(sql);
        d->writeStmts.insert(sql, stmt);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int k = 1;
    for (int c : cols) {
        const Cell &cell = d->buffer[size_t(c)];
        const StoreColumn &col = d->cols[size_t(c)];
        if (cell.null) {
            sqlite3_bind_null(stmt, k++);
            continue;
        }
        switch (col.storage) {
        case Storage::Real: sqlite3_bind_double(stmt, k++, cell.real); break;
        case Storage::Int: sqlite3_bind_int64(stmt, k++, cell.integer); break;
        case Storage::Text: {
            const QByteArray utf8 = cell.text.toUtf8();
            sqlite3_bind_text(stmt, k++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case Storage::Blob:
            sqlite3_bind_blob(stmt, k++, cell.bytes.constData(), int(cell.bytes.size()), SQLITE_STATIC);
            break;
        }
    }
    if (m_state == State::Edit)
        sqlite3_bind_int64(stmt, k, d->rowids[size_t(d->editPhys)]);
    if (sqlite3_total_changes(db->handle()) != d->changesSeen)
        d->stale = true;
    const int rc = sqlite3_step(stmt);
    d->changesSeen = sqlite3_total_changes(db->handle());
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        db->raise(rc, QStringLiteral("Posting to %1").arg(m_table)); // state stays edit/insert

    // Mirror the stored record in the materialised rows. Only this row is stored, placed and
    // filtered: the other rows are neither moved nor filtered again.
    const bool inserting = m_state == State::Insert;
    int orderPos;
    int row;
    bool wasVisible = true;
    if (inserting) {
        orderPos = d->insertOrder;
        row = d->store.appendEmpty(sqlite3_last_insert_rowid(db->handle()));
    } else {
        row = d->editPhys;
        orderPos = visibleToOrder(m_pos);
    }
    storeBufferToRow(row);
    ++d->storeGeneration;
    d->buffer.clear();
    d->editPhys = d->insertOrder = -1;
    m_state = State::Browse;
    if (d->batch) {
        // Placed and filtered when the batch ends.
        d->batchPosted.emplace_back(orderPos, row);
        fire(Event::AfterPost);
        return;
    }

    const bool filtering = m_filtered && m_filter;
    bool visibleNow = true;
    if (filtering) {
        wasVisible = !inserting && d->isVisibleOrder(orderPos);
        visibleNow = passesFilter(row);
    }
    // The visible position the row takes or leaves; views hear of that one row only.
    const int shownAt = filtering ? d->visibleAtOrBehind(orderPos) : orderPos;
    const bool entering = visibleNow && (inserting || !wasVisible);
    const bool leaving = !inserting && wasVisible && !visibleNow;
    if (entering)
        d->notify(*this, RowChange::AboutToInsert, shownAt);
    else if (leaving)
        d->notify(*this, RowChange::AboutToRemove, shownAt);
    if (inserting) {
        d->store.insertIntoOrder(orderPos, row);
        if (filtering)
            d->shiftVisible(orderPos, 1);
    }
    if (filtering) {
        const auto it = std::lower_bound(d->visible.begin(), d->visible.end(), orderPos);
        if (entering)
            d->visible.insert(it, orderPos);
        else if (leaving)
            d->visible.erase(it);
    }
    // Keep the cursor on the posted record, or on the row after it when the filter hides it.
    setPos(filtering ? d->visibleAtOrBehind(orderPos) : orderPos, false);
    if (entering)
        d->notify(*this, RowChange::Inserted, shownAt);
    else if (leaving)
        d->notify(*this, RowChange::Removed, shownAt);
    else if (!inserting)
        d->notify(*this, RowChange::RowChanged, m_pos);
    fire(Event::AfterPost);
}

void DataSet::storeBufferToRow(int phys)
{
    if (d->deferredRow == phys)
        d->deferredRow = -1;
    for (size_t i = 0; i < d->cols.size(); ++i) {
        const StoreColumn &c = d->cols[i];
        const Cell &cell = d->buffer[i];
        const int col = int(i);
        if (c.deferred)
            continue; // read from the file again when asked for
        if (cell.null) {
            d->store.setNull(col, phys);
            continue;
        }
        switch (c.storage) {
        case Storage::Real: d->store.setReal(col, phys, cell.real); break;
        case Storage::Int: d->store.setInteger(col, phys, cell.integer); break;
        case Storage::Text: d->store.setText(col, phys, cell.text); break;
        case Storage::Blob:
            // An editable result reads blobs (and whether there is one) from the file.
            d->store.setBlob(col, phys, cell.bytes);
            break;
        }
    }
}

void DataSet::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    fire(Event::BeforeCancel);
    const bool wasInsert = m_state == State::Insert;
    d->buffer.clear();
    d->editPhys = d->insertOrder = -1;
    m_state = State::Browse;
    if (wasInsert)
        setPos(d->posBeforeInsert, false);
    fire(Event::AfterCancel);
}

void DataSet::remove()
{
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (isReadOnly())
        throw DbError(QStringLiteral("Data set is read-only"));
    if (m_pos < 0)
        throw DbError(QStringLiteral("No current record to delete"));
    if (d->batch) {
        removeInBatch();
        return;
    }
    fire(Event::BeforeDelete);
    Database *db = database();
    const int phys = physicalRow();
    const int orderPos = visibleToOrder(m_pos);
    if (sqlite3_total_changes(db->handle()) != d->changesSeen)
        d->stale = true;
    db->exec(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdent(m_table)),
             {QVariant(d->rowids[size_t(phys)])});
    d->changesSeen = sqlite3_total_changes(db->handle());
    const int shownAt = m_pos;
    d->notify(*this, RowChange::AboutToRemove, shownAt);
    d->store.removeFromOrder(orderPos);
    ++d->storeGeneration;
    ++d->marksGeneration;
    if (m_filtered && m_filter) {
        const auto it = std::lower_bound(d->visible.begin(), d->visible.end(), orderPos);
        if (it != d->visible.end() && *it == orderPos)
            d->visible.erase(it);
        d->shiftVisible(orderPos + 1, -1);
    }
    setPos(m_pos, false);
    d->notify(*this, RowChange::Removed, shownAt);
    fire(Event::AfterDelete);
    fire(Event::AfterScroll);
}

// ---- row batches ----------------------------------------------------------------------------

void DataSet::beginRowBatch()
{
    requireOpen();
    if (d->batch)
        return;
    if (m_state != State::Browse)
        post();
    d->notify(*this, RowChange::AboutToReset, -1);
    d->batch = true;
    d->batchRemoved.assign(size_t(d->rowCount()), 0);
    d->batchPosted.clear();
}

bool DataSet::inRowBatch() const
{
    return d->batch;
}

bool DataSet::removedInBatch(int position) const
{
    const int o = visibleToOrder(position);
    return d->batch && o >= 0 && d->batchRemoved[size_t(o)] != 0;
}

void DataSet::removeInBatch()
{
    const int orderPos = visibleToOrder(m_pos);
    if (d->batchRemoved[size_t(orderPos)])
        throw DbError(QStringLiteral("Record already deleted"));
    fire(Event::BeforeDelete);
    Database *db = database();
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdent(m_table));
    sqlite3_stmt *stmt = d->writeStmts.value(sql, nullptr);
    if (!stmt) {
        stmt = db->prepare(sql);
        d->writeStmts.insert(sql, stmt);
    }
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, d->rowids[size_t(physicalRow())]);
    if (sqlite3_total_changes(db->handle()) != d->changesSeen)
        d->stale = true;
    const int rc = sqlite3_step(stmt);
    d->changesSeen = sqlite3_total_changes(db->handle());
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        db->raise(rc, QStringLiteral("Deleting from %1").arg(m_table));
    d->batchRemoved[size_t(orderPos)] = 1;
    fire(Event::AfterDelete);
}

void DataSet::endRowBatch()
{
    if (!d->batch)
        return;
    if (m_state == State::Edit)
        cancel(); // a record left in edit stays as the file holds it
    d->batch = false;
    const int n = d->rowCount();
    const int curOrder = visibleToOrder(m_pos);
    const bool filtering = m_filtered && m_filter;

    // Which rows pass, by old order position: the visible ones, with the posted rows filtered
    // again.
    std::vector<char> shown;
    if (filtering) {
        shown.assign(size_t(n), 0);
        for (int v : d->visible)
            shown[size_t(v)] = 1;
        for (const auto &[order, row] : d->batchPosted)
            if (!d->batchRemoved[size_t(order)])
                shown[size_t(order)] = passesFilter(row) ? 1 : 0;
    }
    // Drop the deleted rows from the order and renumber the visible positions.
    std::vector<std::int32_t> &order = d->store.order;
    std::vector<int> newVisible;
    int kept = 0;
    int curNew = -1; // new order position of the first kept row at or after the cursor
    for (int o = 0; o < n; ++o) {
        if (d->batchRemoved[size_t(o)]) {
            if (d->store.setMark(order[size_t(o)], false))
                ++d->marksGeneration;
            if (d->store.keepsBlobs)
                for (StoreColumn &c : d->cols)
                    if (c.storage == Storage::Blob)
                        c.blobs[size_t(order[size_t(o)])] = QByteArray();
            continue;
        }
        if (curNew < 0 && o >= curOrder)
            curNew = kept;
        order[size_t(kept)] = order[size_t(o)];
        if (filtering && shown[size_t(o)])
            newVisible.push_back(kept);
        ++kept;
    }
    order.resize(size_t(kept));
    ++d->storeGeneration;
    if (filtering)
        d->visible = std::move(newVisible);
    d->batchRemoved.clear();
    d->batchRemoved.shrink_to_fit();
    d->batchPosted.clear();
    if (curNew < 0)
        curNew = kept - 1;
    int pos = curNew;
    if (filtering && curNew >= 0) {
        const auto it = std::lower_bound(d->visible.begin(), d->visible.end(), curNew);
        pos = int(it - d->visible.begin());
    }
    setPos(pos, false);
    d->notify(*this, RowChange::Reset, -1);
    fire(Event::AfterScroll);
}

void DataSet::setFilterCallback(FilterCallback cb)
{
    const qint64 rowid = isOpen() ? currentRowId() : 0;
    m_filter = std::move(cb);
    if (isOpen() && m_filtered)
        applyFilter(rowid);
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    const qint64 rowid = isOpen() ? currentRowId() : 0;
    m_filtered = on;
    if (isOpen())
        applyFilter(rowid);
}

void DataSet::refilter()
{
    if (isOpen())
        applyFilter(currentRowId());
}

// Rebuilds the visible rows and stays on the row with the given identity when it passes.
void DataSet::applyFilter(qint64 rowid)
{
    if (d->batch)
        throw DbError(QStringLiteral("The filter cannot change during a row batch"));
    if (m_state != State::Browse)
        post();
    d->notify(*this, RowChange::AboutToReset, -1);
    try {
        rebuildVisible();
    } catch (...) {
        // A failing filter leaves the result unfiltered rather than half-filtered.
        m_filtered = false;
        d->visible.clear();
        setPos(0, false);
        d->notify(*this, RowChange::Reset, -1);
        throw;
    }
    int pos = 0;
    for (int p = 0; p < recordCount(); ++p)
        if (d->rowids[size_t(visibleToPhysical(p))] == rowid) {
            pos = p;
            break;
        }
    setPos(pos, false);
    d->notify(*this, RowChange::Reset, -1);
    fire(Event::AfterScroll);
}

void DataSet::setHandler(Event e, Handler h)
{
    m_handlers[static_cast<int>(e)] = std::move(h);
}

int DataSet::addHandler(Event e, Handler h)
{
    const int id = d->nextId++;
    d->listeners.push_back({id, e, std::move(h)});
    return id;
}

void DataSet::removeHandler(int id)
{
    std::erase_if(d->listeners, [id](const Impl::Listener &l) { return l.id == id; });
}

int DataSet::addRowsObserver(RowsObserver observer)
{
    const int id = d->nextId++;
    d->observers.push_back({id, std::move(observer)});
    return id;
}

void DataSet::removeRowsObserver(int id)
{
    std::erase_if(d->observers, [id](const Impl::Observer &o) { return o.id == id; });
}

void DataSet::fire(Event e)
{
    auto &h = m_handlers[static_cast<int>(e)];
    if (h)
        h(*this);
    if (d->listeners.empty())
        return;
    // A listener may add or remove listeners: call the ones present now.
    const auto listeners = d->listeners;
    for (const Impl::Listener &l : listeners)
        if (l.event == e)
            l.handler(*this);
}

RowScope::RowScope(DataSet &ds, int position) : m_ds(ds), m_saved(ds.m_probeRow)
{
    const int row = ds.visibleToPhysical(position);
    if (row < 0)
        throw DbError(QStringLiteral("Row %1 is not in the result").arg(position));
    ds.m_probeRow = row;
}

RowScope::~RowScope()
{
    m_ds.m_probeRow = m_saved;
}

// ---- cell access ----------------------------------------------------------------------------

const DataSet::Cell *DataSet::bufferCell(int col) const
{
    if ((m_state == State::Edit || m_state == State::Insert) && m_probeRow < 0)
        return &d->buffer[size_t(col)];
    return nullptr;
}

DataSet::Cell &DataSet::writableCell(int col)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw FieldValueError(stateError(d->cols[size_t(col)].def.name));
    Cell &cell = d->buffer[size_t(col)];
    cell.modified = true;
    return cell;
}

void DataSet::checkRange(int col, double v) const
{
    const StoreColumn &c = d->cols[size_t(col)];
    if (m_table.isEmpty())
        return;
    const auto range = database()->fieldRange(m_table, c.def.name);
    if (range && (!(v >= range->first) || !(v <= range->second)))
        throw FieldValueError(QStringLiteral("%1 is not a valid value for field %2. "
                                             "The allowed range is %3 to %4")
                                  .arg(v)
                                  .arg(c.def.name)
                                  .arg(range->first)
                                  .arg(range->second));
}

bool DataSet::cellIsNull(int col) const
{
    const Cell *cell = bufferCell(col);
    const StoreColumn &c = d->cols[size_t(col)];
    // A blob left in the file: ask the file whether the row has one.
    const bool blobInFile = c.storage == Storage::Blob && c.sqlIndex < 0 && d->hasRowId;
    if (cell && !(blobInFile && !cell->loaded && m_state == State::Edit))
        return cell->null;
    const int phys = cell ? d->editPhys : physicalRow();
    if (!isOpen() || phys < 0 || phys >= d->store.storedRows())
        return true;
    if (blobInFile)
        return blobIsNull(col, phys);
    if (c.deferred)
        return deferredCell(col, phys).null;
    return c.nulls[size_t(phys)] != 0;
}

const DataSet::Cell &DataSet::deferredCell(int col, int phys) const
{
    if (d->deferredRow != phys) {
        Database *db = database();
        if (!d->deferredStmt) {
            QStringList names;
            for (const StoreColumn &c : d->cols)
                if (c.deferred)
                    names << quoteIdent(c.def.name);
            d->deferredStmt = db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                              .arg(names.join(QLatin1Char(',')), quoteIdent(m_table)));
        }
        sqlite3_stmt *stmt = d->deferredStmt;
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, d->rowids[size_t(phys)]);
        const int rc = sqlite3_step(stmt);
        d->deferredCells.assign(d->cols.size(), Cell{});
        int k = 0;
        for (size_t i = 0; i < d->cols.size(); ++i) {
            const StoreColumn &c = d->cols[i];
            if (!c.deferred)
                continue;
            Cell &cell = d->deferredCells[i];
            const int idx = k++;
            if (rc != SQLITE_ROW || readsAsNull(c.storage, sqlite3_column_type(stmt, idx)))
                continue;
            cell.null = false;
            switch (c.storage) {
            case Storage::Real: cell.real = sqlite3_column_double(stmt, idx); break;
            case Storage::Int: cell.integer = sqlite3_column_int64(stmt, idx); break;
            case Storage::Text:
                cell.text = textFromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, idx)),
                                         sqlite3_column_bytes(stmt, idx));
                break;
            case Storage::Blob: break;
            }
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            db->raise(rc, QStringLiteral("Reading %1").arg(m_table));
        d->deferredRow = phys;
    }
    return d->deferredCells[size_t(col)];
}

bool DataSet::blobIsNull(int col, int phys) const
{
    const StoreColumn &c = d->cols[size_t(col)];
    Database *db = database();
    if (!d->blobNullStmt || d->blobNullStmtColumn != c.def.name) {
        if (d->blobNullStmt)
            sqlite3_finalize(d->blobNullStmt);
        d->blobNullStmt = nullptr;
        d->blobNullStmt = db->prepare(QStringLiteral("SELECT %1 IS NULL FROM %2 WHERE rowid=?")
                                          .arg(quoteIdent(c.def.name), quoteIdent(m_table)));
        d->blobNullStmtColumn = c.def.name;
    }
    sqlite3_stmt *stmt = d->blobNullStmt;
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, d->rowids[size_t(phys)]);
    const int rc = sqlite3_step(stmt);
    const bool null = rc != SQLITE_ROW || sqlite3_column_int(stmt, 0) != 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        db->raise(rc, QStringLiteral("Reading %1").arg(c.def.name));
    return null;
}

double DataSet::cellReal(int col) const
{
    if (const Cell *cell = bufferCell(col))
        return cell->real;
    if (d->cols[size_t(col)].deferred)
        return deferredCell(col, physicalRow()).real;
    return d->cols[size_t(col)].reals[size_t(physicalRow())];
}

qint64 DataSet::cellInt(int col) const
{
    if (const Cell *cell = bufferCell(col))
        return cell->integer;
    if (d->cols[size_t(col)].deferred)
        return deferredCell(col, physicalRow()).integer;
    return d->cols[size_t(col)].ints[size_t(physicalRow())];
}

QString DataSet::cellText(int col) const
{
    if (const Cell *cell = bufferCell(col))
        return cell->text;
    if (d->cols[size_t(col)].deferred)
        return deferredCell(col, physicalRow()).text;
    return d->store.text(col, physicalRow());
}

QByteArray DataSet::readBlob(int col) const
{
    const Cell *cell = bufferCell(col);
    if (cell && (cell->loaded || m_state == State::Insert))
        return cell->null ? QByteArray() : cell->bytes;
    const int phys = cell ? d->editPhys : physicalRow();
    if (!isOpen() || phys < 0 || phys >= d->store.storedRows())
        return {};
    const StoreColumn &c = d->cols[size_t(col)];
    if (!d->hasRowId)
        return c.blobs[size_t(phys)];
    Database *db = database();
    if (!d->blobStmt || d->blobStmtColumn != c.def.name) {
        if (d->blobStmt)
            sqlite3_finalize(d->blobStmt);
        d->blobStmt = nullptr;
        d->blobStmt = db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                      .arg(quoteIdent(c.def.name), quoteIdent(m_table)));
        d->blobStmtColumn = c.def.name;
    }
    sqlite3_stmt *stmt = d->blobStmt;
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, d->rowids[size_t(phys)]);
    QByteArray result;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const void *p = sqlite3_column_blob(stmt, 0);
        result = QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        db->raise(rc, QStringLiteral("Reading %1").arg(c.def.name));
    // Cache the blob in the edit buffer so repeated reads during an edit cost nothing.
    if (cell) {
        auto *mutableCell = const_cast<Cell *>(cell);
        mutableCell->bytes = result;
        mutableCell->loaded = true;
    }
    return result;
}

} // namespace platform::db
