// The record list's logic on a real database: date limits, counts, sorting, commands, marks
// and the filter bar's effects.
#include "list_fixture.h"

#include "platform/db/batch_move.h"
#include "platform/db/engine_files.h"
#include "workspace/list/record_list.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSignalSpy>

#include <sqlite3.h>

#include <functional>
#include <ostream>

using namespace workspace;
using namespace listtest;

namespace {

// ---- date-limit arithmetic ------------------------------------------------------------------

struct LimitCase {
    // One row of the table: `oldest` and `newest` go through quarterStart and
    // lastDayOfPreviousMonth, `minDateTime` is the limit handed in, `minAfter` is what
    // fillDateLimits leaves in it, `items` is the joined list it must offer and `selected` the
    // index it must pick.
    const char *what;
    double oldest, newest, minDateTime;
    const char *items;  // comma-separated, German short dates
    int selected;
    double minAfter;
};

// Carries no state of its own; each LimitCase from the instantiation below runs once through the
// test.
class DateLimitTest : public ::testing::TestWithParam<LimitCase> {};

// The first item offered is always the quarter start of the oldest date. The cases show that a
// limit falling on an item's day selects that item and keeps its time of day. Any other limit,
// including 0, selects item 0 and is rewritten to that item's date.
TEST_P(DateLimitTest, OffersQuarterStartsAndSelectsTheLimit)
{
    const LimitCase &c = GetParam();
    const double anf = datelimit::quarterStart(c.oldest);
    const double end = datelimit::lastDayOfPreviousMonth(c.newest);
    // fillDateLimits rewrites the limit through this variable, and the test checks that rewrite
    // against minAfter, so it gets a local copy and not the const parameter.
    double min = c.minDateTime;
    const DateLimitItems limits = datelimit::fillDateLimits(anf, end, min, german());
    EXPECT_EQ(limits.items.join(QLatin1Char(',')), QString::fromUtf8(c.items)) << c.what;
    EXPECT_EQ(limits.itemIndex, c.selected) << c.what;
    EXPECT_EQ(min, c.minAfter) << c.what;
}

// Worked case "May to November": quarterStart(17 May 2020 14:30) is 1 April 2020, so the first
// item is 01.04.2020; with a limit of 0 the index is 0 and the limit becomes 1 April. In "oldest a
// minute before it", 31 March 23:59 still belongs to the quarter starting 1 January.
INSTANTIATE_TEST_SUITE_P(
    Examples, DateLimitTest,
    ::testing::Values(
        LimitCase{"May to November", at(2020, 5, 17, 14, 30), at(2020, 11, 20, 9, 0), 0,
                  "01.04.2020,01.07.2020,01.10.2020", 0, at(2020, 4, 1)},
        LimitCase{"oldest on a quarter start", at(2020, 4, 1), at(2020, 4, 20), 0, "01.04.2020", 0, at(2020, 4, 1)},
        LimitCase{"oldest a minute before it", at(2020, 3, 31, 23, 59), at(2020, 3, 31, 23, 59), 0, "01.01.2020", 0,
                  at(2020, 1, 1)},
        LimitCase{"over a new year", at(2019, 10, 15), at(2020, 1, 5), 0, "01.10.2019,01.01.2020", 0, at(2019, 10, 1)},
        LimitCase{"one calendar month", at(2021, 2, 3), at(2021, 2, 20), 0, "01.01.2021", 0, at(2021, 1, 1)},
        LimitCase{"one September", at(2021, 9, 2), at(2021, 9, 28), 0, "01.07.2021,01.10.2021", 0, at(2021, 7, 1)},
        LimitCase{"leap February", at(2020, 2, 29, 12), at(2020, 3, 1), 0, "01.01.2020", 0, at(2020, 1, 1)},
        LimitCase{"limit on a later item keeps its time", at(2020, 5, 17, 14, 30), at(2020, 11, 20, 9, 0),
                  at(2020, 7, 1, 10, 0), "01.04.2020,01.07.2020,01.10.2020", 1, at(2020, 7, 1, 10, 0)},
        LimitCase{"limit between items", at(2020, 5, 17, 14, 30), at(2020, 11, 20, 9, 0), at(2020, 8, 15),
                  "01.04.2020,01.07.2020,01.10.2020", 0, at(2020, 4, 1)},
        LimitCase{"limit before the oldest", at(2020, 5, 17, 14, 30), at(2020, 11, 20, 9, 0), at(2019, 1, 1),
                  "01.04.2020,01.07.2020,01.10.2020", 0, at(2020, 4, 1)}));

// ---- the list on a database -----------------------------------------------------------------

class RecordListTest : public RecordListFixture {
protected:
    // The value chartSeriesCount hands the list. Tests raise it to 2 to see how the commands and
    // the filter bar behave with more than one series drawn.
    int series = 1;

    // The lambda captures `this`, so it reads `series` at each call; a test that changes `series`
    // later changes what the list sees from then on.
    void SetUp() override
    {
        makeList();
        list->chartSeriesCount = [this] { return series; };
    }

    // Reads `field` as a float from every row of the list's query, in list order. The RowScope is
    // made anew for each position, so each read is of row p.
    std::vector<double> column(const QString &field)
    {
        std::vector<double> values;
        auto &q = list->QueryLogger;
        for (int p = 0; p < q.recordCount(); ++p) {
            platform::db::RowScope row(q, p);
            values.push_back(q.field(field).asFloat());
        }
        return values;
    }
};

// labRecords holds four counts: marked : filtered : above the limit : total. The tests below bear
// this order out, for example "2 : 20 : 20 : 20" with two marks and "0 : 193 : 193 : 300" with a
// raised limit.
TEST_F(RecordListTest, EmptyTableCountsZeroAndOffersTheBaseDate)
{
    start();
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : 0 : 0 : 0"));
    // With no run in the table, the base date is the only item. Both the limit (MinDateTime) and
    // the range start (AnfDateTime) are set to it.
    EXPECT_EQ(list->dateLimits().items, QStringList{QStringLiteral("01.01.1995")});
    EXPECT_EQ(list->dateLimits().itemIndex, 0);
    EXPECT_EQ(ini.MinDateTime, datelimit::BaseDate);
    EXPECT_EQ(ini.AnfDateTime, datelimit::BaseDate);
}

// OLD lies one hour before the base date of 01.01.1995, so the total counts only NEW ("0 : 1 : 1 :
// 1"). The first item is the quarter start of 17 May 2020, which is 01.04.2020.
TEST_F(RecordListTest, RecordsBefore1995AreNeitherCountedNorListed)
{
    TestRun old;
    old.Bezeichner = QStringLiteral("OLD");
    old.DatumZeit = at(1994, 12, 31, 23, 0);
    data.add(old);
    TestRun r;
    r.Bezeichner = QStringLiteral("NEW");
    r.DatumZeit = at(2020, 5, 17);
    data.add(r);
    start();
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : 1 : 1 : 1"));
    EXPECT_EQ(list->dateLimits().items.first(), QStringLiteral("01.04.2020"));
}

// A date the program cannot show (beyond the year 2999, infinite, a text or a blob) is listed
// and counted, shows as an empty cell and never moves the date limits: they come from the
// showable dates, or, without any, from the base date.
TEST_F(RecordListTest, DatesThatCannotBeShownLeaveTheDateLimitsAlone)
{
    // Each value is pasted unquoted into the INSERT, so the engine stores it as it parses the
    // literal: large numbers, a quoted text and a blob. The test does not need to know which
    // calendar date any of them would be.
    const char *hostileDates[] = {"1e300", "9e999", "3.3e298", "401769", "'12.07.1905'", "x'00'"};
    for (const char *date : hostileDates) {
        // With a showable run, the limits must come from that run alone. Without one, they must
        // fall back to the base date.
        for (bool withSound : {true, false}) {
            SCOPED_TRACE(std::string(date) + (withSound ? " with a sound record" : " alone"));
            // The table is emptied on every pass, so runs of an earlier pass never reach this
            // pass's counts.
            data.db.exec(QStringLiteral("DELETE FROM Logger"));
            if (withSound) {
                TestRun r;
                r.Bezeichner = QStringLiteral("NEW");
                r.DatumZeit = at(2020, 5, 17);
                data.add(r);
            }
            data.db.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES ('BAD', %1, 7)")
                             .arg(QLatin1String(date)));
            // Resetting the limit and closing the query makes start() count and read again from
            // nothing, instead of keeping the limit or rows of the previous pass.
            ini.MinDateTime = 0;
            list->QueryLogger.close();
            start();
            // BAD is counted in every column: 1 when alone, 2 with the NEW run.
            const int n = withSound ? 2 : 1;
            EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : %1 : %1 : %1").arg(n));
            EXPECT_EQ(list->dateLimits().items,
                      QStringList{withSound ? QStringLiteral("01.04.2020") : QStringLiteral("01.01.1995")});
            // Only the BAD row is checked, found by its key, because its place in the sort depends
            // on how its date compares with NEW's.
            for (int p = 0; p < list->QueryLogger.recordCount(); ++p)
                if (list->keyAt(p).Bezeichner == QLatin1String("BAD")) {
                    EXPECT_TRUE(list->cellText(p, workspace::colDatum).isEmpty());
                }
        }
    }
}

TEST_F(RecordListTest, CountsFollowTheDateLimit)
{
    data.addMany(300); // 1 March 2021 on, every 7 hours: to 28 May 2021
    start();
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : 300 : 300 : 300"));
    EXPECT_EQ(list->dateLimits().items, (QStringList{QStringLiteral("01.01.2021"), QStringLiteral("01.04.2021")}));
    QSignalSpy commands(list.get(), &RecordList::commandsChanged);
    // Item 1 is 01.04.2021. The limit must become that date, and counts, rows and label must
    // follow it.
    list->boxAnfDatumChange(1);
    EXPECT_EQ(ini.MinDateTime, at(2021, 4, 1));
    // Worked numbers: March has 744 hours, and 744 / 7 = 106.3, which rounds up to 107 runs dated
    // before 1 April (hours 0, 7, …, 742). So 300 − 107 = 193 runs lie at or after the limit.
    const int above = int(std::ceil((at(2021, 4, 1) - at(2021, 3, 1)) * 24.0 / 7.0));
    const int expected = 300 - above;
    EXPECT_EQ(list->CountAboveLimit, expected);
    EXPECT_EQ(list->CountFiltered, expected);
    EXPECT_EQ(list->QueryLogger.recordCount(), expected);
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : %1 : %1 : 300").arg(expected));
    // The label changed, so the list must have told its view at least once.
    EXPECT_GE(commands.count(), 1);
    // Every row still listed is at or after the new limit.
    for (double d : column(evaluation::fld::DatumZeit))
        ASSERT_GE(d, at(2021, 4, 1));
}

// The counts and date limits after removals through the list, posts (marker drops, re-dated
// runs), appended runs (transfers), imports, writes around the list and by another connection
// (dates changed under the list before a removal), a rolled-back deletion, imports that stop,
// roll back or have runs refused, batches of posts with one refused, and date-limit changes are
// exactly those a fresh count of the file gives, whether the list counted again or kept its
// counts.
TEST_F(RecordListTest, CountsStayThoseOfAFreshCountWhateverChangedTheFile)
{
    data.addMany(300); // 1 March 2021 to 28 May 2021
    // The date goes into the SQL unquoted, so a number, a quoted text or NULL is stored exactly as
    // written, bypassing the list.
    const auto addRaw = [&](const QString &name, const QString &date) {
        data.db.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES ('%1', %2, 9)")
                         .arg(name, date));
    };
    // A text-dated run and a run below the base date exist before the first count, so the kept
    // counts must handle both from the start.
    addRaw(QStringLiteral("TEXT"), QStringLiteral("'12.07.1905'"));
    // 'g' with 17 digits writes the double so that it reads back as the same value.
    addRaw(QStringLiteral("OLD"), QString::number(at(1994, 6, 1), 'g', 17));
    // A statement prepared before the list kept its counts still reaches them.
    sqlite3_stmt *early = data.db.prepare(
        QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES ('EARLY', ?, 2)"));
    // Finalizes the early statement at the end of the test, also when an assertion ends it early.
    const auto finalizeEarly = qScopeGuard([early] { sqlite3_finalize(early); });
    start();
    auto &q = list->QueryLogger;
    // Returns -1 when no listed row has the name; removeAt's assertion then stops that step.
    const auto positionOf = [&](const QString &name) {
        for (int p = 0; p < q.recordCount(); ++p)
            if (list->keyAt(p).Bezeichner == name)
                return p;
        return -1;
    };
    // ASSERT_GE inside a void lambda returns only from the lambda, so a missing row fails the step
    // without running remove().
    const auto removeAt = [&](int p) {
        ASSERT_GE(p, 0);
        q.moveTo(p);
        q.remove();
    };
    // Newest first: the last rows are the oldest runs.
    const auto removeOldest = [&] { removeAt(q.recordCount() - 1); };
    // In the engine's type order a text sorts above every number, so the text-dated run can lead
    // the newest-first list. When it does, the newest dated run is at position 1.
    const auto removeNewest = [&] { removeAt(positionOf(QStringLiteral("TEXT")) == 0 ? 1 : 0); };
    const auto appendRun = [&](double date) {
        q.append();
        q.field(evaluation::fld::Bezeichner).setString(QStringLiteral("NEW"));
        q.field(evaluation::fld::DatumZeit).setDateTime(date);
        q.field(evaluation::fld::LoggerID).setInteger(3);
        q.post();
    };
    // What a transfer does to the list: a run appended with its curve and evaluation, posted.
    int transferred = 0;
    // The running counter gives each transferred run its own name (T1, T2, …), so no transfer
    // collides with an earlier one's key.
    const auto transferRun = [&](double date) {
        q.append();
        q.field(evaluation::fld::Bezeichner).setString(QStringLiteral("T%1").arg(++transferred));
        q.field(evaluation::fld::DatumZeit).setDateTime(date);
        q.field(evaluation::fld::LoggerID).setInteger(5);
        q.field(evaluation::fld::Messwerte).setBytes(QByteArray(1200, '\x01'));
        q.field(evaluation::fld::Maxwert).setFloat(3.5);
        q.post();
    };
    // What a marker drop does to the list: the drawn run's markers edited and posted.
    const auto dropMarkers = [&](int p) {
        q.moveTo(p);
        q.edit();
        q.field(evaluation::fld::Marke_A).setFloat(0.25 * p);
        q.field(evaluation::fld::Marke_B).setFloat(0.5 * p);
        q.post();
    };
    const auto redate = [&](int p, double date) {
        q.moveTo(p);
        q.edit();
        q.field(evaluation::fld::DatumZeit).setDateTime(date);
        q.post();
    };
    // Another program's write: its own connection to the file.
    const auto otherWrites = [&](const QString &sql, const QVariantList &params = {}) {
        platform::db::Database other;
        other.setFileName(data.db.fileName());
        other.open();
        other.exec(sql, params);
    };
    // The dates of listed runs changed by another program; the list still holds the old ones.
    const auto otherRedates = [&](std::initializer_list<int> positions, const QVariant &date) {
        for (int p : positions) {
            q.moveTo(p);
            otherWrites(QStringLiteral("UPDATE Logger SET DatumZeit = ? WHERE rowid = ?"), {date, q.currentRowId()});
        }
    };
    // An exchange file of new runs with the given dates (all of them tested by `examiner`) and
    // one run the database holds, imported; returns what the move did.
    int imports = 0;
    // The exchange file is created fresh in a temporary directory for each call. New runs are
    // named IMP<call>-<index>, so runs of different imports never share a key.
    const auto importRuns = [&](const QVariantList &newDates, const platform::db::BatchMoveEvents &events = {},
                                const QVariant &examiner = QVariant()) {
        QTemporaryDir dir;
        platform::db::Database file;
        file.setFileName(dir.filePath(QStringLiteral("ImExp.abs")));
        file.createDatabase();
        install::createMeasurementSchema(file);
        const QString insert = QStringLiteral(
            "INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID, Messwerte, Pruefer) VALUES (?, ?, ?, x'00', ?)");
        ++imports;
        for (qsizetype i = 0; i < newDates.size(); ++i)
            file.exec(insert, {QStringLiteral("IMP%1-%2").arg(imports).arg(i), newDates[i], 8, examiner});
        // The run at the middle position is repeated as the file's last run. batchAppend must then
        // find it already held and report it as present, not appended.
        const RecordKey held = list->keyAt(q.recordCount() / 2);
        file.exec(insert, {held.Bezeichner, held.DatumZeit, held.LoggerID, examiner});
        // Moves the file's Logger rows into the list's database. The returned result carries the
        // appended, present, failed and stopped figures the steps check.
        return platform::db::batchAppend(file, evaluation::kLoggerTable, data.db, evaluation::kLoggerTable, {},
                                         events);
    };
    // Two new runs, one of them dated `newDate`.
    const auto importFile = [&](const QVariant &newDate) {
        const auto result = importRuns({newDate, at(2021, 6, 1)});
        EXPECT_EQ(result.appended, 2);
        EXPECT_EQ(result.present, 1);
    };
    // A key the list holds given to a new run: the file refuses it.
    const auto postHeldKey = [&](int p) {
        const RecordKey held = list->keyAt(p);
        q.append();
        q.field(evaluation::fld::Bezeichner).setString(held.Bezeichner);
        q.field(evaluation::fld::DatumZeit).setDateTime(held.DatumZeit);
        q.field(evaluation::fld::LoggerID).setInteger(held.LoggerID);
        EXPECT_THROW(q.post(), platform::db::DbError);
        q.cancel();
    };

    // One change to the file, named for SCOPED_TRACE so a failing check shows which step broke it.
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    // The steps run in order, each on the file the earlier ones left, so a position refers to the
    // list as it stands at that step. Some steps raise the date limit to the last item and later
    // set it back to item 0, so the counts are also checked under a raised limit.
    const std::vector<Step> steps = {
        {"one run removed in the middle", [&] { removeAt(100); }},
        {"the oldest run removed", removeOldest},
        {"the newest run removed", removeNewest},
        {"runs removed in one transaction", [&] {
             // Both removals are committed together. The counts must take in both.
             platform::db::Transaction tx(data.db);
             removeAt(10);
             removeAt(20);
             tx.commit();
         }},
        {"removals rolled back", [&] {
             // There is no commit, so the transaction rolls back when `tx` leaves scope, restoring
             // both runs. Counts taken during the removals must not stay.
             platform::db::Transaction tx(data.db);
             removeAt(5);
             removeOldest();
         }},
        {"the run with a text for a date removed", [&] { removeAt(positionOf(QStringLiteral("TEXT"))); }},
        {"a run appended through the list", [&] { appendRun(at(2021, 7, 2)); }},
        {"a run written by a statement prepared before the count", [&] {
             // The statement was prepared before start(), and it must still reach the kept counts.
             // reset() leaves it ready again, and finalizeEarly frees it.
             sqlite3_bind_double(early, 1, at(2021, 4, 20));
             ASSERT_EQ(sqlite3_step(early), SQLITE_DONE);
             sqlite3_reset(early);
         }},
        {"runs written beside the list", [&] {
             // IMPORT is dated above the base date and counts. The NULL-dated run fails every `>=`
             // comparison and is counted nowhere.
             addRaw(QStringLiteral("IMPORT"), QString::number(at(2020, 2, 3), 'g', 17));
             addRaw(QStringLiteral("NULL"), QStringLiteral("NULL"));
         }},
        {"a run removed beside the list", [&] { data.db.exec(QStringLiteral("DELETE FROM Logger WHERE Bezeichner = 'IMPORT'")); }},
        {"a run written by another connection", [&] {
             // The write is committed by a connection of its own, which the list never sees
             // directly.
             platform::db::Database other;
             other.setFileName(data.db.fileName());
             other.open();
             other.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES ('OTHER', %1, 4)")
                            .arg(at(2021, 4, 5), 0, 'g', 17));
         }},
        {"the markers of a run dropped", [&] { dropMarkers(7); }},
        {"the markers of the oldest run dropped", [&] { dropMarkers(q.recordCount() - 1); }},
        {"a run transferred", [&] { transferRun(at(2021, 6, 2, 8, 30)); }},
        {"two runs transferred in one transaction", [&] {
             platform::db::Transaction tx(data.db);
             transferRun(at(2021, 6, 3));
             transferRun(at(2021, 6, 4));
             tx.commit();
         }},
        {"a transfer rolled back", [&] {
             platform::db::Transaction tx(data.db);
             transferRun(at(2021, 6, 5));
         }},
        {"an exchange file imported", [&] { importFile(at(2020, 12, 24)); }},
        {"an exchange file with an old run imported", [&] { importFile(at(1994, 1, 2)); }},
        {"an exchange file with runs dated Null, by a text and beyond every date imported", [&] {
             // The Null date, the text and the value 1.0e7 are all refused, so 3 runs fail. Only
             // the 7 June run is appended.
             const auto result = importRuns({QVariant(), QStringLiteral("gestern"), 1.0e7, at(2021, 6, 7)});
             EXPECT_EQ(result.appended, 1);
             EXPECT_EQ(result.failed, 3);
         }},
        {"an import stopped after its first stored run", [&] {
             platform::db::BatchMoveEvents events;
             // The callback lets the move go on only while nothing has been appended. After the
             // first stored run it stops, which leaves 1 appended and `stopped` set.
             events.progress = [](int, int appended, bool &proceed) { proceed = appended == 0; };
             const auto result = importRuns({at(2021, 6, 8), at(2021, 6, 9), at(2021, 6, 10)}, events);
             EXPECT_TRUE(result.stopped);
             EXPECT_EQ(result.appended, 1);
         }},
        {"an import rolled back", [&] {
             // Both runs are appended, and then the uncommitted transaction rolls them back. The
             // counts must forget them.
             platform::db::Transaction tx(data.db);
             EXPECT_EQ(importRuns({at(2021, 6, 11), at(2020, 1, 1)}).appended, 2);
         }},
        {"an import of which the file refuses a run halfway", [&] {
             // One examiner per run at most: the second run of the file breaks the rule.
             data.db.exec(QStringLiteral("CREATE UNIQUE INDEX OneRunPerExaminer ON Logger (Pruefer) "
                                         "WHERE Pruefer IS NOT NULL"));
             // The guard drops the index when the step ends, even on a failing check, so later
             // steps can still store runs with examiners.
             const auto dropRule = qScopeGuard([&] { data.db.exec(QStringLiteral("DROP INDEX OneRunPerExaminer")); });
             // Every run of this file, the held one included, carries examiner P. The first new
             // run takes P, and the next two new ones are refused by the unique index. That gives
             // 1 appended and 2 failed, and exactly one run with P in the file.
             const auto result =
                 importRuns({at(2021, 6, 12), at(2021, 6, 13), at(2019, 6, 14)}, {}, QStringLiteral("P"));
             EXPECT_EQ(result.appended, 1);
             EXPECT_EQ(result.failed, 2);
             EXPECT_EQ(data.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger WHERE Pruefer = 'P'")).toInt(), 1);
         }},
        {"runs transferred in one transaction, one of them refused by its key", [&] {
             // The refused post sits between two transfers. The commit must keep both transfers,
             // and the counts must not include the refused run.
             platform::db::Transaction tx(data.db);
             transferRun(at(2021, 6, 15));
             postHeldKey(8);
             transferRun(at(2021, 6, 16));
             tx.commit();
         }},
        {"runs re-dated in one transaction, one of them onto another run's key", [&] {
             // Row 14 is re-dated, then row 15 tries to take row 16's full key and is refused, and
             // its edit is cancelled. Row 17 is then moved into 2019 before everything is
             // committed.
             platform::db::Transaction tx(data.db);
             redate(14, at(2021, 6, 17));
             const RecordKey other = list->keyAt(16);
             list->QueryLogger.moveTo(15);
             q.edit();
             q.field(evaluation::fld::Bezeichner).setString(other.Bezeichner);
             q.field(evaluation::fld::LoggerID).setInteger(other.LoggerID);
             q.field(evaluation::fld::DatumZeit).setDateTime(other.DatumZeit);
             EXPECT_THROW(q.post(), platform::db::DbError);
             q.cancel();
             redate(17, at(2019, 6, 18));
             tx.commit();
         }},
        {"a run re-dated through the list", [&] { redate(12, at(2020, 11, 11)); }},
        {"a run re-dated below the base date through the list", [&] { redate(13, at(1990, 1, 1)); }},
        // Another program's change under the list, taken in by the count after it; the removals
        // then take the date the file holds, not the one the list read.
        {"three listed runs given no date by another program", [&] { otherRedates({1, 2, 3}, QVariant()); }},
        {"the first listed run removed", [&] { removeAt(0); }},
        {"the first listed run, dated Null under the list, removed", [&] { removeAt(0); }},
        {"again", [&] { removeAt(0); }},
        {"and again", [&] { removeAt(0); }},
        {"two listed runs dated below the base date by another program", [&] {
             // Positions 0 and 1 get a date below the base date in the file while the list keeps
             // the dates it read. The next three steps drop markers on them and remove them, so
             // the counts must follow the file's date, not the list's.
             otherRedates({0, 1}, at(1993, 5, 5));
         }},
        {"a marker drop on a run dated away under the list", [&] { dropMarkers(0); }},
        {"a run dated away under the list removed", [&] { removeAt(0); }},
        {"another run dated away under the list removed", [&] { removeAt(0); }},
        {"a listed run given a text for a date by another program, then removed", [&] {
             // The text-dated run still counts, since text sorts above every number. Removing it
             // must take it out of the counts even though the list read a numeric date.
             otherRedates({4}, QStringLiteral("gestern"));
             removeAt(4);
         }},
        {"a run re-dated by another program and then through the list", [&] {
             // The other program's 2019 date is overwritten by the list's post of 5 May 2021. The
             // counts must follow the date that ends up in the file.
             otherRedates({6}, at(2019, 2, 2));
             redate(6, at(2021, 5, 5));
         }},
        {"the date limit moved on", [&] { list->boxAnfDatumChange(int(list->dateLimits().items.size()) - 1); }},
        {"a listed run moved below the limit by another program", [&] { otherRedates({2}, at(2021, 1, 1)); }},
        {"that run removed", [&] { removeAt(2); }},
        {"a run transferred below the limit", [&] { transferRun(at(2020, 3, 3)); }},
        {"an exchange file imported below and above the limit", [&] { importFile(at(2019, 7, 7)); }},
        {"a marker drop above the limit", [&] { dropMarkers(1); }},
        {"a run after the limit removed", [&] { removeAt(3); }},
        {"the date limit moved back", [&] { list->boxAnfDatumChange(0); }},
        {"every run of the oldest quarter removed", [&] {
             // The loop removes from the end of the newest-first list while its last run is dated
             // before April 2021. The count check guards against an emptied list.
             while (q.recordCount() > 0 && list->keyAt(q.recordCount() - 1).DatumZeit < at(2021, 4, 1))
                 removeOldest();
         }},
    };
    // After each change the list counts again. A new RecordList is then built and counted from
    // scratch, and both must agree with each other and with plain COUNTs on the file.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The options are copied before the list counts. The fresh list then starts from the same
        // limit and is not handed the list's rewritten one.
        const IniOptionTyp before = ini;
        list->UpdateCounts();

        IniOptionTyp freshIni = before;
        bool freshUpdates = false, freshDeleting = false;
        // The fresh list gets its own options and flags, so its counting cannot change what the
        // tested list reads.
        RecordList fresh(data.db, freshIni, freshUpdates, freshDeleting);
        fresh.setLocale(german());
        fresh.UpdateCounts();
        // In the engine's type order, NULL satisfies no comparison, while text and blobs rank
        // above every number. So Null-dated runs never count here, and text-dated runs always do.
        const auto countFrom = [&](double limit) {
            return data.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger WHERE DatumZeit >= ?"), {limit}).toInt();
        };
        EXPECT_EQ(list->CountTotal, countFrom(datelimit::BaseDate));
        EXPECT_EQ(list->CountAboveLimit, countFrom(ini.MinDateTime));
        EXPECT_EQ(list->CountTotal, fresh.CountTotal);
        EXPECT_EQ(list->CountAboveLimit, fresh.CountAboveLimit);
        EXPECT_EQ(list->dateLimits().items, fresh.dateLimits().items);
        EXPECT_EQ(list->dateLimits().itemIndex, fresh.dateLimits().itemIndex);
        EXPECT_EQ(ini.MinDateTime, freshIni.MinDateTime);
        EXPECT_EQ(ini.AnfDateTime, freshIni.AnfDateTime);
        EXPECT_EQ(ini.EndDateTime, freshIni.EndDateTime);
    }
}

// Counts the statement journals the engine opens for the files of every connection. The engine
// keeps a statement's journal in memory up to a size and encrypts every page written to it; with
// that size set to nothing and the connection's temporary files on disk, each statement journal
// is opened through the file layer, where it is counted. Made before any connection is open: the
// size is the engine's setting for the process.
class StatementJournals {
public:
    // The spill size can only be set while the engine is shut down, hence shutdown, config,
    // initialize. A spill of 0 sends every statement journal to a file. Only then is the program's
    // file layer installed and its open entry swapped for countingOpen.
    StatementJournals()
    {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 0);
        sqlite3_initialize();
        platform::db::installEngineFiles();
        m_files = sqlite3_vfs_find(platform::db::kEngineFilesName);
        // countingOpen is a plain function with no object, so the original entry is kept in a
        // static for it to call.
        s_open = m_files->xOpen;
        m_files->xOpen = &countingOpen;
        // Resets the count so it starts at zero for this object.
        s_opened = 0;
    }
    // The original open entry goes back first. The spill size is then set back to the engine
    // default, which again needs a shutdown. The fixture's member order ensures no connection is
    // open here.
    ~StatementJournals()
    {
        m_files->xOpen = s_open;
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kEngineDefaultSpill);
        sqlite3_initialize();
    }
    // One object swaps and restores process-wide engine state. A copy would restore it a second
    // time.
    StatementJournals(const StatementJournals &) = delete;
    StatementJournals &operator=(const StatementJournals &) = delete;
    int opened() const { return s_opened; }

private:
    // The engine's default statement-journal spill size in bytes, set back by the destructor.
    static constexpr int kEngineDefaultSpill = 64 * 1024;
    // Counts only opens flagged as statement journals (SQLITE_OPEN_SUBJOURNAL). Every open,
    // counted or not, is passed on to the saved entry.
    static int countingOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        if (flags & SQLITE_OPEN_SUBJOURNAL)
            ++s_opened;
        return s_open(vfs, name, file, flags, outFlags);
    }
    // Both statics are shared by every instance, so only one StatementJournals object may exist at
    // a time.
    static inline int (*s_open)(sqlite3_vfs *, const char *, sqlite3_file *, int, int *) = nullptr;
    static inline int s_opened = 0;
    sqlite3_vfs *m_files = nullptr;
};

// The list over a database of its own, counted and opened as at start-up.
struct ListedDb {
    // The list takes the options and both flags by reference, so they live beside it in the same
    // struct. The list itself is made only after the test has filled `data`.
    ListDb data;
    IniOptionTyp ini;
    bool updatesEnabled = false;
    bool deleting = false;
    std::unique_ptr<RecordList> list;
};

struct BulkWriteCase {
    const char *what;
    // Makes the bulk write on a listed database whose counts are kept and whose sort is set.
    std::function<void(ListedDb &)> write;
};

// googletest finds this overload by argument lookup and prints the case's name in failure messages
// instead of raw bytes.
void PrintTo(const BulkWriteCase &c, std::ostream *os)
{
    *os << c.what;
}

// A statement journal is written whenever one statement of a longer transaction writes more than
// one thing and could be refused halfway; the kept counts' triggers make every insert, removal and
// re-dating of a run write twice. A bulk write, many records in one transaction, must still
// write none: the file is encrypted page by page, and so would be its journal, for every record.
class BulkWriteJournalTest : public ::testing::TestWithParam<BulkWriteCase> {
protected:
    // Members are built in declaration order, so the journal counter is set up before `f` opens
    // its database. It is destroyed after `f`, so the connection is gone before the engine is shut
    // down.
    StatementJournals journals; // before the database is opened
    ListedDb f;
};

// The list counts and sorts as at start-up before the bulk write, so the counts' triggers are
// active during it.
TEST_P(BulkWriteJournalTest, WritesNoStatementJournalWithTheCountsKept)
{
    const BulkWriteCase &c = GetParam();
    f.data.addMany(120);
    // This puts the connection's temporary files on disk, so each statement journal opens through
    // the file layer and is counted.
    f.data.db.exec(QStringLiteral("PRAGMA temp_store = FILE"));
    f.list = std::make_unique<RecordList>(f.data.db, f.ini, f.updatesEnabled, f.deleting);
    f.list->setLocale(german());
    f.list->UpdateCounts();
    f.list->InitSorting();
    const int before = journals.opened();
    c.write(f);
    // The bulk write must open no statement journal, whatever it wrote.
    EXPECT_EQ(journals.opened(), before) << c.what;

    // Even without journals, the counts after the write must match plain COUNTs on the file.
    f.list->UpdateCounts();
    const auto countFrom = [&](double limit) {
        return f.data.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger WHERE DatumZeit >= ?"), {limit}).toInt();
    };
    EXPECT_EQ(f.list->CountTotal, countFrom(datelimit::BaseDate)) << c.what;
    EXPECT_EQ(f.list->CountAboveLimit, countFrom(f.ini.MinDateTime)) << c.what;

    // The count sees a statement that needs its journal: all runs re-dated at once, after an
    // edit of the same pages in the same transaction.
    const int written = journals.opened();
    // A control that shows the counter works. The first UPDATE touches every run's pages, and the
    // second re-dates all runs in one statement, which must open a journal. The transaction is
    // never committed and rolls back when it leaves scope.
    platform::db::Transaction tx(f.data.db);
    f.data.db.exec(QStringLiteral("UPDATE Logger SET Kommentar = 'x'"));
    f.data.db.exec(QStringLiteral("UPDATE Logger SET DatumZeit = DatumZeit + 1"));
    EXPECT_GT(journals.opened(), written);
}

// An exchange file of runs, some of them new, imported in one transaction.
void importRuns(ListedDb &f)
{
    // Builds a fresh exchange file of 40 new runs, dated one day apart from 1 June 2021, each with
    // a 5000-byte curve.
    QTemporaryDir dir;
    platform::db::Database file;
    file.setFileName(dir.filePath(QStringLiteral("ImExp.abs")));
    file.createDatabase();
    install::createMeasurementSchema(file);
    platform::db::Transaction tx(file);
    for (int i = 0; i < 40; ++i)
        file.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID, Messwerte) VALUES (?, ?, 8, ?)"),
                  {QStringLiteral("IMP%1").arg(i), at(2021, 6, 1) + i, QByteArray(5000, '\x02')});
    // The file's rows are committed before batchAppend reads them.
    tx.commit();
    const auto result = platform::db::batchAppend(file, evaluation::kLoggerTable, f.data.db, evaluation::kLoggerTable);
    // None of the 40 keys exists in the list's database, so all must be appended.
    ASSERT_EQ(result.appended, 40);
}

INSTANTIATE_TEST_SUITE_P(
    EveryBulkWrite, BulkWriteJournalTest,
    ::testing::Values(
        BulkWriteCase{"an exchange file imported", importRuns},
        BulkWriteCase{"runs appended through the list in one transaction",
                      [](ListedDb &f) {
                          // Twenty runs are appended in one transaction, dated one day apart from
                          // 1 July 2021, with 5000-byte curves.
                          auto &q = f.list->QueryLogger;
                          platform::db::Transaction tx(f.data.db);
                          for (int i = 0; i < 20; ++i) {
                              q.append();
                              q.field(evaluation::fld::Bezeichner).setString(QStringLiteral("T%1").arg(i));
                              q.field(evaluation::fld::DatumZeit).setDateTime(at(2021, 7, 1) + i);
                              q.field(evaluation::fld::LoggerID).setInteger(5);
                              q.field(evaluation::fld::Messwerte).setBytes(QByteArray(5000, '\x01'));
                              q.post();
                          }
                          tx.commit();
                      }},
        BulkWriteCase{"runs re-dated through the list in one transaction",
                      [](ListedDb &f) {
                          // The first 20 listed rows are re-dated into 2019, one day apart, so
                          // each post fires the re-dating trigger.
                          auto &q = f.list->QueryLogger;
                          platform::db::Transaction tx(f.data.db);
                          for (int p = 0; p < 20; ++p) {
                              q.moveTo(p);
                              q.edit();
                              q.field(evaluation::fld::DatumZeit).setDateTime(at(2019, 1, 1) + p);
                              q.post();
                          }
                          tx.commit();
                      }},
        BulkWriteCase{"runs edited through the list in one transaction",
                      [](ListedDb &f) {
                          // The first 20 rows are edited without touching the date. Comment and
                          // marker change; the key does not.
                          auto &q = f.list->QueryLogger;
                          platform::db::Transaction tx(f.data.db);
                          for (int p = 0; p < 20; ++p) {
                              q.moveTo(p);
                              q.edit();
                              q.field(evaluation::fld::Kommentar).setString(QStringLiteral("neu"));
                              q.field(evaluation::fld::Marke_A).setFloat(0.5);
                              q.post();
                          }
                          tx.commit();
                      }},
        BulkWriteCase{"runs removed through the list in one transaction", [](ListedDb &f) {
                          // Position 3 is removed 20 times. Each removal brings the next run up to
                          // position 3.
                          auto &q = f.list->QueryLogger;
                          platform::db::Transaction tx(f.data.db);
                          for (int i = 0; i < 20; ++i) {
                              q.moveTo(3);
                              q.remove();
                          }
                          tx.commit();
                      }}));

// At start the list reads newest first. The dates read backwards are ascending, so forwards they
// descend.
TEST_F(RecordListTest, OpensByDateNewestFirstWithBlueTitle)
{
    data.addMany(200);
    start();
    const auto dates = column(evaluation::fld::DatumZeit);
    ASSERT_EQ(dates.size(), 200u);
    // Checking the reversed range for ascending order is the same as checking the list for
    // descending order.
    EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend()));
    EXPECT_EQ(list->SortColumn, colDatum);
    EXPECT_TRUE(list->columnTitles()[colDatum].blue);
    EXPECT_EQ(list->columnTitles()[colDatum].sort, SortType::stDescending);
    EXPECT_TRUE(updatesEnabled);
    // The cursor stands on the newest run.
    EXPECT_EQ(list->QueryLogger.recNo(), 0);
}

// A click on the current sort column flips its direction. A click on another column keeps the
// current direction and moves the blue title there.
TEST_F(RecordListTest, TitleClickInvertsOrSortsByTheNewColumnInTheSameDirection)
{
    data.addMany(200);
    start();
    list->LoggerGridTitleClick(colDatum);
    EXPECT_TRUE(list->SortAscending);
    auto dates = column(evaluation::fld::DatumZeit);
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    EXPECT_EQ(list->columnTitles()[colDatum].sort, SortType::stAscending);

    list->LoggerGridTitleClick(colMaxwert);
    EXPECT_TRUE(list->SortAscending);
    EXPECT_EQ(list->SortFieldName, evaluation::fld::Maxwert);
    const auto peaks = column(evaluation::fld::Maxwert);
    EXPECT_TRUE(std::is_sorted(peaks.begin(), peaks.end()));
    EXPECT_EQ(list->columnTitles()[colDatum].sort, SortType::stNone);
    EXPECT_FALSE(list->columnTitles()[colDatum].blue);
    EXPECT_TRUE(list->columnTitles()[colMaxwert].blue);
    EXPECT_EQ(list->columnTitles()[colMaxwert].sort, SortType::stAscending);

    // InitSorting returns to the start-up order: date, newest first. No other title stays blue.
    list->InitSorting();
    EXPECT_FALSE(list->columnTitles()[colMaxwert].blue);
    EXPECT_EQ(list->columnTitles()[colMaxwert].sort, SortType::stNone);
    EXPECT_FALSE(list->SortAscending);
}

// Every column must sort in both directions, and rows that tie on it must follow the key order in
// the same direction.
TEST_F(RecordListTest, EveryColumnSortsAndTiesKeepTheKeyOrder)
{
    data.addMany(150);
    start();
    for (int c = 0; c < kListColumnCount; ++c) {
        // The date column is already the sort column at start, so clicking it would only flip it.
        // Every other column is selected with one click.
        if (c != list->SortColumn)
            list->LoggerGridTitleClick(c);
        for (int pass = 0; pass < 2; ++pass) {
            auto &q = list->QueryLogger;
            ASSERT_EQ(q.recordCount(), 150) << c;
            const QString field = listColumnField(c);
            for (int p = 1; p < q.recordCount(); ++p) {
                QVariant a, b;
                RecordKey ka, kb;
                {
                    platform::db::RowScope row(q, p - 1);
                    a = q.field(field).value();
                }
                {
                    platform::db::RowScope row(q, p);
                    b = q.field(field).value();
                }
                ka = list->keyAt(p - 1);
                kb = list->keyAt(p);
                // Null sorts before every value, as in the database.
                int cmp;
                if (a.isNull() || b.isNull())
                    cmp = a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
                else
                    cmp = QVariant::compare(a, b) == QPartialOrdering::Less      ? -1
                          : QVariant::compare(a, b) == QPartialOrdering::Greater ? 1
                                                                                 : 0;
                // For example, in ascending order row p-1 must compare below row p, so cmp must be
                // -1.
                const int want = list->SortAscending ? -1 : 1;
                if (cmp == 0) {
                    // Ties: by logger, designation and date in the same direction.
                    const bool ordered = list->SortAscending
                                             ? std::tie(ka.LoggerID, ka.Bezeichner, ka.DatumZeit) <
                                                   std::tie(kb.LoggerID, kb.Bezeichner, kb.DatumZeit)
                                             : std::tie(kb.LoggerID, kb.Bezeichner, kb.DatumZeit) <
                                                   std::tie(ka.LoggerID, ka.Bezeichner, ka.DatumZeit);
                    ASSERT_TRUE(ordered) << "column " << c << " row " << p;
                } else {
                    ASSERT_EQ(cmp, want) << "column " << c << " row " << p;
                }
            }
            // Flips the direction for the second pass. The direction in force after the last pass
            // carries over to the next column's click.
            list->LoggerGridTitleClick(c); // the other direction
        }
    }
}

// Adds two runs with the same date, a Null temperature and names starting with an umlaut and a
// lower-case letter. The in-memory re-sort must place Nulls and text exactly as the database's
// ORDER BY does.
TEST_F(RecordListTest, ResortInMemoryGivesTheOrderOfTheQuery)
{
    data.addMany(150);
    TestRun odd;
    odd.Bezeichner = QStringLiteral("Ä-Weiche");
    odd.DatumZeit = at(2021, 4, 2);
    odd.Temperatur = QVariant();
    data.add(odd);
    odd.Bezeichner = QStringLiteral("z-Weiche");
    data.add(odd);
    start();
    auto keys = [this] {
        std::vector<RecordKey> k;
        for (int p = 0; p < list->QueryLogger.recordCount(); ++p)
            k.push_back(list->keyAt(p));
        return k;
    };
    for (int c = 0; c < kListColumnCount; ++c) {
        for (int pass = 0; pass < 2; ++pass) {
            list->LoggerGridTitleClick(c);
            const auto inMemory = keys();
            // Closing the query makes OpenRecordQuery read the file again in the query's order.
            // The keys must match the order sorted in memory.
            list->QueryLogger.close(); // the next opening reads the file
            list->OpenRecordQuery();
            ASSERT_TRUE(inMemory == keys()) << "column " << c << " pass " << pass;
        }
    }
}

// A write that bypasses the list makes the rows in memory stale, so the next re-sort must read the
// file: 21 rows with IMPORT.
TEST_F(RecordListTest, ResortAfterAnotherWriteReadsTheFileAgain)
{
    data.addMany(20);
    start();
    TestRun r;
    r.Bezeichner = QStringLiteral("IMPORT");
    r.DatumZeit = at(2021, 3, 2);
    data.add(r); // through the database, not the list
    list->LoggerGridTitleClick(colMaxwert);
    EXPECT_EQ(list->QueryLogger.recordCount(), 21);
    // A post through the list itself keeps the rows in memory valid.
    auto &q = list->QueryLogger;
    q.first();
    q.edit();
    q.field(evaluation::fld::Kommentar).setString(QStringLiteral("neu"));
    // A post through the list keeps its rows valid. The delete beside it is still seen by the next
    // re-sort, which reads 20 rows.
    q.post();
    data.db.exec(QStringLiteral("DELETE FROM Logger WHERE Bezeichner = ?"), {QStringLiteral("IMPORT")});
    list->LoggerGridTitleClick(colMaxwert);
    EXPECT_EQ(list->QueryLogger.recordCount(), 20);
}

// Without marks, delete is off and import/export is on. With two marks, deleting, copying,
// printing and editing open, and import/export closes.
TEST_F(RecordListTest, CommandsFollowTheMarksAndTheComparison)
{
    data.addMany(20);
    start();
    EXPECT_FALSE(list->commands().btnDelete);
    EXPECT_TRUE(list->commands().btnImExport);
    list->setMarked(3, true);
    list->setMarked(5, true);
    list->ToggleMenueButtons();
    ListCommands c = list->commands();
    EXPECT_TRUE(c.btnDelete && c.mnuDelete && c.mnuKopieren && c.btnGridPrint && c.mnuGridPrint);
    EXPECT_TRUE(c.btnEditieren && c.mnuEditieren);
    EXPECT_FALSE(c.btnImExport);
    EXPECT_EQ(c.labRecords, QStringLiteral("2 : 20 : 20 : 20"));
    // With two series drawn, editing closes while delete stays open.
    series = 2;
    list->ToggleMenueButtons();
    EXPECT_FALSE(list->commands().btnEditieren);
    EXPECT_FALSE(list->commands().mnuEditieren);
    EXPECT_TRUE(list->commands().btnDelete);
}

struct UnmarkCase {
    const char *what;
    int event; // 0 key down, 1 key up, 2 mouse up + cell click, 3 combo close-up, 4 change of selection
    unsigned shift;
    bool marksStay;
};

class UnmarkTest : public RecordListTest, public ::testing::WithParamInterface<UnmarkCase> {};

// Two marks are set, then one grid event is sent. The case decides whether the marks survive it.
TEST_P(UnmarkTest, KeepsMarksOnlyWithCtrlOrShift)
{
    const UnmarkCase &c = GetParam();
    data.addMany(10);
    start();
    list->setMarked(1, true);
    list->setMarked(2, true);
    switch (c.event) {
    case 0: list->LoggerGridKeyDown(c.shift); break;
    case 1: list->LoggerGridKeyUp(c.shift); break;
    case 2:
        list->LoggerGridMouseUp(c.shift);
        list->LoggerGridCellClick(colBezeichner);
        break;
    case 3: list->ComboBoxCloseUp(); break;
    case 4: list->LoggerGridChangeSelection(); break;
    }
    EXPECT_EQ(list->hasMarks(), c.marksStay) << c.what;
    // The key and mouse events (0 to 2) store their shift state. The combo close-up and selection
    // change leave it at 0.
    EXPECT_EQ(list->GridShiftState, c.event <= 2 ? c.shift : 0u) << c.what;
    // A key pressed with a modifier leaves the commands as they were.
    if (c.event != 0 || !c.marksStay) {
        EXPECT_EQ(list->commands().btnDelete, c.marksStay) << c.what;
        EXPECT_EQ(list->commands().btnImExport, !c.marksStay) << c.what;
    }
}

// The cases show that a cursor key or plain click clears the marks, and that Ctrl or Shift keeps
// them. Alt keeps them on a key but clears them on a click. Key release and selection change keep
// them, and closing the date list clears them.
INSTANTIATE_TEST_SUITE_P(
    Events, UnmarkTest,
    ::testing::Values(UnmarkCase{"cursor key", 0, 0, false}, UnmarkCase{"cursor key with Shift", 0, ssShift, true},
                      UnmarkCase{"key with Ctrl", 0, ssCtrl, true}, UnmarkCase{"key with Alt", 0, ssAlt, true},
                      UnmarkCase{"key released", 1, 0, true}, UnmarkCase{"plain click", 2, ssLeft, false},
                      UnmarkCase{"Ctrl click", 2, ssCtrl | ssLeft, true},
                      UnmarkCase{"Shift click", 2, ssShift | ssLeft, true},
                      UnmarkCase{"Alt click", 2, ssAlt | ssLeft, false},
                      UnmarkCase{"date list closes", 3, 0, false}, UnmarkCase{"selection change", 4, 0, true}));

// Marks belong to records, not positions. After a re-sort by peak, the marked rows must be the
// same two keys.
TEST_F(RecordListTest, MarksFollowTheirRecordsThroughResortAndEdit)
{
    data.addMany(50);
    start();
    const RecordKey a = list->keyAt(4), b = list->keyAt(17);
    list->setMarked(4, true);
    list->setMarked(17, true);
    list->LoggerGridTitleClick(colMaxwert);
    std::vector<RecordKey> keys;
    for (int p : list->markedPositions())
        keys.push_back(list->keyAt(p));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE((keys[0] == a && keys[1] == b) || (keys[0] == b && keys[1] == a));
    // An edit that changes the sort value leaves the record where it is and keeps its mark.
    auto &q = list->QueryLogger;
    // Setting the peak to 999 would move the record in a fresh sort, but the post leaves it in
    // place and its mark stays.
    q.moveTo(list->markedPositions().front());
    q.edit();
    q.field(evaluation::fld::Maxwert).setFloat(999.0);
    q.post();
    EXPECT_EQ(list->markedPositions().size(), 2u);
    // A deleted record takes its mark with it.
    q.moveTo(list->markedPositions().front());
    q.remove();
    list->ToggleMenueButtons();
    EXPECT_EQ(list->CountMarked, 1);
}

// A filter change clears the marks, shows the texts upper-cased ("w1" becomes "W1"), turns the
// filter controls on and disables the date combo.
TEST_F(RecordListTest, FilterChangeUnmarksAndSetsTheControls)
{
    data.addMany(100);
    start();
    list->setMarked(0, true);
    QStringList texts(kListColumnCount, QString());
    texts[colBezeichner] = QStringLiteral("w1");
    QSignalSpy shown(list.get(), &RecordList::filterTextsChanged);
    list->LoggerGridFilterChanged(texts);
    EXPECT_FALSE(list->hasMarks());
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toStringList()[colBezeichner], QStringLiteral("W1"));
    EXPECT_TRUE(list->filterControls().btnFilter);
    EXPECT_TRUE(list->filterControls().mnuFilter);
    EXPECT_FALSE(list->filterControls().boxAnfDatum);
    // W1, W10..W19 of 37 names over 100 runs.
    int expected = 0;
    // Names cycle through W0 to W36. The 11 names containing W1 (W1, W10 to W19) all have a
    // remainder of at most 25, so each occurs three times in 100 runs: 33 rows.
    for (int i = 0; i < 100; ++i)
        expected += QStringLiteral("W%1").arg(i % 37).contains(QStringLiteral("W1")) ? 1 : 0;
    EXPECT_EQ(list->CountFiltered, expected);
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : %1 : 100 : 100").arg(expected));

    // The filter stays through a re-sort.
    list->LoggerGridTitleClick(colMaxwert);
    EXPECT_EQ(list->QueryLogger.recordCount(), expected);

    // While rows are deleted every row passes.
    deleting = true;
    list->QueryLogger.refilter();
    EXPECT_EQ(list->QueryLogger.recordCount(), 100);
    deleting = false;
    list->QueryLogger.refilter();
    EXPECT_EQ(list->QueryLogger.recordCount(), expected);

    // Clearing the filter restores all 100 rows and re-enables the date combo.
    list->FilterLoeschen();
    EXPECT_FALSE(list->filterControls().btnFilter);
    EXPECT_FALSE(list->filterControls().mnuFilter);
    EXPECT_TRUE(list->filterControls().boxAnfDatum);
    EXPECT_EQ(list->QueryLogger.recordCount(), 100);
    EXPECT_EQ(list->commands().labRecords, QStringLiteral("0 : 100 : 100 : 100"));
}

TEST_F(RecordListTest, ClearingTheFilterWithComparisonCurvesKeepsTheDateLimitDisabled)
{
    data.addMany(10);
    start();
    // With two series, a curve filter of "x" matches no run. Clearing it must still leave the date
    // combo disabled.
    series = 2;
    QStringList texts(kListColumnCount, QString());
    texts[colKurve] = QStringLiteral("x");
    list->LoggerGridFilterChanged(texts);
    EXPECT_EQ(list->CountFiltered, 0);
    list->FilterLoeschen();
    EXPECT_FALSE(list->filterControls().boxAnfDatum);
    EXPECT_EQ(list->CountFiltered, 10);
}

// With the filter "> 5" on the peak, a post that moves a run below it drops the run from the list,
// one fewer row.
TEST_F(RecordListTest, PostedRecordLeavesAndEntersTheFilterAlone)
{
    data.addMany(60);
    start();
    QStringList texts(kListColumnCount, QString());
    texts[colMaxwert] = QStringLiteral(">5");
    list->LoggerGridFilterChanged(texts);
    const int before = list->QueryLogger.recordCount();
    auto &q = list->QueryLogger;
    q.first();
    q.edit();
    q.field(evaluation::fld::Maxwert).setFloat(1.0);
    q.post();
    EXPECT_EQ(q.recordCount(), before - 1);
    // A new run that passes shows; one that does not stays out of the list.
    q.append();
    q.field(evaluation::fld::Bezeichner).setString(QStringLiteral("NEU"));
    q.field(evaluation::fld::DatumZeit).setDateTime(at(2022, 1, 1));
    q.field(evaluation::fld::LoggerID).setInteger(9);
    q.field(evaluation::fld::Maxwert).setFloat(7.0);
    q.post();
    EXPECT_EQ(q.recordCount(), before);
    EXPECT_EQ(q.field(evaluation::fld::Bezeichner).asString(), QStringLiteral("NEU"));
    q.append();
    q.field(evaluation::fld::Bezeichner).setString(QStringLiteral("KLEIN"));
    q.field(evaluation::fld::DatumZeit).setDateTime(at(2022, 1, 2));
    q.field(evaluation::fld::LoggerID).setInteger(9);
    q.field(evaluation::fld::Maxwert).setFloat(2.0);
    q.post();
    EXPECT_EQ(q.recordCount(), before);
    // Clearing the filter shows the 60 runs plus both new ones: 62.
    list->FilterLoeschen();
    EXPECT_EQ(q.recordCount(), 62);
}

// currentRecordChanged fires on a cursor move only while updates are enabled and no deletion is
// running.
TEST_F(RecordListTest, CursorMovesNotifyOnlyWhileUpdatesAreEnabled)
{
    data.addMany(10);
    start();
    QSignalSpy moved(list.get(), &RecordList::currentRecordChanged);
    list->QueryLogger.next();
    EXPECT_EQ(moved.count(), 1);
    updatesEnabled = false;
    list->QueryLogger.next();
    EXPECT_EQ(moved.count(), 1);
    updatesEnabled = true;
    deleting = true;
    list->QueryLogger.next();
    EXPECT_EQ(moved.count(), 1);
}

} // namespace

namespace {

// The engine reads the list from its covering index without sorting, and counts over the
// narrow date index: the plan, not a timing, is what a test can hold on to.
TEST(ListQueryPlan, ListReadsTheCoveringIndexAndCountsTheDateIndex)
{
    ListDb data;
    data.addMany(50);
    // Column 3 of an EXPLAIN QUERY PLAN row is its detail text. The lambda joins those texts,
    // binding 0.0 to the single parameter.
    auto plan = [&](const QString &sql) {
        QString text;
        sqlite3_stmt *stmt = data.db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        sqlite3_bind_double(stmt, 1, 0.0);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            text += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3))) + u'\n';
        sqlite3_finalize(stmt);
        return text;
    };
    // The list query selects exactly the fields of the list index, so the index can cover it.
    const QString columns = evaluation::listIndexDef().fields.join(QLatin1Char(','));
    const QString list = plan(QStringLiteral("SELECT \"Logger\".rowid, %1 FROM Logger WHERE DatumZeit >= ?1 "
                                             "ORDER BY DatumZeit DESC, LoggerID DESC, Bezeichner DESC")
                                  .arg(columns));
    EXPECT_TRUE(list.contains(QStringLiteral("COVERING INDEX IdxListe"))) << list.toStdString();
    // A TEMP B-TREE line would mean the engine sorts the rows itself. The descending date, logger
    // and name order must come straight from the index.
    EXPECT_FALSE(list.contains(QStringLiteral("TEMP B-TREE"))) << list.toStdString();
    const QString count = plan(QStringLiteral("SELECT MIN(DatumZeit), MAX(DatumZeit), COUNT(*) FROM Logger "
                                              "WHERE DatumZeit >= ?1"));
    // The MIN, MAX and COUNT over the date range must use the date index, not the table or the
    // wider list index.
    EXPECT_TRUE(count.contains(QStringLiteral("IdxDatum"))) << count.toStdString();
}

} // namespace
