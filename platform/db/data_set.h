#pragma once
// A data set: the rows of one table or one query, with a current row, fields by name, editing
// and posting. Opening materialises the non-blob columns as typed column vectors (one vector per
// column, no variant per cell); blobs are read from the file only when asked for. Results are
// "live": a posted edit, insert or delete is written to the file at once (one statement, so one
// transaction) and mirrored in the materialised rows.
#include "platform/db/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace platform::db {

class DataSet;

// Handle to one field of a data set; reads and writes the current row (or, during an edit,
// the edit buffer). Cheap to copy; valid while the data set keeps its field layout.
class Field {
public:
    Field() = default;
    Field(DataSet *ds, int column) : m_ds(ds), m_col(column) {}

    bool isValid() const { return m_ds != nullptr; }
    QString name() const;
    FieldType type() const;
    int size() const;
    int index() const { return m_col; }

    bool isNull() const;
    // Null reads as 0.
    double asFloat() const;
    double asDateTime() const { return asFloat(); }
    // A text field converts its text; a text that is no number raises FieldValueError.
    qint64 asInteger() const;
    // Null reads as the empty text.
    QString asString() const;
    bool asBoolean() const;
    // Invalid (null) QVariant for Null, else a double, qint64, bool, QString or QByteArray.
    QVariant value() const;

    // Writes need the data set in edit or insert state.
    void setFloat(double v);
    void setDateTime(double v) { setFloat(v); }
    void setInteger(qint64 v);
    void setString(const QString &v); // cut to the field's size
    void setBoolean(bool v);
    void setValue(const QVariant &v); // invalid or null QVariant clears the field
    void clear();

    // Blob fields.
    QByteArray asBytes() const;
    void setBytes(const QByteArray &bytes);

private:
    friend class BlobWriteStream;
    DataSet *m_ds = nullptr;
    int m_col = -1;
};

// Read stream over a blob field of the current row.
class BlobReadStream {
public:
    explicit BlobReadStream(const Field &field);
    qint64 size() const { return m_data.size(); }
    qint64 position() const { return m_pos; }
    void seek(qint64 pos) { m_pos = qBound<qint64>(0, pos, m_data.size()); }
    // Reads up to n bytes; returns the count read.
    qint64 read(char *dest, qint64 n);
    const QByteArray &bytes() const { return m_data; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

// Write stream for a blob field of the record being edited; the bytes reach the edit buffer
// when the stream is closed or destroyed, and the file when the record is posted.
class BlobWriteStream {
public:
    explicit BlobWriteStream(const Field &field);
    ~BlobWriteStream();
    BlobWriteStream(const BlobWriteStream &) = delete;
    BlobWriteStream &operator=(const BlobWriteStream &) = delete;
    void write(const char *src, qint64 n) { m_data.append(src, n); }
    void write(const QByteArray &bytes) { m_data.append(bytes); }
    qint64 size() const { return m_data.size(); }
    void close();

private:
    Field m_field;
    QByteArray m_data;
    bool m_closed = false;
};

class DataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class Event {
        BeforeOpen, AfterOpen, BeforeClose, AfterClose,
        BeforeEdit, AfterEdit, BeforeInsert, AfterInsert,
        BeforePost, AfterPost, BeforeCancel, AfterCancel,
        BeforeDelete, AfterDelete, AfterScroll,
        Count_
    };
    using Handler = std::function<void(DataSet &)>;
    // Changes of the rows a data set shows, for views over it: a reset pair around any change
    // of which rows are shown or where (open, close, refresh, filter, re-sort, row batch); a pair
    // around one row entering (an inserting post, a post into the filter) or leaving (a delete,
    // a post out of the filter) at a position; and RowChanged with the position of a row whose
    // values changed in place. The first of each pair comes before the data set changes.
    enum class RowChange { AboutToReset, Reset, RowChanged, AboutToInsert, Inserted, AboutToRemove, Removed };
    using RowsObserver = std::function<void(DataSet &, RowChange, int position)>;
    // Record filter: called with the data set positioned on the candidate row.
    using FilterCallback = std::function<bool(DataSet &)>;

    explicit DataSet(Database &db);
    // Finds the database by its database name when opened.
    explicit DataSet(const QString &databaseName);
    ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    Database *database() const;
    void setDatabase(Database &db);
    void setDatabaseName(const QString &databaseName);

    // Table mode: all rows of a table, in table (rowid) order, or in the order of an index.
    void setTableName(const QString &table);
    QString tableName() const { return m_table; }
    void setIndexName(const QString &index);
    QString indexName() const { return m_indexName; }

    // Query mode: SQL text with named parameters (":DatumZeit"). A query of the form
    // "SELECT ... FROM <table> ..." over one table is editable; others are read-only.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Fields of a "SELECT * FROM <table> ..." query that are not read with the rows but from
    // the file for the one row that is asked for (like blobs): a long list then holds and reads
    // only the fields it shows. Takes effect at the next opening.
    void setDeferredFields(const QStringList &names);
    bool isReadOnly() const;

    // Field definitions of the result without opening it; NotFoundError for a missing table.
    QList<FieldDef> fieldDefs();
    // A field by name (case-insensitive); NotFoundError when absent. Works without opening
    // (the definitions are fetched), but values need an open data set.
    Field field(const QString &name);
    Field findField(const QString &name); // invalid Field when absent
    Field fieldAt(int index);
    int fieldCount();

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Re-runs the query; the cursor returns to the row with the same rowid where possible.
    void refresh();
    // Orders the rows already read anew by the given fields (true: ascending), the way the
    // engine orders them (Null first, texts by their bytes), rows equal in every field in the
    // order they were read, and takes `sql` as the query's text, without reading the file
    // again; the cursor goes to the first row. Does nothing and
    // answers false when the file may have changed since the rows were read (a write through
    // another data set or statement), or while a record is edited: then the caller re-opens.
    bool reorder(const QString &sql, const QList<std::pair<QString, bool>> &keys);
    // How many rows the next opening will probably read (a count the caller already has), so
    // the column vectors are allocated once.
    void setExpectedRows(int rows) { m_expectedRows = rows; }
    // Bytes held by the materialised rows (column vectors, dictionaries, filter positions).
    qint64 materialisedBytes() const;

    // Navigation over the rows that pass the record filter.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    int recNo() const { return m_pos; } // 0-based position among the visible rows, -1 if none
    void moveTo(int position);
    // Exact match of every field; moves to the first matching row and returns true.
    bool locate(const QStringList &fields, const QVariantList &values);

    void edit();
    void insert(); // new record before the current row
    void append(); // new record at the end
    void post();
    void cancel();
    void remove(); // deletes the current row

    // A batch of edits and deletions over rows picked by position: while it runs, rows keep
    // their positions (a deleted row stays in place, a posted row is not filtered again) and
    // views hear of nothing; endRowBatch() then drops the deleted rows and filters the posted
    // ones in one pass over the result and resets the views. So a batch over many rows costs
    // each row once instead of re-arranging the whole result per row. Posts and deletes write
    // through prepared statements; the caller wraps the batch in a Transaction. Inserting and
    // changing the filter are not allowed during a batch. A deleted row fires BeforeDelete and
    // AfterDelete as usual (with the cursor on it), no AfterScroll; endRowBatch fires one.
    void beginRowBatch();
    void endRowBatch();
    bool inRowBatch() const;
    // Whether the row at a position was deleted in the running batch.
    bool removedInBatch(int position) const;

    // Marked records: a flag per record that stays with it when the rows are re-sorted or
    // filtered and when a record is posted, and across re-reading (close and open, refresh) by
    // its rowid. Marking, unmarking and counting touch only the rows concerned. A record that
    // leaves the result (deleted) loses its mark.
    void setMarked(int position, bool marked);
    // Positions first to last (clamped to the rows shown).
    void setMarkedRange(int first, int last, bool marked);
    bool isMarked(int position) const;
    // Marked records, the ones hidden by the record filter included.
    int markedCount() const;
    void clearMarks();
    // Visible positions of the marked rows, in list order.
    std::vector<int> markedPositions() const;
    // Calls `visit` with the fields pointed at each marked record in result order, the ones
    // hidden by the record filter included (as RowScope does, without moving the cursor).
    void forEachMarked(const std::function<void(DataSet &)> &visit);
    // Grows with every change of the marks: lets a caller keep something built from them.
    quint64 marksGeneration() const;

    void setFilterCallback(FilterCallback cb);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    // Re-applies the record filter (after the state it depends on changed).
    void refilter();

    void setHandler(Event e, Handler h);
    // Further handlers beside the one set by setHandler (which runs first); the id removes one.
    int addHandler(Event e, Handler h);
    void removeHandler(int id);
    int addRowsObserver(RowsObserver observer);
    void removeRowsObserver(int id);

    // Row identity of the current row in the file (0 when none, e.g. an unposted insert).
    qint64 currentRowId() const;

    // A value of the edit buffer (defined in the source file).
    struct Cell;

private:
    friend class Field;
    friend class BlobReadStream;
    friend class BlobWriteStream;
    friend class RowScope;
    struct Impl;

    void fire(Event e);
    void requireOpen() const;
    void loadDefs();
    QString selectSql() const;
    void fetchAll();
    void bindParams(sqlite3_stmt *stmt) const;
    int physicalRow() const; // stored row of the current visible position, -1 if none
    int visibleToOrder(int pos) const;    // result-order position of a visible position
    int visibleToPhysical(int pos) const; // stored row of a visible position
    bool passesFilter(int row);
    bool blobIsNull(int col, int phys) const;
    const Cell &deferredCell(int col, int phys) const;
    void setPos(int pos, bool scrollEvent = true);
    void rebuildVisible();
    void removeInBatch();
    void applyFilter(qint64 rowid);
    void beginInsert(int orderPos);
    void readRowInto(int phys, std::vector<Cell> &buffer) const;
    void storeBufferToRow(int phys);
    const Cell *bufferCell(int col) const;
    Cell &writableCell(int col);
    QByteArray readBlob(int col) const;
    bool cellIsNull(int col) const;
    double cellReal(int col) const;
    qint64 cellInt(int col) const;
    QString cellText(int col) const;
    void checkRange(int col, double v) const;

    Database *m_db = nullptr;
    QString m_dbName;
    QString m_table;     // table mode, or the single table behind an editable query
    QString m_indexName;
    QString m_sql;
    bool m_queryMode = false;
    bool m_readOnly = false;
    QStringList m_deferred;
    int m_expectedRows = 0;
    QList<QPair<QString, QVariant>> m_params;

    State m_state = State::Inactive;
    std::unique_ptr<Impl> d;
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;
    int m_probeRow = -1; // row under the filter callback
    bool m_filtered = false;
    FilterCallback m_filter;
    Handler m_handlers[static_cast<int>(Event::Count_)];
};

// Points the fields of a data set at the row at a visible position while it lives, without
// moving the cursor or firing events: for drawing cells and reading marked rows. Reads see the
// stored row, not an edit buffer.
class RowScope {
public:
    RowScope(DataSet &ds, int position);
    ~RowScope();
    RowScope(const RowScope &) = delete;
    RowScope &operator=(const RowScope &) = delete;

private:
    DataSet &m_ds;
    int m_saved;
};

} // namespace platform::db
