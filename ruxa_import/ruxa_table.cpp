#include "ruxa_import/ruxa_table.h"

#include "platform/codec/windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cstring>
#include <deque>
#include <optional>

#include <mdbtools.h>

namespace ruxa {

namespace {

// The columns in table order with the kind each must have.
struct ColumnSpec {
    const char *name;
    int type;
    const char *kindName;
};

constexpr std::array<ColumnSpec, 20> kColumns{{
    {"log_id", MDB_LONGINT, "Long Integer"},
    {"log_serial", MDB_INT, "Integer"},
    {"log_count", MDB_INT, "Integer"},
    {"log_switch_id", MDB_TEXT, "Text"},
    {"log_switch_sens", MDB_TEXT, "Text"},
    {"log_switch_lra", MDB_TEXT, "Text"},
    {"log_time", MDB_DATETIME, "Datum/Uhrzeit"},
    {"log_temp", MDB_DOUBLE, "Double"},
    {"log_rate", MDB_INT, "Integer"},
    {"log_values", MDB_MEMO, "Memo"},
    {"log_maxvalue", MDB_DOUBLE, "Double"},
    {"log_comment", MDB_TEXT, "Text"},
    {"log_offset", MDB_DOUBLE, "Double"},
    {"log_end", MDB_DOUBLE, "Double"},
    {"log_dist", MDB_DOUBLE, "Double"},
    {"log_area", MDB_DOUBLE, "Double"},
    {"log_slipforce", MDB_DOUBLE, "Double"},
    {"log_slipfrom", MDB_DOUBLE, "Double"},
    {"log_slipto", MDB_DOUBLE, "Double"},
    {"log_avg", MDB_DOUBLE, "Double"},
}};

enum Column {
    LogId, LogSerial, LogCount, LogSwitchId, LogSwitchSens, LogSwitchLra, LogTime, LogTemp,
    LogRate, LogValues, LogMaxvalue, LogComment, LogOffset, LogEnd, LogDist, LogArea,
    LogSlipforce, LogSlipfrom, LogSlipto, LogAvg
};

const char *typeName(int type)
{
    switch (type) {
    case MDB_BOOL: return "Ja/Nein";
    case MDB_BYTE: return "Byte";
    case MDB_INT: return "Integer";
    case MDB_LONGINT: return "Long Integer";
    case MDB_MONEY: return "Währung";
    case MDB_FLOAT: return "Single";
    case MDB_DOUBLE: return "Double";
    case MDB_DATETIME: return "Datum/Uhrzeit";
    case MDB_BINARY: return "Binär";
    case MDB_TEXT: return "Text";
    case MDB_OLE: return "OLE-Objekt";
    case MDB_MEMO: return "Memo";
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

constexpr int kPageSize = 4096;     // Jet 4
constexpr int kRowListOffset = 14;  // data page: type, 1, free space, table, unknown, count
constexpr quint16 kDeletedRow = 0x8000;
constexpr quint16 kMovedRow = 0x4000;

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

// Where the bytes of each of the twenty values of one row lie (null: no bytes).
struct RowFields {
    std::array<const unsigned char *, 20> data{};
    std::array<int, 20> length{};
};

struct RuxaTable::Impl {
    QString path;
    MdbHandle *mdb = nullptr;
    MdbTableDef *table = nullptr;
    std::array<MdbColumn *, 20> columns{};
    QByteArray memo;    // reused buffer of the memo's stored bytes
    bool atEnd = false; // libmdb starts over after its last row; we stay at the end

    // Our own copy of the data page libmdb is on, to see the flags of every row place:
    // libmdb 1.0 mixes up the flags, handing out deleted rows and skipping moved ones.
    QFile file;
    QByteArray page;
    quint32 pageNumber = 0;
    int nextSlot = 0;
    std::deque<RuxaLogRow> ready;

    ~Impl()
    {
        if (table)
            mdb_free_tabledef(table);
        if (mdb)
            mdb_close(mdb);
    }

    [[noreturn]] void fail(const QString &reason) const
    {
        throw RuxaTableError(QStringLiteral("Ruxa-Datenbank \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(path), reason).toStdString());
    }
    [[noreturn]] void unreadable() const
    {
        fail(QStringLiteral("Die Tabelle \"log\" kann nicht gelesen werden."));
    }

    QByteArray readPage(quint32 number)
    {
        QByteArray bytes(kPageSize, '\0');
        if (!file.seek(qint64(number) * kPageSize) || file.read(bytes.data(), kPageSize) != kPageSize)
            unreadable();
        return bytes;
    }

    // Flags and bounds of row place `slot` of a data page.
    static bool slotBounds(const QByteArray &bytes, int slot, int &start, int &end, quint16 &flags)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        const int rows = qFromLittleEndian<quint16>(p + 12);
        if (slot < 0 || slot >= rows)
            return false;
        const quint16 raw = qFromLittleEndian<quint16>(p + kRowListOffset + 2 * slot);
        flags = raw & 0xE000;
        start = raw & 0x1FFF;
        end = slot == 0 ? kPageSize : qFromLittleEndian<quint16>(p + kRowListOffset + 2 * (slot - 1)) & 0x1FFF;
        return start < end && end <= kPageSize && start >= kRowListOffset;
    }

    // The fields of the current row as libmdb found them.
    RowFields fetchedFields() const
    {
        RowFields fields;
        for (size_t i = 0; i < columns.size(); ++i) {
            const MdbColumn *col = columns[i];
            const int length = col->cur_value_len;
            if (length > 0 && col->cur_value_start >= 0
                && size_t(col->cur_value_start) + size_t(length) <= sizeof mdb->pg_buf) {
                fields.data[i] = mdb->pg_buf + col->cur_value_start;
                fields.length[i] = length;
            }
        }
        return fields;
    }

    // The fields of a Jet 4 row in `bytes` [start, end): the count of columns, the fixed
    // values, the variable ones, their offsets listed backwards before the Null mask.
    RowFields crackRow(const QByteArray &bytes, int start, int end) const
    {
        const auto *row = reinterpret_cast<const unsigned char *>(bytes.constData()) + start;
        const int size = end - start;
        if (size < 3)
            unreadable();
        const int count = qFromLittleEndian<quint16>(row);
        const int maskSize = (count + 7) / 8;
        const unsigned char *mask = row + size - maskSize;
        if (maskSize >= size)
            unreadable();
        int varCount = 0;
        const bool hasVariable = table->num_var_cols > 0;
        if (hasVariable) {
            if (size < maskSize + 4)
                unreadable();
            varCount = qFromLittleEndian<quint16>(row + size - maskSize - 2);
            if (size < maskSize + 4 + 2 * varCount)
                unreadable();
        }
        auto varOffset = [&](int index) { // index == varCount gives the end of the data
            return int(qFromLittleEndian<quint16>(row + size - maskSize - 4 - 2 * index));
        };
        RowFields fields;
        for (size_t i = 0; i < columns.size(); ++i) {
            const MdbColumn *col = columns[i];
            const int number = col->row_col_num;
            if (number >= count || !(mask[number / 8] & (1 << (number % 8))))
                continue;
            int from = 0;
            int to = 0;
            if (col->is_fixed) {
                from = 2 + col->fixed_offset;
                to = from + col->col_size;
            } else {
                if (!hasVariable || int(col->var_col_num) >= varCount)
                    continue;
                from = varOffset(int(col->var_col_num));
                to = varOffset(int(col->var_col_num) + 1);
            }
            if (from < 2 || to < from || to > size - maskSize)
                unreadable();
            fields.data[i] = row + from;
            fields.length[i] = to - from;
        }
        return fields;
    }

    // A moved row: its place holds a pointer to the row on another page.
    void queueMoved(const QByteArray &bytes, int start, int end)
    {
        if (end - start < 4)
            unreadable();
        const quint32 pointer = qFromLittleEndian<quint32>(bytes.constData() + start);
        const QByteArray target = readPage(pointer >> 8);
        int from = 0;
        int to = 0;
        quint16 flags = 0;
        if (target[0] != 0x01 || !slotBounds(target, int(pointer & 0xFF), from, to, flags) || flags)
            unreadable();
        ready.emplace_back();
        buildRow(crackRow(target, from, to), ready.back());
    }

    // Row places of the page libmdb passed over, before `slot` (all when -1): a moved row
    // among them is read here, in its place in the table order.
    void passOver(int slot)
    {
        if (page.isEmpty())
            return;
        const int rows = qFromLittleEndian<quint16>(page.constData() + 12);
        const int last = slot < 0 ? rows : slot;
        for (; nextSlot < last; ++nextSlot) {
            int start = 0;
            int end = 0;
            quint16 flags = 0;
            if (slotBounds(page, nextSlot, start, end, flags) && (flags & kMovedRow)
                && !(flags & kDeletedRow))
                queueMoved(page, start, end);
        }
    }

    // Reads rows through libmdb until at least one is ready or the table ends.
    void fill()
    {
        while (ready.empty() && !atEnd) {
            if (!mdb_fetch_row(table)) {
                passOver(-1);
                atEnd = true;
                break;
            }
            const quint32 number = table->cur_phys_pg;
            const int slot = int(table->cur_row) - 1;
            const bool newPage = number != pageNumber || page.isEmpty();
            const QByteArray bytes = newPage ? readPage(number) : page;
            int start = 0;
            int end = 0;
            quint16 flags = 0;
            if (!slotBounds(bytes, slot, start, end, flags))
                unreadable();
            // Take libmdb's values before anything else: reading long values may reuse its
            // page buffers. Deleted rows are not read at all; their bytes may be anything.
            std::optional<RuxaLogRow> fetched;
            if (!(flags & (kDeletedRow | kMovedRow))) {
                fetched.emplace();
                buildRow(fetchedFields(), *fetched);
            }
            if (newPage) {
                passOver(-1);
                page = bytes;
                pageNumber = number;
                nextSlot = 0;
            }
            passOver(slot);
            if (flags & kDeletedRow) {
                // not part of the table
            } else if (flags & kMovedRow) {
                queueMoved(page, start, end);
            } else {
                ready.push_back(std::move(*fetched));
            }
            nextSlot = slot + 1;
        }
    }

    static qint16 int16(const RowFields &f, Column c)
    {
        return f.length[c] >= 2 ? qFromLittleEndian<qint16>(f.data[c]) : 0;
    }
    static qint32 int32(const RowFields &f, Column c)
    {
        return f.length[c] >= 4 ? qFromLittleEndian<qint32>(f.data[c]) : 0;
    }
    static double float64(const RowFields &f, Column c)
    {
        if (f.length[c] < 8)
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(f.data[c]);
        double result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }
    static QString text(const RowFields &f, Column c)
    {
        return f.length[c] > 0 ? windows1252Text(decodeJetText(f.data[c], f.length[c])) : QString();
    }

    void buildRow(const RowFields &f, RuxaLogRow &row)
    {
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
        // Last: following long-value pages may reuse libmdb's page buffers.
        readMemo(f.data[LogValues], f.length[LogValues], row.log_id);
        row.log_values = memo.isEmpty()
            ? QByteArray()
            : windows1252Bytes(decodeJetText(reinterpret_cast<const unsigned char *>(memo.constData()),
                                             int(memo.size())));
    }

    // Reads the memo's stored bytes into `memo`, following long-value pages as needed.
    void readMemo(const unsigned char *bytes, int length, qint32 id)
    {
        const auto damaged = [&] {
            fail(QStringLiteral("Die Spalte \"log_values\" der Zeile mit log_id %1 ist beschädigt.")
                     .arg(id));
        };
        memo.clear();
        if (length < 12)
            return;
        const quint32 head = qFromLittleEndian<quint32>(bytes);
        const quint32 total = head & kMemoLengthMask;
        quint32 pointer = qFromLittleEndian<quint32>(bytes + 4);
        if (head & kMemoInline) {
            if (quint32(length - 12) < total)
                damaged();
            memo = QByteArray(reinterpret_cast<const char *>(bytes + 12), qsizetype(total));
            return;
        }
        // A damaged header must not make us allocate or loop without end: a memo is never
        // longer than the file, nor a chain longer than its pages.
        const qint64 pages = file.size() / kPageSize;
        if (qint64(total) > file.size())
            damaged();
        memo.reserve(qsizetype(total));
        const bool chained = !(head & kMemoSinglePage);
        for (qint64 pieces = 0; quint32(memo.size()) < total; ++pieces) {
            void *buffer = nullptr;
            int offset = 0;
            size_t size = 0;
            if (pointer == 0 || pieces > pages
                || mdb_find_pg_row(mdb, int(pointer), &buffer, &offset, &size) != 0)
                damaged();
            const char *row = static_cast<const char *>(buffer) + offset;
            if (chained) {
                if (size < 4)
                    damaged();
                pointer = qFromLittleEndian<quint32>(row);
                row += 4;
                size -= 4;
            } else {
                pointer = 0;
            }
            const size_t wanted = std::min(size, size_t(total) - size_t(memo.size()));
            memo.append(row, qsizetype(wanted));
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
    const QFileInfo info(path);
    if (!info.isFile())
        d.fail(QStringLiteral("Die Datei wurde nicht gefunden."));
    // libmdb accepts too much on its own: check the signature of a Jet database first.
    d.file.setFileName(path);
    if (!d.file.open(QIODevice::ReadOnly))
        d.fail(QStringLiteral("Die Datei kann nicht geöffnet werden (%1).").arg(d.file.errorString()));
    const QByteArray head = d.file.read(0x18);
    if (head.size() < 0x18 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
        || (head.mid(4, 15) != "Standard Jet DB" && head.mid(4, 15) != "Standard ACE DB")
        || d.file.size() < 4 * kPageSize)
        d.fail(QStringLiteral("Die Datei ist keine Access-Datenbank."));
    // Texts of Jet 3 files are 8-bit in the creating machine's code page, not UCS-2, and
    // their pages are half the size.
    if (head[0x14] == 0)
        d.fail(QStringLiteral("Access-97-Datenbanken (Jet 3) werden nicht unterstützt."));

    d.mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!d.mdb)
        d.fail(QStringLiteral("Die Datei ist keine lesbare Access-Datenbank."));
    if (!mdb_read_catalog(d.mdb, MDB_TABLE))
        d.fail(QStringLiteral("Der Katalog der Datenbank kann nicht gelesen werden."));
    MdbCatalogEntry *entry = mdb_get_catalogentry_by_name(d.mdb, "log");
    if (!entry || entry->object_type != MDB_TABLE)
        d.fail(QStringLiteral("Die Tabelle \"log\" fehlt."));
    d.table = mdb_read_table(entry);
    if (!d.table || !mdb_read_columns(d.table))
        d.unreadable();

    for (size_t i = 0; i < kColumns.size(); ++i) {
        const ColumnSpec &wanted = kColumns[i];
        MdbColumn *found = nullptr;
        for (guint c = 0; c < d.table->num_cols; ++c) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(d.table->columns, c));
            if (QString::fromUtf8(col->name).compare(QLatin1String(wanted.name), Qt::CaseInsensitive) == 0)
                found = col;
        }
        if (!found)
            d.fail(QStringLiteral("In der Tabelle \"log\" fehlt die Spalte \"%1\".")
                       .arg(QLatin1String(wanted.name)));
        if (found->col_type != wanted.type)
            d.fail(QStringLiteral("Die Spalte \"%1\" der Tabelle \"log\" hat den Typ %2 statt %3.")
                       .arg(QLatin1String(wanted.name), QString::fromUtf8(typeName(found->col_type)),
                            QString::fromUtf8(wanted.kindName)));
        d.columns[i] = found;
    }
    mdb_rewind_table(d.table);
}

RuxaTable::~RuxaTable() = default;

qint64 RuxaTable::rowCount() const
{
    return impl_->table->num_rows;
}

bool RuxaTable::next(RuxaLogRow &row)
{
    Impl &d = *impl_;
    d.fill();
    if (d.ready.empty())
        return false;
    row = std::move(d.ready.front());
    d.ready.pop_front();
    return true;
}

} // namespace ruxa
