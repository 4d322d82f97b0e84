// The data set's materialised rows on a real SQLCipher file: rows read per record (deferred
// fields and blobs), single-row posts and deletes under a filter, re-ordering in memory, marks,
// row scopes and row observers.
#include "evaluation/record.h"
#include "platform/db/data_set.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace platform::db;
namespace fld = evaluation::fld;

namespace {

class DataSetRowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database db;

    void SetUp() override
    {
        db.setFileName(dir.filePath(QStringLiteral("rows.abs")));
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
        Transaction tx(db);
        for (int i = 0; i < 40; ++i)
            db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert, Pruefer, Dauer, "
                                   "Messwerte, Kommentar) VALUES (?,?,?,?,?,?,?,?)"),
                    {1 + i % 3, QStringLiteral("W%1").arg(i % 7), 40000.0 + i, double(i % 10),
                     i % 4 == 0 ? QVariant() : QVariant(QStringLiteral("P%1").arg(i)), i * 0.5,
                     i % 5 == 0 ? QVariant() : QVariant(QByteArray(16, char(i))),
                     i % 2 ? QStringLiteral("b") : QStringLiteral("a")});
        tx.commit();
    }

    std::vector<QString> names(DataSet &q)
    {
        std::vector<QString> v;
        for (int p = 0; p < q.recordCount(); ++p) {
            RowScope row(q, p);
            v.push_back(q.field(fld::Bezeichner).asString() + QLatin1Char('@') + q.field(fld::DatumZeit).asString());
        }
        return v;
    }
};

TEST_F(DataSetRowsTest, DeferredFieldsAndBlobsReadPerRecordLikeTheOthers)
{
    DataSet plain(db), deferred(db);
    plain.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    deferred.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    deferred.setDeferredFields({fld::Pruefer, fld::Dauer, fld::Minwert});
    plain.open();
    deferred.open();
    ASSERT_EQ(plain.recordCount(), deferred.recordCount());
    EXPECT_LT(deferred.materialisedBytes(), plain.materialisedBytes());
    for (int p = 0; p < plain.recordCount(); ++p) {
        plain.moveTo(p);
        deferred.moveTo(p);
        for (const QString &f : {fld::Pruefer, fld::Dauer, fld::Minwert, fld::Messwerte, fld::Maxwert}) {
            ASSERT_EQ(plain.field(f).isNull(), deferred.field(f).isNull()) << f.toStdString() << p;
            ASSERT_EQ(plain.field(f).value(), deferred.field(f).value()) << f.toStdString() << p;
        }
    }
    // Edited and posted, a deferred field shows the new value, in this and in a new result.
    deferred.moveTo(3);
    deferred.edit();
    EXPECT_EQ(deferred.field(fld::Pruefer).asString(), QStringLiteral("P3"));
    deferred.field(fld::Pruefer).setString(QStringLiteral("Meier"));
    deferred.post();
    EXPECT_EQ(deferred.field(fld::Pruefer).asString(), QStringLiteral("Meier"));
    EXPECT_DOUBLE_EQ(deferred.field(fld::Dauer).asFloat(), 1.5);
    EXPECT_TRUE(deferred.locate({fld::Pruefer}, {QStringLiteral("Meier")}));
    EXPECT_EQ(deferred.recNo(), 3);
    plain.refresh();
    plain.moveTo(3);
    EXPECT_EQ(plain.field(fld::Pruefer).asString(), QStringLiteral("Meier"));
}

TEST_F(DataSetRowsTest, PostsAndDeletesMoveOnlyTheirRowThroughTheFilter)
{
    DataSet q(db);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    q.setFilterCallback([](DataSet &ds) { return ds.field(fld::Kommentar).asString() == QLatin1String("a"); });
    q.setFiltered(true);
    q.open();
    ASSERT_EQ(q.recordCount(), 20);
    std::vector<std::pair<DataSet::RowChange, int>> seen;
    q.addRowsObserver([&](DataSet &, DataSet::RowChange c, int pos) { seen.emplace_back(c, pos); });

    q.moveTo(4);
    q.edit();
    q.field(fld::Maxwert).setFloat(77.0); // stays in the filter: one row changed in place
    q.post();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, DataSet::RowChange::RowChanged);
    EXPECT_EQ(seen[0].second, 4);

    seen.clear();
    q.edit();
    q.field(fld::Kommentar).setString(QStringLiteral("b")); // leaves the filter
    q.post();
    EXPECT_EQ(q.recordCount(), 19);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(DataSet::RowChange::AboutToRemove, 4));
    EXPECT_EQ(seen[1], std::make_pair(DataSet::RowChange::Removed, 4));

    // A new record inserted in the middle takes its place in the order, the filter counts it.
    q.moveTo(10);
    const QString before = names(q)[10];
    q.insert();
    q.field(fld::LoggerID).setInteger(9);
    q.field(fld::Bezeichner).setString(QStringLiteral("NEU"));
    q.field(fld::DatumZeit).setDateTime(50000.0);
    q.field(fld::Kommentar).setString(QStringLiteral("a"));
    q.post();
    EXPECT_EQ(q.recordCount(), 20);
    EXPECT_EQ(names(q)[10], QStringLiteral("NEU@50000"));
    EXPECT_EQ(names(q)[11], before);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], std::make_pair(DataSet::RowChange::AboutToInsert, 10));
    EXPECT_EQ(seen[3], std::make_pair(DataSet::RowChange::Inserted, 10));

    q.moveTo(10);
    q.remove();
    EXPECT_EQ(q.recordCount(), 19);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[4], std::make_pair(DataSet::RowChange::AboutToRemove, 10));
    EXPECT_EQ(seen[5], std::make_pair(DataSet::RowChange::Removed, 10));
    EXPECT_EQ(names(q)[10], before);
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 40);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger")).toInt(), 40);
}

TEST_F(DataSetRowsTest, ReorderGivesTheEnginesOrderUnlessTheFileChanged)
{
    DataSet q(db);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    q.open();
    struct Case {
        const char *sql;
        QList<std::pair<QString, bool>> keys;
    };
    const Case cases[] = {
        {"SELECT * FROM Logger ORDER BY Maxwert DESC, LoggerID DESC, Bezeichner DESC, DatumZeit DESC",
         {{fld::Maxwert, false}, {fld::LoggerID, false}, {fld::Bezeichner, false}, {fld::DatumZeit, false}}},
        {"SELECT * FROM Logger ORDER BY Pruefer ASC, DatumZeit ASC", {{fld::Pruefer, true}, {fld::DatumZeit, true}}},
        {"SELECT * FROM Logger ORDER BY Bezeichner ASC, LoggerID ASC, DatumZeit ASC",
         {{fld::Bezeichner, true}, {fld::LoggerID, true}, {fld::DatumZeit, true}}},
        // Nulls last when descending; ties of the first key ordered by the next ones.
        {"SELECT * FROM Logger ORDER BY Pruefer DESC, Maxwert ASC, DatumZeit DESC",
         {{fld::Pruefer, false}, {fld::Maxwert, true}, {fld::DatumZeit, false}}},
        {"SELECT * FROM Logger ORDER BY Kommentar DESC, LoggerID ASC, DatumZeit DESC",
         {{fld::Kommentar, false}, {fld::LoggerID, true}, {fld::DatumZeit, false}}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(q.reorder(QString::fromUtf8(c.sql), c.keys)) << c.sql;
        EXPECT_EQ(q.sql(), QString::fromUtf8(c.sql));
        EXPECT_EQ(q.recNo(), 0);
        const auto inMemory = names(q);
        DataSet fresh(db);
        fresh.setSql(QString::fromUtf8(c.sql));
        fresh.open();
        EXPECT_EQ(inMemory, names(fresh)) << c.sql;
    }
    // Deferred fields cannot be ordered in memory.
    q.close();
    q.setDeferredFields({fld::Pruefer});
    q.open();
    EXPECT_FALSE(q.reorder(QStringLiteral("SELECT * FROM Logger ORDER BY Pruefer"), {{fld::Pruefer, true}}));
    // A write through another statement makes the rows possibly stale.
    db.exec(QStringLiteral("UPDATE Logger SET Maxwert = 1 WHERE rowid = 1"), {});
    EXPECT_FALSE(q.reorder(QStringLiteral("SELECT * FROM Logger ORDER BY Maxwert"), {{fld::Maxwert, true}}));
    q.refresh();
    EXPECT_TRUE(q.reorder(QStringLiteral("SELECT * FROM Logger ORDER BY Maxwert"), {{fld::Maxwert, true}}));
}

// Many rows, so that the in-memory sort spreads them over buckets on several levels: numbers of
// every sign and size (-0 and 0 alike), Nulls, ties on every key but the last, texts that differ
// in their bytes only, and rows equal in every key. Each re-sort must give the engine's order,
// also when it reuses the order of the keys behind the first, and after rows were deleted or
// changed.
TEST_F(DataSetRowsTest, ReorderOfManyRowsGivesTheEnginesOrder)
{
    {
        Transaction tx(db);
        const QVariant peaks[] = {QVariant(), -0.0, 0.0, 1e300, -1e300, 1e-300, -2.5, 2.5, 7.0, 7.25};
        const QString designations[] = {QStringLiteral("W1"), QStringLiteral("w1"), QStringLiteral("Ä"),
                                        QStringLiteral("A"), QStringLiteral("W10"), QString()};
        for (int i = 0; i < 6000; ++i) {
            const QVariant id = i % 11 == 0 ? QVariant() : QVariant(qint64(i % 5 - 2) << (i % 3 == 0 ? 40 : 0));
            const QVariant name = designations[i % 6].isNull() ? QVariant() : QVariant(designations[i % 6]);
            // Every third run has a peak of its own, the others share a few.
            const QVariant peak = i % 3 ? peaks[i % 10] : QVariant(double(i % 997) * ((i % 2) ? -0.37 : 1.13));
            db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert) VALUES (?,?,?,?)"),
                    {id, name, 50000.0 - i * 0.25, peak});
        }
        // Runs equal in every key, told apart by their comment only (the file keeps logger,
        // designation and time unique unless one is Null).
        for (int i = 0; i < 30; ++i)
            db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert, Kommentar) "
                                   "VALUES (NULL, 'W1', 48000.0, 2.5, ?)"),
                    {QStringLiteral("tie %1").arg(i)});
        tx.commit();
    }
    DataSet q(db);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit DESC"));
    q.open();
    // The tied runs in list order.
    const auto ties = [&q] {
        QStringList seen;
        for (int p = 0; p < q.recordCount(); ++p) {
            RowScope row(q, p);
            if (q.field(fld::Kommentar).asString().startsWith(QLatin1String("tie")))
                seen << q.field(fld::Kommentar).asString();
        }
        return seen.join(QLatin1Char(',')).toStdString();
    };
    const std::string tiesAsRead = ties();
    ASSERT_EQ(std::count(tiesAsRead.begin(), tiesAsRead.end(), ','), 29);
    const auto sortBy = [](const QString &first, bool ascending) {
        const QString dir = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        QString sql = QStringLiteral("SELECT * FROM Logger ORDER BY ") + first + dir;
        QList<std::pair<QString, bool>> keys{{first, ascending}};
        for (const QString &k : {fld::LoggerID, fld::Bezeichner, fld::DatumZeit})
            if (k != first) {
                sql += QStringLiteral(", ") + k + dir;
                keys.append({k, ascending});
            }
        return std::make_pair(sql, keys);
    };
    const std::pair<QString, bool> steps[] = {
        {fld::Maxwert, false}, {fld::Bezeichner, false}, {fld::Maxwert, false}, {fld::Maxwert, true},
        {fld::LoggerID, true}, {fld::Maxwert, true},   {fld::DatumZeit, false},
    };
    const auto resortEachWay = [&](const char *when) {
        for (const auto &[first, ascending] : steps) {
            const auto [sql, keys] = sortBy(first, ascending);
            ASSERT_TRUE(q.reorder(sql, keys)) << sql.toStdString();
            DataSet fresh(db);
            fresh.setSql(sql);
            fresh.open();
            ASSERT_EQ(names(q), names(fresh)) << when << ": " << sql.toStdString();
            // Rows equal in every key keep the order they were read in, whatever came before.
            ASSERT_EQ(ties(), tiesAsRead) << when << ": " << sql.toStdString();
        }
    };
    resortEachWay("at first");
    // Deleted rows stay stored but take no part in the next re-sorts.
    for (const int pos : {5000, 2500, 17, 0}) {
        q.moveTo(pos);
        q.remove();
    }
    resortEachWay("after deletes");
    // Keys behind the first change: an order of those kept from before would now be wrong.
    for (int pos = 0; pos < q.recordCount(); pos += 40) {
        q.moveTo(pos);
        if (q.field(fld::Kommentar).asString().startsWith(QLatin1String("tie")))
            continue; // these stay tied
        q.edit();
        q.field(fld::LoggerID).setInteger(-99 - pos);
        q.field(fld::Bezeichner).setString(QStringLiteral("AAA"));
        q.post();
    }
    resortEachWay("after edits");
}

// The dates of the marked records, in result order (hidden ones included).
std::vector<double> markedDates(DataSet &q)
{
    std::vector<double> v;
    q.forEachMarked([&v](DataSet &ds) { v.push_back(ds.field(fld::DatumZeit).asFloat()); });
    return v;
}

TEST_F(DataSetRowsTest, MarksStayWithTheirRecordsUntilTheyAreDeleted)
{
    DataSet q(db);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    q.setFilterCallback([](DataSet &ds) { return ds.field(fld::Kommentar).asString() == QLatin1String("a"); });
    q.open();
    q.setMarked(3, true);
    q.setMarkedRange(10, 12, true);
    q.setMarked(11, false);
    q.setMarked(11, false); // unmarking twice counts once
    EXPECT_EQ(q.markedCount(), 3);
    EXPECT_EQ(q.markedPositions(), (std::vector<int>{3, 10, 12}));
    EXPECT_TRUE(q.isMarked(10));
    EXPECT_FALSE(q.isMarked(11));
    EXPECT_THROW(q.setMarked(40, true), DbError);

    // Re-sorted: the same records, at their new places.
    ASSERT_TRUE(q.reorder(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit DESC"), {{fld::DatumZeit, false}}));
    EXPECT_EQ(q.markedPositions(), (std::vector<int>{27, 29, 36}));
    EXPECT_EQ(markedDates(q), (std::vector<double>{40012.0, 40010.0, 40003.0}));

    // Filtered: the hidden marked record still counts and keeps its mark.
    q.setFiltered(true);
    EXPECT_EQ(q.markedCount(), 3);
    EXPECT_EQ(q.markedPositions(), (std::vector<int>{13, 14})); // 40012, 40010; 40003 is hidden
    EXPECT_EQ(markedDates(q).size(), 3u);
    q.setFiltered(false);

    // Read again, by refresh or by closing and opening: the marks come back by record.
    const quint64 generation = q.marksGeneration();
    q.refresh();
    auto dates = markedDates(q);
    std::sort(dates.begin(), dates.end());
    EXPECT_EQ(dates, (std::vector<double>{40003.0, 40010.0, 40012.0}));
    q.close();
    EXPECT_EQ(q.markedCount(), 3);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY Maxwert, DatumZeit"));
    q.open();
    EXPECT_EQ(q.markedCount(), 3);
    EXPECT_EQ(markedDates(q), (std::vector<double>{40010.0, 40012.0, 40003.0}));
    EXPECT_NE(q.marksGeneration(), generation);

    // A posted record keeps its mark; a new one is unmarked; a deleted one takes its mark along.
    q.moveTo(q.markedPositions().front());
    q.edit();
    q.field(fld::Maxwert).setFloat(99.0);
    q.post();
    EXPECT_TRUE(q.isMarked(q.recNo()));
    q.append();
    q.field(fld::DatumZeit).setDateTime(50000.0);
    q.post();
    EXPECT_FALSE(q.isMarked(q.recNo()));
    EXPECT_EQ(q.markedCount(), 3);
    q.moveTo(q.markedPositions().back());
    q.remove();
    EXPECT_EQ(q.markedCount(), 2);
    // Deleted in a row batch, the same.
    q.beginRowBatch();
    q.moveTo(q.markedPositions().front());
    q.remove();
    q.endRowBatch();
    EXPECT_EQ(q.markedCount(), 1);
    EXPECT_EQ(q.markedPositions().size(), 1u);

    q.clearMarks();
    EXPECT_EQ(q.markedCount(), 0);
    EXPECT_TRUE(q.markedPositions().empty());
    q.refresh();
    EXPECT_EQ(q.markedCount(), 0);
}

TEST_F(DataSetRowsTest, RowScopeReadsARowWithoutMovingTheCursor)
{
    DataSet q(db);
    q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
    int scrolls = 0;
    q.addHandler(DataSet::Event::AfterScroll, [&](DataSet &) { ++scrolls; });
    q.open();
    const int afterOpen = scrolls;
    q.moveTo(2);
    {
        RowScope row(q, 30);
        EXPECT_DOUBLE_EQ(q.field(fld::DatumZeit).asFloat(), 40030.0);
        EXPECT_EQ(q.field(fld::Pruefer).asString(), QStringLiteral("P30"));
    }
    EXPECT_EQ(q.recNo(), 2);
    EXPECT_DOUBLE_EQ(q.field(fld::DatumZeit).asFloat(), 40002.0);
    EXPECT_EQ(scrolls, afterOpen + 1);
    EXPECT_THROW(RowScope(q, 40), DbError);
}

} // namespace
