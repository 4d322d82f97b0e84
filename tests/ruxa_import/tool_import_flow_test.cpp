// The import tool's window and flow on the offscreen platform: finding the Ruxa database, the
// two modes, the file list, runs from table "log" (rows held in memory) and from CSV files into
// real exchange files, and every way a run can end. Messages go to a log file.
#include "ruxa_import/windows/import_ruxa_window.h"

#include "platform/core/datetime.h"
#include "ruxa_import/input_files.h"
#include "tool_test_data.h"
#include "tool_window_fixture.h"
#include "replaced_input.h"
#include "tests/support/other_user.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ruxa;
using namespace ruxa_test;

class ImportFlowTest : public ToolWindowTest {
protected:
    // A Ruxa database file and the ODBC entry that names it.
    QString addRuxaDatabase(const QString &name = QStringLiteral("ruxa.mdb"))
    {
        const QString mdb = dir.filePath(name);
        writeBytes(mdb, "not read by these tests");
        nameInOdbc(mdb);
        return mdb;
    }

    void open(QList<RuxaLogRow> rows = {}, int failAfter = -1)
    {
        window = std::make_unique<TfrmImportRuxa>([this, rows, failAfter](const QString &path) {
            openedPath = path;
            if (!openError.isEmpty())
                throw RunError(openError);
            return std::make_unique<MemoryLogSource>(rows, failAfter);
        });
        window->targetFileAnswer = [this] { return target; };
        window->show();
    }

    QString csv(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    void collect(const QStringList &files)
    {
        window->csvFilesAnswer = [files] { return files; };
        QTest::mouseClick(window->btnSammeln, Qt::LeftButton);
    }

    void apply() { QTest::mouseClick(window->btnUebernahme, Qt::LeftButton); }

    QStringList listTexts() const
    {
        QStringList texts;
        for (int i = 0; i < window->boxDateien->count(); ++i)
            texts << window->boxDateien->item(i)->text();
        return texts;
    }

    // Controls of an idle window in CSV mode with the given list.
    void expectIdleCsv()
    {
        const bool listed = window->boxDateien->count() > 0;
        EXPECT_EQ(window->btnUebernahme->isEnabled(), listed);
        EXPECT_EQ(window->grpDateien->isEnabled(), !listed);
        EXPECT_TRUE(window->boxDateien->isEnabled());
        EXPECT_TRUE(window->btnSammeln->isEnabled());
        EXPECT_FALSE(window->btnLoeschen->isEnabled());
        EXPECT_TRUE(window->btnSchliessen->isEnabled());
        EXPECT_TRUE(window->chkTipps->isEnabled());
        EXPECT_EQ(window->barLine->value(), 0);
    }

    QString openError;
    QString openedPath;
};

// ---- finding the Ruxa database, modes and the list --------------------------------------

TEST_F(ImportFlowTest, WithoutOdbcEntryOnlyCsvModeIsOffered)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Import ruxa-Dateien"));
    EXPECT_EQ(window->size(), QSize(482, 311));
    EXPECT_FALSE(window->grpDateienItems[0]->isEnabled());
    EXPECT_TRUE(window->grpDateienItems[1]->isChecked());
    EXPECT_FALSE(window->logic().RuxaDatabaseFound);
    EXPECT_TRUE(window->logic().RuxaDatabasePath.isEmpty());
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("... : ..."));
    EXPECT_FALSE(window->btnUebernahme->isEnabled());
    EXPECT_FALSE(window->btnLoeschen->isEnabled());

    collect({dir.filePath(QStringLiteral("a.csv")), dir.filePath(QStringLiteral("b.csv"))});
    EXPECT_EQ(listTexts(), (QStringList{QStringLiteral("...\\a.csv"), QStringLiteral("...\\b.csv")}));
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
    EXPECT_FALSE(window->grpDateien->isEnabled());

    // Removing them all offers the mode choice again, the database item still not.
    window->boxDateien->selectAll();
    EXPECT_TRUE(window->btnLoeschen->isEnabled());
    QTest::mouseClick(window->btnLoeschen, Qt::LeftButton);
    EXPECT_TRUE(window->grpDateien->isEnabled());
    EXPECT_FALSE(window->grpDateienItems[0]->isEnabled());
    EXPECT_TRUE(window->logic().ImportFiles.isEmpty());
    EXPECT_FALSE(window->btnUebernahme->isEnabled());
}

TEST_F(ImportFlowTest, OdbcEntryIsUsedOnlyForAnExistingRuxaMdb)
{
    // What stands at the name is only looked at: a link or a pipe is offered (the run then
    // says what it is), a folder is not.
    enum class Kind { File, Folder, Link, Pipe };
    const struct {
        const char *name;
        QString fileOnDisk; // empty: no file
        QString dbq;
        bool found;
        Kind kind = Kind::File;
    } cases[] = {
        {"LowerCase", QStringLiteral("ruxa.mdb"), QStringLiteral("%1/ruxa.mdb"), true},
        {"UpperCase", QStringLiteral("RUXA.MDB"), QStringLiteral("%1/RUXA.MDB"), true},
        {"MissingFile", QString(), QStringLiteral("%1/ruxa.mdb"), false},
        {"OtherName", QStringLiteral("daten.mdb"), QStringLiteral("%1/daten.mdb"), false},
        {"NameOnlyEndsAlike", QStringLiteral("xruxa.mdb"), QStringLiteral("%1/xruxa.mdb"), false},
        {"NoFolder", QString(), QStringLiteral("ruxa.mdb"), false},
        {"EmptyValue", QString(), QString(), false},
        {"Folder", QStringLiteral("ruxa.mdb"), QStringLiteral("%1/ruxa.mdb"), false, Kind::Folder},
        {"Link", QStringLiteral("ruxa.mdb"), QStringLiteral("%1/ruxa.mdb"), true, Kind::Link},
        {"Pipe", QStringLiteral("ruxa.mdb"), QStringLiteral("%1/ruxa.mdb"), true, Kind::Pipe},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        const QString onDisk = folder.filePath(c.fileOnDisk);
        if (!c.fileOnDisk.isEmpty()) {
            switch (c.kind) {
            case Kind::File: writeBytes(onDisk, "x"); break;
            case Kind::Folder: ASSERT_TRUE(QDir().mkpath(onDisk)); break;
            case Kind::Link: ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), onDisk)); break;
            case Kind::Pipe: ASSERT_EQ(::mkfifo(QFile::encodeName(onDisk).constData(), 0600), 0); break;
            }
        }
        const QString dbq = c.dbq.contains(QLatin1String("%1")) ? c.dbq.arg(folder.path()) : c.dbq;
        writeBytes(dir.filePath(QStringLiteral("odbc.ini")), "[RUXA]\nDBQ=" + dbq.toUtf8() + "\n");
        open();
        EXPECT_EQ(window->logic().RuxaDatabaseFound, c.found) << c.name;
        EXPECT_EQ(window->grpDateienItems[0]->isEnabled(), c.found) << c.name;
        EXPECT_EQ(window->logic().RuxaDatabasePath, dbq) << c.name;
        window.reset();
    }
}

TEST_F(ImportFlowTest, SwitchingModes)
{
    addRuxaDatabase(QStringLiteral("RUXA.MDB"));
    open();
    ASSERT_TRUE(window->grpDateienItems[0]->isEnabled());
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    EXPECT_EQ(window->logic().mode(), ImportRuxaLogic::DatabaseMode);
    EXPECT_EQ(listTexts(), QStringList{QStringLiteral("...\\RUXA.MDB")});
    EXPECT_EQ(window->logic().ImportFiles, QStringList{dir.filePath(QStringLiteral("RUXA.MDB"))});
    EXPECT_FALSE(window->boxDateien->isEnabled());
    EXPECT_FALSE(window->btnSammeln->isEnabled());
    EXPECT_FALSE(window->btnLoeschen->isEnabled());
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
    EXPECT_TRUE(window->grpDateien->isEnabled());

    QTest::mouseClick(window->grpDateienItems[1], Qt::LeftButton);
    EXPECT_EQ(window->logic().mode(), ImportRuxaLogic::CsvMode);
    EXPECT_TRUE(listTexts().isEmpty());
    EXPECT_TRUE(window->logic().ImportFiles.isEmpty());
    EXPECT_TRUE(window->boxDateien->isEnabled());
    EXPECT_TRUE(window->btnSammeln->isEnabled());
    EXPECT_FALSE(window->btnUebernahme->isEnabled());
    // With files listed the mode cannot change; the database item keeps its own state.
    collect({dir.filePath(QStringLiteral("a.csv"))});
    EXPECT_FALSE(window->grpDateien->isEnabled());
    EXPECT_TRUE(window->grpDateienItems[0]->testAttribute(Qt::WA_ForceDisabled) == false);
}

// A name typed into the dialog may be a pipe, a device, a link or a folder: it is looked at,
// never opened, and not listed; one message names each such file, the others are listed.
TEST_F(ImportFlowTest, CollectingListsOnlyWhatCanBeRead)
{
    open();
    const QString regular = csv(QStringLiteral("runs.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}));
    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString linked = dir.filePath(QStringLiteral("linked.csv"));
    ASSERT_TRUE(QFile::link(regular, linked));
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString device = QStringLiteral("/dev/null");
    collect({pipe, regular, zero, linked, folder, device});
    EXPECT_EQ(window->logic().ImportFiles, QStringList{regular});
    EXPECT_EQ(listTexts(), QStringList{QStringLiteral("...\\runs.csv")});
    const QString unread = QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).");
    const QString notRegular = QStringLiteral("keine gewöhnliche Datei, sondern ein Ordner, eine Pipe oder ein Gerät");
    const QString link = QStringLiteral("der Name ist ein Verweis (Link) auf eine andere Datei");
    const QStringList refused{unread.arg(pipe, notRegular), unread.arg(zero, link), unread.arg(linked, link),
                              unread.arg(folder, notRegular), unread.arg(device, notRegular)};
    // One message, a line for each (the log writes a line break as "\\n").
    EXPECT_EQ(messages(), QStringList{refused.join(QStringLiteral("\\n"))});
    expectIdleCsv();
}

TEST_F(ImportFlowTest, RemovingNonAdjacentEntriesKeepsTheOthersInOrder)
{
    open();
    QStringList files;
    for (const char *n : {"0.csv", "1.csv", "2.csv", "3.csv", "4.csv"})
        files << dir.filePath(QLatin1String(n));
    collect(files);
    collect({files[1]}); // listed twice
    ASSERT_EQ(window->boxDateien->count(), 6);
    for (int row : {0, 2, 4, 5})
        window->boxDateien->item(row)->setSelected(true);
    QTest::mouseClick(window->btnLoeschen, Qt::LeftButton);
    EXPECT_EQ(listTexts(), (QStringList{QStringLiteral("...\\1.csv"), QStringLiteral("...\\3.csv")}));
    EXPECT_EQ(window->logic().ImportFiles, (QStringList{files[1], files[3]}));
    EXPECT_FALSE(window->btnLoeschen->isEnabled());
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
    EXPECT_FALSE(window->grpDateien->isEnabled());
    // A key press that selects enables removing, like a click.
    window->boxDateien->setFocus();
    window->boxDateien->setCurrentRow(0);
    EXPECT_TRUE(window->btnLoeschen->isEnabled());
}

TEST_F(ImportFlowTest, TipsFollowTheCheckBox)
{
    open();
    EXPECT_EQ(window->btnSammeln->toolTip(), QStringLiteral("CSV-Dateien in Import-Liste sammeln"));
    QTest::mouseClick(window->chkTipps, Qt::LeftButton);
    for (QWidget *w : std::initializer_list<QWidget *>{window->btnSammeln, window->btnUebernahme, window->boxDateien,
                                                       window->labRecords, window->barLine, window->grpDateien})
        EXPECT_TRUE(w->toolTip().isEmpty());
    QTest::mouseClick(window->chkTipps, Qt::LeftButton);
    EXPECT_EQ(window->labRecords->toolTip(), QStringLiteral("Datensätze übernommen : Quell-Datensätze"));
}

// ---- runs ---------------------------------------------------------------------------------

TEST_F(ImportFlowTest, CancelledSaveWritesNothingAndRestores)
{
    open();
    const QString file = csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}));
    collect({file});
    window->labRecords->setText(QStringLiteral("1 : 1"));
    target.clear();
    apply();
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("... : ..."));
    expectIdleCsv();
    EXPECT_EQ(window->logic().ImportFiles, QStringList{file});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.csv")});
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ImportFlowTest, CloseIsRefusedWhileRunning)
{
    open();
    collect({csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}))});
    window->boxDateien->item(0)->setSelected(true);
    target = dir.filePath(QStringLiteral("out.abs"));
    bool askedVisible = false, runningVisible = false;
    window->targetFileAnswer = [&] {
        window->close();
        askedVisible = window->isVisible();
        return target;
    };
    window->logic().onTableReady = [&](platform::db::Database &) {
        // Every control that could interfere is disabled while running, the cursor is busy.
        for (QWidget *w : std::initializer_list<QWidget *>{window->boxDateien, window->grpDateien, window->btnSammeln,
                                                           window->btnLoeschen, window->btnUebernahme,
                                                           window->btnSchliessen, window->chkTipps})
            EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
        EXPECT_TRUE(window->boxDateien->selectedItems().isEmpty());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        window->close();
        runningVisible = window->isVisible();
    };
    apply();
    EXPECT_TRUE(askedVisible);
    EXPECT_TRUE(runningVisible);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window->close();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ImportFlowTest, CancelledSaveInDatabaseModeRestoresItsControls)
{
    addRuxaDatabase();
    open();
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target.clear();
    apply();
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
    EXPECT_TRUE(window->grpDateien->isEnabled());
    EXPECT_TRUE(window->grpDateienItems[0]->isEnabled());
    EXPECT_FALSE(window->boxDateien->isEnabled());
    EXPECT_FALSE(window->btnSammeln->isEnabled());
    EXPECT_FALSE(window->btnLoeschen->isEnabled());
    EXPECT_TRUE(window->btnSchliessen->isEnabled());
    EXPECT_TRUE(window->chkTipps->isEnabled());
    EXPECT_TRUE(openedPath.isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    // Closing is allowed again in database mode.
    window->close();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ImportFlowTest, DatabaseRunAllNewGivesNRecordsAndNoMessage)
{
    addRuxaDatabase();
    QList<RuxaLogRow> rows;
    for (int i = 0; i < 5; ++i)
        rows << logRow(i + 1, 42, QStringLiteral("w%1").arg(i), 40000.0 + i);
    open(rows);
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("5 : 5"));
    EXPECT_EQ(openedPath, window->logic().RuxaDatabasePath);
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0].Bezeichner, QStringLiteral("W0"));
    EXPECT_EQ(records[4].DatumZeit, 40004.0);
    // Database mode after the run: idle with its controls.
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
    EXPECT_TRUE(window->grpDateien->isEnabled());
    EXPECT_FALSE(window->boxDateien->isEnabled());
    EXPECT_TRUE(window->btnSchliessen->isEnabled());
    EXPECT_EQ(listTexts(), QStringList{QStringLiteral("...\\ruxa.mdb")});
    // No temporary file is left beside the result.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("out.abs")),
              QStringList{QStringLiteral("out.abs")});
}

TEST_F(ImportFlowTest, DatabaseRunSkipsDuplicatesAndEmptyIdentifiers)
{
    addRuxaDatabase();
    const double t = 40000.5;
    const double halfSecond = 0.5 / 86400.0;
    const QList<RuxaLogRow> rows = {
        logRow(1, 42, QStringLiteral("Weiche 12"), t),
        logRow(2, 42, QStringLiteral("WEICHE 12"), t),             // same key after normalising
        logRow(3, 42, QStringLiteral("  "), t),                    // no identifier
        logRow(4, 42, QString(), t),
        logRow(5, 42, QStringLiteral("Weiche 12"), t + halfSecond), // differs below a second
        logRow(6, 43, QStringLiteral("Weiche 12"), t),             // another logger
        logRow(7, 42, QStringLiteral("Weiche 123"), t),            // equal in its first 9 characters
        logRow(8, 42, QStringLiteral("Bär"), t),
        logRow(9, 42, QStringLiteral("BAER"), t),
    };
    open(rows);
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("5 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("4 : 9"));
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[1].DatumZeit, t + halfSecond);
    EXPECT_EQ(records[2].LoggerID, 43);
    EXPECT_EQ(records[3].Bezeichner, QStringLiteral("BAER"));
}

TEST_F(ImportFlowTest, DatabaseRowValuesAndNulls)
{
    addRuxaDatabase();
    RuxaLogRow full = logRow(1, -3, QStringLiteral("w1"), 40000.75);
    full.log_values = "0.5 1.25 2.5 3";
    full.log_comment = QString(70, QLatin1Char('c'));
    RuxaLogRow nulls; // every Null of "log" read as 0 or empty
    nulls.log_switch_id = QStringLiteral("N");
    open({full, nulls});
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    const auto r = readExchangeFile(target);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].LoggerID, -3);
    EXPECT_EQ(r[0].Kommentar, QString(50, QLatin1Char('c')));
    EXPECT_EQ(r[0].Temperatur.toDouble(), 21.3);                       // 8 bytes kept
    EXPECT_EQ(r[0].Stellweg.toDouble(), 160.7);
    EXPECT_EQ(r[0].Maxwert.toDouble(), static_cast<double>(3.3f));     // 4 bytes
    EXPECT_EQ(r[0].Marke_A.toDouble(), static_cast<double>(0.01f));
    EXPECT_EQ(r[0].Marke_B.toDouble(), static_cast<double>(0.02f));
    EXPECT_EQ(r[0].Marke_C.toDouble(), static_cast<double>(0.005f));
    EXPECT_EQ(r[0].Marke_D.toDouble(), static_cast<double>(0.8f));
    EXPECT_EQ(r[0].Mittelwert.toDouble(), 2.1);
    EXPECT_EQ(r[0].Dauer.toDouble(), 0.04);
    EXPECT_EQ(r[0].Stellzeit.toDouble(), static_cast<double>(0.02f) - static_cast<double>(0.01f));
    EXPECT_EQ(r[0].Messwerte.size(), 16);

    EXPECT_EQ(r[1].DatumZeit, 0.0);
    EXPECT_EQ(r[1].Temperatur.toDouble(), 0.0);
    EXPECT_FALSE(r[1].Temperatur.isNull());
    EXPECT_TRUE(r[1].Messwerte.isEmpty());
    EXPECT_EQ(r[1].Dauer.toDouble(), 0.0);
    EXPECT_EQ(r[1].Marke_B.toDouble(), -0.10000000149011612);
    EXPECT_EQ(r[1].Marke_C.toDouble(), 0.0);
    EXPECT_TRUE(r[1].Mittelwert.isNull());
    EXPECT_EQ(r[1].Stellweg.toDouble(), 0.0);
}

TEST_F(ImportFlowTest, DatabaseAndCsvRoadsDifferOnlyInPrecision)
{
    addRuxaDatabase();
    RuxaLogRow row = logRow(1, 42, QStringLiteral("w1"), platform::toDateTimeValue(QDate(2003, 2, 1), QTime(10, 0)));
    open({row});
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target = dir.filePath(QStringLiteral("db.abs"));
    apply();
    QTest::mouseClick(window->grpDateienItems[1], Qt::LeftButton);
    collect({csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "42", "w1", "1/2/2003 10:00:00")}))});
    target = dir.filePath(QStringLiteral("csv.abs"));
    apply();
    const auto fromDb = readExchangeFile(dir.filePath(QStringLiteral("db.abs")));
    const auto fromCsv = readExchangeFile(dir.filePath(QStringLiteral("csv.abs")));
    ASSERT_EQ(fromDb.size(), 1);
    ASSERT_EQ(fromCsv.size(), 1);
    const StoredRecord &d = fromDb[0], &c = fromCsv[0];
    EXPECT_EQ(d.Bezeichner, c.Bezeichner);
    EXPECT_EQ(d.DatumZeit, c.DatumZeit);
    EXPECT_EQ(d.LoggerID, c.LoggerID);
    EXPECT_EQ(d.Messwerte, c.Messwerte);
    for (const auto &[db, cv] : {std::pair{d.Maxwert, c.Maxwert}, {d.Marke_A, c.Marke_A}, {d.Marke_B, c.Marke_B},
                                 {d.Marke_C, c.Marke_C}, {d.Marke_D, c.Marke_D}, {d.Stellzeit, c.Stellzeit}})
        EXPECT_EQ(db.toDouble(), cv.toDouble());
    // The database keeps 8 bytes where the CSV road narrows to 4.
    EXPECT_EQ(d.Temperatur.toDouble(), 21.3);
    EXPECT_EQ(c.Temperatur.toDouble(), static_cast<double>(21.3f));
    EXPECT_EQ(d.Stellweg.toDouble(), 160.7);
    EXPECT_EQ(c.Stellweg.toDouble(), static_cast<double>(160.7f));
    EXPECT_EQ(d.Mittelwert.toDouble(), 2.1);
    EXPECT_EQ(c.Mittelwert.toDouble(), static_cast<double>(2.1f));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ImportFlowTest, DatabaseThatCannotBeReadEndsTheRunNamed)
{
    addRuxaDatabase();
    openError = QStringLiteral("Spalte \"log_dist\" fehlt in Tabelle \"log\"");
    open();
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QLatin1String("log_dist"))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(dir.filePath(QStringLiteral("ruxa.mdb")))) << m[0].toStdString();
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
    EXPECT_TRUE(window->btnSchliessen->isEnabled());
    EXPECT_TRUE(window->chkTipps->isEnabled());
}

TEST_F(ImportFlowTest, ReadFailureKeepsTheRecordsStoredBeforeIt)
{
    addRuxaDatabase();
    QList<RuxaLogRow> rows;
    for (int i = 0; i < 4; ++i)
        rows << logRow(i + 11, 42, QStringLiteral("w%1").arg(i), 40000.0 + i);
    open(rows, 2);
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QLatin1String("log_id 12"))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QLatin1String("Lesefehler"))) << m[0].toStdString();
    EXPECT_EQ(readExchangeFile(target).size(), 2);
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("2 : 4")); // as the run ended
    EXPECT_TRUE(window->btnUebernahme->isEnabled());
}

TEST_F(ImportFlowTest, PostErrorIsShownOnceAndEndsTheRun)
{
    open();
    const QString file = csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "OK1", "1/2/2003 10:00:00"),
                                                               csvLine(2, "7", "BAD", "1/2/2003 10:00:00"),
                                                               csvLine(3, "7", "OK2", "1/2/2003 10:00:00")}));
    collect({file});
    target = dir.filePath(QStringLiteral("out.abs"));
    window->logic().onTableReady = [](platform::db::Database &db) {
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Logger WHEN NEW.Bezeichner = 'BAD' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    };
    apply();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Fehlerhafter Datensatz! (Post)")});
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Bezeichner, QStringLiteral("OK1"));
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("1 : 3"));
    // The file being read stays listed; the window is idle again.
    EXPECT_EQ(window->logic().ImportFiles, QStringList{file});
    expectIdleCsv();
}

// ---- CSV runs -----------------------------------------------------------------------------

TEST_F(ImportFlowTest, CsvFilesWithoutTheHeaderStayListed)
{
    open();
    const QByteArray header(kCsvHeader);
    const QByteArray line = csvLine(1, "7", "W1", "1/2/2003 10:00:00") + "\r\n";
    const struct {
        const char *name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"TrailingBlank", header + " \r\n" + line, false},
        {"OtherCase", header.toUpper() + "\r\n" + line, false},
        {"ByteOrderMark", "\xef\xbb\xbf" + header + "\r\n" + line, false},
        {"MissingColumn", header.left(header.lastIndexOf(',')) + "\r\n" + line, false},
        {"Empty", "", false},
        {"HeaderOnly", header + "\r\n", true},
        {"HeaderWithoutBreak", header, true},
    };
    QStringList files, refused;
    for (const auto &c : cases) {
        files << csv(QLatin1String(c.name) + QStringLiteral(".csv"), c.bytes);
        if (!c.accepted)
            refused << files.last();
    }
    collect(files);
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    EXPECT_EQ(window->logic().ImportFiles, refused);
    EXPECT_EQ(window->boxDateien->count(), refused.size());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Keine ruxa-CSV-Dateien!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("0 : 0"));
    EXPECT_TRUE(readExchangeFile(target).isEmpty());
    expectIdleCsv();
}

TEST_F(ImportFlowTest, CsvLinesThatAreSkippedAreCounted)
{
    open();
    const QByteArray good1 = csvLine(1, "7", "W1", "1/2/2003 10:00:00");
    const QByteArray good2 = csvLine(2, "7", "W2", "1/2/2003 10:00:00");
    QByteArray unquotedSamples = csvLine(3, "7", "W3", "1/2/2003 10:00:00");
    unquotedSamples.replace("'0.5 1.25 2.5 3'", "0.5 1.25 2.5 3");
    // The last field (log_avg) left empty: the line ends in a comma and yields 19 fields.
    QByteArray trailingComma = csvLine(4, "7", "W4", "1/2/2003 10:00:00");
    trailingComma.chop(1);
    ASSERT_TRUE(trailingComma.endsWith(','));
    const QByteArray blankId = csvLine(5, "7", "  ", "1/2/2003 10:00:00");
    const QByteArray quotedDecimalComma = csvLine(6, "7", "W6", "1/2/2003 10:00:00", "it''s", "'21,5'");
    QByteArray bytes = QByteArray(kCsvHeader) + "\r\n" + good1 + "\r\n\r\n" + unquotedSamples + "\n" + trailingComma
                       + "\r" + blankId + "\r\n" + good2 + "\r\n" + quotedDecimalComma + "\r\n\r\n";
    collect({csv(QStringLiteral("a.csv"), bytes)});
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    // Lines: good1, empty, unquoted samples, trailing comma, blank id, good2, decimal comma, empty.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("5 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("3 : 8"));
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[2].Bezeichner, QStringLiteral("W6"));
    EXPECT_EQ(records[2].Kommentar, QStringLiteral("it's"));
    EXPECT_EQ(records[2].Temperatur.toDouble(), 21.0); // a malformed number reads its valid start
    EXPECT_TRUE(window->logic().ImportFiles.isEmpty());
}

TEST_F(ImportFlowTest, LaterListedFileWinsAndAFileListedTwiceCountsAsDuplicates)
{
    open();
    const QString first = csv(QStringLiteral("first.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00", "aus erster")}));
    const QString second = csv(QStringLiteral("second.csv"),
                               csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00", "aus zweiter"),
                                        csvLine(2, "7", "W2", "1/2/2003 10:00:00")}));
    collect({first, second});
    collect({second});
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    // second (twice) is read first: 2 new, then 2 duplicates; first adds 1 duplicate.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("3 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("2 : 5"));
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].Kommentar, QStringLiteral("aus zweiter"));
    EXPECT_TRUE(window->logic().ImportFiles.isEmpty());
}

TEST_F(ImportFlowTest, CsvDuplicateTestComparesTypedKeys)
{
    open();
    const QString file = csv(QStringLiteral("a.csv"),
                             csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00"),
                                      csvLine(2, "+7", "w1", "01/02/2003 10:00:00.000"), // the same key
                                      csvLine(3, "7", "W1", "1/2/2003 10:00:00.5"),      // half a second later
                                      csvLine(4, "-25536", "W1", "1/2/2003 10:00:00"),
                                      csvLine(5, "-25536", "W1", "1/2/2003 10:00:00")})); // a duplicate
    collect({file});
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("2 doppelte bzw. unvollständige Datensätze!")});
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[2].LoggerID, -25536);
}

// LoggerID is a signed 16-bit field: a serial outside it ends the run at its line; the records
// before it stay and the counter shows the run as it ended.
TEST_F(ImportFlowTest, SerialOutsideSixteenBitsEndsTheRunAtItsLine)
{
    open();
    qsizetype shown = 0;
    for (const char *serial : {"32768", "65535", "-32769", "99999999999"}) {
        SCOPED_TRACE(serial);
        const QString file = csv(QStringLiteral("serial.csv"),
                                 csvFile({csvLine(1, "32767", "W1", "1/2/2003 10:00:00"),
                                          csvLine(2, "-32768", "W2", "1/2/2003 10:00:00"),
                                          csvLine(3, serial, "W3", "1/2/2003 10:00:00"),
                                          csvLine(4, "7", "W4", "1/2/2003 10:00:00")}));
        collect({file});
        target = dir.filePath(QStringLiteral("out.abs"));
        apply();
        const QStringList m = messages();
        ASSERT_EQ(m.size(), ++shown);
        EXPECT_TRUE(m.last().startsWith(file + QStringLiteral(", Zeile 4: "))) << m.last().toStdString();
        EXPECT_TRUE(m.last().contains(QLatin1String(serial))) << m.last().toStdString();
        const auto records = readExchangeFile(target);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].LoggerID, 32767);
        EXPECT_EQ(records[1].LoggerID, -32768);
        EXPECT_EQ(window->labRecords->text(), QStringLiteral("2 : 4"));
        EXPECT_EQ(window->logic().ImportFiles, QStringList{file});
        expectIdleCsv();
        window->boxDateien->selectAll();
        QTest::mouseClick(window->btnLoeschen, Qt::LeftButton);
        ASSERT_TRUE(QFile::remove(target));
    }
}

TEST_F(ImportFlowTest, UnreadableValueEndsTheRunWithFileAndLine)
{
    open();
    const QString later = csv(QStringLiteral("later.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00"),
                                                                    csvLine(2, "7", "W2", "1/2/2003 10:00:00"),
                                                                    csvLine(3, "7", "W3", "2003-02-01 10:00")}));
    const QString earlier = csv(QStringLiteral("earlier.csv"), csvFile({csvLine(9, "7", "W9", "1/2/2003 10:00:00")}));
    const QString badSerial = csv(QStringLiteral("serial.csv"), csvFile({csvLine(1, "7.5", "W1", "1/2/2003 10:00:00")}));
    collect({earlier, later});
    target = dir.filePath(QStringLiteral("out.abs"));
    apply();
    QStringList m = messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith(later + QStringLiteral(", Zeile 4: "))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QLatin1String("2003-02-01 10:00"))) << m[0].toStdString();
    EXPECT_EQ(readExchangeFile(target).size(), 2);
    EXPECT_EQ(window->logic().ImportFiles, (QStringList{earlier, later}));
    expectIdleCsv();

    window->boxDateien->selectAll();
    QTest::mouseClick(window->btnLoeschen, Qt::LeftButton);
    collect({badSerial});
    apply();
    m = messages();
    ASSERT_EQ(m.size(), 2);
    EXPECT_TRUE(m[1].startsWith(badSerial + QStringLiteral(", Zeile 2: "))) << m[1].toStdString();
    EXPECT_TRUE(m[1].contains(QLatin1String("7.5"))) << m[1].toStdString();
}

// The demo files of the run script: two Ruxa files sharing one run, and one other CSV file.
TEST_F(ImportFlowTest, DemoFilesOfTheRunScript)
{
    const QDir demo(QStringLiteral(PELMORA_SOURCE_DIR "/scripts/demo/ruxa"));
    const QString other = demo.filePath(QStringLiteral("notizen.csv"));
    open();
    collect({demo.filePath(QStringLiteral("ruxa_nord_2009.csv")), other, demo.filePath(QStringLiteral("ruxa_sued_2009.csv"))});
    target = dir.filePath(QStringLiteral("demo.abs"));
    apply();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("1 doppelte bzw. unvollständige Datensätze!"),
                                       QStringLiteral("Keine ruxa-CSV-Dateien!")}));
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("8 : 9"));
    EXPECT_EQ(window->logic().ImportFiles, QStringList{other});
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 8);
    QStringList names;
    for (const StoredRecord &r : records) {
        names << r.Bezeichner;
        EXPECT_EQ(r.Messwerte.size(), 600 * 4);
        EXPECT_EQ(r.Dauer.toDouble(), 6.0);
        EXPECT_TRUE(r.Kommentar.startsWith(QStringLiteral("Prüfung Weiche "))) << r.Kommentar.toStdString();
        EXPECT_FALSE(r.Mittelwert.isNull());
    }
    EXPECT_TRUE(names.contains(QStringLiteral("WEICHE SU")));
}

// ---- the target file ----------------------------------------------------------------------

TEST_F(ImportFlowTest, ExistingTargetIsReplacedByThisRunsRecords)
{
    open();
    target = dir.filePath(QStringLiteral("out.abs"));
    collect({csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00"),
                                                   csvLine(2, "7", "W2", "1/2/2003 10:00:00")}))});
    apply();
    ASSERT_EQ(readExchangeFile(target).size(), 2);
    collect({csv(QStringLiteral("b.csv"), csvFile({csvLine(1, "7", "W3", "1/2/2003 10:00:00")}))});
    apply();
    const auto records = readExchangeFile(target);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Bezeichner, QStringLiteral("W3"));
}

// The new exchange file and the engine's journal are built in a private folder beside the
// target: a link at the chosen name is replaced, never followed, and nothing else stays behind.
TEST_F(ImportFlowTest, TargetIsBuiltInAPrivateFolderAndReplacesALinkAtItsName)
{
    open();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "keep me");
    const QString created = elsewhere.filePath(QStringLiteral("created"));
    const QString listed = csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}));
    target = dir.filePath(QStringLiteral("out.abs"));
    for (const QString &linkTarget : {victim, created}) {
        SCOPED_TRACE(linkTarget.toStdString());
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(linkTarget, target));
        const QStringList before =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        collect({listed});
        apply();
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(readExchangeFile(target).size(), 1u);
        EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
        EXPECT_FALSE(QFileInfo::exists(created));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  before);
    }
}

// The target lies in a folder another real user can write, who swaps the private folder the
// exchange file is built in for a link to a folder of ours the moment it is made or opened:
// the run finishes, or ends with the tool's message naming the target; the folder behind the
// link keeps everything.
TEST_F(ImportFlowTest, TargetInAFolderWhereAnotherUserSwapsThePrivateFolder)
{
    SKIP_WITHOUT_OTHER_USER();
    open();
    const PrivateFolderHookGuard unhook;
    const QString listed = csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}));
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "swapped when opened" : "swapped when made");
        SharedScene scene;
        OtherUser other;
        int swaps = 0;
        scene.swapPrivateFolders(other, opened, &swaps);
        target = scene.sharedPath(QStringLiteral("out.abs"));
        collect({listed});
        apply();
        platform::setPrivateFolderHookForTesting({});
        EXPECT_EQ(swaps, 1);
        if (opened) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(readExchangeFile(target).size(), 1u);
        } else {
            ASSERT_EQ(messages().size(), 1);
            EXPECT_TRUE(messages()[0].startsWith(target + QStringLiteral(": Die Datei kann nicht angelegt werden")))
                << messages()[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
        QFile::remove(messageLog);
    }
}

// A CSV file lies in a folder another real user can write. After "Sammeln" listed it, that user
// puts something else at its name: a pipe (opening it would wait for a writer for ever), a link
// to /dev/zero (reading it would never end) or to a file of ours; or the name becomes a second
// name of a file of ours, or the file grows past the limit. "Übernehmen" ends at once with one
// message naming the file and saying why; nothing was stored, so the earlier exchange file stays
// as it was and nothing is left beside it; the files stay listed, the window is idle, and a run
// after the file was put back takes its records over.
TEST_F(ImportFlowTest, CsvFileReplacedAfterCollectingEndsTheRunNamingIt)
{
    SKIP_WITHOUT_OTHER_USER();
    open();
    OtherUser other;
    const QString before = csv(QStringLiteral("before.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}));
    const QByteArray runs = csvFile({csvLine(2, "7", "W2", "1/2/2003 10:00:00")});
    target = dir.filePath(QStringLiteral("out.abs"));
    const QByteArray earlier("exchange file of last week");
    for (const ReplacedInput &c : replacedInputs(kCsvFileMaxSize)) {
        SCOPED_TRACE(c.name);
        SharedScene scene;
        const QString path = scene.sharedPath(QStringLiteral("runs.csv"));
        writeBytes(path, runs);
        writeBytes(target, earlier);
        // Files are read from the last listed: the replaced one comes first.
        collect({before, path});
        c.replace(other, path, scene.victimFile());
        apply();
        const QStringList m = messages();
        ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m[0], QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).").arg(path, c.reason));
        EXPECT_EQ(window->logic().ImportFiles, (QStringList{before, path}));
        expectIdleCsv();
        EXPECT_EQ(readBytes(target), earlier);
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.startsWith(QLatin1String(".out.abs"))) << name.toStdString();
        EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();

        // Put back, the file is read like any other.
        QFile::remove(path);
        writeBytes(path, runs);
        apply();
        EXPECT_EQ(messages().size(), 1) << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(readExchangeFile(target).size(), 2);
        EXPECT_TRUE(window->logic().ImportFiles.isEmpty());
        expectIdleCsv();
        QFile::remove(messageLog);
    }
}

// The folder of a listed CSV file lies in a folder open to all. After "Sammeln" listed the file,
// another user renames the folder aside and puts a link to a folder of root's alone, holding a
// CSV file of the same name, in its place. "Übernehmen" ends with one message naming the file:
// root's rows never reach the exchange file.
TEST_F(ImportFlowTest, CsvFolderSwappedForALinkToRootsFolderIsNotReadThrough)
{
    SKIP_WITHOUT_OTHER_USER();
    open();
    OtherUser other;
    SharedScene scene;
    QTemporaryDir rootsOnly;
    ASSERT_EQ(::chmod(QFile::encodeName(rootsOnly.path()).constData(), 0700), 0);
    writeBytes(rootsOnly.filePath(QStringLiteral("runs.csv")), csvFile({csvLine(5, "7", "ROOT", "1/2/2003 10:00:00")}));
    const QString work = scene.sharedPath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkdir(work));
    const QString path = work + QStringLiteral("/runs.csv");
    writeBytes(path, csvFile({csvLine(2, "7", "W2", "1/2/2003 10:00:00")}));
    target = dir.filePath(QStringLiteral("out.abs"));
    collect({path});
    ASSERT_TRUE(other.swap(work, rootsOnly.path()));
    apply();
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m[0], QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).")
                        .arg(path, QStringLiteral("ein Verweis (Link) auf dem Weg dorthin wird nicht verfolgt: %1").arg(work)));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
}

TEST_F(ImportFlowTest, TargetsThatWouldDestroyDataAreRefused)
{
    const QString mdb = addRuxaDatabase();
    open();
    const QString listed = csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}));
    const QString pelmora = dir.filePath(QStringLiteral("pelmora.ABS"));
    writeBytes(pelmora, "measurement database");
    collect({listed});
    const QByteArray listedBytes = readBytes(listed);
    for (const QString &t : {listed, dir.path() + QStringLiteral("/./a.csv"), pelmora, mdb}) {
        target = t;
        apply();
    }
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 4);
    for (const QString &text : m)
        EXPECT_TRUE(text.contains(QLatin1String("kann nicht als Importdatei"))) << text.toStdString();
    EXPECT_EQ(readBytes(listed), listedBytes);
    EXPECT_EQ(readBytes(pelmora), QByteArray("measurement database"));
    EXPECT_EQ(readBytes(mdb), QByteArray("not read by these tests"));
    EXPECT_EQ(window->logic().ImportFiles, QStringList{listed});
    expectIdleCsv();
}

TEST_F(ImportFlowTest, TargetThatCannotBeCreatedIsReported)
{
    open();
    collect({csv(QStringLiteral("a.csv"), csvFile({csvLine(1, "7", "W1", "1/2/2003 10:00:00")}))});
    target = dir.filePath(QStringLiteral("missing/folder/out.abs"));
    apply();
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith(target)) << m[0].toStdString();
    EXPECT_EQ(window->boxDateien->count(), 1);
    expectIdleCsv();
}

// Pictures of the window in both modes for a look by eye.
TEST_F(ImportFlowTest, Screenshots)
{
    addRuxaDatabase();
    open();
    collect({dir.filePath(QStringLiteral("Weichen_2009_Nord.csv")), dir.filePath(QStringLiteral("b.csv"))});
    window->labRecords->setText(QStringLiteral("1234 : 5678"));
    window->barLine->setValue(40);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("pelmora_ruxa_csv.png"))));
    window->boxDateien->selectAll();
    QTest::mouseClick(window->btnLoeschen, Qt::LeftButton);
    QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
    window->setLanguage(3);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("pelmora_ruxa_db.png"))));
}

} // namespace
