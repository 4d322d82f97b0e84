// The real program: start-up reports from real database files, the single-instance guard
// between real processes, a copy at another path, and a start after a crashed instance.
#include "platform/single_instance/single_instance.h"
#include "tools/install/initial_database.h"
#include "workspace/settings/settings.h"

#include "../support/hostile_records.h"
#include "../support/other_user.h"
#include "../support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(PELMORA_BINARY_DIR "/apps/pelmora/Pelmora");

class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data, config, log;
    QList<QProcess *> running;

    void SetUp() override
    {
        data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        config = dir.filePath(QStringLiteral("machine.conf"));
        install::writeMachineConfig(config, data);
        log = dir.filePath(QStringLiteral("messages.log"));
    }
    void TearDown() override
    {
        for (QProcess *p : running) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QProcess *launch(const QString &program = kProgram, const QStringList &args = {})
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PELMORA_MACHINE_CONFIG"), config);
        env.insert(QStringLiteral("PELMORA_MESSAGE_LOG"), log);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        running << p;
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // The guard of a program file as the running program computes it.
    platform::SingleInstanceGuard guardOf(const QString &program) const
    {
        return platform::SingleInstanceGuard(QFileInfo(program).canonicalFilePath(), config);
    }

    // Waits until the process holds the guard's lock, i.e. it is the instance that answers.
    bool waitUntilGuarding(QProcess *p, const QString &program = kProgram)
    {
        const QString lockPath = guardOf(program).lockFilePath();
        return QTest::qWaitFor(
            [&] {
                QLockFile lock(lockPath);
                qint64 pid = 0;
                QString host, app;
                return lock.getLockInfo(&pid, &host, &app) && pid == p->processId()
                       && QFile::exists(QDir::temp().filePath(guardOf(program).serverName()));
            },
            15000);
    }

    QString logged() const { return QString::fromUtf8(readBytes(log)); }
};

TEST_F(ProgramTest, FailedStartsAreReportedOnceInTheLanguageOfTheSettings)
{
    const struct {
        const char *name;
        std::function<void(const QString &file)> make;
        int language;
        const char *text;
    } cases[] = {
        {"missing file, German", [](const QString &) {}, 1,
         "Datenbank-Datei \"Pelmora.abs\" nicht gefunden! Programm wird beendet!"},
        {"missing file, English", [](const QString &) {}, 2, "Database file \"Pelmora.abs\" not found! End program!"},
        {"other password, English",
         [](const QString &file) {
             platform::db::Database db;
             db.setFileName(file);
             db.setPassword(QStringLiteral("anderes"));
             db.createDatabase();
         },
         2, "Database file: Password invalid! End program!"},
        {"other method, German",
         [](const QString &file) {
             platform::db::Database db;
             db.setFileName(file);
             db.setEncryptionMethod(platform::db::method::Plain);
             db.createDatabase();
         },
         1, "Datenbank-Datei: Crypto-Methode ungültig! Programm wird beendet!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log);
        const QString file = data + QStringLiteral("/Pelmora.abs");
        QFile::remove(file);
        c.make(file);
        const QString ini = data + QStringLiteral("/Pelmora.ini");
        const QByteArray iniBytes = QByteArray("[Sprache]\r\nIndex=") + QByteArray::number(c.language) + "\r\n";
        writeBytes(ini, iniBytes);

        QProcess *p = launch();
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 1);
        // The program's text, then the file on a line of its own ("\n" in the log).
        EXPECT_EQ(logged(), QStringLiteral("critical\tPelmora-Daten\t") + QString::fromUtf8(c.text) + QStringLiteral("\\n\"")
                                + file + QStringLiteral("\"\n"));
        // No settings are written after a failed start.
        EXPECT_EQ(readBytes(ini), iniBytes);
    }
}

TEST_F(ProgramTest, ASecondStartOfTheSameFileEndsSilentlyACopyElsewhereRuns)
{
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    QProcess *first = launch();
    ASSERT_TRUE(waitUntilGuarding(first));

    QProcess *second = launch(kProgram, {QStringLiteral("--datei"), QStringLiteral("C:/Daten neu/x.abs")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(log)); // no message anywhere

    // A copy of the program file at another path is another program.
    const QString copyDir = dir.filePath(QStringLiteral("copy"));
    QDir().mkpath(copyDir);
    const QString copy = copyDir + QStringLiteral("/Pelmora");
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    QProcess *other = launch(copy);
    ASSERT_TRUE(waitUntilGuarding(other, copy));
    EXPECT_EQ(other->state(), QProcess::Running);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(ProgramTest, ACrashedInstanceNeverBlocksTheNextStart)
{
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    QProcess *crashed = launch();
    ASSERT_TRUE(waitUntilGuarding(crashed));
    crashed->kill(); // leaves its socket and lock files behind
    ASSERT_TRUE(crashed->waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(guardOf(kProgram).lockFilePath()));

    QProcess *next = launch();
    ASSERT_TRUE(waitUntilGuarding(next));
    EXPECT_EQ(next->state(), QProcess::Running);

    // And it is the instance that ends later starts.
    QProcess *later = launch();
    ASSERT_TRUE(later->waitForFinished(20000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_EQ(next->state(), QProcess::Running);
}

// A journal beside the database that is a link would be rolled back into the database, or
// written through: the start stops with its message naming the file, and writes nothing.
TEST_F(ProgramTest, ALinkBesideTheDatabaseStopsTheStartNamingIt)
{
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    const QString journal = data + QStringLiteral("/Pelmora.abs-journal");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), journal));
    writeBytes(data + QStringLiteral("/Pelmora.ini"), "[Sprache]\r\nIndex=2\r\n");
    const QByteArray database = readBytes(data + QStringLiteral("/Pelmora.abs"));
    QProcess *p = launch();
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_EQ(logged(), QStringLiteral("critical\tPelmora-Daten\tFile \"%1\" beside the database file is a link or "
                                       "not a regular file! End program!\n")
                            .arg(journal));
    EXPECT_EQ(readBytes(data + QStringLiteral("/Pelmora.abs")), database);
    EXPECT_EQ(readBytes(data + QStringLiteral("/Pelmora.ini")), QByteArray("[Sprache]\r\nIndex=2\r\n"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

// Another local user holds a lock under the name every user could compute in the shared
// temporary folder, and answers the end reply on a socket there: the start is not stopped.
TEST_F(ProgramTest, AnotherUsersGuardUnderTheSharedNameDoesNotStopTheStart)
{
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    const QString shared = QDir::temp().filePath(QFileInfo(guardOf(kProgram).serverName()).fileName());
    ASSERT_NE(shared, guardOf(kProgram).serverName());
    QLockFile lock(shared + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer::removeServer(shared);
    QLocalServer foreign;
    ASSERT_TRUE(foreign.listen(shared));
    int asked = 0;
    QObject::connect(&foreign, &QLocalServer::newConnection, &foreign, [&] {
        QLocalSocket *s = foreign.nextPendingConnection();
        ++asked;
        QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
            s->readAll();
            s->write(QByteArray("\x81\x00\x86\xDA", 4));
            s->flush();
        });
    });

    QProcess *start = launch();
    ASSERT_TRUE(waitUntilGuarding(start)); // events run meanwhile: the foreign server answers
    EXPECT_EQ(start->state(), QProcess::Running);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(log));
}

// Another local user makes the name in the temporary folder that the guard once fell back to
// before the first start and removes it before the second: the second start still ends
// silently, and the guard makes nothing in the temporary folder.
TEST_F(ProgramTest, AnotherUserCannotSplitTwoStartsThroughTheTemporaryFolder)
{
    if (const QString why = otherUserUnavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    SharedScene scene;
    QTemporaryDir home;
    OtherUser other;
    // This process's environment is the programs' (launch() passes it on) and the one the
    // test's own view of the guard is computed in.
    struct Environment {
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), temp = qgetenv("TMPDIR"), home = qgetenv("HOME");
        ~Environment()
        {
            const auto restore = [](const char *name, const QByteArray &value) {
                if (value.isNull())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            };
            restore("XDG_RUNTIME_DIR", runtime);
            restore("TMPDIR", temp);
            restore("HOME", home);
        }
    } restoreAtEnd;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(scene.shared()));
    qputenv("HOME", QFile::encodeName(home.path()));

    const QString taken = scene.sharedPath(QStringLiteral("pelmora-%1").arg(::geteuid()));
    ASSERT_TRUE(other.mkdir(taken));
    QProcess *first = launch();
    ASSERT_TRUE(waitUntilGuarding(first));
    ASSERT_TRUE(other.rmdir(taken));

    QProcess *second = launch();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(log));
    // (Qt itself keeps its runtime folder there when none is set; the guard makes nothing.)
    EXPECT_EQ(QDir(scene.shared()).entryList({QStringLiteral("*pelmora*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList());
    EXPECT_TRUE(scene.untouched());
}

// The real program on a database of hostile values (numbers beyond every range, infinities,
// texts and blobs in number fields and keys): it starts, fills its list and chart and serves
// its message loop, which answers a second start, without any message.
TEST_F(ProgramTest, StartsAndListsADatabaseOfHostileValues)
{
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    {
        platform::db::Database db;
        db.setFileName(data + QStringLiteral("/Pelmora.abs"));
        db.open();
        QByteArray curve(400 * 4, '\0');
        for (int i = 0; i < 400; ++i) {
            const float v = float(i % 200) / 40.0f;
            std::memcpy(curve.data() + 4 * i, &v, 4);
        }
        db.exec(QStringLiteral("INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert, Minwert, Sensor, Messart, "
                               "Messwerte, Dauer, Marke_A, Marke_B, DiaMarke, DiaNummer) "
                               "VALUES (7, 'W1', 45500.25, 5, 0, 'A', '0', ?, 4.0, 0.5, 3.5, 0, -1)"),
                {curve});
        hostile::addHostileRecords(db, QStringLiteral("W1"));
        db.close();
    }
    QProcess *program = launch();
    ASSERT_TRUE(waitUntilGuarding(program));
    // The answer to a second start comes from the message loop, which runs only after the
    // main window was shown with its list and chart.
    QProcess *second = launch();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_TRUE(logged().isEmpty()) << logged().toStdString();
}

// A pipe or an oversized file at the settings file's name never holds up the real program's
// start: it is told once, and the message loop runs (it answers a second start).
TEST_F(ProgramTest, ASettingsFileThatIsNotReadIsToldOnceAndTheStartGoesOn)
{
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    const QString ini = data + QStringLiteral("/Pelmora.ini");
    const struct {
        const char *name;
        std::function<void()> put;
        const char *reason;
    } cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0); },
         "keine gewöhnliche Datei, sondern ein Ordner, eine Pipe oder ein Gerät"},
        {"larger than 16 MB",
         [&] {
             QFile f(ini);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(qint64(16) * 1024 * 1024 + 1)); // sparse
         },
         "die Datei ist größer als 16 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini);
        c.put();
        QFile::remove(log);
        QProcess *program = launch();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 30000));
        QProcess *second = launch();
        ASSERT_TRUE(second->waitForFinished(30000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(program->state(), QProcess::Running);
        EXPECT_EQ(logged().toStdString(),
                  QStringLiteral("warning\tPelmora-Daten\tDie Einstellungs-Datei \"%1\" wird nicht gelesen: %2. Es gelten "
                                 "die Voreinstellungen.\n")
                      .arg(ini, QString::fromUtf8(c.reason))
                      .toStdString());
        program->kill();
        program->waitForFinished(10000);
    }
}

} // namespace
