// Exchange export of the record list and import into the measurement database, over real
// SQLCipher files: what the files hold, what the database gains, and how the window state ends.
#include "exchange_fixture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/test_files.h"
#include "workspace/exchange/exchange_texts.h"
#include "workspace/exchange/exchange_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

using namespace exchange_test;
using workspace::ExchangeOutcome;
using workspace::ExchangeTransfer;

namespace {

// Drives the exchange as the window does and records what the window would show.
struct Exchange {
    // The Installation must outlive this Exchange, because the transfer is built over its
    // application state and is handed its list host as a raw pointer.
    explicit Exchange(Installation &inst) : transfer(inst.app, inst.host.get())
    {
        // Every enable or disable request is appended in order, so a finished run shows up as
        // {false, true}: the buttons are disabled at the start and enabled again at the end.
        transfer.enableButtons = [this](bool enable) { enabled.push_back(enable); };
        // Called on each display update. It snapshots the progress bar and the record label as
        // they are at that moment, which lets a test check the whole sequence afterwards and not
        // just the final state.
        transfer.displayChanged = [this] {
            bars.push_back(transfer.barTabelle);
            labels << transfer.labRecords;
            // With throwAtPercent at -1 this never fires. Otherwise the first update whose bar is
            // at or above the threshold throws from inside the transfer, standing in for an
            // interruption partway through the copy.
            if (throwAtPercent >= 0 && transfer.barTabelle >= throwAtPercent)
                throw std::runtime_error("interrupted");
        };
    }
    // The object under test. Its public display fields (barTabelle, labRecords, labRecordsVisible,
    // the import counts) are read directly by the tests.
    ExchangeTransfer transfer;
    std::vector<bool> enabled;
    // Every barTabelle value seen at a display update, in order, including repeats.
    std::vector<int> bars;
    // Every labRecords text seen at a display update, in order.
    QStringList labels;
    // A negative value means no interruption.
    int throwAtPercent = -1;
};

// Counts the rows of table Logger in any database, whether it is the live one or an opened
// exchange file.
int countOf(Database &db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt();
}

QStringList filesIn(const QTemporaryDir &dir)
{
    // Hidden entries are included so that journal or temporary files left beside an export are
    // caught. The list is sorted by name, so comparisons with a fixed list are stable. Folders are
    // not listed; the link test uses AllEntries to catch them.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Each test gets a fresh installed database and a separate output folder. Both are temporary
// directories and are removed with the fixture.
class ExchangeTest : public ::testing::Test {
protected:
    Installation inst;
    // Exchange files are written here and never into the installation folder. This keeps the live
    // file out of every file listing.
    QTemporaryDir out;

    // The list: 20 records, limited by date to the 15 newest, filtered to sensors A and B.
    void fillList()
    {
        // DatumZeit grows with i (45000 + 0.37·i + 1/3), so a higher record number is a newer run.
        insertRecords(inst.db(), 0, 20);
        // The date limit is record 5's DatumZeit. The list query uses >=, so records 5 to 19 pass:
        // fifteen rows.
        inst.host->limit = recordValues(5)[1].toDouble();
        // Sensor is 'A' + i % 3, so records with i % 3 == 2 carry C and are dropped. Of the
        // fifteen, records 17, 14, 11, 8 and 5 go, which leaves ten.
        inst.host->filter = [](DataSet &ds) { return ds.field(fld::Sensor).asString() != QLatin1String("C"); };
        // The limit and filter only take effect when the list is reopened, so they are set before
        // this call.
        inst.host->open();
    }
    // Record numbers the list shows, in list order.
    static std::vector<int> listedRecords()
    {
        // Mirrors the list by hand: newest first from 19 down to 5, skipping sensor C. That gives
        // 19, 18, 16, 15, 13, 12, 10, 9, 7, 6, ten records.
        std::vector<int> shown;
        for (int i = 19; i >= 5; --i)
            if (i % 3 != 2)
                shown.push_back(i);
        return shown;
    }
    // Exports whatever the list holds at this moment in language 1. The check uses EXPECT, so the
    // path is returned even after a failure and the caller's own checks then report the cause.
    QString exportFile(const QString &name = QStringLiteral("Pelmora-ImExp.abs"))
    {
        const QString path = out.filePath(name);
        // A fresh Exchange for each export, so the histories of a later Exchange in the same test
        // start empty.
        Exchange ex(inst);
        const ExchangeOutcome o = ex.transfer.exportList(path, 1);
        EXPECT_TRUE(o.moved) << o.message.toStdString();
        return path;
    }
};

TEST_F(ExchangeTest, ExportHoldsExactlyTheRowsOfTheListWithTheirDefinitions)
{
    fillList();
    // The cursor is put on a row other than the first, so that the later recNo() == 0 check shows
    // the export moved the list back to its first row.
    inst.host->list.moveTo(3);
    Exchange ex(inst);
    const QString path = out.filePath(QStringLiteral("backup.abs"));
    const ExchangeOutcome o = ex.transfer.exportList(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // A clean export reports no message at all.
    EXPECT_TRUE(o.message.isEmpty());

    auto file = openFile(path);
    // The export is written with the current encryption method and not with the method of any file
    // it replaces.
    EXPECT_EQ(file->encryptionMethod(), platform::db::method::Current);
    // The file holds table Logger and nothing else.
    EXPECT_EQ(file->tableNames(), QStringList{evaluation::kLoggerTable});
    const auto defs = file->fieldDefs(evaluation::kLoggerTable);
    const auto expected = evaluation::loggerFieldDefs();
    // All 28 definitions of the evaluation program must match in order, name, type and size, so a
    // field set by position would still line up.
    ASSERT_EQ(defs.size(), 28);
    for (int c = 0; c < defs.size(); ++c) {
        EXPECT_EQ(defs[c].name, expected[c].name);
        EXPECT_EQ(defs[c].type, expected[c].type) << expected[c].name.toStdString();
        EXPECT_EQ(defs[c].size, expected[c].size) << expected[c].name.toStdString();
    }
    // Exactly one index: the unique key index over the key fields, so a later import of this file
    // can look records up by key.
    const auto indexes = file->indexes(evaluation::kLoggerTable);
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].name, evaluation::kKeyIndexName);
    EXPECT_TRUE(indexes[0].unique);
    EXPECT_EQ(indexes[0].fields, evaluation::keyFields());

    // Rows are read in rowid order, which is the order they were written, and that must be the
    // list order.
    const auto rows = rowsOf(*file);
    const auto shown = listedRecords();
    ASSERT_EQ(rows.size(), shown.size());
    // List position r holds record shown[r]. In the live table sorted DatumZeit DESC, record k
    // sits at index 19 − k; for example r = 2 is record 16, found at index 3. Marks must come out
    // cleared, although the check below still counts five live marks (records 0, 4, 8, 12 and 16,
    // where i % 4 == 0).
    for (size_t r = 0; r < rows.size(); ++r)
        expectSameRow(rows[r], rowsOf(inst.db(), QStringLiteral("DatumZeit DESC"))[size_t(19 - shown[r])], true,
                      "exported row");

    // The live database keeps its marks; the list is back on its first row, the window usable.
    EXPECT_EQ(inst.db().scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE DiaMarke <> 0")).toInt(), 5);
    EXPECT_EQ(inst.host->list.recNo(), 0);
    // An export only detaches and reattaches the list controls. It neither closes nor reopens the
    // list.
    EXPECT_EQ(inst.host->calls, (QStringList{"detach", "attach"}));
    // Disabled once at the start and enabled once at the end, and nothing in between.
    EXPECT_EQ(ex.enabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(inst.app.UpdatesEnabled);
    // After an export the record label is hidden again and the bar is back at zero.
    EXPECT_FALSE(ex.transfer.labRecordsVisible);
    EXPECT_EQ(ex.transfer.barTabelle, 0);
    // No temporary copy, journal or other file is left beside the export.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("backup.abs")});
}

TEST_F(ExchangeTest, ExportReplacesAnEarlierFileOnlyWhenComplete)
{
    fillList();
    // Each case writes to a file named after it. throwAtPercent interrupts the export through the
    // display callback, and replaced says whether the earlier file should be overwritten.
    struct Case {
        const char *name;
        int throwAtPercent;
        bool replaced;
    } cases[] = {{"complete", -1, true}, {"interrupted", 50, false}};
    // Each case gets its own file, so the interrupted case cannot see what the complete case
    // wrote.
    for (const Case &c : cases) {
        const QString path = out.filePath(QStringLiteral("%1.abs").arg(QString::fromLatin1(c.name)));
        // The earlier backup holds other records.
        {
            // The scope closes this database before the export runs, so the earlier file is
            // complete on disk and its bytes can be taken as they are.
            Database old;
            old.setFileName(path);
            old.createDatabase();
            old.createTable(evaluation::loggerTableDef());
            // Three records, 100 to 102, which are none of the list's ten. A replaced file is then
            // told apart by its count.
            insertRecords(old, 100, 103);
        }
        // A byte snapshot is taken here, so an interrupted export must leave the earlier file
        // exactly as it was, not merely with the same rows.
        const QByteArray before = readBytes(path);
        Exchange ex(inst);
        ex.throwAtPercent = c.throwAtPercent;
        // Language 2 is used here; its failure message begins with "Export to", as checked below.
        const ExchangeOutcome o = ex.transfer.exportList(path, 2);
        EXPECT_EQ(o.moved, c.replaced) << c.name;
        if (c.replaced) {
            // A completed export replaces the file outright: it holds the list's ten records and
            // none of the three old ones.
            EXPECT_EQ(countOf(*openFile(path)), int(listedRecords().size()));
        } else {
            EXPECT_EQ(readBytes(path), before) << c.name;
            // The failure message names the file it could not write.
            EXPECT_TRUE(o.message.contains(path)) << o.message.toStdString();
            EXPECT_TRUE(o.message.startsWith(QStringLiteral("Export to"))) << o.message.toStdString();
        }
        // Even after the callback threw, updates are enabled again, the buttons are re-enabled and
        // the bar is reset.
        EXPECT_TRUE(inst.app.UpdatesEnabled);
        EXPECT_EQ(ex.enabled.back(), true);
        EXPECT_EQ(ex.transfer.barTabelle, 0);
    }
    // No temporary file is left behind.
    EXPECT_EQ(filesIn(out), (QStringList{"complete.abs", "interrupted.abs"}));
}

TEST_F(ExchangeTest, ExportIntoAMissingFolderIsReportedAndCreatesNothing)
{
    fillList();
    // The subfolder does not exist and is not created by the export.
    const QString path = out.filePath(QStringLiteral("fehlt/backup.abs"));
    Exchange ex(inst);
    const ExchangeOutcome o = ex.transfer.exportList(path, 1);
    EXPECT_FALSE(o.moved);
    // Language 1 gives the German message, which starts with the path.
    EXPECT_TRUE(o.message.startsWith(QStringLiteral("Export nach %1 fehlgeschlagen").arg(path))) << o.message.toStdString();
    // Not even the missing folder or a temporary file appears.
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_EQ(ex.enabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(inst.app.UpdatesEnabled);
    // The list is only detached and reattached, the same as for a successful export.
    EXPECT_EQ(inst.host->calls, (QStringList{"detach", "attach"}));
}

TEST_F(ExchangeTest, TheLiveDatabaseIsNeitherTargetNorSource)
{
    fillList();
    // The live file's bytes before any attempt. They are compared again at the end, once the live
    // connection is closed.
    const QByteArray before = readBytes(inst.livePath());
    // A link to the installation folder gives a third path to the live file. Its text differs from
    // the live path, but it leads to the same file.
    ASSERT_TRUE(QFile::link(inst.dir.path(), out.filePath(QStringLiteral("link"))));
    // Plain path, path with "/./", and path through the link. A check comparing only the text of
    // paths would let the second and third through.
    const QString spellings[] = {
        inst.livePath(),
        inst.dir.path() + QStringLiteral("/./") + workspace::kMeasurementFileName,
        out.filePath(QStringLiteral("link/")) + workspace::kMeasurementFileName,
    };
    for (const QString &path : spellings) {
        for (bool import : {true, false}) {
            Exchange ex(inst);
            // Both directions are tried on each spelling, in language 3, whose refusal text is
            // checked next.
            const ExchangeOutcome o = import ? ex.transfer.importFile(path, 3) : ex.transfer.exportList(path, 3);
            EXPECT_FALSE(o.moved) << path.toStdString();
            EXPECT_TRUE(o.message.startsWith(QStringLiteral("Baza de date a programului"))) << o.message.toStdString();
            // No enable or disable request was made, so the refusal came before the window was
            // touched at all.
            EXPECT_TRUE(ex.enabled.empty()); // refused before anything started
        }
    }
    // The live connection is closed first, so the byte comparison reads the file with no
    // connection open on it.
    inst.db().close();
    EXPECT_EQ(readBytes(inst.livePath()), before);
}

TEST_F(ExchangeTest, ImportingTheExportedFileAddsNothingAndLeavesTheFileAlone)
{
    fillList();
    // The exported file holds the ten listed records, all of which are still in the live database.
    const QString path = exportFile();
    const QByteArray fileBefore = readBytes(path);
    const int before = countOf(inst.db());
    // Only the calls the import makes on the list host are of interest, so those recorded by the
    // earlier export are cleared.
    inst.host->calls.clear();
    Exchange ex(inst);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // Every key in the file is already present, so nothing is added.
    EXPECT_EQ(countOf(inst.db()), before);
    const int n = int(listedRecords().size());
    // The label reads "added : in file", here 0 : 10.
    EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("0 : %1").arg(n));
    // ImportSourceCount is the file's record count, and ImportStartCount the target's count before
    // the import.
    EXPECT_EQ(ex.transfer.ImportSourceCount, n);
    EXPECT_EQ(ex.transfer.ImportStartCount, before);
    EXPECT_TRUE(ex.transfer.labRecordsVisible);
    // All ten file records were found by key in the target.
    EXPECT_EQ(o.result.present, n);
    // Importing reads the file only; its bytes do not change.
    EXPECT_EQ(readBytes(path), fileBefore);
    // An import closes the list, updates the counts, reapplies the date box and sorts again.
    // ListHost's InitSorting reopens the list, which is why the next check finds it open.
    EXPECT_EQ(inst.host->calls, (QStringList{"closeList", "UpdateCounts", "boxAnfDatumChange", "InitSorting"}));
    EXPECT_TRUE(inst.host->list.isOpen());
    EXPECT_EQ(ex.enabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(inst.app.UpdatesEnabled);
}

TEST_F(ExchangeTest, ImportIntoAnEmptyDatabaseGivesBackEveryRecord)
{
    // Twelve records. The list's limit is still 0 and it has no filter, so all twelve are listed
    // and exported.
    insertRecords(inst.db(), 0, 12);
    inst.host->open();
    const QString path = exportFile();

    // A second, empty installation is the import target.
    Installation other;
    // A key the other database holds already, with other values: it stays as it is.
    other.db().exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert) VALUES (?,?,?,?)"),
                    {recordValues(4)[9], recordValues(4)[0], recordValues(4)[1], 99.0});
    // The Exchange is built over the other installation, so its database is the one that receives
    // the records.
    Exchange ex(other);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
    // Eleven added out of twelve, because record 4's key was already in the target.
    EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("11 : 12"));
    // Both sides are sorted by DatumZeit, so row r pairs the same record. The pre-inserted row
    // uses record 4's DatumZeit and so sits at index 4.
    const auto got = rowsOf(other.db(), QStringLiteral("DatumZeit"));
    const auto want = rowsOf(inst.db(), QStringLiteral("DatumZeit"));
    ASSERT_EQ(got.size(), 12u);
    for (size_t r = 0; r < got.size(); ++r) {
        // Record 4's key existed with Maxwert 99. The import leaves that row as it was and does
        // not overwrite it with the file's values.
        if (r == 4) {
            EXPECT_EQ(got[r][fieldNo(fld::Maxwert)], QVariant(99.0));
            continue;
        }
        // Every other row arrives with every field bit for bit, except the comparison marks, which
        // are cleared.
        expectSameRow(got[r], want[r], true, "imported row");
    }
}

TEST_F(ExchangeTest, AFileOfTheImportToolImportsWithItsOwnFieldSet)
{
    // The import tool's table: 27 fields in its own order, no Minwert, primary index idxMessung.
    const QString path = out.filePath(QStringLiteral("ruxa.abs"));
    {
        using platform::db::FieldType;
        // Builds one field definition; size and the required flag default to 0 and false.
        auto f = [](const QString &name, FieldType t, int size = 0, bool required = false) {
            platform::db::FieldDef d;
            d.name = name;
            d.type = t;
            d.size = size;
            d.required = required;
            return d;
        };
        platform::db::TableDef t;
        t.name = evaluation::kLoggerTable;
        // Twenty-seven fields, with Dauer placed after Stellzeit and Pruefer before MBA. An import
        // that matched fields by position instead of by name would mix values up.
        t.fields = {f(fld::Bezeichner, FieldType::String, 12, true), f(fld::DatumZeit, FieldType::DateTime, 0, true),
                    f(fld::Maxwert, FieldType::Float), f(fld::Mittelwert, FieldType::Float),
                    f(fld::Restwert, FieldType::Float), f(fld::Messart, FieldType::FixedString, 2),
                    f(fld::Sensor, FieldType::FixedString, 2), f(fld::Stellweg, FieldType::Float),
                    f(fld::Stellzeit, FieldType::Float), f(fld::Dauer, FieldType::Float),
                    f(fld::LoggerID, FieldType::SmallInt, 0, true), f(fld::Temperatur, FieldType::Float),
                    f(fld::Kommentar, FieldType::String, 50), f(fld::Messwerte, FieldType::Blob),
                    f(fld::Pruefer, FieldType::String, 20), f(fld::MBA, FieldType::Float), f(fld::MBE, FieldType::Float),
                    f(fld::Schwelle, FieldType::Float), f(fld::Vorlauf, FieldType::Float),
                    f(fld::Marke_A, FieldType::Float), f(fld::Marke_B, FieldType::Float),
                    f(fld::Marke_C, FieldType::Float), f(fld::Marke_D, FieldType::Float),
                    f(fld::Marke_E, FieldType::Float), f(fld::Marke_F, FieldType::Float),
                    f(fld::DiaMarke, FieldType::Boolean), f(fld::DiaNummer, FieldType::SmallInt)};
        // The key index is named idxMessung and covers the evaluation program's key fields.
        t.indexes = {{QStringLiteral("idxMessung"), evaluation::keyFields(), true, true}};
        Database tool;
        tool.setFileName(path);
        tool.createDatabase();
        tool.createTable(t);
        // Travel 0 is what the older software stored for its travel and pressure runs.
        const double travel[] = {150.0, 0.0, 260.0, 0.0, 40.0};
        // Only the listed fields are set. Every other field of these rows is Null or the table's
        // default.
        for (int i = 0; i < 5; ++i)
            tool.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID, Stellweg, Messwerte, Dauer, "
                                     "DiaMarke, DiaNummer, Marke_E) VALUES (?,?,?,?,?,?,?,?,?)"),
                      {QStringLiteral("R%1").arg(i), 40000.5 + i, qint64(7), travel[i], curveOf(10, 1.0f), 0.1,
                       false, qint64(-1), 0.0});
    }
    Exchange ex(inst);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // All five records are added, including the two whose travel gets cleared.
    EXPECT_EQ(o.result.appended, 5);
    // Only the two zero travels count as cleared. 40 and 260 are kept, so both ends of the range
    // stated in the message are inclusive.
    EXPECT_EQ(o.result.cleared, 2);
    EXPECT_TRUE(o.message.startsWith(QStringLiteral("2 Datensätze mit Stellweg außerhalb 40–260 mm"))) << o.message.toStdString();
    // The message names each cleared record by logger, name and time. R1's DatumZeit of 40001.5 is
    // shown as noon, from its half day.
    EXPECT_TRUE(o.message.contains(QStringLiteral("Logger 7, R1, 07.07.2009 12:00:00"))) << o.message.toStdString();
    // The target has a Minwert field and the file does not. Each imported row must therefore carry
    // that field's default, whatever value it is.
    const QVariant minDefault = inst.db().fieldDef(evaluation::kLoggerTable, fld::Minwert).defaultValue;
    const auto rows = rowsOf(inst.db(), QStringLiteral("DatumZeit"));
    ASSERT_EQ(rows.size(), 5u);
    // The cleared travels arrive as Null and not as 0.
    const QVariant expectedTravel[] = {150.0, QVariant(), 260.0, QVariant(), 40.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(sameValue(rows[size_t(i)][fieldNo(fld::Stellweg)], expectedTravel[i])) << i;
        EXPECT_TRUE(sameValue(rows[size_t(i)][fieldNo(fld::Minwert)], minDefault)) << i;
        // The curve blob arrives byte for byte.
        EXPECT_EQ(rows[size_t(i)][fieldNo(fld::Messwerte)].toByteArray(), curveOf(10, 1.0f));
    }
}

TEST_F(ExchangeTest, AnEmptyTableGivesZeroToZeroWithoutProgress)
{
    // The list is opened on the empty database, so the export below writes a file with no records.
    inst.host->open();
    const QString path = exportFile(); // the list is empty
    Exchange ex(inst);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("0 : 0"));
    // With zero records the bar never moves off 0, so there is no progress computed over a total
    // of zero.
    EXPECT_TRUE(std::all_of(ex.bars.begin(), ex.bars.end(), [](int b) { return b == 0; }));
}

TEST_F(ExchangeTest, ProgressShowsPercentDoneAndTheRecordsAddedSoFar)
{
    // Eight records give steps of 12.5 percent each, which makes the expected bar values easy to
    // derive.
    insertRecords(inst.db(), 0, 8);
    inst.host->open();
    const QString path = exportFile();
    Installation other;
    Exchange ex(other);
    ASSERT_TRUE(ex.transfer.importFile(path, 1).moved);
    // "... : ..." while starting, "0 : 8" before the move, then each step, the end.
    std::vector<int> bars(ex.bars.begin(), ex.bars.end());
    // k·100/8 for k = 1 to 8, rounded half to even: 12.5 gives 12, 37.5 gives 38, 62.5 gives 62
    // and 87.5 gives 88.
    const std::vector<int> steps{12, 25, 38, 50, 62, 75, 88, 100};
    // std::search looks for the steps as one unbroken run. Other values such as the zeros at start
    // and end may come before or after it.
    EXPECT_NE(std::search(bars.begin(), bars.end(), steps.begin(), steps.end()), bars.end());
    EXPECT_TRUE(ex.labels.contains(QStringLiteral("0 : 8")));
    // "7 : 8" shows that the label counts the records added so far during the move, not only at
    // the end.
    EXPECT_TRUE(ex.labels.contains(QStringLiteral("7 : 8")));
    EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("8 : 8"));
    // At the end the label keeps the final count, while the bar is reset to 0.
    EXPECT_EQ(ex.transfer.barTabelle, 0);
}

TEST_F(ExchangeTest, AnErrorInTheMiddleOfTheMoveKeepsTheEarlierRecords)
{
    insertRecords(inst.db(), 0, 8);
    inst.host->open();
    const QString path = exportFile();
    Installation other;
    Exchange ex(other);
    // The first display update reporting 50 percent or more throws in the middle of the
    // eight-record move.
    ex.throwAtPercent = 50;
    // The expected message is the same German text, even though language 3 is asked for here.
    const ExchangeOutcome o = ex.transfer.importFile(path, 3);
    EXPECT_TRUE(o.moveFailed);
    EXPECT_EQ(o.message, QStringLiteral("Fehler bei BatchMove!"));
    // The three records stored before the interruption stay in the target; they are not rolled
    // back.
    EXPECT_EQ(countOf(other.db()), 3);
    // The label matches what the database holds: 3 : 8.
    EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("3 : 8"));
    EXPECT_TRUE(other.app.UpdatesEnabled);
    EXPECT_EQ(ex.enabled.back(), true);
    // The first recorded call is skipped. The rest show that counts, date box and sorting are
    // still brought up to date after the error.
    EXPECT_EQ(other.host->calls.mid(1), (QStringList{"UpdateCounts", "boxAnfDatumChange", "InitSorting"}));
}

TEST_F(ExchangeTest, AReadOnlyFileImportsAndStaysByteIdentical)
{
    insertRecords(inst.db(), 0, 6);
    inst.host->open();
    const QString path = exportFile();
    // Read permission only, for everyone. The import must not need to write the file, nor a
    // journal beside it.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = readBytes(path);
    Installation other;
    Exchange ex(other);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    EXPECT_EQ(countOf(other.db()), 6);
    // The export already wrote cleared marks, so all six arrive with DiaMarke 0 and DiaNummer -1,
    // including records 0 and 4, which are marked in the source.
    EXPECT_EQ(other.db().scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE DiaMarke = 0 AND DiaNummer = -1")).toInt(), 6);
    EXPECT_EQ(readBytes(path), before);
    // Nothing was created beside the read-only file.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("Pelmora-ImExp.abs")});
}

// A folder from someone else can hold links beside the chosen file, where the engine would open
// its write-ahead log and shared-memory index read-write even on a read-only open.
TEST_F(ExchangeTest, ImportChangesNothingOutsideTheChosenFileNorFollowsLinksBesideIt)
{
    insertRecords(inst.db(), 0, 6);
    inst.host->open();
    const QString path = exportFile(QStringLiteral("runs.abs"));
    {
        // A write-ahead-log file whose records all lie in the main file (closing checkpoints).
        Database wal;
        // The file is opened with the normal Database path and switched to write-ahead logging.
        // That mode is stored in the file itself, so a later open uses it again.
        wal.setFileName(path);
        wal.open();
        ASSERT_EQ(wal.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
        // Closing the last connection checkpoints the log into the main file and removes it, which
        // the next line asserts.
        wal.close();
    }
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("Pelmora.abs"));
    // A file elsewhere that must not change, reachable only through the link made below.
    writeBytes(victim, QByteArray(28672, 'v'));
    const QString created = elsewhere.filePath(QStringLiteral("created"));
    // A link named as the shared-memory index of the chosen file, pointing at that file elsewhere.
    ASSERT_TRUE(QFile::link(victim, path + QStringLiteral("-shm")));
    // A dangling link named as the write-ahead log. Following it would create the file it names.
    ASSERT_TRUE(QFile::link(created, path + QStringLiteral("-wal"))); // a link to nothing yet
    // Snapshots are taken after the links exist, so any change made by the import, in either
    // folder, shows up.
    const auto folderBefore = folderSnapshot(out.path());
    const auto elsewhereBefore = folderSnapshot(elsewhere.path());

    Installation other;
    Exchange ex(other);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // A success must not be reported as an error, even though links were found beside the file.
    EXPECT_FALSE(o.isError) << o.message.toStdString();
    EXPECT_EQ(countOf(other.db()), 6);
    EXPECT_EQ(folderSnapshot(out.path()), folderBefore);
    EXPECT_EQ(folderSnapshot(elsewhere.path()), elsewhereBefore);
    // The dangling link was never followed, so its target still does not exist.
    EXPECT_FALSE(QFile::exists(created));
    // The private copy is gone with the import.
    EXPECT_FALSE(ex.transfer.ImExportBase().isOpen());
}

TEST_F(ExchangeTest, ExportBuildsInAPrivateFolderAndReplacesALinkAtTheNameWithoutFollowingIt)
{
    // Four records, all listed, since the limit is 0 and there is no filter.
    insertRecords(inst.db(), 0, 4);
    inst.host->open();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "keep me");
    const struct {
        const char *name;
        QString linkTarget;
    } cases[] = {
        {"link to an existing file", victim},
        {"link to nothing", elsewhere.filePath(QStringLiteral("created"))},
    };
    for (const auto &c : cases) {
        // Every failure inside this iteration is labelled with the case's name.
        SCOPED_TRACE(c.name);
        const QString path = out.filePath(QStringLiteral("backup.abs"));
        // Removes what the previous case left under this name. On the first case there is nothing
        // to remove.
        QFile::remove(path);
        // The target name is itself a link, to an existing file in one case and to nothing in the
        // other.
        ASSERT_TRUE(QFile::link(c.linkTarget, path));
        const auto elsewhereBefore = folderSnapshot(elsewhere.path());
        Exchange ex(inst);
        const ExchangeOutcome o = ex.transfer.exportList(path, 1);
        ASSERT_TRUE(o.moved) << o.message.toStdString();
        // The link is replaced by a regular file holding the export, and not written through.
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(countOf(*openFile(path)), 4);
        // The link's target is unchanged, or still not created, in the other folder.
        EXPECT_EQ(folderSnapshot(elsewhere.path()), elsewhereBefore);
        // Nothing but the new file is left in the folder: no private folder, no journal.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("backup.abs")});
    }
}

// Values of the wrong type or range in an exchange file: each record carrying one is skipped
// and counted in the one closing message; the others arrive, and nothing of a wrong type
// reaches the measurement database.
TEST_F(ExchangeTest, RecordsWithValuesOfTheWrongTypeOrRangeAreSkippedAndCounted)
{
    // Each case rewrites one field of one record in the exported file with an SQL assignment, and
    // says whether that record should still be stored.
    const struct {
        const char *assignment; // SQL SET of the file's record
        bool stored;
    } cases[] = {
        {"Maxwert = 'abc'", false},
        {"Mittelwert = x'00'", false},
        {"Stellzeit = 'schnell'", false},
        {"Dauer = 9e999", false},
        {"Marke_A = 'A'", false},
        {"Temperatur = -9e999", false},
        {"DatumZeit = '12.07.1905'", false},
        {"DatumZeit = 1e300", false},
        {"DatumZeit = -0.5", false},
        {"DatumZeit = 9e999", false},
        {"LoggerID = 'zwölf'", false},
        {"LoggerID = 99999", false},
        {"LoggerID = 70000.5", false},
        {"LoggerID = 1e300", false},
        {"LoggerID = -40000", false},
        {"Messwerte = 'Kurve'", false},
        {"Messwerte = 12", false},
        {"Bezeichner = x'ff'", false},
        {"Sensor = x'c3'", false},
        {"Kommentar = x'cc'", false},
        {"Stellweg = 'weit'", false},
        // Sound values of another type: a blob of valid text, a whole real, Null curve.
        {"Kommentar = x'c3a4'", true},
        {"Bezeichner = x'4e65753131'", true},
        {"Messwerte = NULL", true},
        {"Maxwert = 7", true},
        {"Marke_A = -1e300", true},
        {"DatumZeit = 401768.5", true},
        // Texts stored as bytes that are not UTF-8, in the key and in plain text fields: a
        // broken sequence, a lone byte, an overlong form, a surrogate, a code point above
        // U+10FFFF, a sequence cut off; as text or as blob.
        {"Bezeichner = CAST(x'c328' AS TEXT)", false},
        {"Kommentar = CAST(x'ff41' AS TEXT)", false},
        {"Sensor = CAST(x'c0af' AS TEXT)", false},
        {"Messart = CAST(x'eda080' AS TEXT)", false},
        {"Kommentar = CAST(x'f4908080' AS TEXT)", false},
        {"Kommentar = CAST(x'41e282' AS TEXT)", false},
        {"Kommentar = x'e080af'", false},
        {"Bezeichner = x'f08fbfbf'", false},
        // The longest forms that are sound.
        {"Kommentar = CAST(x'f48fbfbfefbfbd' AS TEXT)", true},
        {"Messart = CAST(x'f09f9a8a' AS TEXT)", true},
    };
    // One case for each of records 0 to n − 1.
    const int n = int(std::size(cases));
    // Three more records than cases, which are never rewritten, so at least three sound records
    // always arrive.
    insertRecords(inst.db(), 0, n + 3);
    inst.host->open();
    const QString path = exportFile(QStringLiteral("typed.abs"));
    {
        // The exported file is opened and changed directly with SQL, bypassing the exchange.
        Database file;
        file.setFileName(path);
        file.open();
        for (int i = 0; i < n; ++i)
            file.exec(QStringLiteral("UPDATE Logger SET %1 WHERE Bezeichner = ?").arg(QString::fromUtf8(cases[i].assignment)),
                      {recordValues(i)[0]});
        file.close();
    }

    Installation other;
    Exchange ex(other);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // The number of cases whose record must be refused.
    int refused = 0;
    for (const auto &c : cases)
        refused += c.stored ? 0 : 1;
    // Each refused record is counted once in failed, and every other record is appended.
    EXPECT_EQ(o.result.failed, refused);
    EXPECT_EQ(o.result.appended, n + 3 - refused);
    EXPECT_EQ(countOf(other.db()), n + 3 - refused);
    EXPECT_TRUE(o.message.startsWith(QStringLiteral("%1 Datensätze konnten nicht gespeichert werden").arg(refused)))
        << o.message.toStdString();
    // The label reads stored : in file, so the refused records are missing from its left side.
    EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("%1 : %2").arg(n + 3 - refused).arg(n + 3));
    for (int i = 0; i < n; ++i) {
        const QString name = recordValues(i)[0].toString();
        // Case 22 rewrites record 22's key, so that record is also searched for under the new key
        // the query spells out. Every other record is searched only by its own name.
        const int present = other.db().scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE Bezeichner = ? "
                                                             "OR (Bezeichner = 'Neu11' AND ? = 'Wü22')"),
                                              {name, name}).toInt();
        EXPECT_EQ(present, cases[i].stored ? 1 : 0) << cases[i].assignment;
    }
    // Every stored value has its field's type.
    const char *typeRules[] = {
        "typeof(Bezeichner) <> 'text'", "typeof(DatumZeit) <> 'real' AND typeof(DatumZeit) <> 'integer'",
        "typeof(LoggerID) <> 'integer'", "LoggerID NOT BETWEEN -32768 AND 32767",
        "typeof(Messwerte) NOT IN ('blob', 'null')", "typeof(Kommentar) NOT IN ('text', 'null')",
        "typeof(Maxwert) NOT IN ('real', 'integer', 'null')", "typeof(Marke_A) NOT IN ('real', 'integer', 'null')",
        "typeof(Sensor) NOT IN ('text', 'null')", "DatumZeit < 0 OR DatumZeit >= 401769",
    };
    for (const char *rule : typeRules)
        EXPECT_EQ(other.db().scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE ") + QLatin1String(rule)).toInt(), 0)
            << rule;
    // Case 21's blob arrives as the text "ä" and not as a blob.
    EXPECT_EQ(other.db().scalar(QStringLiteral("SELECT Kommentar FROM Logger WHERE Bezeichner = ?"),
                                {recordValues(21)[0]}).toString(), QStringLiteral("ä"));
}

// Texts whose bytes are not UTF-8, as another tool can store them, in a key and in a plain
// text field: those records are refused and counted like any other of a wrong type, the rest
// arrive, and an export of the result and its re-import add nothing (a key shown with
// replacement characters would come back as a new run).
TEST_F(ExchangeTest, TextsThatAreNotUtf8AreRefusedAndAReimportOfTheResultAddsNothing)
{
    insertRecords(inst.db(), 0, 6);
    inst.host->open();
    const QString path = exportFile(QStringLiteral("bytes.abs"));
    {
        Database file;
        file.setFileName(path);
        file.open();
        // Record 1's key is replaced by bytes stored as text that are not UTF-8.
        file.exec(QStringLiteral("UPDATE Logger SET Bezeichner = CAST(x'c328' AS TEXT) WHERE Bezeichner = ?"),
                  {recordValues(1)[0]});
        // Record 4's Kommentar is changed the same way, in a field outside the key.
        file.exec(QStringLiteral("UPDATE Logger SET Kommentar = CAST(x'ff41' AS TEXT) WHERE Bezeichner = ?"),
                  {recordValues(4)[0]});
        file.close();
    }

    Installation other;
    // The target's list is opened so that the export below has rows to write from it.
    other.host->open();
    {
        Exchange ex(other);
        const ExchangeOutcome o = ex.transfer.importFile(path, 1);
        ASSERT_TRUE(o.moved) << o.message.toStdString();
        EXPECT_EQ(o.result.failed, 2);
        EXPECT_EQ(o.result.appended, 4);
        EXPECT_TRUE(o.message.startsWith(QStringLiteral("2 Datensätze konnten nicht gespeichert werden")))
            << o.message.toStdString();
        // Four stored out of six.
        EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("4 : 6"));
    }
    QStringList names;
    for (const auto &row : rowsOf(other.db(), QStringLiteral("DatumZeit")))
        names << row[fieldNo(fld::Bezeichner)].toString();
    // Records 1 and 4 are the ones missing; the order comes from DatumZeit.
    EXPECT_EQ(names, (QStringList{"Wü0", "Wü2", "Wü3", "Wü5"}));

    // The import reopened the target's list through InitSorting, so this export writes the four
    // rows now stored.
    const QString again = out.filePath(QStringLiteral("again.abs"));
    {
        Exchange ex(other);
        const ExchangeOutcome o = ex.transfer.exportList(again, 1);
        ASSERT_TRUE(o.moved) << o.message.toStdString();
    }
    Exchange ex(other);
    const ExchangeOutcome o = ex.transfer.importFile(again, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // The re-import finds every key and reports nothing to warn about.
    EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
    // A key that came back changed would be added as a fifth run; none is added.
    EXPECT_EQ(o.result.appended, 0);
    EXPECT_EQ(o.result.present, 4);
    EXPECT_EQ(countOf(other.db()), 4);
}

// Texts arrive with the bytes the file holds: a leading byte-order mark (in a text, and in a key
// stored as a blob) is a character like any other, and a character outside the BMP fills one
// place of a field. Only a text longer than its field is cut, before the first character that
// no longer fits, never inside one. A second import of the file finds every record.
TEST_F(ExchangeTest, ImportedTextsKeepTheirBytesAndAreCutOnlyBetweenCharacters)
{
    insertRecords(inst.db(), 0, 5);
    inst.host->open();
    const QString path = exportFile(QStringLiteral("texts.abs"));
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray grin("\xF0\x9F\x98\x80"); // U+1F600
    // One field of one record is written with the given bytes, either as a blob or cast to text,
    // and the case gives the bytes expected in the target.
    struct Case {
        const char *what;
        int record;
        QString field;
        QByteArray bytes; // as the file holds them
        bool asBlob;      // stored as a blob rather than a text
        QByteArray stored;
    };
    // Sensor holds two characters and Kommentar fifty. One character outside the BMP fills one
    // place, so "A" plus such a character fits, while "AB" plus it is cut to "AB".
    const Case cases[] = {
        {"a key stored as a blob that begins with a byte-order mark", 1, fld::Bezeichner, bom + "W1", true, bom + "W1"},
        {"a text that begins with two byte-order marks", 2, fld::Kommentar, bom + bom + "ok", false, bom + bom + "ok"},
        {"a character outside the BMP in the last place of the field", 3, fld::Sensor, "A" + grin, false, "A" + grin},
        {"a text longer than its field, cut before that character", 4, fld::Sensor, "AB" + grin, false, "AB"},
        {"fifty-one characters outside the BMP in a field of fifty", 0, fld::Kommentar, grin.repeated(51), false,
         grin.repeated(50)},
    };
    {
        Database file;
        file.setFileName(path);
        file.open();
        for (const Case &c : cases)
            file.exec(QStringLiteral("UPDATE Logger SET %1 = %2 WHERE DatumZeit = ?")
                          .arg(c.field, c.asBlob ? QStringLiteral("?") : QStringLiteral("CAST(? AS TEXT)")),
                      {c.bytes, recordValues(c.record)[1]});
        file.close();
    }

    Installation other;
    other.host->open();
    // The second round must find all five records by key. This shows the cut and unchanged texts
    // are stored exactly as the lookup forms them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first import" : "second import");
        Exchange ex(other);
        const ExchangeOutcome o = ex.transfer.importFile(path, 1);
        ASSERT_TRUE(o.moved) << o.message.toStdString();
        EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
        EXPECT_EQ(o.result.failed, 0);
        EXPECT_EQ(o.result.appended, round == 0 ? 5 : 0);
        EXPECT_EQ(o.result.present, round == 0 ? 0 : 5);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The value is read back as bytes, and only when it is stored as text. A value stored as a
        // blob yields no row, and the comparison then fails.
        const QVariant stored = other.db().scalar(
            QStringLiteral("SELECT CAST(%1 AS BLOB) FROM Logger WHERE DatumZeit = ? AND typeof(%1) = 'text'").arg(c.field),
            {recordValues(c.record)[1]});
        // Hex with spaces makes a failing comparison readable byte by byte.
        EXPECT_EQ(stored.toByteArray().toHex(' '), c.stored.toHex(' '));
    }
}

// A file stored as UTF-16 holds a lone surrogate as another tool wrote it; the engine would
// pair it with the next unit (D800 0041 as U+10041). Such a record is refused like any text
// that is no text, in a key as in a plain field; the file's sound texts arrive exactly.
TEST_F(ExchangeTest, LoneSurrogatesOfAFileStoredAsUtf16AreRefused)
{
    const QString path = out.filePath(QStringLiteral("utf16.abs"));
    {
        // The file is written through the engine alone and not through Database, so it can be
        // given a UTF-16 encoding.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        const QByteArray key = platform::db::kFixedPassword.toUtf8();
        sqlite3_key(db, key.constData(), int(key.size()));
        // The encoding must be set before the first table is created, because the engine fixes a
        // database's encoding when its first content is written.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 64000; PRAGMA encoding = 'UTF-16le';"
                               "CREATE TABLE Logger (LoggerID SMALLINT, Bezeichner VARCHAR(12), DatumZeit DATETIME REAL, "
                               "Kommentar VARCHAR(50));"
                               "CREATE UNIQUE INDEX IdxMessung ON Logger (LoggerID, Bezeichner, DatumZeit);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        // Every row gets LoggerID 1; the rows differ by name and date.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO Logger VALUES (1, ?, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
        const std::u16string lone = u"\xD800" u"A";
        const std::u16string low = u"x\xDC00";
        const std::u16string sound = u"Wü\U0001F600";
        // The first row is sound. The others carry a lone surrogate in Kommentar, in the key, or
        // as a low unit at the end of Kommentar.
        const std::u16string rows[][2] = {{sound, u"gut ä"}, {u"K", lone}, {lone, u"Schlüssel"}, {u"L", low}};
        // Each row gets the next day, 40001 to 40004, so no two keys collide.
        double date = 40000;
        for (const auto &row : rows) {
            // The length is given in bytes, two per UTF-16 unit. SQLITE_TRANSIENT makes the engine
            // take its own copy of the text.
            sqlite3_bind_text16(insert, 1, row[0].data(), int(row[0].size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, ++date);
            sqlite3_bind_text16(insert, 3, row[1].data(), int(row[1].size() * 2), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // Resetting lets the same statement be bound and stepped for the next row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    Exchange ex(inst);
    const ExchangeOutcome o = ex.transfer.importFile(path, 1);
    ASSERT_TRUE(o.moved) << o.message.toStdString();
    // Only the sound row arrives; the three rows with lone surrogates are refused.
    EXPECT_EQ(o.result.appended, 1);
    EXPECT_EQ(o.result.failed, 3);
    EXPECT_TRUE(o.message.startsWith(QStringLiteral("3 Datensätze konnten nicht gespeichert werden"))) << o.message.toStdString();
    EXPECT_EQ(countOf(inst.db()), 1);
    // The target stores the sound row's texts as the UTF-8 bytes of the same characters, and hex()
    // shows those bytes.
    EXPECT_EQ(inst.db().scalar(QStringLiteral("SELECT hex(Bezeichner) || ' ' || hex(Kommentar) FROM Logger")).toString(),
              QString::fromLatin1(QByteArray("W\xC3\xBC\xF0\x9F\x98\x80").toHex().toUpper() + ' '
                                  + QByteArray("gut \xC3\xA4").toHex().toUpper()));
}

// An exchange file as another tool writes it, through the engine alone: the fixed password,
// method 4's page size and key rounds, and the statements given.
void writeRawExchangeFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray key = platform::db::kFixedPassword.toUtf8();
    // The key must be set before any statement reads or writes the file.
    sqlite3_key(db, key.constData(), int(key.size()));
    // The page size and key rounds are run first, in the same batch and before the given
    // statements, so they apply to the new file.
    const QByteArray all = QByteArray("PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 64000;") + sql;
    char *err = nullptr;
    const int rc = sqlite3_exec(db, all.constData(), nullptr, nullptr, &err);
    // Any engine error text is printed with the failure; freeing a null error is harmless.
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A key is looked up as it is stored: cut to its field by characters when it is longer, an
// empty text (as text or as blob) as the empty text, never as Null. A second import of the same
// file finds every record, and the database's own export brings every record back elsewhere.
TEST_F(ExchangeTest, KeysAreLookedUpAsTheyAreStoredSoASecondImportFindsEveryRecord)
{
    const QString path = out.filePath(QStringLiteral("keys.abs"));
    // Six rows. Three keys are longer than the field in different ways, two keys are empty, and
    // the sixth row has an empty text and an empty blob in plain fields.
    writeRawExchangeFile(path, "CREATE TABLE Logger (LoggerID SMALLINT, Bezeichner VARCHAR(12), DatumZeit DATETIME REAL, "
                               "Kommentar VARCHAR(50), Messwerte BLOB);"
                               "CREATE UNIQUE INDEX IdxMessung ON Logger (LoggerID, Bezeichner, DatumZeit);"
                               "INSERT INTO Logger VALUES (100, 'ABCDEFGHIJKLM', 40001, 'lang', x'01');"
                               "INSERT INTO Logger VALUES (101, x'4142434445464748494a4b4c4d4e', 40002, 'lang als Blob', x'01');"
                               "INSERT INTO Logger VALUES (102, CAST(x'" "f09f9880f09f9880f09f9880f09f9880f09f9880f09f9880"
                               "f09f9880f09f9880f09f9880f09f9880f09f9880f09f9880f09f9880' AS TEXT), 40003, 'breit', x'01');"
                               "INSERT INTO Logger VALUES (200, x'', 40004, 'leer als Blob', x'01');"
                               "INSERT INTO Logger VALUES (201, '', 40005, 'leer', x'01');"
                               "INSERT INTO Logger VALUES (202, 'K', 40006, x'', x'');");
    const QByteArray grin("\xF0\x9F\x98\x80");
    const struct {
        int logger;
        QByteArray bezeichner; // as stored, a text
    } stored[] = {
        {100, "ABCDEFGHIJKL"}, {101, "ABCDEFGHIJKL"}, {102, grin.repeated(12)}, {200, ""}, {201, ""}, {202, "K"},
    };
    const int n = int(std::size(stored));

    Installation other;
    // The target's list is opened, so the export near the end has the imported rows to write.
    other.host->open();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first import" : "second import");
        Exchange ex(other);
        const ExchangeOutcome o = ex.transfer.importFile(path, 1);
        ASSERT_TRUE(o.moved) << o.message.toStdString();
        EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
        EXPECT_EQ(o.result.appended, round == 0 ? n : 0);
        EXPECT_EQ(o.result.present, round == 0 ? 0 : n);
        // In round 0 all six are added; in round 1 none are, and the total stays six.
        EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("%1 : %2").arg(round == 0 ? n : 0).arg(n));
        EXPECT_EQ(countOf(other.db()), n);
    }
    for (const auto &s : stored) {
        SCOPED_TRACE(s.logger);
        // The key is compared as hex and only where it is stored as text. A key left as a blob or
        // as Null gives no row and fails.
        EXPECT_EQ(other.db()
                      .scalar(QStringLiteral("SELECT hex(Bezeichner) FROM Logger WHERE LoggerID = ? AND typeof(Bezeichner) = 'text'"),
                              {s.logger})
                      .toString(),
                  QString::fromLatin1(s.bezeichner.toHex().toUpper()));
    }
    // An empty text in a plain field stays an empty text, an empty curve an empty blob.
    EXPECT_EQ(other.db()
                  .scalar(QStringLiteral("SELECT typeof(Kommentar) || ' ' || typeof(Messwerte) || length(Messwerte) "
                                         "FROM Logger WHERE LoggerID = 202"))
                  .toString(),
              QStringLiteral("text blob0"));

    // The database's own export of the result brings every record to another database, once.
    const QString again = out.filePath(QStringLiteral("again.abs"));
    {
        Exchange ex(other);
        // Exports the target's list, which the import reopened and which now holds all six rows.
        ASSERT_TRUE(ex.transfer.exportList(again, 1).moved);
    }
    Installation third;
    // A third installation must take all six once, then none the second time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "export imported" : "export imported again");
        Exchange ex(third);
        const ExchangeOutcome o = ex.transfer.importFile(again, 1);
        ASSERT_TRUE(o.moved) << o.message.toStdString();
        EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
        EXPECT_EQ(o.result.appended, round == 0 ? n : 0);
        EXPECT_EQ(countOf(third.db()), n);
    }
}

// Another program reads the measurement database while an import ends: the import's commit
// waits for the reader as long as any statement waits. What the window then says matches what
// the database holds: success with every record when the reader left in time, otherwise
// "Fehler bei BatchMove!" with nothing stored and "0 : n", and the database stays usable.
TEST_F(ExchangeTest, AnImportThatWaitsForAnotherProgramsReaderReportsWhatWasStored)
{
    // Six records make up the import in every case.
    const int n = 6;
    insertRecords(inst.db(), 0, n);
    inst.host->open();
    const QString path = exportFile(QStringLiteral("reader.abs"));

    enum class Release {
        WhenTheImportWaits,       // the reader ends its read as soon as the commit waits for it
        AfterTheImport,           // the reader keeps its lock through the whole wait
        AfterTheFirstCommitFails, // the reader ends at the import's next statement after its commit
    };
    const struct {
        const char *what;
        Release release;
        bool stored;
    } cases[] = {
        {"reader ends while the import waits", Release::WhenTheImportWaits, true},
        {"reader holds its lock through the wait", Release::AfterTheImport, false},
        {"reader ends just after the commit gave up", Release::AfterTheFirstCommitFails, false},
    };
    // Each case gets a new target, so a lock or record left by one case cannot affect the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Installation target;
        // Runs the helper program on the target's live file in the mode the case needs. Resetting
        // the pointer ends it.
        auto reader = std::make_unique<LockHolder>(
            QStringLiteral(LOCK_HOLDER_PROGRAM), target.livePath(),
            c.release == Release::WhenTheImportWaits ? QStringLiteral("shared-until-writer") : QStringLiteral("shared"));
        // The callback can only reach the reader through this pointer. committed records that the
        // import's COMMIT has been seen.
        struct Watch {
            std::unique_ptr<LockHolder> *reader;
            bool committed = false;
        } watch{&reader};
        // The statement trace is only needed for the case where the reader ends right after the
        // commit.
        if (c.release == Release::AfterTheFirstCommitFails) {
            // Every statement the import runs on the measurement database passes here as it starts.
            sqlite3_trace_v2(
                target.db().handle(), SQLITE_TRACE_STMT,
                [](unsigned, void *ctx, void *, void *sql) {
                    // The context pointer is the Watch set up below.
                    auto *w = static_cast<Watch *>(ctx);
                    // The first statement after COMMIT ends the reader. Later calls reset an empty
                    // pointer, which does nothing.
                    if (w->committed)
                        w->reader->reset();
                    // With SQLITE_TRACE_STMT the last argument is the statement text, and it is
                    // compared exactly with "COMMIT".
                    if (std::strcmp(static_cast<const char *>(sql), "COMMIT") == 0)
                        w->committed = true;
                    return 0;
                },
                &watch);
        }
        Exchange ex(target);
        const ExchangeOutcome o = ex.transfer.importFile(path, 1);
        // Tracing is switched off before watch goes out of scope at the end of this iteration, so
        // the callback never sees a dangling pointer.
        sqlite3_trace_v2(target.db().handle(), 0, nullptr, nullptr);
        // Ends the reader, if it is still running, before the database is checked.
        reader.reset();

        // Either all six records or none; the import never stores part of them here.
        EXPECT_EQ(countOf(target.db()), c.stored ? n : 0);
        // The label always matches what the database holds, including "0 : 6" after the failure.
        EXPECT_EQ(ex.transfer.labRecords, QStringLiteral("%1 : %2").arg(c.stored ? n : 0).arg(n));
        if (c.stored) {
            EXPECT_TRUE(o.moved);
            EXPECT_FALSE(o.isError);
            EXPECT_TRUE(o.message.isEmpty()) << o.message.toStdString();
            EXPECT_EQ(o.result.appended, n);
        } else {
            EXPECT_TRUE(o.moveFailed);
            EXPECT_EQ(o.message, QStringLiteral("Fehler bei BatchMove!"));
            // Nothing is left locked or half done: the same import now stores every record.
            Exchange again(target);
            // A second import of the same file, run after the reader has gone, must store every
            // record. This shows no lock or half-done transaction was left behind.
            const ExchangeOutcome second = again.transfer.importFile(path, 1);
            EXPECT_TRUE(second.moved) << second.message.toStdString();
            EXPECT_TRUE(second.message.isEmpty()) << second.message.toStdString();
            EXPECT_EQ(countOf(target.db()), n);
        }
        // No transaction is left open on the live connection in any case.
        EXPECT_EQ(target.db().transactionDepth(), 0);
    }
}

TEST_F(ExchangeTest, BadFilesAreReportedAndImportNothing)
{
    // Thirty records make a file of several pages. The truncated and shortened cases cut the good
    // file.
    insertRecords(inst.db(), 0, 30);
    inst.host->open();
    const QString good = exportFile(QStringLiteral("good.abs"));
    Installation other;
    auto writeWith = [](const QString &path, const char *key, const char *pragmas, const char *sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        if (key)
            sqlite3_key(db, key, int(std::strlen(key)));
        if (pragmas)
            sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // The same page size and key rounds as a current exchange file.
    const char *ourPragmas = "PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 64000;";
    const char *loggerTable = "CREATE TABLE Logger (LoggerID SMALLINT, Bezeichner VARCHAR(12), DatumZeit DATETIME REAL);"
                              "INSERT INTO Logger VALUES (1, 'X', 1.0);";
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
        const char *messageStart;
    } cases[] = {
        {"other method",
         [&](const QString &p) {
             // Written with the key the last two cases also use, but with another page size, other
             // key rounds and no HMAC. This is reported as another crypto method and not as a
             // wrong password.
             writeWith(p, "wqomRKZ", "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 4000; PRAGMA cipher_use_hmac = OFF;",
                       loggerTable);
         },
         "Die Datei %1 ist mit einer anderen Crypto-Methode"},
        {"plain file", [&](const QString &p) { writeWith(p, nullptr, nullptr, loggerTable); },
         "Die Datei %1 ist mit einer anderen Crypto-Methode"},
        {"wrong password", [&](const QString &p) { writeWith(p, "geheim", ourPragmas, loggerTable); },
         "Die Datei %1 kann nicht importiert werden: Passwort ungültig"},
        {"not a database", [](const QString &p) { writeBytes(p, QByteArray(10000, 'x')); },
         "Die Datei %1 kann nicht importiert werden: Passwort ungültig"},
        {"truncated to half", [&](const QString &p) { writeBytes(p, readBytes(good).left(readBytes(good).size() / 2)); },
         "Die Datei %1 kann nicht importiert werden: "},
        {"last page missing", [&](const QString &p) { writeBytes(p, readBytes(good).chopped(4096)); },
         "Die Datei %1 kann nicht importiert werden: Die Datei ist beschädigt"},
        {"no table Logger",
         [&](const QString &p) { writeWith(p, "wqomRKZ", ourPragmas, "CREATE TABLE Other (a);"); },
         "Die Datei %1 kann nicht importiert werden: Die Tabelle Logger"},
        {"no key index", [&](const QString &p) { writeWith(p, "wqomRKZ", ourPragmas, loggerTable); },
         "Die Datei %1 kann nicht importiert werden: Die Tabelle Logger"},
    };
    for (const Case &c : cases) {
        // The file name comes from the case name, with spaces turned into underscores.
        const QString path = out.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".abs"));
        c.make(path);
        // The bytes before the import. Every bad file must be left exactly as it was.
        const QByteArray before = readBytes(path);
        // Only the calls made by this import are compared.
        other.host->calls.clear();
        Exchange ex(other);
        const ExchangeOutcome o = ex.transfer.importFile(path, 1);
        EXPECT_FALSE(o.moved) << c.name;
        // Each bad file is reported as an error, not as a move that stopped partway.
        EXPECT_TRUE(o.isError) << c.name;
        EXPECT_TRUE(o.message.startsWith(QString::fromUtf8(c.messageStart).arg(path)))
            << c.name << ": " << o.message.toStdString();
        EXPECT_EQ(countOf(other.db()), 0) << c.name;
        EXPECT_EQ(readBytes(path), before) << c.name;
        // The label is reset to its idle text and not left showing counts.
        EXPECT_EQ(ex.transfer.labRecords, workspace::kLabRecordsIdle) << c.name;
        EXPECT_EQ(ex.enabled, (std::vector<bool>{false, true})) << c.name;
        EXPECT_TRUE(other.app.UpdatesEnabled) << c.name;
        // Even a refused file closes and reopens the list, updates the counts and reapplies the
        // date box.
        EXPECT_EQ(other.host->calls, (QStringList{"closeList", "UpdateCounts", "boxAnfDatumChange", "InitSorting"}))
            << c.name;
        // The copy the import worked on is closed after the refusal.
        EXPECT_FALSE(ex.transfer.ImExportBase().isOpen()) << c.name;
    }
}

} // namespace

namespace {

TEST(ExchangeTexts, EveryTextExistsInThreeLanguagesWithTheSamePlaceholders)
{
    using workspace::ExchangeText;
    // Matches placeholders such as %1 and %2.
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    auto placeholders = [&](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        // The list is sorted, so a translation may use its placeholders in another order.
        found.sort();
        return found;
    };
    // Walks every id from Caption to RecordKey as plain integers, so every value in that range
    // must be a text id.
    for (int id = int(ExchangeText::Caption); id <= int(ExchangeText::RecordKey); ++id) {
        const QString german = workspace::exchangeText(ExchangeText(id), 1);
        ASSERT_FALSE(german.isEmpty()) << id;
        for (int language : {2, 3}) {
            const QString text = workspace::exchangeText(ExchangeText(id), language);
            EXPECT_FALSE(text.isEmpty()) << id << " language " << language;
            EXPECT_EQ(placeholders(text), placeholders(german)) << id << " language " << language;
        }
        // Language 0 falls back to the German text.
        EXPECT_EQ(workspace::exchangeText(ExchangeText(id), 0), german) << id;
    }
    // A filter given as label|pattern keeps only the label; two such pairs give two labels.
    EXPECT_EQ(workspace::qtFileFilters(QStringLiteral("Pelmora-Datenliste(*.abs)|*.abs")),
              QStringList{QStringLiteral("Pelmora-Datenliste(*.abs)")});
    EXPECT_EQ(workspace::qtFileFilters(QStringLiteral("Excel >= 2007 (*.xlsx)|*.xlsx|Excel < 2007 (*.xls)|*.xls")),
              QStringList({QStringLiteral("Excel >= 2007 (*.xlsx)"), QStringLiteral("Excel < 2007 (*.xls)")}));
}

} // namespace
