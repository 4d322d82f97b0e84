#pragma once
// A small writer of Jet 4 (Access 2000) database files, for test fixtures and benchmark data:
// a catalog (MSysObjects), user tables with fixed and variable columns, Nulls, texts in plain
// or compressed UCS-2, memos inline, on one long-value page or chained over several, and the
// usage maps a reader follows to find the data pages. No indexes, no relationships.
//
// Rows are streamed: each full data page goes to the file at once, so large files need no more
// memory than a page per table. The file is built under a temporary name beside the target and
// renamed over it only when every write succeeded.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

namespace mdbwriter {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Jet column kinds (the codes stored in the table definition).
enum class ColumnType : quint8 {
    Byte = 0x02,
    Integer = 0x03,   // 16 bit
    Long = 0x04,      // 32 bit
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,  // 8-byte double, days since 1899-12-30
    Text = 0x0A,
    Ole = 0x0B,       // long binary; only Null values are written
    Memo = 0x0C,
};

// How a memo value is stored; Auto picks inline, one page or a chain by its size.
enum class MemoPlacement { Auto, Inline, SinglePage, Chain };

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Long;
    int maxChars = 50;          // texts only
    bool autoIncrement = false; // Long only; a Null value takes the next number
    bool compressed = true;     // texts and memos: "Unicode compression" where it is shorter
};

// A cell: Null, an integer, a floating value, a text (texts and memos).
using Value = std::variant<std::monostate, qint64, double, QString>;

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
};

// The twenty columns of the older software's table "log", in their order.
QList<ColumnDef> ruxaLogColumns();

// Text in Jet 4 form: compressed (0xFF 0xFE, then runs of one byte per character with a zero
// byte switching modes) when `allowCompression`, representable and shorter; else UCS-2 LE. A
// text beginning with U+FEFF is always compressed, since its UCS-2 would read as compressed;
// throws WriteError when it also holds a character whose low byte is zero (no form reads back).
QByteArray encodeJetText(const QString &text, bool allowCompression);

class Jet4Writer {
public:
    // Opens the temporary file beside `path`; the tables are fixed from here on.
    Jet4Writer(const QString &path, const QList<TableDef> &tables);
    ~Jet4Writer(); // without finish(): the temporary file is removed, the target untouched
    Jet4Writer(const Jet4Writer &) = delete;
    Jet4Writer &operator=(const Jet4Writer &) = delete;

    // Appends a row to table number `table`; `values` holds one cell per column (missing ones
    // at the end are Null). Throws WriteError on a value that does not fit its column.
    void addRow(int table, const QList<Value> &values);

    // Appends a row as Access leaves one after deleting it: its bytes stay on the page, its
    // place in the page's row list is marked deleted, and the table's row count skips it.
    void addDeletedRow(int table, const QList<Value> &values);

    // Appends a row as Access leaves one that grew too big for its page: its place holds only
    // a pointer (flagged 0x4000) to the row's bytes on an overflow page of the table, where
    // the row is flagged deleted (0x8000) so that a scan of the table does not meet it twice.
    // With `hops` > 1 the pointer leads over hops - 1 further pointers (each flagged 0xC000)
    // before it reaches the row.
    void addMovedRow(int table, const QList<Value> &values, int hops = 1);

    // Writes an encoded database ("Datenbank verschlüsseln"): every page after the header
    // RC4-masked with `key` XOR its page number, the key in the header block. 0: plain.
    void setDatabaseKey(quint32 key) { databaseKey_ = key; }

    // Memos of this writer from now on are stored this way (Auto by default).
    void setMemoPlacement(MemoPlacement placement) { memoPlacement_ = placement; }

    // Writes the catalog, table definitions and usage maps and renames the file into place.
    void finish();

private:
    struct Table;
    struct PageBuilder;

    quint32 allocatePage();
    void writePage(quint32 number, const QByteArray &page);
    void flushDataPage(Table &table);
    void appendRow(Table &table, const QByteArray &row, quint16 flags = 0);
    QByteArray encodeRow(Table &table, const QList<Value> &values);
    QByteArray encodeMemo(const QByteArray &stored);
    quint32 storeLongValueRow(const QByteArray &row);
    QByteArray tableDefinitionPage(const Table &table, quint32 usedMapPointer,
                                   quint32 freeMapPointer) const;
    quint32 addOverflowRow(Table &table, const QByteArray &row, quint16 flags);
    QByteArray usageMapRow(const std::vector<quint32> &pages);
    void writeHeaderPage();

    QString path_;
    QString tempPath_;
    QFile file_;
    quint32 pageCount_ = 0;
    MemoPlacement memoPlacement_ = MemoPlacement::Auto;
    quint32 databaseKey_ = 0;
    std::vector<std::unique_ptr<Table>> tables_; // [0] is MSysObjects
    std::unique_ptr<PageBuilder> longValuePage_;
    quint32 longValuePageNumber_ = 0;
    bool finished_ = false;
};

} // namespace mdbwriter
