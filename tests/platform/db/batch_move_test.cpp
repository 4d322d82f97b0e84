// Batch move between two real SQLCipher files: append by key in index order, copy of a
// filtered data set, per-record failures, errors that end the move, and PercentDone.
#include "evaluation/record.h"
#include "platform/db/batch_move.h"
#include "platform/db/data_set.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <stdexcept>

using namespace platform::db;
namespace fld = evaluation::fld;

namespace {

struct TestRun {
    int logger;
    const char *name;
    double when;
    QVariant stellweg = 150.0;
    QVariant dauer = 1.5;
};

class BatchMoveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Creates a new encrypted file under the test's temporary directory and builds one table from
    // def, by default the logger table with its key index. Within one test each file needs its own
    // name, because every call in that test shares the same directory.
    std::unique_ptr<Database> makeDb(const QString &name, const TableDef &def = evaluation::loggerTableDef())
    {
        auto db = std::make_unique<Database>();
        db->setFileName(dir.filePath(name));
        db->createDatabase();
        db->createTable(def);
        return db;
    }

    // Binds the nine values in the order of the column list. Maxwert is derived as when / 3, so a
    // copied value can be compared exactly: a run at 2.0 stores 2.0 / 3.0. DiaMarke true and
    // DiaNummer 7 are the values that fixedValues replace in the move tests.
    static void insert(Database &db, const TestRun &r, const QByteArray &curve = QByteArray("\x01\x02\x03\x04", 4))
    {
        db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Stellweg, Dauer, Maxwert, "
                               "Messwerte, DiaMarke, DiaNummer) VALUES (?,?,?,?,?,?,?,?,?)"),
                {r.logger, QString::fromUtf8(r.name), r.when, r.stellweg, r.dauer, r.when / 3.0, curve, true,
                 qint64(7)});
    }

    // Keys of the table in stored (rowid) order, "logger/name/when".
    static QStringList keys(Database &db)
    {
        QStringList out;
        // Ordering by rowid lists the rows in the order they were inserted, which shows the order
        // in which a move wrote them.
        sqlite3_stmt *s = db.prepare(QStringLiteral("SELECT LoggerID, Bezeichner, DatumZeit FROM Logger ORDER BY rowid"));
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QStringLiteral("%1/%2/%3")
                       .arg(sqlite3_column_int(s, 0))
                       .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1))))
                       .arg(sqlite3_column_double(s, 2));
        // The statement comes from the raw sqlite API, so it is finalized here once the rows are
        // read.
        sqlite3_finalize(s);
        return out;
    }

    static int count(Database &db) { return db.scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(); }
};

// percentDone(i, n) rounds 100 * i / n to the nearest whole number, and an exact half goes to the
// even neighbour. With n = 8, i = 1 gives 12.5 and so 12, i = 3 gives 37.5 and so 38, and i = 5
// gives 62.5 and so 62.
TEST(PercentDone, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        qint64 n;
        std::vector<int> expected; // for i = 1 .. n
    } cases[] = {
        {8, {12, 25, 38, 50, 62, 75, 88, 100}},
        {1, {100}},
        {3, {33, 67, 100}},
        {40, {2, 5, 8, 10, 12}},   // 2.5, 5, 7.5, 10, 12.5: exact halves a binary fraction would miss
        {200, {0, 1, 2, 2, 2, 3}}, // 0.5, 1, 1.5, 2, 2.5, 3
    };
    for (const Case &c : cases)
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(percentDone(qint64(i) + 1, c.n), c.expected[i]) << "i=" << i + 1 << " n=" << c.n;
    // A large n must still end at exactly 100 when i equals n.
    EXPECT_EQ(percentDone(100000, 100000), 100);
}

TEST_F(BatchMoveTest, AppendReadsInKeyOrderSkipsPresentKeysAndCopiesByName)
{
    // The source in the import tool's field order, without Minwert, and its index in lower case.
    TableDef toolDef;
    toolDef.name = evaluation::kLoggerTable;
    for (const FieldDef &f : evaluation::loggerFieldDefs())
        if (f.name != fld::Minwert)
            toolDef.fields.prepend(f); // reversed order: copying must go by name
    // A unique index over the key fields, under a name of its own. The expected order of the
    // target shows that the append reads the source in the order of this index.
    toolDef.indexes = {{QStringLiteral("idxMessung"), evaluation::keyFields(), true, true}};
    auto source = makeDb(QStringLiteral("source.abs"), toolDef);
    // Inserted out of key order. "w1" is a key of its own, since the index compares
    // case-sensitively. {2, "W1", 3.0} has the same key as the row already in the target.
    const TestRun runs[] = {{5, "W9", 2.0}, {2, "W1", 9.0}, {5, "W1", 1.0}, {2, "W1", 3.0}, {3, "w1", 3.0}};
    for (const TestRun &r : runs)
        insert(*source, r);

    // The source has no Minwert, so each appended row takes this default of 4.5, which the last
    // check counts.
    TableDef targetDef = evaluation::loggerTableDef();
    for (FieldDef &f : targetDef.fields)
        if (f.name == fld::Minwert)
            f.defaultValue = 4.5;
    auto target = makeDb(QStringLiteral("target.abs"), targetDef);
    // Same key as a source record but other values: stays as it is.
    target->exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert) VALUES (2, 'W1', 3.0, -1)"),
                 QVariantList{});

    BatchMoveOptions options;
    // These replace the source's DiaMarke true and DiaNummer 7 in every appended record.
    options.fixedValues = {{fld::DiaMarke, false}, {fld::DiaNummer, qint64(-1)}};
    QStringList events;
    BatchMoveEvents ev;
    ev.before = [&] { events << QStringLiteral("before"); };
    // The count passed is of the records stored before the current one. Record 1 (2/W1/3) is
    // present and record 2 still shows 40:0, so the fifth event shows 3 and after shows 4.
    ev.progress = [&](int percent, int appended, bool &) { events << QStringLiteral("%1:%2").arg(percent).arg(appended); };
    ev.after = [&](int appended) { events << QStringLiteral("after:%1").arg(appended); };
    const BatchMoveResult r = batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, options, ev);

    // sourceCount counts every source record, and present counts the one key the target already
    // held.
    EXPECT_EQ(r.sourceCount, 5);
    EXPECT_EQ(r.appended, 4);
    EXPECT_EQ(r.present, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(events, (QStringList{"before", "20:0", "40:0", "60:1", "80:2", "100:3", "after:4"}));
    // Index order of the source: LoggerID, then Bezeichner (case-sensitive), then DatumZeit.
    EXPECT_EQ(keys(*target), (QStringList{"2/W1/3", "2/W1/9", "3/w1/3", "5/W1/1", "5/W9/2"}));
    // The row already in the target keeps its Maxwert of -1 and is not overwritten with 3.0 / 3.0.
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT Maxwert FROM Logger WHERE LoggerID = 2 AND DatumZeit = 3")).toDouble(), -1.0);
    // Exact equality holds only if the double is copied bit for bit.
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT Maxwert FROM Logger WHERE LoggerID = 5 AND Bezeichner = 'W9'")).toDouble(),
              2.0 / 3.0);
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE Minwert = 4.5 AND DiaMarke = 0 "
                                            "AND DiaNummer = -1 AND hex(Messwerte) = '01020304'")).toInt(),
              4);
}

TEST_F(BatchMoveTest, AppendSkipsRecordsThatCannotBeStoredAndGoesOn)
{
    auto source = makeDb(QStringLiteral("source.abs"));
    insert(*source, {1, "A", 1.0});
    // 30 lies below the Stellweg range that applyRecordRules sets, and 261 above it; both records
    // hit the out-of-range path.
    insert(*source, {1, "B", 1.0, 30.0});                // travel below the record's range
    insert(*source, {1, "C", 1.0, 150.0, QVariant()});  // Dauer Null: the target requires it
    insert(*source, {1, "D", 1.0, 261.0});
    insert(*source, {1, "E", 1.0});
    // A row with no Bezeichner has an incomplete key and is refused.
    source->exec(QStringLiteral("INSERT INTO Logger (LoggerID, DatumZeit) VALUES (1, 1.0)"), QVariantList{}); // no key

    TableDef targetDef = evaluation::loggerTableDef();
    // Dauer becomes required, so record C, whose Dauer is Null, fails in both cases.
    for (FieldDef &f : targetDef.fields)
        if (f.name == fld::Dauer)
            f.required = true;

    // Without clearing, B, C, D and the keyless row fail, which makes 4. With clearing, B and D
    // are stored with Stellweg Null and counted as cleared, so only C and the keyless row fail,
    // which makes 2.
    struct Case {
        bool clearOutOfRange;
        QStringList stored;
        int failed;
        int cleared;
    } cases[] = {
        {false, {"1/A/1", "1/E/1"}, 4, 0},
        {true, {"1/A/1", "1/B/1", "1/D/1", "1/E/1"}, 2, 2},
    };
    int k = 0;
    for (const Case &c : cases) {
        auto target = makeDb(QStringLiteral("target%1.abs").arg(k++), targetDef);
        evaluation::applyRecordRules(*target);
        BatchMoveOptions options;
        options.clearOutOfRange = c.clearOutOfRange;
        const BatchMoveResult r = batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, options);
        EXPECT_EQ(keys(*target), c.stored) << c.clearOutOfRange;
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.cleared, c.cleared);
        EXPECT_EQ(r.appended, c.stored.size());
        EXPECT_EQ(r.failedKeys.size(), c.failed);
        // No transaction may be left open on the target after a move that had failed records.
        EXPECT_EQ(target->transactionDepth(), 0);
        if (c.clearOutOfRange) {
            EXPECT_EQ(target->scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE Stellweg IS NULL")).toInt(), 2);
            ASSERT_EQ(r.clearedKeys.size(), 2);
            // clearedKeys holds each record's key values, where value(1) is the designation. B
            // comes before D in key order.
            EXPECT_EQ(r.clearedKeys[0].value(1).toString(), QStringLiteral("B"));
        }
    }
}

// A key field that is Null once the target's rules are applied (an out-of-range value cleared,
// a fixed Null) makes the key incomplete: the record is refused, and a second move of the same
// source stores no second copy of it (the unique index lets any number of Null keys in).
TEST_F(BatchMoveTest, AKeyThatIsNullAfterConversionIsRefusedAsIncomplete)
{
    auto source = makeDb(QStringLiteral("source.abs"));
    insert(*source, {1, "A", 1.0});
    insert(*source, {500, "B", 2.0});
    struct Case {
        const char *what;
        std::pair<QString, QVariant> fixed; // empty name: none
        QStringList stored;
    } cases[] = {
        {"an out-of-range logger cleared", {}, {"1/A/1"}},
        {"a fixed Null designation", {fld::Bezeichner, QVariant()}, {}},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto target = makeDb(QStringLiteral("target%1.abs").arg(k++));
        // LoggerID 500 of run B is out of this range, so clearing makes a key field Null.
        target->setFieldRange(evaluation::kLoggerTable, fld::LoggerID, -100, 100);
        BatchMoveOptions options;
        options.clearOutOfRange = true;
        if (!c.fixed.first.isEmpty())
            options.fixedValues = {c.fixed};
        // A second round shows the refusal keeps the target free of copies. Only A can be stored,
        // in the first case only; in round 1 A is present, appended is 0 and B fails again.
        for (int round = 0; round < 2; ++round) {
            const BatchMoveResult r = batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, options);
            EXPECT_EQ(r.failed, 2 - c.stored.size());
            EXPECT_EQ(r.appended, round == 0 ? c.stored.size() : 0);
            // A key field cleared to Null counts as a failure, not as cleared.
            EXPECT_EQ(r.cleared, 0);
            ASSERT_FALSE(r.failReasons.isEmpty());
            EXPECT_EQ(r.failReasons.last(), QStringLiteral("incomplete key"));
        }
        EXPECT_EQ(keys(*target), c.stored);
    }
}

TEST_F(BatchMoveTest, AnErrorThatEndsTheMoveKeepsTheRecordsStoredBeforeIt)
{
    auto source = makeDb(QStringLiteral("source.abs"));
    // Eight records, so progress is raised at 12, 25, 38 and 50 percent.
    for (int i = 0; i < 8; ++i)
        insert(*source, {1, "W", double(i)});
    auto target = makeDb(QStringLiteral("target.abs"));
    int after = -1;
    BatchMoveEvents ev;
    // The throw at 50 percent comes on the fourth record, before it is stored, so three records
    // were stored.
    ev.progress = [](int percent, int, bool &) {
        if (percent >= 50)
            throw std::runtime_error("stopped");
    };
    // after is still raised with the count stored before the error, even though the exception
    // leaves batchAppend.
    ev.after = [&](int appended) { after = appended; };
    EXPECT_THROW(batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, {}, ev),
                 std::runtime_error);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(target->transactionDepth(), 0);
    // Closing and reopening reads the file again, so the three rows must have been committed and
    // not merely kept pending.
    target->close();
    target->open();
    EXPECT_EQ(keys(*target), (QStringList{"1/W/0", "1/W/1", "1/W/2"}));
}

TEST_F(BatchMoveTest, EmptySourceRaisesNoProgress)
{
    auto source = makeDb(QStringLiteral("source.abs"));
    auto target = makeDb(QStringLiteral("target.abs"));
    int progress = 0, before = 0, after = 0;
    BatchMoveEvents ev;
    ev.before = [&] { ++before; };
    ev.progress = [&](int, int, bool &) { ++progress; };
    ev.after = [&](int) { ++after; };
    // An empty source still raises before and after once each, but no progress.
    const BatchMoveResult r = batchAppend(*source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable, {}, ev);
    EXPECT_EQ(r.sourceCount, 0);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(BatchMoveTest, AppendNeedsTheKeyIndexOnBothSides)
{
    TableDef noIndex = evaluation::loggerTableDef();
    noIndex.indexes.clear();
    auto plainSource = makeDb(QStringLiteral("plain.abs"), noIndex);
    auto source = makeDb(QStringLiteral("source.abs"));
    auto target = makeDb(QStringLiteral("target.abs"));
    auto plainTarget = makeDb(QStringLiteral("plaintarget.abs"), noIndex);
    // Each call lacks the key index on one side, or on the third call the source table itself, and
    // each one throws NotFoundError.
    EXPECT_THROW(batchAppend(*plainSource, evaluation::kLoggerTable, *target, evaluation::kLoggerTable), NotFoundError);
    EXPECT_THROW(batchAppend(*source, evaluation::kLoggerTable, *plainTarget, evaluation::kLoggerTable), NotFoundError);
    EXPECT_THROW(batchAppend(*source, QStringLiteral("Other"), *target, evaluation::kLoggerTable), NotFoundError);
}

TEST_F(BatchMoveTest, CopyTakesTheFilteredRowsInDataSetOrderWithTheirDefinitions)
{
    auto source = makeDb(QStringLiteral("source.abs"));
    // Run i gets LoggerID i % 3, a Stellweg of Null only for i = 4, and a curve of 4 * (i + 1)
    // bytes of the letter 'a' + i. For i = 9 that is 40 bytes of 'j'.
    for (int i = 0; i < 10; ++i)
        insert(*source, {i % 3, "W", double(i), i == 4 ? QVariant() : QVariant(100.0 + i / 7.0)},
               QByteArray(4 * (i + 1), char('a' + i)));
    DataSet list(*source);
    // DatumZeit >= 2 keeps i = 2..9, and the filter then drops LoggerID 1 (i = 4 and 7). That
    // leaves six rows in the order 9, 8, 6, 5, 3, 2, and progress rounds 1/6 to 17 and 4/6 to 67.
    list.setSql(QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC"));
    list.setParam(QStringLiteral("DatumZeit"), 2.0);
    list.setFilterCallback([](DataSet &ds) { return ds.field(fld::LoggerID).asInteger() != 1; });
    list.setFiltered(true);
    list.open();

    // The target has no table, so batchCopy creates it with the data set's field definitions,
    // checked field by field below.
    auto target = std::make_unique<Database>();
    target->setFileName(dir.filePath(QStringLiteral("copy.abs")));
    target->createDatabase();
    BatchMoveOptions options;
    // The key index is created on the new table as unique.
    options.copyIndexes = {{evaluation::kKeyIndexName, evaluation::keyFields(), true, false}};
    options.fixedValues = {{fld::DiaMarke, false}, {fld::DiaNummer, qint64(-1)}};
    std::vector<int> percents;
    BatchMoveEvents ev;
    ev.progress = [&](int p, int, bool &) { percents.push_back(p); };
    const BatchMoveResult r = batchCopy(list, *target, evaluation::kLoggerTable, options, ev);

    EXPECT_EQ(r.appended, 6);
    EXPECT_EQ(percents, (std::vector<int>{17, 33, 50, 67, 83, 100}));
    EXPECT_EQ(keys(*target), (QStringList{"0/W/9", "2/W/8", "0/W/6", "2/W/5", "0/W/3", "2/W/2"}));
    const QList<FieldDef> defs = target->fieldDefs(evaluation::kLoggerTable);
    const QList<FieldDef> expected = evaluation::loggerFieldDefs();
    ASSERT_EQ(defs.size(), expected.size());
    for (int i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(defs[i].name, expected[i].name);
        EXPECT_EQ(defs[i].type, expected[i].type) << expected[i].name.toStdString();
        EXPECT_EQ(defs[i].size, expected[i].size) << expected[i].name.toStdString();
    }
    const auto idx = target->findIndex(evaluation::kLoggerTable, evaluation::kKeyIndexName);
    ASSERT_TRUE(idx.has_value());
    EXPECT_TRUE(idx->unique);
    EXPECT_EQ(idx->fields, evaluation::keyFields());
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE DiaMarke = 0 AND DiaNummer = -1")).toInt(), 6);
    // Values bit for bit, Null kept, curves whole.
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT Stellweg FROM Logger WHERE DatumZeit = 5")).toDouble(), 100.0 + 5 / 7.0);
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT Maxwert FROM Logger WHERE DatumZeit = 8")).toDouble(), 8.0 / 3.0);
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT Messwerte FROM Logger WHERE DatumZeit = 9")).toByteArray(),
              QByteArray(40, 'j'));
    // insert never sets Mittelwert, so the copy must keep Null in all six rows.
    EXPECT_EQ(target->scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE Mittelwert IS NULL")).toInt(), 6);
}

// A copy that an error ends keeps nothing, and its closing event says so.
TEST_F(BatchMoveTest, ACopyThatAnErrorEndsStoresNothingAndCountsNothing)
{
    auto source = makeDb(QStringLiteral("source.abs"));
    // Four records give progress at 25, 50 and 75 percent, and the throw comes at 75.
    for (int i = 0; i < 4; ++i)
        insert(*source, {1, "W", double(i)});
    DataSet list(*source);
    list.setSql(QStringLiteral("SELECT * FROM Logger"));
    list.open();
    auto target = std::make_unique<Database>();
    target->setFileName(dir.filePath(QStringLiteral("copy.abs")));
    target->createDatabase();
    int after = -1;
    BatchMoveEvents ev;
    ev.progress = [](int percent, int, bool &) {
        if (percent > 50)
            throw std::runtime_error("stopped");
    };
    ev.after = [&](int appended) { after = appended; };
    EXPECT_THROW(batchCopy(list, *target, evaluation::kLoggerTable, {}, ev), std::runtime_error);
    // after reports 0 and the table is gone: the records already copied and the table's creation
    // are both undone.
    EXPECT_EQ(after, 0);
    EXPECT_EQ(target->transactionDepth(), 0);
    EXPECT_FALSE(target->tableExists(evaluation::kLoggerTable));
}

} // namespace

namespace {

TEST_F(BatchMoveTest, AReadOnlySourceRefusesWritesAndStillMoves)
{
    {
        auto made = makeDb(QStringLiteral("source.abs"));
        insert(*made, {1, "A", 1.0});
    }
    QFile file(dir.filePath(QStringLiteral("source.abs")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A snapshot of the whole file, so that the move can be shown to leave a read-only source byte
    // for byte unchanged.
    const QByteArray before = file.readAll();
    file.close();

    Database source;
    source.setFileName(dir.filePath(QStringLiteral("source.abs")));
    source.setReadOnly(true);
    source.open();
    EXPECT_EQ(source.encryptionMethod(), method::Current);
    // The read-only handle refuses writes with DbError but still serves the append's reads.
    EXPECT_THROW(source.exec(QStringLiteral("UPDATE Logger SET DiaMarke = 0")), DbError);
    auto target = makeDb(QStringLiteral("target.abs"));
    EXPECT_EQ(batchAppend(source, evaluation::kLoggerTable, *target, evaluation::kLoggerTable).appended, 1);
    source.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
