#include "ruxa_import/ruxa_table.h"

#include "platform/codec/windows1252.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cstring>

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

struct RuxaTable::Impl {
    QString path;
    MdbHandle *mdb = nullptr;
    MdbTableDef *table = nullptr;
    std::array<MdbColumn *, 20> columns{};
    QByteArray memo; // reused buffer of the memo's stored bytes
    bool atEnd = false; // libmdb starts over after its last row; we stay at the end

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

    // The stored bytes of a value of the current row; empty for Null.
    const unsigned char *value(Column column, int &length) const
    {
        const MdbColumn *col = columns[size_t(column)];
        length = col->cur_value_len;
        if (length <= 0 || col->cur_value_start < 0
            || size_t(col->cur_value_start) + size_t(length) > sizeof mdb->pg_buf) {
            length = 0;
            return nullptr;
        }
        return mdb->pg_buf + col->cur_value_start;
    }

    qint16 int16(Column column) const
    {
        int length = 0;
        const unsigned char *bytes = value(column, length);
        return length >= 2 ? qFromLittleEndian<qint16>(bytes) : 0;
    }
    qint32 int32(Column column) const
    {
        int length = 0;
        const unsigned char *bytes = value(column, length);
        return length >= 4 ? qFromLittleEndian<qint32>(bytes) : 0;
    }
    double float64(Column column) const
    {
        int length = 0;
        const unsigned char *bytes = value(column, length);
        if (length < 8)
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(bytes);
        double result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }
    QString text(Column column) const
    {
        int length = 0;
        const unsigned char *bytes = value(column, length);
        return length > 0 ? windows1252Text(decodeJetText(bytes, length)) : QString();
    }

    // Reads the memo's stored bytes into `memo`, following long-value pages as needed.
    void readMemo(Column column)
    {
        memo.clear();
        int length = 0;
        const unsigned char *bytes = value(column, length);
        if (length < 12)
            return;
        const quint32 head = qFromLittleEndian<quint32>(bytes);
        const quint32 total = head & kMemoLengthMask;
        quint32 pointer = qFromLittleEndian<quint32>(bytes + 4);
        if (head & kMemoInline) {
            if (quint32(length - 12) < total)
                fail(QStringLiteral("Die Spalte \"log_values\" ist beschädigt."));
            memo = QByteArray(reinterpret_cast<const char *>(bytes + 12), qsizetype(total));
            return;
        }
        memo.reserve(qsizetype(total));
        const bool chained = !(head & kMemoSinglePage);
        // A chain can never have more pieces than bytes; this also ends a looping chain.
        for (quint32 pieces = 0; quint32(memo.size()) < total; ++pieces) {
            void *page = nullptr;
            int offset = 0;
            size_t size = 0;
            if (pointer == 0 || pieces > total
                || mdb_find_pg_row(mdb, int(pointer), &page, &offset, &size) != 0)
                fail(QStringLiteral("Die Spalte \"log_values\" ist beschädigt."));
            const char *row = static_cast<const char *>(page) + offset;
            if (chained) {
                if (size < 4)
                    fail(QStringLiteral("Die Spalte \"log_values\" ist beschädigt."));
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
        if (quint32(memo.size()) != total)
            fail(QStringLiteral("Die Spalte \"log_values\" ist beschädigt."));
    }
};

RuxaTable::RuxaTable(const QString &path) : impl_(std::make_unique<Impl>())
{
    Impl &d = *impl_;
    d.path = path;
    const QFileInfo info(path);
    if (!info.isFile())
        d.fail(QStringLiteral("Die Datei wurde nicht gefunden."));
    {
        // libmdb accepts too much on its own: check the signature of a Jet database first.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            d.fail(QStringLiteral("Die Datei kann nicht geöffnet werden (%1).").arg(file.errorString()));
        const QByteArray head = file.read(0x18);
        if (head.size() < 0x18 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
            || (head.mid(4, 15) != "Standard Jet DB" && head.mid(4, 15) != "Standard ACE DB")
            || file.size() < 4 * 4096)
            d.fail(QStringLiteral("Die Datei ist keine Access-Datenbank."));
    }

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
        d.fail(QStringLiteral("Die Tabelle \"log\" kann nicht gelesen werden."));

    for (size_t i = 0; i < kColumns.size(); ++i) {
        const ColumnSpec &spec = kColumns[i];
        MdbColumn *found = nullptr;
        for (guint c = 0; c < d.table->num_cols; ++c) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(d.table->columns, c));
            if (QString::fromUtf8(col->name).compare(QLatin1String(spec.name), Qt::CaseInsensitive) == 0)
                found = col;
        }
        if (!found)
            d.fail(QStringLiteral("In der Tabelle \"log\" fehlt die Spalte \"%1\".")
                       .arg(QLatin1String(spec.name)));
        if (found->col_type != spec.type)
            d.fail(QStringLiteral("Die Spalte \"%1\" der Tabelle \"log\" hat den Typ %2 statt %3.")
                       .arg(QLatin1String(spec.name), QString::fromUtf8(typeName(found->col_type)),
                            QString::fromUtf8(spec.kindName)));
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
    if (d.atEnd || !mdb_fetch_row(d.table)) {
        d.atEnd = true;
        return false;
    }
    row.log_id = d.int32(LogId);
    row.log_serial = d.int16(LogSerial);
    row.log_count = d.int16(LogCount);
    row.log_switch_id = d.text(LogSwitchId);
    row.log_switch_sens = d.text(LogSwitchSens);
    row.log_switch_lra = d.text(LogSwitchLra);
    row.log_time = d.float64(LogTime);
    row.log_temp = d.float64(LogTemp);
    row.log_rate = d.int16(LogRate);
    row.log_maxvalue = d.float64(LogMaxvalue);
    row.log_comment = d.text(LogComment);
    row.log_offset = d.float64(LogOffset);
    row.log_end = d.float64(LogEnd);
    row.log_dist = d.float64(LogDist);
    row.log_area = d.float64(LogArea);
    row.log_slipforce = d.float64(LogSlipforce);
    row.log_slipfrom = d.float64(LogSlipfrom);
    row.log_slipto = d.float64(LogSlipto);
    row.log_avg = d.float64(LogAvg);
    // Last: following long-value pages may reuse libmdb's page buffers.
    d.readMemo(LogValues);
    row.log_values = d.memo.isEmpty()
        ? QByteArray()
        : windows1252Bytes(decodeJetText(reinterpret_cast<const unsigned char *>(d.memo.constData()),
                                         int(d.memo.size())));
    return true;
}

} // namespace ruxa
