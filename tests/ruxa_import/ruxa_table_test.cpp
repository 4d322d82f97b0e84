// Table "log" read back from real Jet 4 files written by our fixture writer.
#include "ruxa_import/ruxa_table.h"
#include "tools/mdb_writer/jet4_writer.h"

#include "tests/support/test_files.h"
#include "access_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <utility>

using mdbwriter::ColumnDef;
using mdbwriter::ColumnType;
using mdbwriter::Jet4Writer;
using mdbwriter::MemoPlacement;
using mdbwriter::Value;
using ruxa::RuxaLogRow;
using ruxa::RuxaTable;
using ruxa::RuxaTableError;

namespace {

// The writer's cells for one row of the standard table, from a row as the reader should give
// it back (texts as written are set by the caller).
QList<Value> cells(const RuxaLogRow &r, const QString &memo)
{
    return {qint64(r.log_id), qint64(r.log_serial), qint64(r.log_count), r.log_switch_id,
            r.log_switch_sens, r.log_switch_lra, r.log_time, r.log_temp, qint64(r.log_rate), memo,
            r.log_maxvalue, r.log_comment, r.log_offset, r.log_end, r.log_dist, r.log_area,
            r.log_slipforce, r.log_slipfrom, r.log_slipto, r.log_avg};
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectRow(const RuxaLogRow &expected, const RuxaLogRow &actual, int index)
{
    SCOPED_TRACE(testing::Message() << "row " << index);
    EXPECT_EQ(actual.log_id, expected.log_id);
    EXPECT_EQ(actual.log_serial, expected.log_serial);
    EXPECT_EQ(actual.log_count, expected.log_count);
    EXPECT_EQ(actual.log_switch_id, expected.log_switch_id);
    EXPECT_EQ(actual.log_switch_sens, expected.log_switch_sens);
    EXPECT_EQ(actual.log_switch_lra, expected.log_switch_lra);
    EXPECT_EQ(actual.log_rate, expected.log_rate);
    EXPECT_EQ(actual.log_values, expected.log_values);
    EXPECT_EQ(actual.log_comment, expected.log_comment);
    const std::pair<double, double> doubles[] = {
        {expected.log_time, actual.log_time},         {expected.log_temp, actual.log_temp},
        {expected.log_maxvalue, actual.log_maxvalue}, {expected.log_offset, actual.log_offset},
        {expected.log_end, actual.log_end},           {expected.log_dist, actual.log_dist},
        {expected.log_area, actual.log_area},         {expected.log_slipforce, actual.log_slipforce},
        {expected.log_slipfrom, actual.log_slipfrom}, {expected.log_slipto, actual.log_slipto},
        {expected.log_avg, actual.log_avg}};
    for (size_t i = 0; i < std::size(doubles); ++i)
        EXPECT_TRUE(sameBits(doubles[i].first, doubles[i].second))
            << "double " << i << ": " << doubles[i].first << " vs " << doubles[i].second;
}

QString samples(int count, int seed)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number((seed * 37 + i * 11) % 2000 - 300) + QStringLiteral(".") +
                     QString::number(i % 100);
    return parts.join(QLatin1Char(' '));
}

std::vector<RuxaLogRow> readAll(const QString &path)
{
    RuxaTable table(path);
    std::vector<RuxaLogRow> rows;
    RuxaLogRow row;
    while (table.next(row))
        rows.push_back(row);
    EXPECT_EQ(table.rowCount(), qint64(rows.size()));
    return rows;
}

// A way to damage a file's bytes.
struct Damage {
    const char *name;
    std::function<void(QByteArray &)> apply;
};

// Each damage of `original`, written to `path`: the first row (log_id `firstId`) still reads,
// the next read ends with the file's message holding `reason` and leaves that row as it was.
void expectSecondReadFails(const QString &path, const QByteArray &original,
                           const std::vector<Damage> &damages, qint32 firstId, const QString &reason)
{
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        QByteArray bytes = original;
        damage.apply(bytes);
        writeBytes(path, bytes);
        RuxaTable table(path);
        RuxaLogRow row;
        ASSERT_TRUE(table.next(row));
        EXPECT_EQ(row.log_id, firstId);
        try {
            table.next(row);
            ADD_FAILURE() << "read past the damage";
        } catch (const RuxaTableError &error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(reason)) << qPrintable(message);
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << qPrintable(message);
        }
        // The row read last is still whole: a caller names it as the last one read.
        EXPECT_EQ(row.log_id, firstId);
    }
}

class RuxaTableTest : public testing::Test {
protected:
    QString file(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// How memos are placed and whether texts are compressed: the reader must give the same rows.
struct StorageCase {
    const char *name;
    MemoPlacement placement;
    bool compressed;
};

class RuxaTableStorageTest : public RuxaTableTest,
                             public testing::WithParamInterface<StorageCase> {};

TEST_P(RuxaTableStorageTest, GivesBackEveryValueOfEveryKind)
{
    const StorageCase storage = GetParam();
    auto columns = mdbwriter::ruxaLogColumns();
    for (ColumnDef &column : columns)
        column.compressed = storage.compressed;

    struct Case {
        RuxaLogRow row;      // as the reader must return it
        QString written[4];  // switch id, sens, lra, comment as written (before Windows-1252)
        QString memo;        // memo as written
    };
    std::vector<Case> cases;
    {
        Case c;
        c.row = {1, 4711, 3, {}, {}, {}, 45123.537615740740, 21.5, 100, {}, 1234.5678, {},
                 0.5, 3.25, 70.0, 12.0, 400.25, 1.0, 2.5, 99.0};
        c.written[0] = QStringLiteral("Weiche 12a");
        c.written[1] = QStringLiteral("A");
        c.written[2] = QStringLiteral("L");
        c.written[3] = QStringLiteral("Prüfung nach Umbau");
        c.memo = QStringLiteral("1 2 3.5 -4 1E3");
        cases.push_back(c);
    }
    {
        // Extremes of the integers and doubles whose bits a text round trip would change.
        Case c;
        c.row = {std::numeric_limits<qint32>::max(), -32768, 32767, {}, {}, {}, -693593.25,
                 0.1 + 0.2, -1, {}, 1e-300, {}, -0.0, std::nextafter(1.0, 2.0), 1e300,
                 -123456.789012345, 3.141592653589793, 2.718281828459045, 1.0 / 3.0, -7.5};
        c.written[0] = QStringLiteral("Ω-Weiche €5 ß");  // Ω is not in Windows-1252, € is
        c.written[1] = QStringLiteral("→");
        c.written[2] = QStringLiteral("ü");
        c.written[3] = QString(80, QChar(0x00E9));
        c.memo = samples(600, 2);
        cases.push_back(c);
    }
    {
        // Characters whose low byte is zero keep a text uncompressed; CJK and Cyrillic too.
        Case c;
        c.row = {3, 0, 0, {}, {}, {}, 0, 0, 0, {}, 0, {}, 0, 0, 0, 0, 0, 0, 0, 0};
        c.written[0] = QString(QChar(0x0100)) + QStringLiteral("x") + QChar(0x4E2D);
        c.written[1] = QString();
        c.written[2] = QString();
        c.written[3] = QStringLiteral("Привет, Grüße \U0001F600 Š");
        c.memo = QStringLiteral("12 ä 34 ") + QChar(0x0416) + QStringLiteral(" 56 \U0001F600");
        cases.push_back(c);
    }
    {
        // A memo far beyond libmdb's default bind size of 16 KB.
        Case c;
        c.row = {4, 9, 9, {}, {}, {}, 2.0, 0, 1, {}, 0, {}, 0, 0, 0, 0, 0, 0, 0, 0};
        c.written[0] = QStringLiteral("W4");
        c.memo = samples(12000, 4);
        cases.push_back(c);
    }
    // What Windows-1252 keeps: Latin-1 letters, "€" and "Š"; any other character (one outside
    // the Basic Multilingual Plane too) becomes one "?".
    const QString expectedTexts[][4] = {
        {QStringLiteral("Weiche 12a"), QStringLiteral("A"), QStringLiteral("L"),
         QStringLiteral("Prüfung nach Umbau")},
        {QStringLiteral("?-Weiche €5 ß"), QStringLiteral("?"), QStringLiteral("ü"),
         QString(80, QChar(0x00E9))},
        {QStringLiteral("?x?"), QString(), QString(), QStringLiteral("??????, Grüße ? Š")},
        {QStringLiteral("W4"), QString(), QString(), QString()},
    };
    const QByteArray expectedMemos[] = {
        QByteArray("1 2 3.5 -4 1E3"),
        samples(600, 2).toLatin1(),
        QByteArray("12 \xE4 34 ? 56 ?"),
        samples(12000, 4).toLatin1(),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].row.log_switch_id = expectedTexts[i][0];
        cases[i].row.log_switch_sens = expectedTexts[i][1];
        cases[i].row.log_switch_lra = expectedTexts[i][2];
        cases[i].row.log_comment = expectedTexts[i][3];
        cases[i].row.log_values = expectedMemos[i];
    }

    const QString path = file(QStringLiteral("ruxa.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), columns}});
        writer.setMemoPlacement(storage.placement);
        for (const Case &c : cases) {
            QList<Value> values = cells(c.row, c.memo);
            values[3] = c.written[0];
            values[4] = c.written[1];
            values[5] = c.written[2];
            values[11] = c.written[3];
            // What does not fit the chosen place goes where it fits.
            if (storage.placement == MemoPlacement::SinglePage && c.memo.size() > 2000)
                writer.setMemoPlacement(MemoPlacement::Chain);
            if (storage.placement == MemoPlacement::Inline && c.memo.size() > 1000)
                writer.setMemoPlacement(MemoPlacement::Auto);
            writer.addRow(0, values);
            writer.setMemoPlacement(storage.placement);
        }
        writer.finish();
    }
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < rows.size(); ++i)
        expectRow(cases[i].row, rows[i], int(i));
}

INSTANTIATE_TEST_SUITE_P(
    Storage, RuxaTableStorageTest,
    testing::Values(StorageCase{"auto_compressed", MemoPlacement::Auto, true},
                    StorageCase{"auto_plain", MemoPlacement::Auto, false},
                    StorageCase{"inline_compressed", MemoPlacement::Inline, true},
                    StorageCase{"single_page_plain", MemoPlacement::SinglePage, false},
                    StorageCase{"chain_compressed", MemoPlacement::Chain, true}),
    [](const testing::TestParamInfo<StorageCase> &info) { return std::string(info.param.name); });

TEST_F(RuxaTableTest, NullsReadAsZeroAndEmpty)
{
    const QString path = file(QStringLiteral("nulls.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        QList<Value> values(20);
        values[0] = qint64(5);
        writer.addRow(0, values);
        // Empty texts and an empty memo are not Null but read the same.
        QList<Value> empty(20);
        empty[0] = qint64(6);
        empty[3] = QString();
        empty[9] = QString();
        empty[11] = QString();
        writer.addRow(0, empty);
        writer.finish();
    }
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) {
        RuxaLogRow expected;
        expected.log_id = qint32(5 + i);
        expectRow(expected, rows[i], int(i));
        EXPECT_TRUE(rows[i].log_switch_id.isEmpty());
        EXPECT_TRUE(rows[i].log_values.isEmpty());
    }
}

TEST_F(RuxaTableTest, ManyRowsOverManyPagesInTableOrder)
{
    // Rows spread over many data pages interleaved with long-value pages, so that the usage
    // map needs pages of its own; the memos alternate between all three placements.
    const QString path = file(QStringLiteral("many.mdb"));
    constexpr int kRows = 3000;
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (int i = 0; i < kRows; ++i) {
            QList<Value> values(20);
            values[1] = qint64(i % 32000);
            values[3] = QStringLiteral("W%1").arg(i);
            values[6] = 40000.0 + i / 96.0;
            values[9] = samples(i % 3 == 0 ? 4 : i % 3 == 1 ? 300 : 1500, i);
            writer.addRow(0, values);
        }
        writer.finish();
    }
    RuxaTable table(path);
    EXPECT_EQ(table.rowCount(), kRows);
    RuxaLogRow row;
    int count = 0;
    while (table.next(row)) {
        ASSERT_LT(count, kRows);
        EXPECT_EQ(row.log_id, count + 1);
        EXPECT_EQ(row.log_serial, count % 32000);
        EXPECT_EQ(row.log_switch_id, QStringLiteral("W%1").arg(count));
        EXPECT_EQ(row.log_time, 40000.0 + count / 96.0);
        EXPECT_EQ(row.log_values,
                  samples(count % 3 == 0 ? 4 : count % 3 == 1 ? 300 : 1500, count).toLatin1());
        ++count;
    }
    EXPECT_EQ(count, kRows);
    EXPECT_FALSE(table.next(row));
}

TEST_F(RuxaTableTest, FindsColumnsByNameWhateverTheirOrderAndCase)
{
    auto columns = mdbwriter::ruxaLogColumns();
    std::reverse(columns.begin(), columns.end());
    columns[0].name = columns[0].name.toUpper(); // "LOG_AVG"
    columns.insert(5, ColumnDef{QStringLiteral("extra"), ColumnType::Text, 10});
    const QString path = file(QStringLiteral("reordered.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("Log"), columns}});
        QList<Value> values(columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            const QString name = columns[i].name.toLower();
            if (name == QLatin1String("log_avg"))
                values[i] = 8.25;
            else if (name == QLatin1String("log_serial"))
                values[i] = qint64(77);
            else if (name == QLatin1String("log_switch_id"))
                values[i] = QStringLiteral("X1");
            else if (name == QLatin1String("extra"))
                values[i] = QStringLiteral("zz");
        }
        writer.addRow(0, values);
        writer.finish();
    }
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].log_avg, 8.25);
    EXPECT_EQ(rows[0].log_serial, 77);
    EXPECT_EQ(rows[0].log_switch_id, QStringLiteral("X1"));
    EXPECT_EQ(rows[0].log_id, 1);
}

TEST_F(RuxaTableTest, DeletedRowsAreSkippedAndNotCounted)
{
    const QString path = file(QStringLiteral("deleted.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (int i = 0; i < 6; ++i) {
            QList<Value> values(20);
            values[3] = QStringLiteral("W%1").arg(i);
            values[9] = samples(i == 2 ? 900 : 3, i);
            if (i % 2 == 0)
                writer.addDeletedRow(0, values);
            else
                writer.addRow(0, values);
        }
        writer.finish();
    }
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].log_id, qint32(2 * i + 2));
        EXPECT_EQ(rows[i].log_switch_id, QStringLiteral("W%1").arg(2 * i + 1));
        EXPECT_EQ(rows[i].log_values, samples(3, int(2 * i + 1)).toLatin1());
    }
}

TEST_F(RuxaTableTest, MovedRowsAreReadInTheirPlaceAndDeletedOnesSkipped)
{
    // Moved rows at the start, middle and end of pages and of the table, next to each other
    // and next to deleted ones, some over a chain of pointers; memos in the row, on a page and
    // over several.
    enum Kind { Live, Moved, Deleted };
    std::vector<Kind> kinds;
    for (int i = 0; i < 400; ++i)
        kinds.push_back(i % 5 == 1 || i % 11 == 0 ? Moved : i % 7 == 3 ? Deleted : Live);
    kinds.push_back(Moved);
    kinds.push_back(Moved);
    auto memoFor = [](int i) { return samples(i % 13 == 0 ? 1800 : i % 4 == 0 ? 200 : 5, i); };

    const QString path = file(QStringLiteral("moved.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (size_t i = 0; i < kinds.size(); ++i) {
            QList<Value> values(20);
            values[0] = qint64(i + 1);
            values[3] = QStringLiteral("W%1").arg(i);
            values[6] = 45000.0 + double(i) / 7.0;
            values[9] = memoFor(int(i));
            values[11] = QStringLiteral("Kommentar %1 ü").arg(i);
            if (kinds[i] == Moved)
                writer.addMovedRow(0, values, int(i % 4) + 1);
            else if (kinds[i] == Deleted)
                writer.addDeletedRow(0, values);
            else
                writer.addRow(0, values);
        }
        writer.finish();
    }
    std::vector<int> live;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] != Deleted)
            live.push_back(int(i));

    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), live.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const int i = live[r];
        SCOPED_TRACE(testing::Message() << "row " << i << " kind " << kinds[size_t(i)]);
        EXPECT_EQ(rows[r].log_id, i + 1);
        EXPECT_EQ(rows[r].log_switch_id, QStringLiteral("W%1").arg(i));
        EXPECT_EQ(rows[r].log_time, 45000.0 + double(i) / 7.0);
        EXPECT_EQ(rows[r].log_values, memoFor(i).toLatin1());
        EXPECT_EQ(rows[r].log_comment, QStringLiteral("Kommentar %1 ü").arg(i));
    }
}

// The file written by an independent Jet 4 library, with deleted rows and rows its updates
// moved (the targets flagged deleted, as Access flags them): every row that library reads
// back, in its order, value for value.
TEST(RuxaTableFixture, IndependentWritersFileReadsAsItsWriterReadsIt)
{
    const std::vector<RuxaLogRow> expected = ruxa_test::movedRowsExpected();
    ASSERT_EQ(expected.size(), 77u);
    RuxaTable table(ruxa_test::movedRowsMdb());
    EXPECT_EQ(table.rowCount(), 77);
    std::vector<RuxaLogRow> rows;
    RuxaLogRow row;
    while (table.next(row))
        rows.push_back(row);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The library shows times to the second; the file keeps the writer's fraction.
        EXPECT_NEAR(rows[i].log_time, expected[i].log_time, ruxa_test::kHalfSecond) << "row " << i;
        RuxaLogRow same = expected[i];
        same.log_time = rows[i].log_time;
        expectRow(same, rows[i], int(i));
    }
}

// A moved row's pointer that leaves the file, loops, lands on no row or on another table's
// page ends the read with the file's message, after the rows before it.
TEST_F(RuxaTableTest, DamagedMovedRowPointerEndsTheRead)
{
    const QString path = file(QStringLiteral("pointer.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        QList<Value> values(20);
        values[0] = qint64(1);
        writer.addRow(0, values);
        values[0] = qint64(2);
        writer.addMovedRow(0, values, 2);
        writer.finish();
    }
    const QByteArray original = readBytes(path);
    auto u16 = [](const QByteArray &b, qsizetype at) {
        return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
    };
    auto put32 = [](QByteArray &b, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The table's data page: two row places, the second the moved one (the overflow page
    // also has two, the second a further pointer flagged deleted as well).
    qsizetype page = -1;
    for (qsizetype p = 3; p < original.size() / 4096; ++p)
        if (original[p * 4096] == 0x01 && u16(original, p * 4096 + 12) == 2
            && (u16(original, p * 4096 + 16) & 0xC000) == 0x4000)
            page = p * 4096;
    ASSERT_GT(page, 0);
    const qsizetype place = page + (u16(original, page + 16) & 0x1FFF);
    const quint32 pointer = quint32(u16(original, place)) | quint32(u16(original, place + 2)) << 16;
    const qsizetype hopPage = qsizetype(pointer >> 8) * 4096;
    ASSERT_LT(hopPage, original.size());
    ASSERT_EQ(u16(original, hopPage + 14 + 2 * (pointer & 0xFF)) & 0xC000, 0xC000); // a further pointer
    const qsizetype hop = hopPage + (u16(original, hopPage + 14 + 2 * (pointer & 0xFF)) & 0x1FFF);

    expectSecondReadFails(
        path, original,
        {{"beyond the file", [&](QByteArray &b) { put32(b, place, 0x7FFF00); }},
         {"to itself", [&](QByteArray &b) { put32(b, place, quint32(page / 4096) << 8 | 1); }},
         {"loop of two", [&](QByteArray &b) { put32(b, hop, pointer); }},
         {"no such row", [&](QByteArray &b) { put32(b, hop, (pointer & ~0xFFu) | 0x77); }},
         {"catalog page", [&](QByteArray &b) { put32(b, place, 2u << 8); }},
         {"header page", [&](QByteArray &b) { put32(b, place, 0); }}},
        1, QStringLiteral("kann nicht gelesen werden"));
    writeBytes(path, original);
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].log_id, 2);

    // The row a pointer leads to is read whatever its flags say, also when flagged moved.
    const quint32 last = quint32(u16(original, hop)) | quint32(u16(original, hop + 2)) << 16;
    QByteArray flagged = original;
    const qsizetype slot = qsizetype(last >> 8) * 4096 + 14 + 2 * (last & 0xFF);
    ASSERT_LT(slot + 1, flagged.size());
    ASSERT_EQ(quint8(flagged[slot + 1]) & 0xC0, 0x80); // flagged deleted, as Access does
    flagged[slot + 1] = char(quint8(flagged[slot + 1]) | 0xC0);
    writeBytes(path, flagged);
    const auto again = readAll(path);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].log_id, 2);
}

// Copies of the file at `source` cut short after every page from the fourth on, as a broken
// copy or a full disk leaves them: each either reads every row as `expected` holds them or
// ends with the file's message, after rows that are the table's first ones. Never fewer rows
// without a word. Returns how many cuts read whole and how many ended with the message.
std::pair<int, int> readCutCopies(const QString &source, const QString &path,
                                  const std::vector<RuxaLogRow> &expected)
{
    const QByteArray whole = readBytes(source);
    EXPECT_EQ(whole.size() % 4096, 0);
    int complete = 0;
    int refused = 0;
    for (qsizetype pages = 4; pages < whole.size() / 4096; ++pages) {
        SCOPED_TRACE(testing::Message() << "cut after " << pages << " pages");
        writeBytes(path, whole.left(pages * 4096));
        std::vector<RuxaLogRow> rows;
        bool ended = false;
        try {
            RuxaTable table(path);
            RuxaLogRow row;
            while (table.next(row))
                rows.push_back(row);
        } catch (const RuxaTableError &error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << qPrintable(message);
            EXPECT_TRUE(message.contains(QLatin1String("kann nicht gelesen werden"))) << qPrintable(message);
            ended = true;
        }
        if (ended) {
            ++refused;
        } else {
            ++complete;
            EXPECT_EQ(rows.size(), expected.size()) << "rows lost without a message";
        }
        EXPECT_LE(rows.size(), expected.size());
        for (size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
            EXPECT_EQ(rows[i].log_id, expected[i].log_id) << "row " << i;
            EXPECT_EQ(rows[i].log_values, expected[i].log_values) << "row " << i;
        }
    }
    return {complete, refused};
}

// A file full of long memos, so that long-value pages lie between and after the data pages.
TEST_F(RuxaTableTest, FileCutShortReadsWholeOrEndsWithTheMessage)
{
    const QString source = file(QStringLiteral("memos.mdb"));
    std::vector<RuxaLogRow> expected;
    {
        Jet4Writer writer(source, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (int i = 0; i < 60; ++i) {
            RuxaLogRow row;
            row.log_id = i + 1;
            const QString memo = samples(i % 3 == 0 ? 2500 : i % 3 == 1 ? 400 : 6, i);
            row.log_values = memo.toLatin1();
            QList<Value> values(20);
            values[0] = qint64(row.log_id);
            values[3] = QStringLiteral("W%1").arg(i);
            values[9] = memo;
            writer.addRow(0, values);
            expected.push_back(row);
        }
        writer.finish();
    }
    ASSERT_EQ(readAll(source).size(), expected.size());
    const auto [complete, refused] = readCutCopies(source, file(QStringLiteral("cut.mdb")), expected);
    EXPECT_GT(refused, 0);
    EXPECT_GE(complete + refused, 20); // the file has that many pages to cut after
}

// The independent writer's file: its last data page of "log" lies after most long-value
// pages, and its usage maps cover only pages inside the file.
TEST(RuxaTableFixture, IndependentWritersFileCutShortReadsWholeOrEndsWithTheMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<RuxaLogRow> expected = ruxa_test::movedRowsExpected();
    ASSERT_EQ(expected.size(), 77u);
    const auto [complete, refused] =
        readCutCopies(ruxa_test::movedRowsMdb(), dir.filePath(QStringLiteral("ruxa.mdb")), expected);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(complete + refused, 195);
}

// A damaged memo ends the read with a message naming the row, never a hang or a wrong value.
TEST_F(RuxaTableTest, DamagedMemoEndsTheReadNamingTheRow)
{
    // The second row's memo: 5000 characters, plain UCS-2, a chain over three pages.
    const QString memo = samples(700, 3).left(5000);
    ASSERT_EQ(memo.size(), 5000);
    const QString path = file(QStringLiteral("damaged.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        QList<Value> values(20);
        values[0] = qint64(41);
        values[9] = QStringLiteral("1 2 3");
        writer.addRow(0, values);
        values[0] = qint64(42);
        values[9] = memo;
        writer.addRow(0, values);
        writer.finish();
    }
    const QByteArray original = readBytes(path);
    auto u32 = [](const QByteArray &b, qsizetype at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8
               | quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
    };
    auto put32 = [](QByteArray &b, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The memo's header in the row: its length (10 000 bytes, no flags), then the pointer.
    const qsizetype header = original.indexOf(QByteArray("\x10\x27\x00\x00", 4));
    ASSERT_GT(header, 0);
    const quint32 first = u32(original, header + 4);
    ASSERT_EQ(original.mid(qsizetype(first >> 8) * 4096 + 4, 4), QByteArray("LVAL"));
    // The first piece's row on its page (row 0: it ends at the page's end).
    const qsizetype firstPage = qsizetype(first >> 8) * 4096;
    const qsizetype firstPiece = firstPage + (quint8(original[firstPage + 14])
                                              | (quint8(original[firstPage + 15]) << 8));
    const quint32 second = u32(original, firstPiece);
    ASSERT_NE(second, 0u);

    expectSecondReadFails(
        path, original,
        {{"pointer beyond the file", [&](QByteArray &b) { put32(b, header + 4, 0x7FFF00); }},
         {"length beyond the file", [&](QByteArray &b) { put32(b, header, 0x3FFFFFF0); }},
         {"chain ends early", [&](QByteArray &b) { put32(b, firstPiece, 0); }},
         {"chain loops", [&](QByteArray &b) { put32(b, firstPiece, first); }},
         // Held on one page, 20 bytes: the first row of the table's own page would serve.
         {"pointer onto a data page",
          [&](QByteArray &b) {
              put32(b, header, 0x40000000u | 20);
              put32(b, header + 4, quint32(header / 4096) << 8);
          }}},
        41, QStringLiteral("log_id 42"));
    // Undamaged, the same file reads whole.
    writeBytes(path, original);
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].log_values, memo.toLatin1());
}

// An encoded database ("Datenbank verschlüsseln"): every page after the header masked with
// the key from the header; rows, moved ones and chained memos read as from a plain file.
TEST_F(RuxaTableTest, EncodedDatabaseReadsLikeAPlainOne)
{
    const QString path = file(QStringLiteral("encoded.mdb"));
    {
        Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        writer.setDatabaseKey(0x5A17C0DEu);
        QList<Value> values(20);
        values[0] = qint64(1);
        values[9] = samples(1500, 1);
        writer.addRow(0, values);
        values[0] = qint64(2);
        values[9] = samples(3, 2);
        writer.addMovedRow(0, values, 2);
        writer.finish();
    }
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].log_values, samples(1500, 1).toLatin1());
    EXPECT_EQ(rows[1].log_id, 2);
    EXPECT_EQ(rows[1].log_values, samples(3, 2).toLatin1());
}

TEST_F(RuxaTableTest, PathWithUmlautsAndBlanks)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Prüfungen März 2024")));
    const QString path = file(QStringLiteral("Prüfungen März 2024/Ruxa Daten.mdb"));
    Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
    writer.addRow(0, {qint64(9), qint64(1)});
    writer.finish();
    const auto rows = readAll(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].log_id, 9);
}

TEST_F(RuxaTableTest, EmptyTableHasNoRows)
{
    const QString path = file(QStringLiteral("empty.mdb"));
    Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
    writer.finish();
    RuxaTable table(path);
    EXPECT_EQ(table.rowCount(), 0);
    RuxaLogRow row;
    EXPECT_FALSE(table.next(row));
}

// A database the import cannot use: the open fails with a message naming the file and the
// reason (and the column where one is wrong).
struct RefusalCase {
    const char *name;
    std::function<void(const QString &path)> make;
    const char *reasonPart;
};

void writeLog(const QString &path, const QString &tableName, QList<ColumnDef> columns)
{
    Jet4Writer writer(path, {{tableName, columns}});
    writer.addRow(0, {});
    writer.finish();
}

QList<ColumnDef> without(const char *name)
{
    auto columns = mdbwriter::ruxaLogColumns();
    columns.removeIf([&](const ColumnDef &c) { return c.name == QLatin1String(name); });
    return columns;
}

QList<ColumnDef> retyped(const char *name, ColumnType type)
{
    auto columns = mdbwriter::ruxaLogColumns();
    for (ColumnDef &c : columns)
        if (c.name == QLatin1String(name)) {
            c.type = type;
            c.autoIncrement = false;
        }
    return columns;
}

class RuxaTableRefusalTest : public RuxaTableTest,
                             public testing::WithParamInterface<RefusalCase> {};

TEST_P(RuxaTableRefusalTest, RefusesWithAMessageNamingFileAndReason)
{
    const QString path = file(QStringLiteral("ruxa.mdb"));
    GetParam().make(path);
    try {
        RuxaTable table(path);
        FAIL() << "opened";
    } catch (const RuxaTableError &error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << qPrintable(message);
        EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().reasonPart)))
            << qPrintable(message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RuxaTableRefusalTest,
    testing::Values(
        RefusalCase{"missing_file", [](const QString &) {}, "nicht gefunden"},
        RefusalCase{"text_file",
                    [](const QString &p) {
                        QFile f(p);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write(QByteArray(20000, 'x'));
                    },
                    "keine Access-Datenbank"},
        RefusalCase{"empty_file",
                    [](const QString &p) {
                        QFile f(p);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    },
                    "keine Access-Datenbank"},
        RefusalCase{"truncated",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), mdbwriter::ruxaLogColumns());
                        QFile f(p);
                        ASSERT_TRUE(f.resize(3000));
                    },
                    "keine Access-Datenbank"},
        RefusalCase{"jet3",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), mdbwriter::ruxaLogColumns());
                        QByteArray bytes = readBytes(p);
                        bytes[0x14] = 0;
                        writeBytes(p, bytes);
                    },
                    "Jet 3"},
        RefusalCase{"no_table_log",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("logs"), mdbwriter::ruxaLogColumns());
                    },
                    "Tabelle \"log\" fehlt"},
        RefusalCase{"missing_log_id",
                    [](const QString &p) { writeLog(p, QStringLiteral("log"), without("log_id")); },
                    "fehlt die Spalte \"log_id\""},
        RefusalCase{"missing_log_values",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), without("log_values"));
                    },
                    "fehlt die Spalte \"log_values\""},
        RefusalCase{"missing_log_avg",
                    [](const QString &p) { writeLog(p, QStringLiteral("log"), without("log_avg")); },
                    "fehlt die Spalte \"log_avg\""},
        RefusalCase{"serial_as_long",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), retyped("log_serial", ColumnType::Long));
                    },
                    "\"log_serial\" der Tabelle \"log\" hat den Typ Long Integer statt Integer"},
        RefusalCase{"time_as_double",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), retyped("log_time", ColumnType::Double));
                    },
                    "\"log_time\" der Tabelle \"log\" hat den Typ Double statt Datum/Uhrzeit"},
        RefusalCase{"values_as_text",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), retyped("log_values", ColumnType::Text));
                    },
                    "\"log_values\" der Tabelle \"log\" hat den Typ Text statt Memo"},
        RefusalCase{"temp_as_single",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), retyped("log_temp", ColumnType::Single));
                    },
                    "\"log_temp\" der Tabelle \"log\" hat den Typ Single statt Double"},
        RefusalCase{"id_as_integer",
                    [](const QString &p) {
                        writeLog(p, QStringLiteral("log"), retyped("log_id", ColumnType::Integer));
                    },
                    "\"log_id\" der Tabelle \"log\" hat den Typ Integer statt Long Integer"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// mdb-export's rows of a table (comma-separated, quoted fields with doubled quotes), header first.
QList<QStringList> mdbExport(const QString &path, const QString &table)
{
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {QStringLiteral("-0"), QStringLiteral("NULL"), path, table});
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        ADD_FAILURE() << "mdb-export did not run: install mdbtools";
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u',') {
            row << std::exchange(field, QString());
        } else if (!quoted && c == u'\n') {
            row << std::exchange(field, QString());
            rows << std::exchange(row, QStringList());
        } else {
            field += c;
        }
    }
    return rows;
}

// A text whose UCS-2 begins with the bytes that mark the compressed form (U+FEFF first) comes
// back from our reader and from mdb-export as written: in text and memo columns, compressed or
// not, a long memo and a column's name too.
TEST_F(RuxaTableTest, TextsBeginningWithAByteOrderMarkReadBackFromBothReaders)
{
    const QChar bom(0xFEFF);
    const QString texts[] = {
        bom + QStringLiteral("abc"),
        QString(bom),
        QString(bom) + bom,
        QStringLiteral("ab") + bom + QStringLiteral("cd"),
        QString(),
        QStringLiteral("Жук 中文 €"),
        bom + QStringLiteral("Ω中") + bom, // longer compressed than plain
        bom + QStringLiteral("Grüße"),
    };
    const QString longMemo = bom + samples(300, 5); // beyond the length Access compresses
    const QString extraName = bom + QStringLiteral("extra");
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed columns" : "plain columns");
        auto columns = mdbwriter::ruxaLogColumns();
        for (ColumnDef &column : columns)
            column.compressed = compressed;
        columns << ColumnDef{extraName, ColumnType::Text, 10, false, compressed};
        const QString path = file(QStringLiteral("bom.mdb"));
        QFile::remove(path);
        {
            Jet4Writer writer(path, {{QStringLiteral("log"), columns}});
            qint64 id = 1;
            for (const QString &text : texts) {
                QList<Value> values(columns.size());
                values[0] = id++;
                values[3] = text;  // log_switch_id
                values[9] = text;  // log_values (memo)
                values[11] = text; // log_comment
                values[20] = text;
                writer.addRow(0, values);
            }
            QList<Value> values(columns.size());
            values[0] = id;
            values[9] = longMemo;
            writer.addRow(0, values);
            writer.finish();
        }

        // Our reader: texts reduced to Windows-1252 ("?" for U+FEFF and other characters it lacks).
        const auto rows = readAll(path);
        ASSERT_EQ(rows.size(), std::size(texts) + 1);
        for (size_t i = 0; i < std::size(texts); ++i) {
            SCOPED_TRACE(i);
            const QByteArray bytes = platform::toWindows1252(texts[i]);
            EXPECT_EQ(rows[i].log_switch_id, platform::fromWindows1252(bytes));
            EXPECT_EQ(rows[i].log_comment, platform::fromWindows1252(bytes));
            EXPECT_EQ(rows[i].log_values, bytes);
        }
        EXPECT_EQ(rows.back().log_values, platform::toWindows1252(longMemo));

        // mdb-export: every character as written (it shows an empty text as Null).
        const QList<QStringList> exported = mdbExport(path, QStringLiteral("log"));
        ASSERT_EQ(exported.size(), qsizetype(std::size(texts) + 2));
        ASSERT_EQ(exported[0].size(), 21);
        EXPECT_EQ(exported[0][20], extraName);
        for (size_t i = 0; i < std::size(texts); ++i) {
            SCOPED_TRACE(i);
            const QString want = texts[i].isEmpty() ? QStringLiteral("NULL") : texts[i];
            const QStringList &row = exported[qsizetype(i) + 1];
            ASSERT_EQ(row.size(), 21);
            for (int column : {3, 9, 11, 20})
                EXPECT_EQ(row[column], want) << "column " << column;
        }
        EXPECT_EQ(exported.back().value(9), longMemo);
    }
}

// A text beginning with U+FEFF that also holds a character whose low byte is zero has no form
// that reads back (the compressed form cannot carry that character, the plain one reads as
// compressed): it is refused, and nothing replaces the target.
TEST_F(RuxaTableTest, ATextWithNoFormThatReadsBackIsRefused)
{
    const QString path = file(QStringLiteral("refused.mdb"));
    writeBytes(path, QByteArray("old"));
    for (const QString &text : {QString(QChar(0xFEFF)) + QChar(0x0100), QString(QChar(0xFEFF)) + QChar(0x4E00) + u'x',
                                QString(QChar(0xFEFF)) + QChar(0)}) {
        auto columns = mdbwriter::ruxaLogColumns();
        QList<Value> values(columns.size());
        values[0] = qint64(1);
        values[11] = text;
        {
            Jet4Writer writer(path, {{QStringLiteral("log"), columns}});
            EXPECT_THROW(writer.addRow(0, values), mdbwriter::WriteError);
        }
        EXPECT_EQ(readBytes(path), QByteArray("old"));
    }
}

TEST(DecodeJetText, PlainAndCompressedForms)
{
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("a\0b\0", 4), QStringLiteral("ab")},
        {QByteArray("\xFF\xFE" "abc", 5), QStringLiteral("abc")},
        // one-byte run, switch to two bytes for Ω, switch back
        {QByteArray("\xFF\xFE" "a\0\xA9\x03\0b", 8), QStringLiteral("aΩb")},
        // ends in two-byte mode
        {QByteArray("\xFF\xFE\0\x16\x04", 5), QStringLiteral("Ж")},
        {QByteArray("\xFF\xFE", 2), QString()},
        // U+FEFF carried in two-byte mode: the marker itself, then the character
        {QByteArray("\xFF\xFE\0\xFF\xFE", 5), QString(QChar(0xFEFF))},
        {QByteArray("\xFF\xFE\0\xFF\xFE\0" "ab", 8), QString(QChar(0xFEFF)) + QStringLiteral("ab")},
        // one byte alone is no marker
        {QByteArray("\xFF", 1), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ruxa::decodeJetText(reinterpret_cast<const unsigned char *>(c.bytes.constData()),
                                      int(c.bytes.size())),
                  c.text)
            << c.bytes.toHex().constData();
}

} // namespace
