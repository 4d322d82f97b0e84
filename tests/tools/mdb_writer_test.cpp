// The Jet 4 writer checked by mdbtools' own programs: the tables, the column kinds and every
// value written come back from mdb-tables, mdb-schema and mdb-export.
#include "tools/mdb_writer/description.h"
#include "tools/mdb_writer/jet4_writer.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using mdbwriter::ColumnDef;
using mdbwriter::ColumnType;
using mdbwriter::Jet4Writer;
using mdbwriter::MemoPlacement;
using mdbwriter::Value;
using mdbwriter::WriteError;

// gtest looks up PrintTo through the namespace of the printed type, so this overload sits in Qt's
// namespace. It prints a QString as quoted UTF-8 and cuts it to 200 characters plus "...", so a
// failing 30 000-character memo comparison stays readable.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.left(200).toStdString() << (text.size() > 200 ? "...\"" : "\"");
}
QT_END_NAMESPACE

namespace {

// Result of one external program run; exitCode stays -1 when the program did not start, timed out
// or crashed, so a caller can tell those cases from a real exit code.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program, feeds it the optional input on stdin and waits up to 60 s for it to finish.
// Stdout and stderr are read only after it exits and decoded as UTF-8.
ProgramRun run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    ProgramRun result;
    if (!process.waitForStarted(10000))
        return result;
    // An empty input writes nothing, but the write channel is still closed below.
    if (!input.isEmpty())
        process.write(input);
    // Closing stdin gives the program end of input; a program reading a description from "-" would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    // On timeout the process is killed and reaped before returning, so no child outlives the test;
    // the result keeps exitCode -1 and empty output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash reports -1 rather than whatever exitCode() holds for an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// mdb-export's CSV: quoted fields with doubled quotes, fields may hold line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    // One pass with a single state flag. Outside quotes, a comma ends a field, a newline ends a
    // row and a carriage return is dropped. Inside quotes every character is kept, including
    // newlines. Example: a,"b""c" followed by a newline gives one row ["a", "b\"c"].
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one quote character; the index skips
                // the second quote.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    // A lone quote only leaves quoted mode, so a field may mix quoted and unquoted
                    // parts.
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // Output ending in a newline has already closed its last row, so no empty trailing row is
    // added. Text without a final newline still keeps its last row.
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// Every row of a table as mdb-export gives it (Null as "NULL", dates as ISO text), header first.
QList<QStringList> exportTable(const QString &path, const QString &table)
{
    // -0 sets the text shown for Null and -T sets the date format, so the comparisons below can
    // use fixed strings such as "NULL" and "2023-03-15 12:00:00".
    const ProgramRun result = run(QStringLiteral("mdb-export"),
                           {QStringLiteral("-0"), QStringLiteral("NULL"), QStringLiteral("-T"),
                            QStringLiteral("%Y-%m-%d %H:%M:%S"), path, table});
    // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions returning
    // void. A failed run then yields whatever rows parse from its output.
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    return parseCsv(result.out);
}

// Builds deterministic space-separated numbers with one decimal digit, used as memo contents of
// any length. Example: i = 0 gives "-300.0", i = 1 gives 37 - 300 = "-263.1" and i = 10 gives 370
// - 300 = "70.0".
QString samples(int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number((i * 37) % 2000 - 300) + QStringLiteral(".") + QString::number(i % 10);
    return parts.join(QLatin1Char(' '));
}

// Each test gets a fresh temporary directory, removed when the fixture is destroyed. That is why
// tests can check that the directory holds exactly the expected files.
class MdbWriterTest : public testing::Test {
protected:
    // Path of a file inside the test's temporary directory.
    QString file(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(MdbWriterTest, TablesAreListedWithTheCatalogAsSystemTable)
{
    const QString path = file(QStringLiteral("tables.mdb"));
    Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()},
                             {QStringLiteral("Zweite Tabelle"),
                              {ColumnDef{QStringLiteral("a"), ColumnType::Long}}}});
    writer.finish();

    // -1 prints one table name per line. Without -S only user tables are listed, in the order they
    // were defined.
    const ProgramRun user = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path});
    ASSERT_EQ(user.exitCode, 0) << qPrintable(user.err);
    EXPECT_EQ(user.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("log"), QStringLiteral("Zweite Tabelle")}));
    // -S adds system tables, so the catalog table must appear among them.
    const ProgramRun all = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), QStringLiteral("-S"), path});
    EXPECT_TRUE(all.out.split(QLatin1Char('\n')).contains(QStringLiteral("MSysObjects")));
    EXPECT_EQ(run(QStringLiteral("mdb-ver"), {path}).out.trimmed(), QStringLiteral("JET4"));
}

TEST_F(MdbWriterTest, SchemaGivesBackEveryColumnKind)
{
    QList<ColumnDef> columns = mdbwriter::ruxaLogColumns();
    columns << ColumnDef{QStringLiteral("b"), ColumnType::Byte}
            << ColumnDef{QStringLiteral("s"), ColumnType::Single}
            << ColumnDef{QStringLiteral("o"), ColumnType::Ole}
            << ColumnDef{QStringLiteral("t255"), ColumnType::Text, 255};
    const QString path = file(QStringLiteral("schema.mdb"));
    // The four extra columns go after the 20 log columns, so mdb-schema must list 24 column lines
    // in this order.
    Jet4Writer writer(path, {{QStringLiteral("log"), columns}});
    writer.finish();

    const ProgramRun schema = run(QStringLiteral("mdb-schema"), {path});
    ASSERT_EQ(schema.exitCode, 0) << qPrintable(schema.err);
    const std::pair<const char *, const char *> expected[] = {
        {"log_id", "Long Integer"},   {"log_serial", "Integer"},
        {"log_count", "Integer"},     {"log_switch_id", "Text (15)"},
        {"log_switch_sens", "Text (1)"}, {"log_switch_lra", "Text (1)"},
        {"log_time", "DateTime"},     {"log_temp", "Double"},
        {"log_rate", "Integer"},      {"log_values", "Memo/Hyperlink"},
        {"log_maxvalue", "Double"},   {"log_comment", "Text (80)"},
        {"log_offset", "Double"},     {"log_end", "Double"},
        {"log_dist", "Double"},       {"log_area", "Double"},
        {"log_slipforce", "Double"},  {"log_slipfrom", "Double"},
        {"log_slipto", "Double"},     {"log_avg", "Double"},
        {"b", "Byte"},                {"s", "Single"},
        {"o", "OLE"},                 {"t255", "Text (255)"}};
    QStringList lines;
    // Only lines starting with '[' are column lines. simplified() collapses the padding mdb-schema
    // puts between name and type, and startsWith ignores the rest of each line.
    for (const QString &line : schema.out.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1Char('[')))
            lines << line.simplified();
    ASSERT_EQ(lines.size(), int(std::size(expected))) << qPrintable(schema.out);
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(lines[int(i)].startsWith(QStringLiteral("[%1] %2").arg(
            QLatin1String(expected[i].first), QLatin1String(expected[i].second))))
            << qPrintable(lines[int(i)]);
}

// Memo placement and text compression: mdb-export must give back the same values either way.
struct StorageCase {
    // Suffix of the parameterised test's name.
    const char *name;
    MemoPlacement placement;
    bool compressed;
};

// Runs the same value round trip once for each StorageCase listed in the instantiation below.
class MdbWriterStorageTest : public MdbWriterTest,
                             public testing::WithParamInterface<StorageCase> {};

TEST_P(MdbWriterStorageTest, ExportGivesBackEveryValue)
{
    auto columns = mdbwriter::ruxaLogColumns();
    // Every column gets the case's compression flag, so both the compressed and the plain text
    // paths are exercised.
    for (ColumnDef &column : columns)
        column.compressed = GetParam().compressed;
    const QString bigMemo = samples(5000); // about 30 000 characters: several pages
    // Five rows in column order of log; a row shorter than the table, like {qint64(7)}, leaves its
    // remaining columns Null.
    const QList<QList<Value>> rows = {
        {Value(), qint64(4711), qint64(3), QStringLiteral("Weiche 12a"), QStringLiteral("A"),
         QStringLiteral("L"), 45000.5, 21.5, qint64(100), QStringLiteral("1 2 3.5 -4"), 1234.5,
         QStringLiteral("Prüfung nach Umbau"), 0.5, 3.25, 70.0, 12.0, 400.25, 1.0, 2.5, 99.0},
        // Extremes, mixed scripts, a date with seconds
        {qint64(1000), qint64(-32768), qint64(32767), QStringLiteral("Ω-Weiche €5"),
         QStringLiteral("→"), QStringLiteral("ü"), 45000.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0,
         -0.125, qint64(-1), samples(700), 1e-3, QString(80, QChar(0x4E2D)), -2.0, 1e6, 0.0,
         -1.5, 2.25, 3.0, 4.0, 5.0},
        // Nulls everywhere but the id; then empty texts that are not Null
        {qint64(7)},
        {Value(), qint64(1), Value(), QString(), QString(), QString(), Value(), Value(), Value(),
         QString(), Value(), QString()},
        // A character whose low byte is zero, a memo over several pages
        {qint64(2147483647), qint64(2), qint64(0), QString(QChar(0x0100)) + QStringLiteral("ab"),
         Value(), Value(), 2.0, Value(), Value(), bigMemo},
    };
    // The text mdb-export prints for Null because of the -0 option.
    const QString n = QStringLiteral("NULL");
    // Row 1's Null id becomes 1. Row 4's Null id becomes 1001, one past the 1000 given in row 2,
    // so an automatic id follows the highest one written so far. Dates come from day numbers:
    // 45000.5 is noon of "2023-03-15", and day 2.0 is "1900-01-01".
    const QList<QStringList> expected = {
        {"1", "4711", "3", "Weiche 12a", "A", "L", "2023-03-15 12:00:00", "21.5", "100",
         "1 2 3.5 -4", "1234.5", "Prüfung nach Umbau", "0.5", "3.25", "70", "12", "400.25", "1",
         "2.5", "99"},
        {"1000", "-32768", "32767", "Ω-Weiche €5", "→", "ü", "2023-03-15 13:14:15", "-0.125",
         "-1", samples(700), "0.001", QString(80, QChar(0x4E2D)), "-2", "1000000", "0", "-1.5",
         "2.25", "3", "4", "5"},
        {"7", n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n},
        // libmdb gives an empty value no length, so mdb-export shows it as Null
        {"1001", "1", n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n},
        {"2147483647", "2", "0", QString(QChar(0x0100)) + QStringLiteral("ab"), n, n,
         "1900-01-01 00:00:00", n, n, bigMemo, n, n, n, n, n, n, n, n, n, n},
    };
    const QString path = file(QStringLiteral("values.mdb"));
    Jet4Writer writer(path, {{QStringLiteral("log"), columns}});
    for (const auto &row : rows) {
        // A memo goes where the case puts it unless it cannot fit there.
        const auto *memo = row.size() > 9 ? std::get_if<QString>(&row[9]) : nullptr;
        // Both samples(700) and bigMemo exceed 1500 characters. Unless the case is Chain, their
        // rows use Auto and the writer picks the storage. Short and empty memos use the case's own
        // placement.
        const bool big = memo && memo->size() > 1500;
        writer.setMemoPlacement(big && GetParam().placement != MemoPlacement::Chain
                                    ? MemoPlacement::Auto
                                    : GetParam().placement);
        // Every row goes to table 0, the only table here.
        writer.addRow(0, row);
    }
    writer.finish();

    const QList<QStringList> exported = exportTable(path, QStringLiteral("log"));
    // One extra line for the header row.
    ASSERT_EQ(exported.size(), expected.size() + 1);
    EXPECT_EQ(exported[0].join(QLatin1Char(',')),
              QStringLiteral("log_id,log_serial,log_count,log_switch_id,log_switch_sens,"
                             "log_switch_lra,log_time,log_temp,log_rate,log_values,log_maxvalue,"
                             "log_comment,log_offset,log_end,log_dist,log_area,log_slipforce,"
                             "log_slipfrom,log_slipto,log_avg"));
    for (int r = 0; r < expected.size(); ++r) {
        // Each exported row must have all 20 columns, so the inner loop can index them without
        // going out of range.
        ASSERT_EQ(exported[r + 1].size(), 20) << "row " << r;
        for (int c = 0; c < 20; ++c)
            EXPECT_EQ(exported[r + 1][c], expected[r][c]) << "row " << r << " column " << c;
    }
}

// The third argument names each instance after its case, e.g.
// Storage/MdbWriterStorageTest.ExportGivesBackEveryValue/chain.
INSTANTIATE_TEST_SUITE_P(
    Storage, MdbWriterStorageTest,
    testing::Values(StorageCase{"auto_compressed", MemoPlacement::Auto, true},
                    StorageCase{"auto_plain", MemoPlacement::Auto, false},
                    StorageCase{"inline", MemoPlacement::Inline, true},
                    StorageCase{"single_page", MemoPlacement::SinglePage, false},
                    StorageCase{"chain", MemoPlacement::Chain, true}),
    [](const testing::TestParamInfo<StorageCase> &info) { return std::string(info.param.name); });

TEST_F(MdbWriterTest, ManyRowsAndLargeMemosComeBackInOrder)
{
    // Enough rows and memo pages that the table's usage map needs pages of its own.
    const QString path = file(QStringLiteral("many.mdb"));
    // Row i gets samples(2500) when i is a multiple of 7 and samples(i % 50 + 1) otherwise. For
    // example, row 7 gets 2500 numbers and row 8 gets 9.
    constexpr int kRows = 2500;
    {
        // The inner scope destroys the writer before the file is read back.
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (int i = 0; i < kRows; ++i)
            writer.addRow(0, {Value(), qint64(i), Value(), QStringLiteral("W%1").arg(i), Value(),
                              Value(), Value(), Value(), Value(), samples(i % 7 == 0 ? 2500 : i % 50 + 1)});
        writer.finish();
    }
    const QList<QStringList> exported = exportTable(path, QStringLiteral("log"));
    ASSERT_EQ(exported.size(), kRows + 1);
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(exported[i + 1].size(), 20);
        // The automatic ids run from 1 to 2500 in insertion order, which shows that rows come back
        // in the order they were added.
        EXPECT_EQ(exported[i + 1][0], QString::number(i + 1));
        EXPECT_EQ(exported[i + 1][3], QStringLiteral("W%1").arg(i));
        EXPECT_EQ(exported[i + 1][9], samples(i % 7 == 0 ? 2500 : i % 50 + 1)) << "row " << i;
    }
}

// An encoded database: mdbtools decode its pages with the key from the header and read the
// same rows as from the plain file, whose pages differ.
TEST_F(MdbWriterTest, EncodedDatabaseReadsLikeThePlainOne)
{
    const QString plain = file(QStringLiteral("plain.mdb"));
    const QString encoded = file(QStringLiteral("encoded.mdb"));
    // Both files get identical rows; only the encoded one has a database key set. Chain puts every
    // memo on chained pages.
    for (const QString &path : {plain, encoded}) {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        if (path == encoded)
            writer.setDatabaseKey(0x5A17C0DEu);
        writer.setMemoPlacement(MemoPlacement::Chain);
        for (int i = 0; i < 3; ++i)
            writer.addRow(0, {Value(), qint64(i), qint64(1), QStringLiteral("W%1").arg(i), Value(), Value(),
                              45000.5, 1.5, Value(), samples(900 + i)});
        writer.finish();
    }
    // The first 4096-byte page is skipped; every later page must differ between the two files, so
    // the encoding is actually applied.
    EXPECT_NE(readBytes(plain).mid(4096), readBytes(encoded).mid(4096));
    const QList<QStringList> rows = exportTable(encoded, QStringLiteral("log"));
    // Header plus three rows; the last memo belongs to i = 2, which is samples(902).
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows, exportTable(plain, QStringLiteral("log")));
    EXPECT_EQ(rows[3][9], samples(902));
}

// Deleted and moved rows are marked in the page's list of row offsets (0x8000 deleted, 0x4000
// moved, the place then holding a pointer to the row's page and number); the table's row
// count leaves deleted rows out. (libmdb 1.0 mixes the two marks up when it reads rows, so its
// mdb-export shows deleted rows and drops moved ones: only the count is checked through it.)
TEST_F(MdbWriterTest, DeletedAndMovedRowsAreMarkedInTheRowList)
{
    const QString path = file(QStringLiteral("marked.mdb"));
    {
        // A single Long column keeps each row small: a column count followed by one four-byte
        // value.
        Jet4Writer writer(path, {{QStringLiteral("t"), {ColumnDef{QStringLiteral("a"), ColumnType::Long}}}});
        writer.addRow(0, {qint64(1)});
        writer.addDeletedRow(0, {qint64(2)});
        writer.addMovedRow(0, {qint64(3)});
        writer.addRow(0, {qint64(4)});
        writer.finish();
    }
    // mdb-count reads the table's row count, which leaves the deleted row out: 4 rows written, 3
    // counted.
    const ProgramRun count = run(QStringLiteral("mdb-count"), {path, QStringLiteral("t")});
    ASSERT_EQ(count.exitCode, 0) << qPrintable(count.err);
    EXPECT_EQ(count.out.trimmed(), QStringLiteral("3"));

    // Find the table's data page: the one listing four rows.
    const QByteArray bytes = readBytes(path);
    // Little-endian readers over the raw file bytes.
    auto u16 = [&](qsizetype at) { return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8)); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); };
    int dataPage = -1;
    // Scans every 4096-byte page for one whose first byte is 0x01 and whose 16-bit field at offset
    // 12 is 4. If several match, the last one wins.
    for (int p = 0; p < bytes.size() / 4096; ++p)
        if (bytes[p * 4096] == 0x01 && u16(p * 4096 + 12) == 4)
            dataPage = p;
    // Page 0 is the header, so a data page must have a number above 0.
    ASSERT_GT(dataPage, 0);
    const qsizetype base = qsizetype(dataPage) * 4096;
    // Expected flag bits for each of the four entries, in the order the rows were added: plain,
    // deleted, moved, plain.
    const quint16 flags[] = {0, 0x8000, 0x4000, 0};
    // The row list starts at offset 14 with two bytes per row. The top two bits are flags and the
    // low 13 bits are the row's offset within the page.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(u16(base + 14 + 2 * row) & 0xC000, flags[row]) << "row " << row;

    // The moved row's place points at a row of another page of the same table holding 3.
    const quint32 pointer = u32(base + (u16(base + 14 + 4) & 0x1FFF));
    // The pointer holds the page number in its upper 24 bits and the row number in its low byte.
    // For example, 0x00000503 means row 3 on page 5.
    const qsizetype target = qsizetype(pointer >> 8) * 4096;
    EXPECT_NE(qsizetype(pointer >> 8), qsizetype(dataPage));
    EXPECT_EQ(bytes[target], 0x01);
    // The four bytes at offset 4 must match between the two pages; this is the check that the
    // target page belongs to the same table.
    EXPECT_EQ(u32(target + 4), u32(base + 4));
    // Same lookup as on the first page: the row's list entry, masked to its offset.
    const quint16 start = u16(target + 14 + 2 * (pointer & 0xFF)) & 0x1FFF;
    EXPECT_EQ(u16(target + start), 1u);     // one column
    EXPECT_EQ(u32(target + start + 2), 3u); // its value
    // There it is flagged deleted, as Access flags such rows, so that a scan skips it.
    EXPECT_EQ(u16(target + 14 + 2 * (pointer & 0xFF)) & 0xC000, 0x8000);
}

TEST(EncodeJetText, CompressesOnlyWhereItIsPossibleAndShorter)
{
    // Expected encoding of one text, with and without permission to compress.
    struct Case {
        QString text;
        bool allow;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("abc"), true, QByteArray("\xFF\xFE" "abc", 5)},
        {QStringLiteral("abc"), false, QByteArray("a\0b\0c\0", 6)},
        {QStringLiteral("äbc"), true, QByteArray("\xFF\xFE\xE4" "bc", 5)},
        // compressing two characters is not shorter
        {QStringLiteral("äb"), true, QByteArray("\xE4\0b\0", 4)},
        // two switches for one wide character still save bytes
        {QStringLiteral("abcΩdef"), true, QByteArray("\xFF\xFE" "abc\0\xA9\x03\0def", 12)},
        // one wide character in a short text: compressing is not shorter
        {QStringLiteral("aΩ"), true, QByteArray("a\0\xA9\x03", 4)},
        // a low byte of zero cannot be written in the compressed form
        {QString(QChar(0x0100)) + QStringLiteral("abcdef"), true,
         QByteArray("\x00\x01" "a\0b\0c\0d\0e\0f\0", 14)},
        {QString(), true, QByteArray()},
        // UCS-2 of U+FEFF is the marker itself: such a text is compressed, even where that is
        // longer or the column asks for plain texts, U+FEFF carried in two-byte mode
        {QString(QChar(0xFEFF)), true, QByteArray("\xFF\xFE\0\xFF\xFE", 5)},
        {QString(QChar(0xFEFF)), false, QByteArray("\xFF\xFE\0\xFF\xFE", 5)},
        {QString(QChar(0xFEFF)) + QStringLiteral("ab"), false, QByteArray("\xFF\xFE\0\xFF\xFE\0" "ab", 8)},
        {QString(QChar(0xFEFF)) + QStringLiteral("Ω"), true, QByteArray("\xFF\xFE\0\xFF\xFE\xA9\x03", 7)},
        // elsewhere U+FEFF is an ordinary wide character
        {QStringLiteral("a") + QChar(0xFEFF), true, QByteArray("a\0\xFF\xFE", 4)},
    };
    // Comparing hex strings makes a mismatch print readable bytes instead of raw binary.
    for (const Case &c : cases)
        EXPECT_EQ(mdbwriter::encodeJetText(c.text, c.allow).toHex(), c.bytes.toHex())
            << qPrintable(c.text);
}

// A value that does not fit its column is refused, and nothing replaces the target file.
TEST_F(MdbWriterTest, RefusesValuesThatDoNotFitAndKeepsTheOldFile)
{
    // One column of each kind with a range or type check; the Text column holds at most 3
    // characters.
    QList<ColumnDef> columns = {
        ColumnDef{QStringLiteral("i"), ColumnType::Integer},
        ColumnDef{QStringLiteral("b"), ColumnType::Byte},
        ColumnDef{QStringLiteral("l"), ColumnType::Long},
        ColumnDef{QStringLiteral("t"), ColumnType::Text, 3},
        ColumnDef{QStringLiteral("m"), ColumnType::Memo},
        ColumnDef{QStringLiteral("o"), ColumnType::Ole},
    };
    // Each row puts one bad value in a chosen column, with Nulls before it and nothing after. The
    // last case, seven Nulls against six columns, fails on the count alone.
    const struct {
        const char *name;
        QList<Value> row;
    } cases[] = {
        {"integer too big", {qint64(32768)}},
        {"integer too small", {qint64(-32769)}},
        {"byte negative", {Value(), qint64(-1)}},
        {"long too big", {Value(), Value(), qint64(1) << 31}},
        {"fraction in a long", {Value(), Value(), 1.5}},
        {"text in a number", {QStringLiteral("1")}},
        {"text too long", {Value(), Value(), Value(), QStringLiteral("abcd")}},
        {"number in a text", {Value(), Value(), Value(), qint64(1)}},
        {"number in a memo", {Value(), Value(), Value(), Value(), 2.0}},
        {"value in an OLE column", {Value(), Value(), Value(), Value(), Value(), QStringLiteral("x")}},
        {"too many values", QList<Value>(7)},
    };
    // The target already exists, so each case can prove that an unfinished writer leaves it
    // unchanged.
    const QString path = file(QStringLiteral("keep.mdb"));
    const QByteArray old("old contents");
    writeBytes(path, old);
    for (const auto &c : cases) {
        // Tags each failure with the case name.
        SCOPED_TRACE(c.name);
        {
            // The inner scope destroys the writer without finish(), after a valid row and a
            // refused one.
            Jet4Writer writer(path, {{QStringLiteral("t"), columns}});
            writer.addRow(0, {qint64(1)});
            EXPECT_THROW(writer.addRow(0, c.row), WriteError);
        }
        // Hidden entries are listed too, so any leftover working file would make this fail.
        EXPECT_EQ(readBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("keep.mdb")}));
    }
}

TEST_F(MdbWriterTest, ReplacesAnOldFileWhenFinished)
{
    const QString path = file(QStringLiteral("replace.mdb"));
    writeBytes(path, QByteArray("old contents"));
    Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
    // A row shorter than the table; the remaining 19 columns are written as Null.
    writer.addRow(0, {qint64(5)});
    writer.finish();
    // The finished file consists only of whole 4096-byte pages.
    EXPECT_EQ(readBytes(path).size() % 4096, 0);
    // Header plus the single row, read from the file that replaced the old contents.
    EXPECT_EQ(exportTable(path, QStringLiteral("log")).size(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("replace.mdb")}));
}

TEST_F(MdbWriterTest, TableDefinitionsThatDoNotFitArePrevented)
{
    // 150 Long columns with long names make a definition the constructor must refuse.
    QList<ColumnDef> wide;
    for (int i = 0; i < 150; ++i)
        wide << ColumnDef{QStringLiteral("column_number_%1").arg(i), ColumnType::Long};
    // The constructor itself throws, before any row is added.
    EXPECT_THROW(Jet4Writer(file(QStringLiteral("wide.mdb")), {{QStringLiteral("t"), wide}}),
                 WriteError);
    QList<mdbwriter::TableDef> many;
    // 40 one-column tables, refused in the same way.
    for (int i = 0; i < 40; ++i)
        many.append({QStringLiteral("t%1").arg(i), {ColumnDef{QStringLiteral("a"), ColumnType::Long}}});
    EXPECT_THROW(Jet4Writer(file(QStringLiteral("many.mdb")), many), WriteError);
    // Neither refused constructor may leave a file behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(MdbWriterTest, MissingFolderIsReported)
{
    // The folder is checked when the writer is constructed, not when finish() runs.
    EXPECT_THROW(Jet4Writer(file(QStringLiteral("no/such/folder/x.mdb")),
                            {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}}),
                 WriteError);
}

TEST_F(MdbWriterTest, ProgramWritesFromADescription)
{
    const QString path = file(QStringLiteral("cli.mdb"));
    // Rows are given either as positional arrays in column order, with missing trailing values
    // left Null, or as objects keyed by column name.
    const QByteArray description = R"({"tables": [
        {"name": "log", "columns": "ruxa_log", "memo": "chain",
         "rows": [[null, 12, 1, "Süd 3", "B", "R", "2024-02-29T23:59:58", 18.5, 100, "7 8 9"],
                  {"log_serial": 13, "log_switch_id": "Nord", "log_time": 45351.25}]},
        {"name": "extra", "columns": [{"name": "x", "type": "text", "size": 5, "compressed": false},
                                      {"name": "n", "type": "long", "auto": true}],
         "rows": [["abc"], ["def", 10], ["ghi"]]}]})";
    // "-" makes the program read the description from stdin, which run() then closes.
    const ProgramRun written = run(QStringLiteral(PELMORA_MDB_WRITER_PATH), {QStringLiteral("-"), path},
                            description);
    ASSERT_EQ(written.exitCode, 0) << qPrintable(written.err);

    const QList<QStringList> log = exportTable(path, QStringLiteral("log"));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1].mid(0, 10),
              QStringList({"1", "12", "1", "Süd 3", "B", "R", "2024-02-29 23:59:58", "18.5", "100",
                           "7 8 9"}));
    // log_time 45351.25 is a day number: a quarter of a day after midnight is 06:00:00. Row 2's
    // Null id becomes 2.
    EXPECT_EQ(log[2].mid(0, 7),
              QStringList({"2", "13", "NULL", "Nord", "NULL", "NULL", "2024-02-29 06:00:00"}));
    const QList<QStringList> extra = exportTable(path, QStringLiteral("extra"));
    ASSERT_EQ(extra.size(), 4);
    // Column n is automatic: "abc" gets 1, "def" sets 10, and "ghi" gets 11, one past the highest
    // value so far.
    EXPECT_EQ(extra[1], QStringList({"abc", "1"}));
    EXPECT_EQ(extra[2], QStringList({"def", "10"}));
    EXPECT_EQ(extra[3], QStringList({"ghi", "11"}));
}

TEST_F(MdbWriterTest, ExampleDescriptionWritesSixRuns)
{
    const QString path = file(QStringLiteral("example.mdb"));
    const ProgramRun written = run(QStringLiteral(PELMORA_MDB_WRITER_PATH),
        {QStringLiteral(PELMORA_SOURCE_DIR "/tools/mdb_writer/example_ruxa.json"), path});
    ASSERT_EQ(written.exitCode, 0) << qPrintable(written.err);
    const QList<QStringList> log = exportTable(path, QStringLiteral("log"));
    // Six rows plus the header.
    ASSERT_EQ(log.size(), 7);
    EXPECT_EQ(log[4][3], QStringLiteral("W 7 Süd"));
    // Row 1's memo holds 520 space-separated values.
    EXPECT_EQ(log[1][9].split(QLatin1Char(' ')).size(), 520);
}

TEST_F(MdbWriterTest, ProgramRefusesABadDescriptionAndWritesNothing)
{
    const struct {
        const char *json;
        const char *message;
    } cases[] = {
        {"{", "JSON error"},
        {R"({"tables": []})", "no \"tables\""},
        {R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "guid"}]}]})",
         "unknown column type"},
        {R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "long"}],
             "rows": [{"b": 1}]}]})",
         "no column \"b\""},
        {R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "datetime"}],
             "rows": [["yesterday"]]}]})",
         "not a date-time"},
        {R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "integer"}],
             "rows": [[70000]]}]})",
         "out of range"},
    };
    const QString path = file(QStringLiteral("bad.mdb"));
    // All cases share one path; after every case the directory must still be empty, so no case may
    // leave a file behind.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const ProgramRun result = run(QStringLiteral(PELMORA_MDB_WRITER_PATH), {QStringLiteral("-"), path},
                               QByteArray(c.json));
        // Exit code 1 together with a message on stderr naming the problem.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << qPrintable(result.err);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

} // namespace
