// Row batches of a data set: edits and deletions by position over a filtered, sorted result,
// placed and filtered in one pass at the end; against a real SQLCipher file.
#include "platform/db/data_set.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace platform::db;

namespace {

class RowBatchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database db;
    DataSet q{db};
    std::vector<QString> events;
    int resets = 0;
    int rowChanges = 0;

    void SetUp() override
    {
        db.setFileName(dir.filePath(QStringLiteral("batch.abs")));
        db.createDatabase();
        db.exec(QStringLiteral("CREATE TABLE T (Name VARCHAR(10), Grp VARCHAR(2), N FLOAT)"));
        for (int i = 1; i <= 10; ++i)
            db.exec(QStringLiteral("INSERT INTO T VALUES (?, ?, ?)"),
                    {QStringLiteral("R%1").arg(i), i % 2 ? QStringLiteral("a") : QStringLiteral("b"), double(i)});
        q.setSql(QStringLiteral("SELECT * FROM T ORDER BY N DESC"));
        q.setFilterCallback([](DataSet &ds) { return ds.field(QStringLiteral("Grp")).asString() == QLatin1String("a"); });
        q.open();
        q.setFiltered(true); // R9, R7, R5, R3, R1
        q.addRowsObserver([this](DataSet &, DataSet::RowChange c, int) {
            if (c == DataSet::RowChange::Reset)
                ++resets;
            if (c == DataSet::RowChange::RowChanged)
                ++rowChanges;
        });
        q.addHandler(DataSet::Event::BeforeDelete,
                     [this](DataSet &ds) { events.push_back(QStringLiteral("before ") + ds.field(QStringLiteral("Name")).asString()); });
        q.addHandler(DataSet::Event::AfterDelete, [this](DataSet &) { events.push_back(QStringLiteral("after")); });
    }

    QStringList shown()
    {
        QStringList names;
        for (int p = 0; p < q.recordCount(); ++p) {
            RowScope row(q, p);
            names << q.field(QStringLiteral("Name")).asString();
        }
        return names;
    }
    QStringList inFile()
    {
        DataSet rd(db);
        rd.setSql(QStringLiteral("SELECT Name FROM T ORDER BY N"));
        rd.open();
        QStringList names;
        for (rd.first(); !rd.eof(); rd.next())
            names << rd.field(QStringLiteral("Name")).asString();
        return names;
    }
};

TEST_F(RowBatchTest, DeletedRowsKeepTheirPlacesUntilTheEnd)
{
    ASSERT_EQ(shown(), (QStringList{"R9", "R7", "R5", "R3", "R1"}));
    Transaction tx(db);
    q.beginRowBatch();
    for (int p : {3, 1}) {
        q.moveTo(p);
        q.remove();
    }
    // Positions stay valid while the batch runs; views heard nothing yet.
    EXPECT_EQ(shown(), (QStringList{"R9", "R7", "R5", "R3", "R1"}));
    EXPECT_TRUE(q.removedInBatch(1));
    EXPECT_FALSE(q.removedInBatch(2));
    EXPECT_EQ(resets, 0);
    EXPECT_THROW(q.remove(), DbError); // the cursor's row is gone already
    q.moveTo(4);
    q.endRowBatch();
    tx.commit();
    EXPECT_EQ(events, (std::vector<QString>{"before R3", "after", "before R7", "after"}));
    EXPECT_EQ(shown(), (QStringList{"R9", "R5", "R1"}));
    EXPECT_EQ(q.field(QStringLiteral("Name")).asString(), QStringLiteral("R1")); // the cursor stays on its row
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inFile(), (QStringList{"R1", "R2", "R4", "R5", "R6", "R8", "R9", "R10"}));
    // Without the filter the other rows are all there, in order.
    q.setFiltered(false);
    EXPECT_EQ(shown(), (QStringList{"R10", "R9", "R8", "R6", "R5", "R4", "R2", "R1"}));
}

TEST_F(RowBatchTest, PostedRowsAreFilteredAtTheEnd)
{
    Transaction tx(db);
    q.beginRowBatch();
    for (int p : {0, 2}) {
        q.moveTo(p);
        q.edit();
        q.field(QStringLiteral("Grp")).setString(QStringLiteral("b")); // leaves the filter
        q.post();
    }
    q.moveTo(1);
    q.edit();
    q.field(QStringLiteral("N")).setFloat(7.5); // stays; its place in the order is kept
    q.post();
    EXPECT_EQ(shown(), (QStringList{"R9", "R7", "R5", "R3", "R1"}));
    EXPECT_EQ(rowChanges, 0);
    EXPECT_THROW(q.insert(), DbError);
    EXPECT_THROW(q.refilter(), DbError);
    q.endRowBatch();
    tx.commit();
    EXPECT_EQ(shown(), (QStringList{"R7", "R3", "R1"}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Grp FROM T WHERE Name='R9'")).toString(), QStringLiteral("b"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT N FROM T WHERE Name='R7'")).toDouble(), 7.5);
    RowScope r7(q, 0);
    EXPECT_EQ(q.field(QStringLiteral("N")).asFloat(), 7.5);
}

TEST_F(RowBatchTest, AnEditLeftOpenIsCancelledAndEveryRowCanGo)
{
    Transaction tx(db);
    q.beginRowBatch();
    for (int p = q.recordCount() - 1; p >= 1; --p) {
        q.moveTo(p);
        q.remove();
    }
    q.moveTo(0);
    q.edit();
    q.field(QStringLiteral("N")).setFloat(99);
    q.endRowBatch();
    tx.commit();
    EXPECT_EQ(q.state(), DataSet::State::Browse);
    EXPECT_EQ(shown(), QStringList{"R9"});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT N FROM T WHERE Name='R9'")).toDouble(), 9.0);
    q.beginRowBatch();
    q.moveTo(0);
    q.remove();
    q.endRowBatch();
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(q.recNo(), -1);
    EXPECT_FALSE(q.inRowBatch());
}

TEST_F(RowBatchTest, ClosingEndsABatch)
{
    q.beginRowBatch();
    q.moveTo(0);
    q.remove();
    q.close();
    EXPECT_FALSE(q.inRowBatch());
    q.open();
    EXPECT_EQ(shown(), (QStringList{"R7", "R5", "R3", "R1"}));
    q.insert(); // allowed again
    q.cancel();
}

} // namespace
