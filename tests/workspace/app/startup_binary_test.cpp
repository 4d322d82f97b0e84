// The real program started on bad data folders: each failed start shows one message naming the
// file and the reason (read from the message log instead of a box), ends with exit code 1 and
// leaves the data folder byte for byte as it was.
#include "evaluation/record.h"
#include "platform/db/database.h"
#include "tools/install/initial_database.h"

#include "tests/support/lock_holder.h"
#include "tests/support/private_mount.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using platform::db::Database;

namespace {

const QString kProgram = QStringLiteral(PELMORA_BINARY_DIR "/apps/pelmora/Pelmora");
const QString kLockHolder = QStringLiteral(LOCK_HOLDER_PROGRAM);

// Every file of a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files.insert(name, readBytes(dir.filePath(name)));
    return files;
}

struct ProgramRun {
    int exitCode = -1;
    QStringList messages; // one per line of the message log
    QByteArray output;
};

// Starts the program with the machine settings naming `dataFolder`; `work` holds the machine
// settings file and the message log.
ProgramRun startProgram(const QString &work, const QString &dataFolder)
{
    const QString config = work + QStringLiteral("/machine.conf");
    writeBytes(config, QStringLiteral("[Software\\Zelvo\\Pelmora]\nData=%1\n").arg(dataFolder).toUtf8());
    const QString log = work + QStringLiteral("/messages.log");
    QFile::remove(log);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PELMORA_MACHINE_CONFIG"), config);
    env.insert(QStringLiteral("PELMORA_MESSAGE_LOG"), log);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, {});
    ProgramRun run;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return run;
    }
    run.output = program.readAll();
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    const QString text = QString::fromUtf8(readBytes(log));
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        run.messages << line;
    return run;
}

QString critical(const QString &text)
{
    return QStringLiteral("critical\tPelmora-Daten\t") + text;
}

// The program's own text of a start-up state followed by the file, as the log holds it (the
// line break written as "\n").
QString namingFile(const char *text, const QString &file)
{
    return QString::fromUtf8(text) + QStringLiteral("\\n\"") + file + QLatin1Char('"');
}

// Ways to spoil a data folder; each leaves Pelmora.abs (or its absence) as the case needs.
void installFolder(const QString &folder)
{
    ASSERT_TRUE(install::createMeasurementDatabase(folder));
}

void onFile(const QString &file, const std::function<void(Database &)> &change)
{
    Database db;
    db.setFileName(file);
    db.open();
    change(db);
}

struct StartCase {
    const char *name;
    std::function<void(const QString &folder, const QString &file)> make;
    // The expected message for the file's full path.
    std::function<QString(const QString &file)> message;
    const char *lockMode = nullptr; // another program holds this lock during the start
    int language = 1;               // Pelmora.ini's language, 1 = no settings file
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<StartCase> startCases()
{
    const auto notOurs = [](const char *table) {
        return [table](const QString &file) {
            return QStringLiteral("Datenbank-Datei \"%1\" ist keine Pelmora-Datenbank: Tabelle \"%2\" fehlt! "
                                  "Programm wird beendet!")
                .arg(file, QLatin1String(table));
        };
    };
    const auto zeroBytes = [](const QString &, const QString &file) { writeBytes(file, QByteArray()); };
    std::vector<StartCase> cases;
    // The program's own texts of the three start-up states, each followed by the file.
    const auto naming = [](const char *text) { return [text](const QString &file) { return namingFile(text, file); }; };
    const auto nothing = [](const QString &, const QString &) {};
    cases.push_back({"missing_file", nothing,
                     naming("Datenbank-Datei \"Pelmora.abs\" nicht gefunden! Programm wird beendet!")});
    cases.push_back({"missing_file_romanian", nothing,
                     naming("Baza de date \"Pelmora.abs\" nu s-a gasit! Programul se inchide!"), nullptr, 3});
    cases.push_back({"zero_bytes", zeroBytes, notOurs("Logger")});
    cases.push_back({"zero_bytes_english", zeroBytes,
                     [](const QString &file) {
                         return QStringLiteral("Database file \"%1\" is no Pelmora database: table \"Logger\" is "
                                               "missing! End program!")
                             .arg(file);
                     },
                     nullptr, 2});
    cases.push_back({"zero_bytes_romanian", zeroBytes,
                     [](const QString &file) {
                         return QStringLiteral("Fisierul \"%1\" nu este o baza de date Pelmora: lipseste tabelul "
                                               "\"Logger\"! Programul se inchide!")
                             .arg(file);
                     },
                     nullptr, 3});
    cases.push_back({"our_method_without_tables",
                     [](const QString &, const QString &file) {
                         Database db;
                         db.setFileName(file);
                         db.createDatabase();
                     },
                     notOurs("Logger")});
    cases.push_back({"messart_without_blockiert",
                     [](const QString &folder, const QString &file) {
                         installFolder(folder);
                         onFile(file, [](Database &db) {
                             db.exec(QStringLiteral("CREATE TABLE M2 AS SELECT Messart, German, English, Romania, "
                                                    "Festhaltung FROM Messart; DROP TABLE Messart;"
                                                    "ALTER TABLE M2 RENAME TO Messart;"));
                         });
                     },
                     [](const QString &file) {
                         return QStringLiteral("Datenbank-Datei \"%1\" ist keine Pelmora-Datenbank: Feld \"Blockiert\" "
                                               "fehlt in Tabelle \"Messart\"! Programm wird beendet!")
                             .arg(file);
                     }});
    const auto wrongPassword = [](const QString &, const QString &file) {
        Database db;
        db.setFileName(file);
        db.setPassword(QStringLiteral("geheim"));
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
    };
    cases.push_back({"wrong_password", wrongPassword,
                     naming("Datenbank-Datei: Passwort ungültig! Programm wird beendet!")});
    cases.push_back({"wrong_password_romanian", wrongPassword,
                     naming("Fischierul bazei de date; parola nu este valabila! Programul se inchide!"), nullptr, 3});
    const auto otherMethod = [](const QString &, const QString &file) {
        Database db;
        db.setFileName(file);
        db.setEncryptionMethod(platform::db::method::Legacy3);
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
    };
    cases.push_back({"other_method", otherMethod,
                     naming("Datenbank-Datei: Crypto-Methode ungültig! Programm wird beendet!")});
    cases.push_back({"other_method_english", otherMethod,
                     naming("Database file: Crypto method invalid! End program!"), nullptr, 2});
    const auto inUse = [](const QString &file) {
        return QStringLiteral("Datenbank-Datei \"%1\" wird von einem anderen Programm benutzt! Programm wird beendet!")
            .arg(file);
    };
    // Another program writes the file: even reading waits, then gives up.
    cases.push_back({"locked_by_a_writer", [](const QString &folder, const QString &) { installFolder(folder); },
                     inUse, "exclusive"});
    // Another program reads the file while marks left behind must be cleared.
    cases.push_back({"read_by_another_program_with_marks_to_clear",
                     [](const QString &folder, const QString &file) {
                         installFolder(folder);
                         onFile(file, [](Database &db) {
                             db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, DiaMarke, "
                                                    "DiaNummer) VALUES (1, 'A', 40000, 1, 2)"));
                         });
                     },
                     inUse, "shared"});
    return cases;
}

class FailedStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(FailedStart, OneMessageExitCodeOneAndNothingWritten)
{
    const StartCase &c = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(QStringLiteral("daten"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Pelmora.abs");
    c.make(folder, file);
    if (c.language != 1)
        writeBytes(folder + QStringLiteral("/Pelmora.ini"), QStringLiteral("[Sprache]\r\nIndex=%1\r\n").arg(c.language).toUtf8());
    const auto before = snapshot(folder);

    std::unique_ptr<LockHolder> lock;
    if (c.lockMode)
        lock = std::make_unique<LockHolder>(kLockHolder, file, QString::fromLatin1(c.lockMode));
    const ProgramRun run = startProgram(work.path(), folder);
    lock.reset();

    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(run.messages, QStringList{critical(c.message(file))}) << run.output.toStdString();
    EXPECT_EQ(snapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedStart, ::testing::ValuesIn(startCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A write-protected database file (a read-only bind mount of the file, since root writes
// through file modes): reported as read-only before anything is written.
TEST(FailedStartReadOnly, WriteProtectedFile)
{
    const QString mounted = privateMountFolder();
    if (mounted.isEmpty()) {
        const QString why = privateMountUnavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString folder = work.filePath(QStringLiteral("daten"));
        installFolder(folder);
        // Marks to clear: the start would write at once.
        onFile(folder + QStringLiteral("/Pelmora.abs"), [](Database &db) {
            db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, DiaMarke, DiaNummer) "
                                   "VALUES (1, 'A', 40000, 1, 2)"));
        });
        runInPrivateMount(QStringLiteral("FailedStartReadOnly.WriteProtectedFile"),
                          readOnlyMount(folder + QStringLiteral("/Pelmora.abs")), work.path());
        return;
    }
    const QString folder = mounted + QStringLiteral("/daten");
    const QString file = folder + QStringLiteral("/Pelmora.abs");
    const auto before = snapshot(folder);
    const ProgramRun run = startProgram(mounted, folder);
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(run.messages,
              QStringList{critical(QStringLiteral("Datenbank-Datei \"%1\" ist schreibgeschützt! Programm wird beendet!")
                                       .arg(file))})
        << run.output.toStdString();
    EXPECT_EQ(snapshot(folder), before);
}

} // namespace
