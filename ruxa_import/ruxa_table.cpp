#include "ruxa_import/ruxa_table.h"

#include "platform/codec/windows1252.h"
#include "ruxa_import/input_files.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace ruxa {

namespace {

// Jet column kinds as the table definition stores them.
enum JetType : int {
    JetBool = 0x01, JetByte = 0x02, JetInt = 0x03, JetLong = 0x04, JetMoney = 0x05,
    JetFloat = 0x06, JetDouble = 0x07, JetDateTime = 0x08, JetBinary = 0x09, JetText = 0x0A,
    JetOle = 0x0B, JetMemo = 0x0C
};

// The columns in table order with the kind each must have.
struct ColumnSpec {
    const char *name;
    int type;
    const char *kindName;
};

constexpr std::array<ColumnSpec, 20> kColumns{{
    {"log_id", JetLong, "Long Integer"},
    {"log_serial", JetInt, "Integer"},
    {"log_count", JetInt, "Integer"},
    {"log_switch_id", JetText, "Text"},
    {"log_switch_sens", JetText, "Text"},
    {"log_switch_lra", JetText, "Text"},
    {"log_time", JetDateTime, "Datum/Uhrzeit"},
    {"log_temp", JetDouble, "Double"},
    {"log_rate", JetInt, "Integer"},
    {"log_values", JetMemo, "Memo"},
    {"log_maxvalue", JetDouble, "Double"},
    {"log_comment", JetText, "Text"},
    {"log_offset", JetDouble, "Double"},
    {"log_end", JetDouble, "Double"},
    {"log_dist", JetDouble, "Double"},
    {"log_area", JetDouble, "Double"},
    {"log_slipforce", JetDouble, "Double"},
    {"log_slipfrom", JetDouble, "Double"},
    {"log_slipto", JetDouble, "Double"},
    {"log_avg", JetDouble, "Double"},
}};

enum Column {
    LogId, LogSerial, LogCount, LogSwitchId, LogSwitchSens, LogSwitchLra, LogTime, LogTemp,
    LogRate, LogValues, LogMaxvalue, LogComment, LogOffset, LogEnd, LogDist, LogArea,
    LogSlipforce, LogSlipfrom, LogSlipto, LogAvg
};

const char *typeName(int type)
{
    switch (type) {
    case JetBool: return "Ja/Nein";
    case JetByte: return "Byte";
    case JetInt: return "Integer";
    case JetLong: return "Long Integer";
    case JetMoney: return "Währung";
    case JetFloat: return "Single";
    case JetDouble: return "Double";
    case JetDateTime: return "Datum/Uhrzeit";
    case JetBinary: return "Binär";
    case JetText: return "Text";
    case JetOle: return "OLE-Objekt";
    case JetMemo: return "Memo";
    default: return "unbekannt";
    }
}

// Texts reduced to the characters Windows-1252 can store; plain ASCII needs no conversion.
bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString windows1252Text(const QString &text)
{
    return isAscii(text) ? text : platform::fromWindows1252(platform::toWindows1252(text));
}

QByteArray windows1252Bytes(const QString &text)
{
    return isAscii(text) ? text.toLatin1() : platform::toWindows1252(text);
}

// Jet 4 marks of a memo's 12-byte header: data in the row, or one row on a long-value page;
// neither means a chain of long-value rows, each starting with the pointer to the next.
constexpr quint32 kMemoInline = 0x80000000u;
constexpr quint32 kMemoSinglePage = 0x40000000u;
constexpr quint32 kMemoLengthMask = 0x3FFFFFFFu;
// A long-value page is a data page whose owner field holds these four letters.
constexpr char kLongValueOwner[] = "LVAL";

constexpr int kPageSize = 4096;       // Jet 4
constexpr quint32 kCatalogPage = 2;   // definition of MSysObjects
constexpr char kDataPage = 0x01;
constexpr char kDefinitionPage = 0x02;
constexpr int kRowListOffset = 14;    // data page: type, 1, free space, owner, unknown, count
constexpr int kMaxRowsPerPage = (kPageSize - kRowListOffset) / 2;
constexpr quint16 kDeletedRow = 0x8000;
constexpr quint16 kMovedRow = 0x4000;
constexpr quint16 kRowOffsetMask = 0x1FFF;

// Table definition (Jet 4): header fields, then 12 bytes per index, 25 per column, the names.
constexpr int kDefRowCount = 16;
constexpr int kDefVarColumns = 43;
constexpr int kDefColumnCount = 45;
constexpr int kDefRealIndexes = 51;
constexpr int kDefUsedPages = 55;
constexpr int kDefHeaderSize = 63;
constexpr int kDefIndexSize = 12;
constexpr int kDefColumnSize = 25;
constexpr int kDefMaxPages = 64;      // a definition of 255 columns takes about four

quint16 u16(const unsigned char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const unsigned char *p) { return qFromLittleEndian<quint32>(p); }
const unsigned char *bytesOf(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// Bounds and flags of row place `slot` of a data page: rows lie from the page's end downward
// in the order of the list, so a row ends where the one before it starts. False when the
// list or the offsets do not fit the page.
bool rowBounds(const QByteArray &page, int slot, int &start, int &end, quint16 &flags)
{
    if (page.size() != kPageSize)
        return false;
    const unsigned char *p = bytesOf(page);
    const int rows = u16(p + 12);
    if (rows > kMaxRowsPerPage || slot < 0 || slot >= rows)
        return false;
    const quint16 raw = u16(p + kRowListOffset + 2 * slot);
    flags = raw & (kDeletedRow | kMovedRow);
    start = raw & kRowOffsetMask;
    end = slot == 0 ? kPageSize : u16(p + kRowListOffset + 2 * (slot - 1)) & kRowOffsetMask;
    return start >= kRowListOffset + 2 * rows && start <= end && end <= kPageSize;
}

int rowsOnPage(const QByteArray &page)
{
    return std::min<int>(u16(bytesOf(page) + 12), kMaxRowsPerPage);
}

} // namespace

QString decodeJetText(const unsigned char *bytes, int length)
{
    QString text;
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // Compressed: one byte per character, a zero byte switches to two bytes and back.
        text.reserve(length - 2);
        bool oneByte = true;
        for (int i = 2; i < length;) {
            if (bytes[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                text.append(QChar(ushort(bytes[i])));
                ++i;
            } else {
                if (i + 1 >= length)
                    break;
                text.append(QChar(ushort(bytes[i] | (bytes[i + 1] << 8))));
                i += 2;
            }
        }
        return text;
    }
    text.resize(length / 2);
    QChar *out = text.data();
    for (int i = 0; i + 1 < length; i += 2)
        *out++ = QChar(ushort(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

void jetRc4(const unsigned char key[4], char *data, qsizetype size)
{
    unsigned char state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % 4]) & 0xFF;
        std::swap(state[i], state[j]);
    }
    for (qsizetype n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        data[n] = char(static_cast<unsigned char>(data[n]) ^ state[(state[i] + state[j]) & 0xFF]);
    }
}

namespace {

// One column of a table definition, as far as reading its values needs.
struct JetColumn {
    QString name;
    int type = 0;
    bool fixed = false;
    int fixedOffset = 0;
    int size = 0;
    int varIndex = 0;
    int rowNumber = 0; // its bit in the Null mask
};

struct JetTable {
    quint32 definitionPage = 0;
    qint64 rowCount = 0;
    bool hasVariable = false;
    std::vector<JetColumn> columns;
    std::vector<quint32> dataPages; // in table order, as the usage map lists them

    const JetColumn *column(const char *name) const
    {
        const QLatin1String wanted(name);
        for (const JetColumn &c : columns)
            if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
};

// Where the bytes of each wanted value of one row lie (null: no bytes).
template <size_t N>
struct RowFields {
    std::array<const unsigned char *, N> data{};
    std::array<int, N> length{};
};

// A structure of the file is damaged; the caller words the message.
struct Damaged {};

// Pages of a Jet 4 file, read through a bounds-checked copy; every count, offset and pointer
// is checked against the page and the file before it is used.
class JetFile {
public:
    // Opens the database through the file layer (no link, pipe, device or second name; at
    // most the size a Jet 4 file can have). Throws platform::FileError.
    void open(const QString &path)
    {
        file_ = platform::openForReading(path, kRuxaDatabaseMaxSize);
        pages_ = quint32(std::min<qint64>(file_->size() / kPageSize, 0xFFFFFF + 1));
    }
    QFile &file() { return *file_; }
    quint32 pageCount() const { return pages_; }

    // The header page's block from 0x18 is masked with a fixed key; unmasked, it holds at 0x3E
    // the key of an encoded database (0: pages are stored plain).
    void readKey(const QByteArray &header)
    {
        static const unsigned char mask[4] = {0xC7, 0xDA, 0x39, 0x6B};
        QByteArray block = header.mid(0x18, 128);
        if (block.size() < 0x3E - 0x18 + 4)
            return;
        jetRc4(mask, block.data(), block.size());
        key_ = u32(bytesOf(block) + (0x3E - 0x18));
    }

    // Reads page `number` into `page`; throws Damaged for one beyond the file.
    void read(quint32 number, QByteArray &page)
    {
        if (number >= pages_)
            throw Damaged{};
        if (page.size() != kPageSize)
            page.resize(kPageSize);
        if (!file_->seek(qint64(number) * kPageSize) || file_->read(page.data(), kPageSize) != kPageSize)
            throw Damaged{};
        if (key_ != 0 && number != 0) {
            const quint32 pageKey = key_ ^ number;
            const unsigned char key[4] = {quint8(pageKey), quint8(pageKey >> 8), quint8(pageKey >> 16),
                                          quint8(pageKey >> 24)};
            jetRc4(key, page.data(), kPageSize);
        }
    }

    // The bytes [start, end) of the row a pointer (page << 8 | row) names on a data page.
    void row(quint32 pointer, QByteArray &page, int &start, int &end, quint16 &flags)
    {
        read(pointer >> 8, page);
        if (page[0] != kDataPage || !rowBounds(page, int(pointer & 0xFF), start, end, flags))
            throw Damaged{};
    }

    // The definition of the table whose first definition page is `number`: its columns and
    // the data pages its usage map lists.
    JetTable table(quint32 number)
    {
        QByteArray def;
        QByteArray page;
        std::vector<quint32> seen;
        for (quint32 next = number; next != 0;) {
            if (seen.size() >= size_t(kDefMaxPages) || std::find(seen.begin(), seen.end(), next) != seen.end())
                throw Damaged{};
            seen.push_back(next);
            read(next, page);
            if (page[0] != kDefinitionPage)
                throw Damaged{};
            def.append(seen.size() == 1 ? page : page.mid(8));
            next = u32(bytesOf(page) + 4);
        }
        const unsigned char *d = bytesOf(def);
        const qsizetype size = def.size();
        JetTable table;
        table.definitionPage = number;
        table.rowCount = u32(d + kDefRowCount);
        const int columnCount = u16(d + kDefColumnCount);
        table.hasVariable = u16(d + kDefVarColumns) > 0;
        const qint64 realIndexes = u32(d + kDefRealIndexes);
        const qint64 columnsAt = kDefHeaderSize + realIndexes * kDefIndexSize;
        qint64 namesAt = columnsAt + qint64(columnCount) * kDefColumnSize;
        if (realIndexes > 1000 || namesAt > size)
            throw Damaged{};
        for (int i = 0; i < columnCount; ++i) {
            const unsigned char *c = d + columnsAt + qint64(i) * kDefColumnSize;
            JetColumn column;
            column.type = c[0];
            column.varIndex = u16(c + 7);
            column.rowNumber = u16(c + 9);
            column.fixed = c[15] & 0x01;
            column.fixedOffset = u16(c + 21);
            column.size = u16(c + 23);
            if (namesAt + 2 > size)
                throw Damaged{};
            const int nameBytes = u16(d + namesAt);
            namesAt += 2;
            if (namesAt + nameBytes > size)
                throw Damaged{};
            column.name = decodeJetText(d + namesAt, nameBytes);
            namesAt += nameBytes;
            table.columns.push_back(std::move(column));
        }
        usedPages(u32(d + kDefUsedPages), table);
        return table;
    }

private:
    // The data pages of a table from its usage map: a bitmap in the map's row starting at a
    // given page, or a list of map pages whose bitmaps each cover a fixed stretch of pages.
    void usedPages(quint32 mapPointer, JetTable &table)
    {
        QByteArray page;
        int start = 0;
        int end = 0;
        quint16 flags = 0;
        row(mapPointer, page, start, end, flags);
        const unsigned char *map = bytesOf(page) + start;
        const int size = end - start;
        if (size < 1)
            throw Damaged{};
        if (map[0] == 0) {
            if (size < 5)
                throw Damaged{};
            const quint32 first = u32(map + 1);
            for (int bit = 0; bit < (size - 5) * 8; ++bit)
                if (map[5 + bit / 8] & (1 << (bit % 8)))
                    table.dataPages.push_back(usedPage(quint64(first) + quint64(bit)));
        } else if (map[0] == 1) {
            constexpr quint32 kBitsPerPage = (kPageSize - 4) * 8;
            const std::vector<quint32> mapPages = [&] {
                std::vector<quint32> list;
                for (int at = 1; at + 4 <= size; at += 4)
                    list.push_back(u32(map + at));
                return list;
            }();
            QByteArray bitmap;
            for (size_t i = 0; i < mapPages.size(); ++i) {
                if (mapPages[i] == 0)
                    continue;
                read(mapPages[i], bitmap);
                const quint64 base = quint64(i) * kBitsPerPage;
                const unsigned char *bits = bytesOf(bitmap) + 4;
                for (quint32 bit = 0; bit < kBitsPerPage; ++bit)
                    if (bits[bit / 8] & (1 << (bit % 8)))
                        table.dataPages.push_back(usedPage(base + bit));
            }
        } else {
            throw Damaged{};
        }
    }

    // A page the usage map marks as the table's: one past the file's end means the file was
    // cut short, and reading on would quietly lose that page's rows.
    quint32 usedPage(quint64 number) const
    {
        if (number >= pages_)
            throw Damaged{};
        return quint32(number);
    }

    std::unique_ptr<QFile> file_;
    quint32 pages_ = 0;
    quint32 key_ = 0;
};

// The live rows of a table in table order: the data pages its usage map lists (pages of
// other owners skipped), each page's row places in order. A deleted place is skipped; a moved
// one holds a pointer to the row's bytes elsewhere, followed there (also over several
// pointers) whatever the flags of the place it lands on say, since Jet marks such rows
// deleted so that the scan does not meet them twice.
template <size_t N>
class RowScan {
public:
    RowScan(JetFile &file, const JetTable &table, const std::array<const JetColumn *, N> &columns)
        : file_(file), table_(table), columns_(columns)
    {
    }

    // The next live row's fields; false at the end. Throws Damaged.
    bool next(RowFields<N> &fields)
    {
        for (;;) {
            if (slot_ >= rows_) {
                if (pageIndex_ >= table_.dataPages.size())
                    return false;
                file_.read(table_.dataPages[pageIndex_++], page_);
                if (page_[0] != kDataPage || u32(bytesOf(page_) + 4) != table_.definitionPage) {
                    rows_ = 0;
                    continue;
                }
                rows_ = rowsOnPage(page_);
                slot_ = 0;
            }
            int start = 0;
            int end = 0;
            quint16 flags = 0;
            if (!rowBounds(page_, slot_++, start, end, flags))
                throw Damaged{};
            if (flags & kDeletedRow)
                continue;
            if (!(flags & kMovedRow)) {
                fields = crack(page_, start, end);
                return true;
            }
            follow(start, end);
            fields = crack(target_, targetStart_, targetEnd_);
            return true;
        }
    }

private:
    // Follows the pointer in [start, end) of the current page, and any pointer it reaches,
    // to a row; a pointer that leaves the file, loops, names no row or a page of another
    // table is damage.
    void follow(int start, int end)
    {
        visited_.clear();
        const QByteArray *from = &page_;
        for (;;) {
            if (end - start < 4)
                throw Damaged{};
            const quint32 pointer = u32(bytesOf(*from) + start);
            if (!visited_.insert(pointer).second)
                throw Damaged{};
            quint16 flags = 0;
            file_.row(pointer, target_, start, end, flags);
            if (u32(bytesOf(target_) + 4) != table_.definitionPage)
                throw Damaged{};
            // A further pointer is a place of just its four bytes flagged moved; anything
            // else is the row, whatever its flags say.
            if (!(flags & kMovedRow) || end - start != 4) {
                targetStart_ = start;
                targetEnd_ = end;
                return;
            }
            from = &target_;
        }
    }

    // The fields of a Jet 4 row in `bytes` [start, end): the count of columns, the fixed
    // values, the variable ones, their offsets listed backwards before the Null mask.
    RowFields<N> crack(const QByteArray &bytes, int start, int end) const
    {
        const unsigned char *row = bytesOf(bytes) + start;
        const int size = end - start;
        if (size < 3)
            throw Damaged{};
        const int count = u16(row);
        const int maskSize = (count + 7) / 8;
        if (maskSize >= size)
            throw Damaged{};
        const unsigned char *mask = row + size - maskSize;
        int varCount = 0;
        if (table_.hasVariable) {
            if (size < maskSize + 4)
                throw Damaged{};
            varCount = u16(row + size - maskSize - 2);
            if (size < maskSize + 4 + 2 * varCount)
                throw Damaged{};
        }
        auto varOffset = [&](int index) { // index == varCount gives the end of the data
            return int(u16(row + size - maskSize - 4 - 2 * index));
        };
        RowFields<N> fields;
        for (size_t i = 0; i < N; ++i) {
            const JetColumn &col = *columns_[i];
            const int number = col.rowNumber;
            if (number >= count || !(mask[number / 8] & (1 << (number % 8))))
                continue;
            int from = 0;
            int to = 0;
            if (col.fixed) {
                from = 2 + col.fixedOffset;
                to = from + col.size;
            } else {
                if (!table_.hasVariable || col.varIndex >= varCount)
                    continue;
                from = varOffset(col.varIndex);
                to = varOffset(col.varIndex + 1);
            }
            if (from < 2 || to < from || to > size - maskSize)
                throw Damaged{};
            fields.data[i] = row + from;
            fields.length[i] = to - from;
        }
        return fields;
    }

    JetFile &file_;
    const JetTable &table_;
    std::array<const JetColumn *, N> columns_;
    size_t pageIndex_ = 0;
    int rows_ = 0;
    int slot_ = 0;
    QByteArray page_;
    QByteArray target_;
    int targetStart_ = 0;
    int targetEnd_ = 0;
    std::unordered_set<quint32> visited_;
};

} // namespace

struct RuxaTable::Impl {
    QString path;
    JetFile file;
    JetTable table;
    std::array<const JetColumn *, 20> columns{};
    std::unique_ptr<RowScan<20>> scan;
    QByteArray memo;     // reused buffer of the memo's stored bytes
    QByteArray memoPage; // reused buffer of a long-value page
    std::unordered_set<quint32> memoPieces; // the pieces of the memo being read

    [[noreturn]] void fail(const QString &reason) const
    {
        throw RuxaTableError(path, reason);
    }
    [[noreturn]] void unreadable() const
    {
        fail(QStringLiteral("Die Tabelle \"log\" kann nicht gelesen werden."));
    }

    [[noreturn]] void catalogUnreadable() const
    {
        fail(QStringLiteral("Der Katalog der Datenbank kann nicht gelesen werden."));
    }

    // The first definition page of table "log", from the catalog (MSysObjects).
    quint32 findLog()
    {
        try {
            const JetTable catalog = file.table(kCatalogPage);
            const JetColumn *id = catalog.column("Id");
            const JetColumn *name = catalog.column("Name");
            const JetColumn *type = catalog.column("Type");
            if (!id || !name || !type || id->type != JetLong || name->type != JetText
                || type->type != JetInt)
                catalogUnreadable();
            RowScan<3> rows(file, catalog, {id, name, type});
            RowFields<3> f;
            while (rows.next(f)) {
                // Type 1 is a table; the low 24 bits of the Id its definition page.
                if (f.length[0] < 4 || f.length[2] < 2 || (u16(f.data[2]) & 0x7F) != 1)
                    continue;
                if (decodeJetText(f.data[1], f.length[1]).compare(QLatin1String("log"), Qt::CaseInsensitive) == 0)
                    return u32(f.data[0]) & 0x00FFFFFFu;
            }
        } catch (const Damaged &) {
            catalogUnreadable();
        }
        fail(QStringLiteral("Die Tabelle \"log\" fehlt."));
    }

    static qint16 int16(const RowFields<20> &f, Column c)
    {
        return f.length[c] >= 2 ? qFromLittleEndian<qint16>(f.data[c]) : 0;
    }
    static qint32 int32(const RowFields<20> &f, Column c)
    {
        return f.length[c] >= 4 ? qFromLittleEndian<qint32>(f.data[c]) : 0;
    }
    static double float64(const RowFields<20> &f, Column c)
    {
        if (f.length[c] < 8)
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(f.data[c]);
        double result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }
    static QString text(const RowFields<20> &f, Column c)
    {
        return f.length[c] > 0 ? windows1252Text(decodeJetText(f.data[c], f.length[c])) : QString();
    }

    void buildRow(const RowFields<20> &f, RuxaLogRow &row)
    {
        // The memo first: when it is damaged, `row` still holds the last row read whole.
        readMemo(f.data[LogValues], f.length[LogValues], int32(f, LogId));
        row.log_id = int32(f, LogId);
        row.log_serial = int16(f, LogSerial);
        row.log_count = int16(f, LogCount);
        row.log_switch_id = text(f, LogSwitchId);
        row.log_switch_sens = text(f, LogSwitchSens);
        row.log_switch_lra = text(f, LogSwitchLra);
        row.log_time = float64(f, LogTime);
        row.log_temp = float64(f, LogTemp);
        row.log_rate = int16(f, LogRate);
        row.log_maxvalue = float64(f, LogMaxvalue);
        row.log_comment = text(f, LogComment);
        row.log_offset = float64(f, LogOffset);
        row.log_end = float64(f, LogEnd);
        row.log_dist = float64(f, LogDist);
        row.log_area = float64(f, LogArea);
        row.log_slipforce = float64(f, LogSlipforce);
        row.log_slipfrom = float64(f, LogSlipfrom);
        row.log_slipto = float64(f, LogSlipto);
        row.log_avg = float64(f, LogAvg);
        row.log_values = memo.isEmpty()
            ? QByteArray()
            : windows1252Bytes(decodeJetText(bytesOf(memo), int(memo.size())));
    }

    // Reads the memo's stored bytes into `memo`, following long-value pages as needed.
    void readMemo(const unsigned char *bytes, int length, qint32 id)
    {
        const auto damaged = [&] {
            fail(QStringLiteral("Die Tabelle \"log\" kann nicht gelesen werden (die Spalte \"log_values\" "
                                "der Zeile mit log_id %1 ist beschädigt).")
                     .arg(id));
        };
        memo.clear();
        if (length < 12)
            return;
        const quint32 head = u32(bytes);
        const quint32 total = head & kMemoLengthMask;
        quint32 pointer = u32(bytes + 4);
        if (head & kMemoInline) {
            if (quint32(length - 12) < total)
                damaged();
            memo = QByteArray(reinterpret_cast<const char *>(bytes + 12), qsizetype(total));
            return;
        }
        // A damaged header must not make us allocate or loop without end: a memo is never
        // longer than the file, grows only by the pieces really read, and a chain never
        // comes back to a piece it passed.
        if (qint64(total) > qint64(file.pageCount()) * kPageSize)
            damaged();
        memo.reserve(qsizetype(std::min<quint32>(total, 1u << 20)));
        const bool chained = !(head & kMemoSinglePage);
        memoPieces.clear();
        while (quint32(memo.size()) < total) {
            int start = 0;
            int end = 0;
            quint16 flags = 0;
            if (pointer == 0 || !memoPieces.insert(pointer).second)
                damaged();
            try {
                file.row(pointer, memoPage, start, end, flags);
            } catch (const Damaged &) {
                damaged();
            }
            // Long values live on pages of their own; a pointer to any other page would
            // take some table's row bytes for the memo.
            if (std::memcmp(memoPage.constData() + 4, kLongValueOwner, 4) != 0)
                damaged();
            const char *row = memoPage.constData() + start;
            qsizetype size = end - start;
            if (chained) {
                if (size < 4)
                    damaged();
                pointer = u32(reinterpret_cast<const unsigned char *>(row));
                row += 4;
                size -= 4;
            } else {
                pointer = 0;
            }
            memo.append(row, std::min<qsizetype>(size, qsizetype(total) - memo.size()));
            if (!chained)
                break;
        }
        // A chain ends with a null pointer; one that goes on has been damaged (or loops).
        if (quint32(memo.size()) != total || (chained && pointer != 0))
            damaged();
    }
};

RuxaTable::RuxaTable(const QString &path) : impl_(std::make_unique<Impl>())
{
    Impl &d = *impl_;
    d.path = path;
    try {
        d.file.open(path);
    } catch (const platform::FileError &e) {
        if (e.problem() == platform::FileProblem::Missing)
            d.fail(QStringLiteral("Die Datei wurde nicht gefunden."));
        d.fail(QStringLiteral("Die Datei kann nicht gelesen werden (%1).")
                   .arg(readProblemText(e, kRuxaDatabaseMaxSize)));
    }
    const QByteArray head = d.file.file().read(0x18 + 128);
    if (head.size() < 0x18 + 128 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
        || (head.mid(4, 15) != "Standard Jet DB" && head.mid(4, 15) != "Standard ACE DB")
        || d.file.pageCount() < 4)
        d.fail(QStringLiteral("Die Datei ist keine Access-Datenbank."));
    // Texts of Jet 3 files are 8-bit in the creating machine's code page, not UCS-2, and
    // their pages are half the size.
    if (head[0x14] == 0)
        d.fail(QStringLiteral("Access-97-Datenbanken (Jet 3) werden nicht unterstützt."));
    d.file.readKey(head);

    const quint32 logPage = d.findLog();
    try {
        d.table = d.file.table(logPage);
    } catch (const Damaged &) {
        d.unreadable();
    }
    for (size_t i = 0; i < kColumns.size(); ++i) {
        const ColumnSpec &wanted = kColumns[i];
        const JetColumn *found = d.table.column(wanted.name);
        if (!found)
            d.fail(QStringLiteral("In der Tabelle \"log\" fehlt die Spalte \"%1\".")
                       .arg(QLatin1String(wanted.name)));
        if (found->type != wanted.type)
            d.fail(QStringLiteral("Die Spalte \"%1\" der Tabelle \"log\" hat den Typ %2 statt %3.")
                       .arg(QLatin1String(wanted.name), QString::fromUtf8(typeName(found->type)),
                            QString::fromUtf8(wanted.kindName)));
        d.columns[i] = found;
    }
    d.scan = std::make_unique<RowScan<20>>(d.file, d.table, d.columns);
}

RuxaTable::~RuxaTable() = default;

qint64 RuxaTable::rowCount() const
{
    return impl_->table.rowCount;
}

bool RuxaTable::next(RuxaLogRow &row)
{
    Impl &d = *impl_;
    RowFields<20> fields;
    try {
        if (!d.scan->next(fields))
            return false;
    } catch (const Damaged &) {
        d.unreadable();
    }
    d.buildRow(fields, row);
    return true;
}

} // namespace ruxa
