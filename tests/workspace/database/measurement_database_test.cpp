// Opening, upgrading and closing the measurement database with real files.
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/database/measurement_database.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/settings.h"

#include "platform/core/safe_file.h"
#include "tests/support/private_mount.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace workspace;
using platform::db::Database;
using platform::db::DataSet;
namespace fld = evaluation::fld;

namespace {

class MeasurementDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString dataPath() const { return dir.path() + QLatin1Char('/'); }
    QString dbPath() const { return dataPath() + kMeasurementFileName; }
    evaluation::TMessartFlags flags{};
    SensorUnits units;

    void install() { ASSERT_TRUE(install::createMeasurementDatabase(dir.path())); }

    // Runs a statement on the installed file with the fixed password.
    void onFile(const std::function<void(Database &)> &change)
    {
        Database db;
        db.setFileName(dbPath());
        db.open();
        change(db);
    }

    Settings settings()
    {
        Settings s;
        s.DataPath = dataPath();
        return s;
    }
};

TEST_F(MeasurementDatabaseTest, FailedStartsAreRecordedAndTold)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        StartupState expected;
        bool staysOpen;
    } cases[] = {
        {"missing file", [](const QString &) {}, StartupState::FileMissing, false},
        {"wrong password",
         [](const QString &path) {
             Database db;
             db.setFileName(path);
             db.setPassword(QStringLiteral("geheim"));
             db.createDatabase();
         },
         StartupState::PasswordRefused, false},
        {"not a database",
         [](const QString &path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, '\x5a'));
         },
         StartupState::PasswordRefused, false},
        {"another method",
         [](const QString &path) {
             Database db;
             db.setFileName(path);
             db.setEncryptionMethod(platform::db::method::Plain);
             db.createDatabase();
             db.createTable(evaluation::loggerTableDef());
         },
         StartupState::WrongCipher, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString data = folder.path() + QLatin1Char('/');
        c.make(data + kMeasurementFileName);
        MeasurementDatabase mdb;
        bool stepsRan = false;
        OpenSteps steps;
        steps.UpdateCounts = [&] { stepsRan = true; };
        EXPECT_EQ(mdb.open(data, flags, units, steps), c.expected);
        EXPECT_EQ(mdb.LoggerBase().isOpen(), c.staysOpen);
        EXPECT_FALSE(stepsRan);
        // Told in each language by the state's own text, then the file on a line of its own.
        for (int language : {1, 2, 3})
            EXPECT_EQ(mdb.startupFailureText(language), startupMessage(c.expected, language) + QStringLiteral("\n\"")
                                                            + data + kMeasurementFileName + QLatin1Char('"'))
                << language;

        // No settings file is written after a failed start, and nothing is compacted.
        Settings s;
        s.DataPath = data;
        s.IniOption.DeleteCount = 900;
        bool compacted = false;
        CloseSteps close;
        close.compact = [&](const QString &) { compacted = true; };
        mdb.closeSequence(s, close);
        EXPECT_FALSE(compacted);
        EXPECT_FALSE(QFile::exists(data + QStringLiteral("Pelmora.ini")));
        EXPECT_FALSE(mdb.LoggerBase().isOpen());
    }
}

// The engine writes through a journal, log or index name beside the database, and rolls a
// "hot journal" that is a link back into the file: such a name stops the start, told by name.
TEST_F(MeasurementDatabaseTest, ALinkOrFolderBesideTheDatabaseStopsTheStart)
{
    install();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "not to be written");
    const struct {
        const char *suffix;
        std::function<bool(const QString &name)> make;
    } cases[] = {
        {"-journal", [&](const QString &n) { return QFile::link(victim, n); }},
        {"-wal", [&](const QString &n) { return QFile::link(elsewhere.filePath(QStringLiteral("none")), n); }},
        {"-shm", [&](const QString &n) { return QDir().mkdir(n); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        const QString companion = dbPath() + QLatin1String(c.suffix);
        ASSERT_TRUE(c.make(companion));
        const auto before = folderSnapshot(dir.path());
        const auto elsewhereBefore = folderSnapshot(elsewhere.path());
        MeasurementDatabase mdb;
        EXPECT_EQ(mdb.open(dataPath(), flags, units), StartupState::PasswordRefused);
        EXPECT_FALSE(mdb.LoggerBase().isOpen());
        EXPECT_EQ(mdb.startupFailureText(1),
                  QStringLiteral("Datei \"%1\" neben der Datenbank-Datei ist eine Verknüpfung oder keine gewöhnliche "
                                 "Datei! Programm wird beendet!")
                      .arg(companion));
        EXPECT_TRUE(mdb.startupFailureText(2).contains(companion));
        EXPECT_EQ(folderSnapshot(dir.path()), before);
        EXPECT_EQ(folderSnapshot(elsewhere.path()), elsewhereBefore);
        QFile::remove(companion);
        QDir().rmdir(companion);
    }
    MeasurementDatabase mdb;
    EXPECT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
}

TEST_F(MeasurementDatabaseTest, StartupMessagesInThreeLanguages)
{
    EXPECT_EQ(startupMessage(StartupState::FileMissing, 1),
              QStringLiteral("Datenbank-Datei \"Pelmora.abs\" nicht gefunden! Programm wird beendet!"));
    EXPECT_EQ(startupMessage(StartupState::PasswordRefused, 2),
              QStringLiteral("Database file: Password invalid! End program!"));
    EXPECT_EQ(startupMessage(StartupState::WrongCipher, 3),
              QStringLiteral("File din baza de date: Metoda Crypto nevalabila! Programul se inchide!"));
    EXPECT_EQ(startupMessage(StartupState::WrongCipher, 7), // other numbers stay German
              QStringLiteral("Datenbank-Datei: Crypto-Methode ungültig! Programm wird beendet!"));
    EXPECT_EQ(startupMessageId(StartupState::PasswordRefused), QStringLiteral("IDS_99"));
}

TEST_F(MeasurementDatabaseTest, NormalStartLoadsMasterDataAndRunsTheOpenSteps)
{
    install();
    QStringList order;
    OpenSteps steps;
    steps.UpdateCounts = [&] { order << QStringLiteral("counts"); };
    steps.InitSorting = [&] { order << QStringLiteral("sorting"); };
    steps.ToggleMenueButtons = [&] { order << QStringLiteral("buttons"); };
    steps.focusList = [&] { order << QStringLiteral("focus"); };
    MeasurementDatabase mdb;
    ASSERT_EQ(mdb.open(dataPath(), flags, units, steps), StartupState::Normal);
    EXPECT_EQ(order, (QStringList{QStringLiteral("counts"), QStringLiteral("sorting"),
                                  QStringLiteral("buttons"), QStringLiteral("focus")}));
    EXPECT_TRUE(flags[1].Blockiert);
    EXPECT_TRUE(flags[2].Festhaltung);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("H")), 1);
    EXPECT_EQ(units.SensorUnit(QStringLiteral("E")), 2);
    // Data sets of other windows reach the file by its database name.
    DataSet t(kMeasurementDatabaseName);
    t.setTableName(evaluation::kLoggerTable);
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
}

TEST_F(MeasurementDatabaseTest, OlderFileIsUpgradedBeforeMasterDataAreRead)
{
    install();
    onFile([](Database &db) {
        // An older file: Logger without Marke_E, Marke_F, Minwert; Messart without Festhaltung;
        // Sensor without Einheit (SQLite drops columns by rebuilding the table).
        db.exec(QStringLiteral(
            "CREATE TABLE L2 AS SELECT Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, "
            "Stellweg, Stellzeit, LoggerID, Temperatur, Kommentar, Messwerte, Pruefer, Dauer, MBA, MBE, Vorlauf, "
            "Schwelle, Marke_A, Marke_B, Marke_C, Marke_D, DiaMarke, DiaNummer FROM Logger;"
            "DROP TABLE Logger; ALTER TABLE L2 RENAME TO Logger;"
            "INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit) VALUES (3, 'Alt', 40000);"
            "CREATE TABLE M2 AS SELECT Messart, German, English, Romania, Blockiert FROM Messart;"
            "DROP TABLE Messart; ALTER TABLE M2 RENAME TO Messart;"
            "CREATE TABLE S2 AS SELECT Sensor, German, English, Romania FROM Sensor;"
            "DROP TABLE Sensor; ALTER TABLE S2 RENAME TO Sensor;"));
        ASSERT_FALSE(db.hasField(QStringLiteral("Logger"), fld::Minwert));
    });
    MeasurementDatabase mdb;
    ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
    Database &db = mdb.LoggerBase();
    for (const QString &name : {fld::Marke_E, fld::Marke_F, fld::Minwert})
        EXPECT_EQ(db.fieldDef(QStringLiteral("Logger"), name).defaultValue.toDouble(), 0.0) << qPrintable(name);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Minwert FROM Logger")).toDouble(), 0.0);
    for (const auto &f : flags)
        EXPECT_FALSE(f.Festhaltung);
    EXPECT_TRUE(flags[1].Blockiert);
    for (char c = 'A'; c <= 'J'; ++c)
        EXPECT_EQ(units.SensorUnit(QString(QLatin1Char(c))), 0) << c; // every sensor "kN"
}

TEST_F(MeasurementDatabaseTest, PartlyUpgradedFileGetsOnlyWhatIsMissing)
{
    install();
    onFile([](Database &db) {
        db.exec(QStringLiteral(
            "CREATE TABLE L2 AS SELECT * FROM Logger; DROP TABLE Logger;"
            "CREATE TABLE Logger AS SELECT Bezeichner, DatumZeit, LoggerID, DiaMarke, DiaNummer, Marke_E FROM L2;"
            "DROP TABLE L2;"));
    });
    MeasurementDatabase mdb;
    ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
    const auto defs = mdb.LoggerBase().fieldDefs(QStringLiteral("Logger"));
    QStringList names;
    for (const auto &d : defs)
        names << d.name;
    EXPECT_EQ(names, (QStringList{fld::Bezeichner, fld::DatumZeit, fld::LoggerID, fld::DiaMarke, fld::DiaNummer,
                                  fld::Marke_E, fld::Marke_F, fld::Minwert}));
}

TEST_F(MeasurementDatabaseTest, ComparisonMarksNeverSurviveARestartOrTheClose)
{
    install();
    onFile([](Database &db) {
        db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, DiaMarke, DiaNummer) VALUES "
                               "(1, 'A', 1, 1, 3), (1, 'B', 2, 0, -1), (1, 'C', 3, 1, 5)"));
    });
    MeasurementDatabase mdb;
    ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
    Database &db = mdb.LoggerBase();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE DiaMarke <> 0 OR DiaNummer <> -1")).toInt(), 0);

    db.exec(QStringLiteral("UPDATE Logger SET DiaMarke = 1, DiaNummer = 2 WHERE Bezeichner = 'B'"));
    Settings s = settings();
    mdb.closeSequence(s, {});
    onFile([](Database &file) {
        EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Logger WHERE DiaMarke <> 0 OR DiaNummer <> -1"))
                      .toInt(),
                  0);
    });
}

TEST_F(MeasurementDatabaseTest, CompactionAtCloseFromFiveHundredDeletions)
{
    struct Case {
        int deleted;
        bool compacts;
    } cases[] = {{0, false}, {499, false}, {500, true}, {1234, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted);
        QTemporaryDir folder;
        ASSERT_TRUE(install::createMeasurementDatabase(folder.path()));
        const QString data = folder.path() + QLatin1Char('/');
        MeasurementDatabase mdb;
        ASSERT_EQ(mdb.open(data, flags, units), StartupState::Normal);
        Settings s;
        s.DataPath = data;
        s.IniOption.DeleteCount = c.deleted;
        int compactions = 0;
        CloseSteps close;
        close.compact = [&](const QString &path) {
            EXPECT_FALSE(mdb.LoggerBase().isOpen()); // the file is closed by then
            Database::compact(path, platform::db::kFixedPassword);
            ++compactions;
        };
        mdb.closeSequence(s, close);
        EXPECT_EQ(compactions, c.compacts ? 1 : 0);
        Settings reread;
        readSettingsFile(reread, data + QStringLiteral("Pelmora.ini"));
        EXPECT_EQ(reread.IniOption.DeleteCount, c.compacts ? 0 : c.deleted);
    }
}

TEST_F(MeasurementDatabaseTest, UnwritableSettingsFileIsReportedWithItsPath)
{
    install();
    QDir(dir.path()).mkdir(QStringLiteral("Pelmora.ini")); // a folder where the file should be
    MeasurementDatabase mdb;
    ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
    QStringList shown;
    CloseSteps close;
    close.showError = [&](const QString &m) { shown << m; };
    Settings s = settings();
    mdb.closeSequence(s, close);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Schreib-Fehler bei: ") + dataPath() + QStringLiteral("Pelmora.ini"));
}

// A compaction that fails at close (here another connection keeps reading the file, so the
// rebuild never gets its lock): reported once, DeleteCount keeps its value, the settings file is
// still written, and the close ends normally.
TEST_F(MeasurementDatabaseTest, FailedCompactionAtCloseIsToldOnceAndKeepsTheCount)
{
    install();
    MeasurementDatabase mdb;
    ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
    Database reader;
    reader.setFileName(dbPath());
    reader.open();
    reader.exec(QStringLiteral("BEGIN"));
    reader.scalar(QStringLiteral("SELECT count(*) FROM Logger"));

    Settings s = settings();
    s.IniOption.DeleteCount = 500;
    QStringList shown;
    CloseSteps close;
    close.showError = [&](const QString &m) { shown << m; };
    const QStringList reported = mdb.closeSequence(s, close);
    reader.exec(QStringLiteral("ROLLBACK"));

    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_EQ(reported, shown);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Datenbank-Datei \"%1\" konnte nicht komprimiert werden (").arg(dbPath())))
        << shown[0].toStdString();
    EXPECT_EQ(s.IniOption.DeleteCount, 500);
    Settings reread;
    readSettingsFile(reread, dataPath() + QStringLiteral("Pelmora.ini"));
    EXPECT_EQ(reread.IniOption.DeleteCount, 500);
}

// The same on a really read-only folder or file (read-only bind mounts in a private mount
// namespace, made when the compaction starts: the database is closed by then).
TEST(MeasurementDatabaseReadOnly, FailedCompactionAtClose)
{
    const QString mounted = privateMountFolder();
    if (mounted.isEmpty()) {
        const QString why = privateMountUnavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        runInPrivateMount(QStringLiteral("MeasurementDatabaseReadOnly.FailedCompactionAtClose"),
                          QStringLiteral("true"), work.path());
        return;
    }
    struct Case {
        const char *name;
        bool wholeFolder; // else only the database file
    } cases[] = {{"folder", true}, {"file", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = mounted + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(install::createMeasurementDatabase(folder));
        const QString data = folder + QLatin1Char('/');
        const QString file = data + kMeasurementFileName;
        evaluation::TMessartFlags flags{};
        SensorUnits units;
        MeasurementDatabase mdb;
        ASSERT_EQ(mdb.open(data, flags, units), StartupState::Normal);
        Settings s;
        s.DataPath = data;
        s.IniOption.DeleteCount = 731;
        QStringList shown;
        CloseSteps close;
        close.showError = [&](const QString &m) { shown << m; };
        close.compact = [&](const QString &path) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                        {QStringLiteral("-c"), readOnlyMount(c.wholeFolder ? folder : path)}),
                      0);
            Database::compact(path, platform::db::kFixedPassword);
        };
        const QByteArray before = readBytes(file);
        mdb.closeSequence(s, close);

        ASSERT_GE(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Datenbank-Datei \"%1\" konnte nicht komprimiert werden (").arg(file)))
            << shown[0].toStdString();
        EXPECT_EQ(s.IniOption.DeleteCount, 731);
        EXPECT_EQ(readBytes(file), before);
        if (c.wholeFolder) {
            // The settings file cannot be written either: told once, after the compaction.
            EXPECT_EQ(shown, (QStringList{shown[0], QStringLiteral("Schreib-Fehler bei: ") + data + QStringLiteral("Pelmora.ini")}));
        } else {
            EXPECT_EQ(shown.size(), 1);
            Settings reread;
            readSettingsFile(reread, data + QStringLiteral("Pelmora.ini"));
            EXPECT_EQ(reread.IniOption.DeleteCount, 731);
        }
    }
}

// The settings file at close on a disk that fills up while it is written (the write seam):
// "Schreib-Fehler bei: " with the full path, told once, and the old file stays byte-identical.
TEST_F(MeasurementDatabaseTest, SettingsWriteFailureAtCloseKeepsTheOldFile)
{
    install();
    const QString ini = dataPath() + QStringLiteral("Pelmora.ini");
    const QByteArray old = "[Betreiber]\r\nFirma=Zelvo\r\n[Datenbank]\r\nDeleteCount=12\r\n";
    writeBytes(ini, old);
    for (int language : {1, 2, 3}) {
        SCOPED_TRACE(language);
        MeasurementDatabase mdb;
        ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
        Settings s = settings();
        readSettingsFile(s, ini);
        s.languageIndex = language;
        s.IniOption.Firma = QStringLiteral("Neu");
        QStringList shown;
        CloseSteps close;
        close.showError = [&](const QString &m) { shown << m; };
        platform::setWriteLimitForTesting(10);
        mdb.closeSequence(s, close);
        platform::setWriteLimitForTesting(-1);
        EXPECT_EQ(shown, QStringList{settingsWriteErrorMessage(ini, language)});
        EXPECT_EQ(readBytes(ini), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("Pelmora.abs"), QStringLiteral("Pelmora.ini")}));
    }
}

// The settings file lies under a fixed name in the shared data folder: a link put there is
// replaced by the new file, never written through.
TEST_F(MeasurementDatabaseTest, SettingsAtCloseReplaceALinkAtTheNameWithoutFollowingIt)
{
    install();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "[Betreiber]\r\nFirma=Fremd\r\n");
    const QString ini = dataPath() + QStringLiteral("Pelmora.ini");
    const struct {
        const char *name;
        QString target;
    } cases[] = {{"link to a file", victim}, {"link to nothing", elsewhere.filePath(QStringLiteral("created"))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini);
        ASSERT_TRUE(QFile::link(c.target, ini));
        const auto elsewhereBefore = folderSnapshot(elsewhere.path());
        MeasurementDatabase mdb;
        ASSERT_EQ(mdb.open(dataPath(), flags, units), StartupState::Normal);
        Settings s = settings();
        s.IniOption.Firma = QStringLiteral("Zelvo");
        QStringList shown;
        CloseSteps close;
        close.showError = [&](const QString &m) { shown << m; };
        mdb.closeSequence(s, close);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(QFileInfo(ini).isSymLink());
        EXPECT_TRUE(readBytes(ini).contains("Firma=Zelvo\r\n"));
        EXPECT_EQ(folderSnapshot(elsewhere.path()), elsewhereBefore);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("Pelmora.abs"), QStringLiteral("Pelmora.ini")}));
    }
}

} // namespace
