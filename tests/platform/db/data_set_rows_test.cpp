// The data set's materialised rows on a real SQLCipher file: rows read per record (deferred
// fields and blobs), single-row posts and deletes under a filter, re-ordering in memory, row
// scopes and row observers.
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
