/*
 * Writes a Jet 4 database of fixed 4096-byte pages into a temporary file next to the target and
 * renames it into place once it is complete. The constructor gives page 0 to the header, page 1 to
 * the usage maps and one definition page to each table, with the MSysObjects catalog first at page
 * 2. It checks every definition before the file is opened. Rows are encoded by encodeRow and memos
 * by encodeMemo, then placed through PageBuilder on pages allotted in ascending order; each page
 * is written once, when it is full or at finish. finish adds the catalog rows, writes the open
 * pages, usage maps, definitions and header, checks the size and renames; adding rows is refused
 * afterwards.
 */
#include "tools/mdb_writer/jet4_writer.h"

#include "ruxa_import/ruxa_table.h"

#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace mdbwriter {

namespace {

constexpr int kPageSize = 4096;
constexpr int kDataHeaderSize = 14;          // type, 1, free space, owner, unknown, row count
// The page size less the 14-byte header and one 2-byte offset entry: 4080, the largest row an
// empty page takes.
constexpr int kMaxRowSize = kPageSize - kDataHeaderSize - 2;
// Each chain piece carries 4076 bytes of memo after its 4-byte pointer.
constexpr int kChainChunk = kMaxRowSize - 4; // each chained piece starts with the next pointer
constexpr int kAutoInlineLimit = 128;        // memos up to this many stored bytes stay in the row
constexpr int kCompressibleMemoChars = 1024; // longer memos are always stored uncompressed
constexpr quint32 kCatalogPage = 2;
constexpr quint16 kDeletedRow = 0x8000;      // flags in a page's list of row offsets
constexpr quint16 kMovedRow = 0x4000;
constexpr quint32 kUsageMapPage = 1;
// One map page covers 32736 pages, because its bitmap starts after a 4-byte page header.
constexpr int kBitsPerMapPage = (kPageSize - 4) * 8;
// 59 bytes, or 472 pages: a 64-byte map row less its type byte and 4-byte start page.
constexpr int kInlineMapBytes = 64 - 5;      // bitmap bytes of a map stored in its row

// Writes the low 16 bits of value at offset, low byte first; higher bits are dropped.
void put16(QByteArray &buffer, int offset, quint32 value)
{
    buffer[offset] = char(value & 0xFF);
    buffer[offset + 1] = char((value >> 8) & 0xFF);
}

void put32(QByteArray &buffer, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void append16(QByteArray &buffer, quint32 value)
{
    buffer.append(char(value & 0xFF));
    buffer.append(char((value >> 8) & 0xFF));
}

void append32(QByteArray &buffer, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        buffer.append(char((value >> (8 * i)) & 0xFF));
}

// Emits the double's bit pattern low byte first by shifting a copy of it as a 64-bit integer.
void appendDouble(QByteArray &buffer, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        buffer.append(char((bits >> (8 * i)) & 0xFF));
}

// 0 marks the variable-length types, which get no room in the fixed area of a row.
int fixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::Text:
    case ColumnType::Ole:
    case ColumnType::Memo: return 0;
    }
    return 0;
}

// RC4 over a copy of `data`: the header block's mask, and the pages of an encoded database.
QByteArray rc4(const QByteArray &data, const unsigned char key[4])
{
    QByteArray out = data;
    ruxa::jetRc4(key, out.data(), out.size());
    return out;
}

QString describe(const ColumnDef &column)
{
    return QStringLiteral("column \"%1\"").arg(column.name);
}

} // namespace

// Returns twenty columns. Only log_id counts up by itself, log_values is the single memo, and the
// text columns hold 15, 1, 1 and 80 characters. Everything else in each ColumnDef keeps its
// defaults.
QList<ColumnDef> ruxaLogColumns()
{
    auto number = [](const char *name, ColumnType type) {
        ColumnDef column;
        column.name = QString::fromLatin1(name);
        column.type = type;
        return column;
    };
    auto text = [](const char *name, int chars) {
        ColumnDef column;
        column.name = QString::fromLatin1(name);
        column.type = ColumnType::Text;
        column.maxChars = chars;
        return column;
    };
    ColumnDef id = number("log_id", ColumnType::Long);
    id.autoIncrement = true;
    ColumnDef values = number("log_values", ColumnType::Memo);
    return {id,
            number("log_serial", ColumnType::Integer),
            number("log_count", ColumnType::Integer),
            text("log_switch_id", 15),
            text("log_switch_sens", 1),
            text("log_switch_lra", 1),
            number("log_time", ColumnType::DateTime),
            number("log_temp", ColumnType::Double),
            number("log_rate", ColumnType::Integer),
            values,
            number("log_maxvalue", ColumnType::Double),
            text("log_comment", 80),
            number("log_offset", ColumnType::Double),
            number("log_end", ColumnType::Double),
            number("log_dist", ColumnType::Double),
            number("log_area", ColumnType::Double),
            number("log_slipforce", ColumnType::Double),
            number("log_slipfrom", ColumnType::Double),
            number("log_slipto", ColumnType::Double),
            number("log_avg", ColumnType::Double)};
}

// The plain form is UCS-2, low byte first, two bytes per character. The compressed form is
// returned only when it is shorter or the text starts with U+FEFF. "ab" gives four bytes either
// way and stays plain, while "abc" packs into five bytes instead of six.
QByteArray encodeJetText(const QString &text, bool allowCompression)
{
    const qsizetype count = text.size();
    const QChar *chars = text.constData();
    QByteArray plain(count * 2, Qt::Uninitialized);
    char *out = plain.data();
    for (qsizetype i = 0; i < count; ++i) {
        const ushort code = chars[i].unicode();
        out[2 * i] = char(code & 0xFF);
        out[2 * i + 1] = char(code >> 8);
    }
    // Readers take every value that begins with 0xFF 0xFE for the compressed form, whatever the
    // column's flag says, and UCS-2 of a text beginning with U+FEFF begins so: such a text is
    // written compressed (U+FEFF in two-byte mode), even where that is longer or the column
    // asks for plain texts.
    const bool startsLikeMarker = count > 0 && chars[0].unicode() == 0xFEFF;
    if ((!allowCompression && !startsLikeMarker) || count == 0)
        return plain;

    // Compressed form: starts in one-byte mode; a zero byte toggles between one-byte and
    // two-byte characters. A character whose low byte is zero cannot be written in two-byte
    // mode (it would read as a toggle), so such texts stay plain.
    QByteArray packed(2 + count * 3, Qt::Uninitialized);
    // Two marker bytes, plus at most one toggle and two bytes per character, bound the buffer; it
    // is cut to its real size below.
    char *p = packed.data();
    *p++ = char(0xFF);
    *p++ = char(0xFE);
    bool oneByte = true;
    for (qsizetype i = 0; i < count; ++i) {
        const ushort code = chars[i].unicode();
        // U+0000, and characters such as U+0100, have a zero low byte and send the whole text back
        // to its plain form.
        if ((code & 0xFF) == 0) {
            if (startsLikeMarker)
                throw WriteError(QStringLiteral("a text beginning with U+FEFF that holds U+%1 has no Jet 4 form "
                                                "that reads back")
                                     .arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'))
                                     .toStdString());
            return plain;
        }
        const bool fits = code < 0x100;
        // A zero byte is written only when the mode changes. "aé€" packs as a, é, a toggle and
        // then 0xAC 0x20; those seven bytes lose to the six-byte plain form.
        if (fits != oneByte) {
            *p++ = '\0';
            oneByte = fits;
        }
        *p++ = char(code & 0xFF);
        if (!oneByte)
            *p++ = char(code >> 8);
    }
    packed.truncate(p - packed.constData());
    return startsLikeMarker || packed.size() < plain.size() ? packed : plain;
}

// One page of rows (a data page of a table or a long-value page), filled from its end.
struct Jet4Writer::PageBuilder {
    QByteArray page;
    int rows = 0;
    // Start of the lowest row so far: rows grow down from the end of the page, while the offset
    // list grows up after the header.
    int rowsStart = kPageSize;

    // Byte 0 is the page type. Bytes 4 to 7 name the owning definition page, or hold "LVAL" for
    // long values. Bytes 2 and 3 hold the free space and bytes 12 and 13 the row count, both kept
    // current by update.
    explicit PageBuilder(quint32 owner, bool longValues) : page(kPageSize, '\0')
    {
        page[0] = 0x01;
        page[1] = 0x01;
        if (longValues)
            std::memcpy(page.data() + 4, "LVAL", 4);
        else
            put32(page, 4, owner);
        update();
    }
    // Counts the new row plus its 2-byte offset entry against the room left between the offset
    // list and the rows.
    bool fits(int length) const { return kDataHeaderSize + 2 * (rows + 1) + length <= rowsStart; }
    // Callers check fits first. Returns the new row's index, which becomes the low byte of a row
    // pointer. The flags share the offset word with the row's start, which stays below 4096 and so
    // leaves the top two bits free.
    int add(const QByteArray &row, quint16 flags = 0)
    {
        rowsStart -= int(row.size());
        std::memcpy(page.data() + rowsStart, row.constData(), size_t(row.size()));
        put16(page, kDataHeaderSize + 2 * rows, quint32(rowsStart) | flags);
        ++rows;
        update();
        return rows - 1;
    }
    // An empty page has 4096 - 14 = 4082 bytes free; after one 100-byte row it has 3996 - 14 - 2 =
    // 3980.
    void update()
    {
        put16(page, 2, quint32(rowsStart - kDataHeaderSize - 2 * rows));
        put16(page, 12, quint32(rows));
    }
};

// Per-table state from the constructor to finish. fixedOffset and varIndex give each column's
// place in a row, rows counts live rows for the definition page, and nextAuto is the next
// auto-increment value. dataPages lists every data and overflow page for the usage map, while
// current and overflow are the pages still being filled.
struct Jet4Writer::Table {
    TableDef def;
    bool system = false;
    quint32 definitionPage = 0;
    std::vector<int> fixedOffset; // per column, within the fixed area
    std::vector<int> varIndex;    // per column, -1 for fixed ones
    int fixedBytes = 0;
    int varCount = 0;
    qint64 rows = 0;
    qint64 nextAuto = 1;
    bool hasAuto = false;
    std::vector<quint32> dataPages;
    std::unique_ptr<PageBuilder> current;
    quint32 currentNumber = 0;
    std::unique_ptr<PageBuilder> overflow; // rows that moved off their page
    quint32 overflowNumber = 0;
};

// The temporary name is hidden, unique and in the target's directory, so the final rename stays
// within one directory. MSysObjects is prepended as table 0, which is why the caller's table t is
// tables_[t + 1].
Jet4Writer::Jet4Writer(const QString &path, const QList<TableDef> &tables) : path_(path)
{
    const QFileInfo info(path);
    tempPath_ = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".")
                + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");

    ColumnDef id{QStringLiteral("Id"), ColumnType::Long};
    ColumnDef parent{QStringLiteral("ParentId"), ColumnType::Long};
    ColumnDef name{QStringLiteral("Name"), ColumnType::Text, 128};
    ColumnDef type{QStringLiteral("Type"), ColumnType::Integer};
    ColumnDef flags{QStringLiteral("Flags"), ColumnType::Long};
    ColumnDef properties{QStringLiteral("LvProp"), ColumnType::Ole};
    QList<TableDef> all{{QStringLiteral("MSysObjects"), {id, parent, name, type, flags, properties}}};
    all.append(tables);

    // Allotting pages 0 and 1 first makes the catalog's definition page number 2, which the
    // assertion below and the catalog rows rely on.
    allocatePage(); // 0: database header
    allocatePage(); // 1: usage maps
    for (int i = 0; i < all.size(); ++i) {
        auto table = std::make_unique<Table>();
        table->def = all[i];
        table->system = i == 0;
        table->definitionPage = allocatePage();
        if (table->def.columns.isEmpty() || table->def.columns.size() > 255)
            throw WriteError("a table needs between 1 and 255 columns");
        for (const ColumnDef &column : table->def.columns) {
            const int size = fixedSize(column.type);
            if (column.type == ColumnType::Text && (column.maxChars < 1 || column.maxChars > 255))
                throw WriteError(("text length out of range in " + describe(column)).toStdString());
            if (column.autoIncrement && column.type != ColumnType::Long)
                throw WriteError(("auto-increment needs a Long in " + describe(column)).toStdString());
            table->hasAuto = table->hasAuto || column.autoIncrement;
            // Fixed columns get consecutive offsets in column order, and variable ones consecutive
            // indexes. Long, Text, Double give offsets 0 and 4, variable index 0 for the text, 12
            // fixed bytes and one variable column.
            table->fixedOffset.push_back(size > 0 ? table->fixedBytes : 0);
            table->varIndex.push_back(size > 0 ? -1 : table->varCount);
            if (size > 0)
                table->fixedBytes += size;
            else
                ++table->varCount;
        }
        // Header, one entry per column, the names, the end mark: all on one page.
        int definitionSize = 63 + 25 * int(table->def.columns.size()) + 2;
        // The size mirrors tableDefinitionPage: a 63-byte header, 25 bytes per column, each name's
        // length word and bytes, and the 2-byte end mark.
        for (const ColumnDef &column : table->def.columns)
            definitionSize += 2 + int(encodeJetText(column.name, false).size());
        if (definitionSize > kPageSize)
            throw WriteError(QStringLiteral("the definition of table \"%1\" does not fit one page")
                                 .arg(table->def.name).toStdString());
        tables_.push_back(std::move(table));
    }
    // Each table's two usage maps (at most 65 bytes each) share one page.
    if (!PageBuilder(0, false).fits(int(tables_.size()) * 2 * (65 + 2)))
        throw WriteError("too many tables");
    // The map check above counts two rows of 65 bytes, plus one offset entry, per table; it passes
    // for at most 30 tables, the catalog included.
    Q_ASSERT(tables_[0]->definitionPage == kCatalogPage);

    // Opened last: a refused description leaves no file behind.
    file_.setFileName(tempPath_);
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw WriteError(QStringLiteral("cannot create %1: %2").arg(tempPath_, file_.errorString())
                             .toStdString());
}

// Without a successful finish, the temporary file is deleted and the target path is never touched.
Jet4Writer::~Jet4Writer()
{
    if (!finished_) {
        file_.close();
        QFile::remove(tempPath_);
    }
}

// Numbers are handed out in order and never reused. Page n lives at byte n * 4096, and finish
// expects every allotted number to have been written.
quint32 Jet4Writer::allocatePage()
{
    return pageCount_++;
}

void Jet4Writer::writePage(quint32 number, const QByteArray &page)
{
    Q_ASSERT(page.size() == kPageSize);
    QByteArray stored = page;
    // With a nonzero database key, every page except the header is RC4-masked under that key XORed
    // with the page number, taken low byte first.
    if (databaseKey_ != 0 && number != 0) {
        const quint32 pageKey = databaseKey_ ^ number;
        const unsigned char key[4] = {quint8(pageKey), quint8(pageKey >> 8), quint8(pageKey >> 16),
                                      quint8(pageKey >> 24)};
        stored = rc4(page, key);
    }
    const qint64 position = qint64(number) * kPageSize;
    // Seeks only when the file is not already at the page's position, which is the case when pages
    // are written in allotment order.
    if ((file_.pos() != position && !file_.seek(position)) || file_.write(stored) != kPageSize)
        throw WriteError(QStringLiteral("cannot write %1: %2").arg(tempPath_, file_.errorString())
                             .toStdString());
}

void Jet4Writer::flushDataPage(Table &table)
{
    if (!table.current)
        return;
    writePage(table.currentNumber, table.current->page);
    table.current.reset();
}

void Jet4Writer::appendRow(Table &table, const QByteArray &row, quint16 flags)
{
    // A row over 4080 bytes fits no page. When the current page cannot take the row, that page is
    // written out. A fresh page, owned by the table's definition page, is then allotted and listed
    // for the usage map.
    if (row.size() > kMaxRowSize)
        throw WriteError(QStringLiteral("row of %1 bytes does not fit a page of table \"%2\"")
                             .arg(row.size()).arg(table.def.name).toStdString());
    if (table.current && !table.current->fits(int(row.size())))
        flushDataPage(table);
    if (!table.current) {
        table.currentNumber = allocatePage();
        table.current = std::make_unique<PageBuilder>(table.definitionPage, false);
        table.dataPages.push_back(table.currentNumber);
    }
    table.current->add(row, flags);
    // Deleted rows take room on the page but do not count towards the row total stored in the
    // definition.
    if (!(flags & kDeletedRow))
        ++table.rows;
}

// table is the caller's index, which does not count the catalog held at tables_[0].
void Jet4Writer::addRow(int table, const QList<Value> &values)
{
    if (finished_ || table < 0 || table + 1 >= int(tables_.size()))
        throw WriteError("no such table, or the file is already finished");
    Table &target = *tables_[size_t(table) + 1];
    appendRow(target, encodeRow(target, values));
}

void Jet4Writer::addDeletedRow(int table, const QList<Value> &values)
{
    if (finished_ || table < 0 || table + 1 >= int(tables_.size()))
        throw WriteError("no such table, or the file is already finished");
    Table &target = *tables_[size_t(table) + 1];
    appendRow(target, encodeRow(target, values), kDeletedRow);
}

// Places a row on the table's current overflow page (a data page of the table, listed in its
// usage map) and returns the pointer to it.
quint32 Jet4Writer::addOverflowRow(Table &table, const QByteArray &row, quint16 flags)
{
    if (table.overflow && !table.overflow->fits(int(row.size()))) {
        writePage(table.overflowNumber, table.overflow->page);
        table.overflow.reset();
    }
    if (!table.overflow) {
        table.overflowNumber = allocatePage();
        table.overflow = std::make_unique<PageBuilder>(table.definitionPage, false);
        table.dataPages.push_back(table.overflowNumber);
    }
    const int index = table.overflow->add(row, flags);
    // A pointer is the page number shifted left by 8 plus the row index, so row 2 of page 9 is
    // 0x902.
    return (table.overflowNumber << 8) | quint32(index);
}

// Builds a chain of hops. The row itself goes on an overflow page, flagged deleted. Each further
// hop is a 4-byte pointer to the previous one, flagged deleted and moved. Finally, the table's
// current page gets a moved row pointing at the last hop. With hops 2, a reader goes from the main
// row to the pointer row and on to the data. None of the overflow rows count as rows of the table.
void Jet4Writer::addMovedRow(int table, const QList<Value> &values, int hops)
{
    if (finished_ || table < 0 || table + 1 >= int(tables_.size()) || hops < 1)
        throw WriteError("no such table, or the file is already finished");
    Table &target = *tables_[size_t(table) + 1];
    const QByteArray row = encodeRow(target, values);
    if (row.size() > kMaxRowSize)
        throw WriteError("row does not fit a page");
    quint32 pointer = addOverflowRow(target, row, kDeletedRow);
    for (int hop = 1; hop < hops; ++hop) {
        QByteArray next;
        append32(next, pointer);
        pointer = addOverflowRow(target, next, kDeletedRow | kMovedRow);
    }
    QByteArray place;
    append32(place, pointer);
    appendRow(target, place, kMovedRow);
}

// A row holds the 2-byte column count, the fixed area and the variable values in column order.
// When the table has variable columns, these are followed by the end offset of the variable data,
// the value starts from last to first, and their count. The Null mask comes last, with one bit per
// column, set where a value is present. A Long and a Text holding "ab" give 2 + 4 + 4 + 2 + 2 + 2
// + 1 = 17 bytes, with the text at offset 6 and its end at 10.
QByteArray Jet4Writer::encodeRow(Table &table, const QList<Value> &values)
{
    const auto &columns = table.def.columns;
    // Fewer values than columns are allowed; the remaining columns count as Null.
    if (values.size() > columns.size())
        throw WriteError(QStringLiteral("%1 values for the %2 columns of table \"%3\"")
                             .arg(values.size()).arg(columns.size()).arg(table.def.name)
                             .toStdString());
    const int count = int(columns.size());
    // Jet does not clear the place of a Null fixed value; a pattern there shows a reader that
    // looks at the bytes instead of the Null mask.
    QByteArray fixed(table.fixedBytes, char(0xA5));
    // Bits are set from the lowest bit of the first byte, so column 9 is bit 1 of byte 1.
    QByteArray mask((count + 7) / 8, '\0');
    std::vector<QByteArray> variable(size_t(table.varCount));

    for (int i = 0; i < count; ++i) {
        const ColumnDef &column = columns[i];
        Value value = i < values.size() ? values[i] : Value();
        // An auto-increment column left Null takes nextAuto. Any value stored there, given or
        // taken, pushes nextAuto past it, so after an explicit 10 the next Null gets 11.
        if (column.autoIncrement && std::holds_alternative<std::monostate>(value))
            value = table.nextAuto;
        if (std::holds_alternative<std::monostate>(value))
            continue; // Null: bit stays 0, variable data empty
        mask[i / 8] = char(mask[i / 8] | (1 << (i % 8)));

        const int size = fixedSize(column.type);
        if (size > 0) {
            qint64 integer = 0;
            double real = 0;
            if (const auto *n = std::get_if<qint64>(&value)) {
                integer = *n;
                real = double(*n);
            } else if (const auto *d = std::get_if<double>(&value)) {
                real = *d;
                integer = qint64(*d);
                // A double is truncated for the integer types, which refuse it unless it is whole,
                // as with 2.5 for an Integer.
                if (column.type != ColumnType::Double && column.type != ColumnType::Single
                    && column.type != ColumnType::DateTime && double(integer) != *d)
                    throw WriteError(("not an integer for " + describe(column)).toStdString());
            } else {
                throw WriteError(("a text for the number " + describe(column)).toStdString());
            }
            QByteArray bytes;
            switch (column.type) {
            case ColumnType::Byte:
                if (integer < 0 || integer > 255)
                    throw WriteError(("out of range for " + describe(column)).toStdString());
                bytes.append(char(integer));
                break;
            case ColumnType::Integer:
                if (integer < -32768 || integer > 32767)
                    throw WriteError(("out of range for " + describe(column)).toStdString());
                append16(bytes, quint32(integer));
                break;
            case ColumnType::Long:
                if (integer < INT32_MIN || integer > INT32_MAX)
                    throw WriteError(("out of range for " + describe(column)).toStdString());
                append32(bytes, quint32(qint32(integer)));
                if (column.autoIncrement)
                    table.nextAuto = std::max(table.nextAuto, integer + 1);
                break;
            case ColumnType::Single: {
                // Single is narrowed to float and stored as its 4-byte bit pattern.
                const float f = float(real);
                quint32 bits = 0;
                std::memcpy(&bits, &f, 4);
                append32(bytes, bits);
                break;
            }
            // Double and DateTime both store the 8-byte double; a DateTime value arrives as a day
            // count.
            default:
                appendDouble(bytes, real);
                break;
            }
            std::memcpy(fixed.data() + table.fixedOffset[size_t(i)], bytes.constData(),
                        size_t(size));
            continue;
        }

        const auto *text = std::get_if<QString>(&value);
        if (column.type == ColumnType::Ole || !text)
            throw WriteError(("only Null or a text fits " + describe(column)).toStdString());
        // Text and memo columns take only strings, and OLE columns take only Null.
        QByteArray &data = variable[size_t(table.varIndex[size_t(i)])];
        if (column.type == ColumnType::Text) {
            if (text->size() > column.maxChars)
                throw WriteError(("text too long for " + describe(column)).toStdString());
            data = encodeJetText(*text, column.compressed);
        } else {
            // Memos over 1024 characters are stored plain, even in a compressed column.
            const bool compress = column.compressed && text->size() <= kCompressibleMemoChars;
            data = encodeMemo(encodeJetText(*text, compress));
        }
    }

    QByteArray row;
    append16(row, quint32(count));
    row.append(fixed);
    std::vector<int> starts;
    for (const QByteArray &data : variable) {
        starts.push_back(int(row.size()));
        row.append(data);
    }
    if (table.varCount > 0) {
        append16(row, quint32(row.size())); // end of the variable data
        // Value starts follow in reverse column order, the last variable column first.
        for (int i = table.varCount - 1; i >= 0; --i)
            append16(row, quint32(starts[size_t(i)]));
        append16(row, quint32(table.varCount));
    }
    row.append(mask);
    return row;
}

// A memo field in a row is a 12-byte header: the stored length with the placement flag in its top
// byte (0x80 inline, 0x40 one long-value row, none for a chain), a row pointer, and four zero
// bytes. For inline memos the bytes follow the header. Auto picks inline up to 128 bytes, one row
// up to 4080 and a chain beyond that. An empty memo is always inline.
QByteArray Jet4Writer::encodeMemo(const QByteArray &stored)
{
    const int length = int(stored.size());
    MemoPlacement placement = memoPlacement_;
    // An empty memo is only ever its header; a reader would find no piece to read elsewhere.
    if (placement == MemoPlacement::Auto || length == 0)
        placement = length <= kAutoInlineLimit ? MemoPlacement::Inline
                    : length <= kMaxRowSize    ? MemoPlacement::SinglePage
                                               : MemoPlacement::Chain;
    if (placement == MemoPlacement::SinglePage && length > kMaxRowSize)
        throw WriteError("memo too long for one page");
    // The length must stay below 2^24 so that it does not reach the flag byte.
    if (length >= (1 << 24))
        throw WriteError("memo too long");

    QByteArray header;
    if (placement == MemoPlacement::Inline) {
        append32(header, quint32(length) | 0x80000000u);
        append32(header, 0);
        append32(header, 0);
        return header + stored;
    }
    quint32 pointer = 0;
    if (placement == MemoPlacement::SinglePage) {
        pointer = storeLongValueRow(stored);
        append32(header, quint32(length) | 0x40000000u);
    } else {
        // Each piece on a page of its own, written at once; the pages are numbered first so
        // that every piece can name the next.
        const int pieces = std::max(1, (length + kChainChunk - 1) / kChainChunk);
        // 10000 bytes make three pieces of 4076, 4076 and 1848 bytes, on three consecutive pages
        // allotted here.
        std::vector<quint32> pages;
        for (int i = 0; i < pieces; ++i)
            pages.push_back(allocatePage());
        for (int i = 0; i < pieces; ++i) {
            QByteArray row;
            // Each piece starts with a pointer to row 0 of the next piece's page; the last piece
            // has 0.
            append32(row, i + 1 < pieces ? pages[size_t(i) + 1] << 8 : 0);
            row.append(stored.mid(qsizetype(i) * kChainChunk, kChainChunk));
            PageBuilder page(0, true);
            page.add(row);
            writePage(pages[size_t(i)], page.page);
        }
        pointer = pages[0] << 8;
        append32(header, quint32(length));
    }
    append32(header, pointer);
    append32(header, 0);
    return header;
}

// Stores a memo on the current long-value page (several memos share one) and points at it.
quint32 Jet4Writer::storeLongValueRow(const QByteArray &row)
{
    if (longValuePage_ && !longValuePage_->fits(int(row.size()))) {
        writePage(longValuePageNumber_, longValuePage_->page);
        longValuePage_.reset();
    }
    if (!longValuePage_) {
        longValuePageNumber_ = allocatePage();
        longValuePage_ = std::make_unique<PageBuilder>(0, true);
    }
    const int index = longValuePage_->add(row);
    // Memos share this page until one no longer fits, so pointers from different rows can name the
    // same page.
    return (longValuePageNumber_ << 8) | quint32(index);
}

// Pages come in ascending order, because they are listed as they are allotted. If they span fewer
// than 472 page numbers, the row takes the 64-byte inline form: type 0, the first page, and bit n
// set for page first + n. Pages 5, 6 and 9 give start 5 and a first bitmap byte of 0x13. Otherwise
// the row has type 1 and one 4-byte pointer for each 32736-page stretch up to the last page, with
// 0 where no page falls. Those map pages are allotted and written here, and the row is padded to
// at least 64 bytes.
QByteArray Jet4Writer::usageMapRow(const std::vector<quint32> &pages)
{
    QByteArray row;
    if (pages.empty() || pages.back() - pages.front() < quint32(kInlineMapBytes * 8)) {
        // Map kept in the row: a start page and one bit per page from there.
        const quint32 start = pages.empty() ? 0 : pages.front();
        row.append('\0');
        append32(row, start);
        QByteArray bits(kInlineMapBytes, '\0');
        for (quint32 page : pages)
            bits[int((page - start) / 8)] = char(bits[int((page - start) / 8)] | (1 << ((page - start) % 8)));
        return row + bits;
    }
    // Map on pages of their own: the row lists them, each covering a fixed stretch of pages.
    const quint32 mapPages = pages.back() / kBitsPerMapPage + 1;
    // Map page k covers page numbers from 32736 * k upwards, so a last page of 40000 needs two map
    // pages.
    std::vector<QByteArray> maps(mapPages);
    for (quint32 page : pages) {
        QByteArray &map = maps[page / kBitsPerMapPage];
        if (map.isEmpty()) {
            map = QByteArray(kPageSize, '\0');
            map[0] = 0x05;
            map[1] = 0x01;
        }
        const quint32 bit = page % kBitsPerMapPage;
        map[int(4 + bit / 8)] = char(map[int(4 + bit / 8)] | (1 << (bit % 8)));
    }
    row.append('\x01');
    for (QByteArray &map : maps) {
        if (map.isEmpty()) {
            append32(row, 0);
            continue;
        }
        const quint32 number = allocatePage();
        writePage(number, map);
        append32(row, number);
    }
    while (row.size() < 64)
        append32(row, 0);
    return row;
}

// Bytes 16, 20 and 24 hold the live row count, the next auto-increment value and whether the table
// has one. Bytes 41 to 46 hold the column counts, and bytes 55 and 59 the two usage-map pointers.
// Column entries of 25 bytes follow from byte 63: type, column number at 5 and 9, variable index
// at 7, flags at 15 (0x01 fixed, then 0x04 auto-increment or 0x02), compression at 16, fixed
// offset at 21 and length at 23. For text the length is twice the characters, so 15 characters
// give 30.
QByteArray Jet4Writer::tableDefinitionPage(const Table &table, quint32 usedMapPointer,
                                            quint32 freeMapPointer) const
{
    const auto &columns = table.def.columns;
    QByteArray page(kPageSize, '\0');
    page[0] = 0x02;
    page[1] = 0x01;
    put32(page, 16, quint32(table.rows));
    put32(page, 20, table.hasAuto ? quint32(table.nextAuto) : 0);
    page[24] = table.hasAuto ? 1 : 0;
    page[40] = table.system ? 0x53 : 0x4E;
    put16(page, 41, quint32(columns.size()));
    put16(page, 43, quint32(table.varCount));
    put16(page, 45, quint32(columns.size()));
    put32(page, 55, usedMapPointer);
    put32(page, 59, freeMapPointer);

    int at = 63;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnDef &column = columns[i];
        const bool isFixed = fixedSize(column.type) > 0;
        const bool isText = column.type == ColumnType::Text || column.type == ColumnType::Memo;
        page[at] = char(column.type);
        put16(page, at + 5, quint32(i));
        put16(page, at + 7, isFixed ? 0 : quint32(table.varIndex[size_t(i)]));
        put16(page, at + 9, quint32(i));
        put16(page, at + 11, isText ? 0x409 : 0);
        quint8 flags = isFixed ? 0x01 : 0x00;
        flags |= column.autoIncrement ? 0x04 : 0x02;
        page[at + 15] = char(flags);
        page[at + 16] = char(isText && column.compressed ? 0x01 : 0x00);
        put16(page, at + 21, isFixed ? quint32(table.fixedOffset[size_t(i)]) : 0);
        const int length = column.type == ColumnType::Text ? column.maxChars * 2
                                                            : fixedSize(column.type);
        put16(page, at + 23, quint32(length));
        at += 25;
    }
    // Names are read like values: one beginning with U+FEFF must not start with a bare marker.
    for (const ColumnDef &column : columns) {
        const QByteArray name = encodeJetText(column.name, false);
        put16(page, at, quint32(name.size()));
        at += 2;
        std::memcpy(page.data() + at, name.constData(), size_t(name.size()));
        at += int(name.size());
    }
    put16(page, at, 0xFFFF); // no per-column usage maps
    at += 2;
    // The used length at byte 8 and the free space at byte 2 are known only once the names are
    // placed, so they are written last.
    put32(page, 8, quint32(at));
    put16(page, 2, quint32(kPageSize - at - 8));
    return page;
}

// writePage never masks page 0 as a whole; only its block from 0x18 is masked, under a fixed key,
// and that block carries the database key the other pages use.
void Jet4Writer::writeHeaderPage()
{
    QByteArray page(kPageSize, '\0');
    page[1] = 0x01;
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = 0x01; // Jet 4

    // The block from 0x18 is stored masked with a fixed RC4 key; unmasked it holds the code
    // page, the database key (0: no page encryption), an empty password and the sort order.
    QByteArray block(128, '\0');
    put16(block, 0x3C - 0x18, 1252);
    put32(block, 0x3E - 0x18, databaseKey_);
    put32(block, 0x6E - 0x18, 0x409);
    static const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    const QByteArray masked = rc4(block, key);
    std::memcpy(page.data() + 0x18, masked.constData(), size_t(masked.size()));
    writePage(0, page);
}

// The order matters. Catalog rows are added first, since they may open new catalog pages. The open
// data, overflow and long-value pages are written next. The usage maps can then list every page,
// and may allot map pages of their own. Definitions follow with final row counts and map pointers,
// and the header comes last. The size check confirms that every allotted page was written.
void Jet4Writer::finish()
{
    if (finished_)
        throw WriteError("the file is already finished");
    Table &catalog = *tables_[0];
    auto catalogRow = [&](quint32 id, const QString &name, qint64 flags) {
        appendRow(catalog, encodeRow(catalog, {qint64(id), qint64(0x0F000001), name, qint64(1),
                                               flags, Value()}));
    };
    // Each catalog row names a table by its definition page number; MSysObjects names itself with
    // page 2.
    catalogRow(kCatalogPage, QStringLiteral("MSysObjects"), qint64(qint32(0x80000002u)));
    for (size_t i = 1; i < tables_.size(); ++i)
        catalogRow(tables_[i]->definitionPage, tables_[i]->def.name, 0);

    for (auto &table : tables_) {
        flushDataPage(*table);
        if (table->overflow)
            writePage(table->overflowNumber, table->overflow->page);
    }
    if (longValuePage_) {
        writePage(longValuePageNumber_, longValuePage_->page);
        longValuePage_.reset();
    }

    PageBuilder maps(0, false);
    for (auto &table : tables_) {
        // Table i's maps are rows 2i and 2i+1 of page 1, so the catalog's used map is pointer
        // 0x100 and its free map 0x101. The free map is always empty.
        const int used = maps.add(usageMapRow(table->dataPages));
        const int free = maps.add(usageMapRow({}));
        writePage(table->definitionPage,
                  tableDefinitionPage(*table, (kUsageMapPage << 8) | quint32(used),
                                      (kUsageMapPage << 8) | quint32(free)));
    }
    writePage(kUsageMapPage, maps.page);
    writeHeaderPage();

    if (!file_.flush() || file_.error() != QFileDevice::NoError
        || file_.size() != qint64(pageCount_) * kPageSize)
        throw WriteError(QStringLiteral("cannot write %1: %2").arg(tempPath_, file_.errorString())
                             .toStdString());
    file_.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(tempPath_.toStdU16String()),
                            std::filesystem::path(path_.toStdU16String()), error);
    if (error)
        throw WriteError(QStringLiteral("cannot rename %1 to %2: %3")
                             .arg(tempPath_, path_, QString::fromStdString(error.message()))
                             .toStdString());
    // Set only after the rename succeeds, so a failure anywhere in finish leaves the destructor to
    // delete the temporary file.
    finished_ = true;
}

} // namespace mdbwriter
