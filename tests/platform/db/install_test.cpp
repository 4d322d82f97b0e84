// The installation's initial database and machine settings file.
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/private_mount.h"
#include "tests/support/test_files.h"

#include <functional>

using namespace platform::db;

TEST(InstallTest, InitialDatabaseHasTablesIndexAndMasterRows)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(install::createMeasurementDatabase(data));
    EXPECT_FALSE(install::createMeasurementDatabase(data)); // kept, never overwritten silently

    Database db;
    db.setFileName(data + QStringLiteral("/Pelmora.abs"));
    db.open();
    EXPECT_EQ(db.encryptionMethod(), method::Current);
    EXPECT_EQ(db.tableNames(), (QStringList{QStringLiteral("Logger"), QStringLiteral("Sensor"),
                                            QStringLiteral("Messart")}));
    const auto logger = db.fieldDefs(QStringLiteral("Logger"));
    ASSERT_EQ(logger.size(), 28);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(logger[i].name, evaluation::loggerFieldDefs()[i].name);
    const auto idx = db.findIndex(QStringLiteral("Logger"), QStringLiteral("IdxMessung"));
    ASSERT_TRUE(idx.has_value());
    EXPECT_TRUE(idx->unique);
    EXPECT_EQ(idx->fields, evaluation::keyFields());

    DataSet sensor(db);
    sensor.setTableName(QStringLiteral("Sensor"));
    sensor.open();
    ASSERT_EQ(sensor.recordCount(), 10);
    QSet<QString> units;
    for (int i = 0; !sensor.eof(); sensor.next(), ++i) {
        EXPECT_EQ(sensor.field(QStringLiteral("Sensor")).asString(), QString(QChar('A' + i)));
        for (const char *lang : {"German", "English", "Romania"})
            EXPECT_FALSE(sensor.field(QString::fromLatin1(lang)).asString().isEmpty());
        units << sensor.field(QStringLiteral("Einheit")).asString();
    }
    EXPECT_EQ(units, (QSet<QString>{QStringLiteral("kN"), QStringLiteral("mm"), QStringLiteral("bar")}));
    ASSERT_TRUE(sensor.locate({QStringLiteral("Sensor")}, {QStringLiteral("H")}));
    EXPECT_EQ(sensor.field(QStringLiteral("Einheit")).asString(), QStringLiteral("mm"));

    DataSet messart(db);
    messart.setTableName(QStringLiteral("Messart"));
    messart.open();
    ASSERT_EQ(messart.recordCount(), 10);
    bool anyBlockiert = false, anyFesthaltung = false;
    for (int i = 0; !messart.eof(); messart.next(), ++i) {
        EXPECT_EQ(messart.field(QStringLiteral("Messart")).asString(), QString::number(i));
        anyBlockiert |= messart.field(QStringLiteral("Blockiert")).asBoolean();
        anyFesthaltung |= messart.field(QStringLiteral("Festhaltung")).asBoolean();
    }
    EXPECT_TRUE(anyBlockiert);
    EXPECT_TRUE(anyFesthaltung);
}

TEST(InstallTest, MachineConfigNamesTheDataFolder)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("etc/Pelmora.conf"));
    install::writeMachineConfig(conf, dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(readBytes(conf), QStringLiteral("[Software\\Zelvo\\Pelmora]\nData=%1\n")
                                   .arg(dir.filePath(QStringLiteral("data")))
                                   .toUtf8());
}

// An existing machine settings file keeps every line but the one key the tool owns.
TEST(InstallTest, MachineConfigUpdateKeepsOtherLines)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("Pelmora.conf"));
    writeBytes(conf, "; machine settings\n"
                     "[Software\\Zelvo\\Other]\n"
                     "Data=/srv/other\n"
                     "\n"
                     "[Software\\Zelvo\\Pelmora]\n"
                     "Version=2.1\n"
                     "Data=/old/place\n"
                     "Drucker=HP, Etage 2\n"
                     "[Hardware\\DeviceMap\\SerialComm]\n"
                     "rfcomm0=BthModem0\n");
    install::writeMachineConfig(conf, QStringLiteral("/srv/pelmora"));
    EXPECT_EQ(readBytes(conf), QByteArray("; machine settings\n"
                                          "[Software\\Zelvo\\Other]\n"
                                          "Data=/srv/other\n"
                                          "\n"
                                          "[Software\\Zelvo\\Pelmora]\n"
                                          "Version=2.1\n"
                                          "Data=/srv/pelmora\n"
                                          "Drucker=HP, Etage 2\n"
                                          "[Hardware\\DeviceMap\\SerialComm]\n"
                                          "rfcomm0=BthModem0\n"));
}

// The install tool program itself on data folders it must refuse: non-zero exit code, a message
// naming the problem, nothing created or changed.
struct ToolCase {
    const char *name;
    std::function<void(const QString &folder)> prepare;
    QString dataArgument; // "%1" stands for the prepared folder
    const char *messagePart;
    int exitCode; // expected, 0 = success
};

void PrintTo(const ToolCase &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the tool; returns its exit code, its error output in `err`.
int runTool(const QStringList &args, QByteArray *err)
{
    QProcess tool;
    tool.start(QStringLiteral(PELMORA_BINARY_DIR "/tools/install/pelmora_install"), args);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    *err = tool.readAllStandardError() + tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
}

class InstallTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(InstallTool, RefusesWhatItCannotInstall)
{
    const ToolCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.prepare)
        c.prepare(folder);
    const QString conf = dir.filePath(QStringLiteral("Pelmora.conf"));
    const QByteArray oldConf = "[Software\\Zelvo\\Pelmora]\nData=/old\n";
    writeBytes(conf, oldConf);
    const auto before = folderSnapshot(dir.path());

    QByteArray err;
    const int code = runTool({QStringLiteral("--data"), c.dataArgument.arg(folder), QStringLiteral("--machine-config"), conf},
                             &err);
    EXPECT_EQ(code, c.exitCode) << err.toStdString();
    EXPECT_TRUE(err.contains(c.messagePart)) << err.toStdString();
    if (c.exitCode != 0) {
        EXPECT_EQ(folderSnapshot(dir.path()), before);
    } else {
        // A database of ours is kept, and the machine settings name its folder.
        EXPECT_EQ(readBytes(folder + QStringLiteral("/Pelmora.abs")), before.value(QStringLiteral("data/Pelmora.abs")));
        EXPECT_EQ(readBytes(conf), QStringLiteral("[Software\\Zelvo\\Pelmora]\nData=%1\n").arg(folder).toUtf8());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallTool,
    ::testing::Values(
        ToolCase{"database_is_a_folder",
                 [](const QString &f) { ASSERT_TRUE(QDir(f).mkpath(QStringLiteral("Pelmora.abs/inner"))); },
                 QStringLiteral("%1"), "is a folder", 1},
        ToolCase{"database_is_junk",
                 [](const QString &f) { writeBytes(f + QStringLiteral("/Pelmora.abs"), QByteArray(4096, 'x')); },
                 QStringLiteral("%1"), "not a Pelmora measurement database", 1},
        ToolCase{"database_of_zero_bytes",
                 [](const QString &f) { writeBytes(f + QStringLiteral("/Pelmora.abs"), QByteArray()); },
                 QStringLiteral("%1"), "table Logger is missing", 1},
        ToolCase{"database_with_another_password",
                 [](const QString &f) {
                     Database db;
                     db.setFileName(f + QStringLiteral("/Pelmora.abs"));
                     db.setPassword(QStringLiteral("geheim"));
                     db.createDatabase();
                 },
                 QStringLiteral("%1"), "not a Pelmora measurement database", 1},
        ToolCase{"database_of_another_method",
                 [](const QString &f) {
                     Database db;
                     db.setFileName(f + QStringLiteral("/Pelmora.abs"));
                     db.setEncryptionMethod(method::Plain);
                     db.createDatabase();
                 },
                 QStringLiteral("%1"), "another method", 1},
        // The engine would write through these names, or roll a journal that is a link back
        // into the database.
        ToolCase{"journal_beside_the_database_is_a_link",
                 [](const QString &f) {
                     ASSERT_TRUE(QFile::link(f + QStringLiteral("/../elsewhere"), f + QStringLiteral("/Pelmora.abs-journal")));
                 },
                 QStringLiteral("%1"), "Pelmora.abs-journal is a link or not a regular file", 1},
        ToolCase{"shared_memory_index_beside_a_database_of_ours_is_a_link",
                 [](const QString &f) {
                     ASSERT_TRUE(install::createMeasurementDatabase(f));
                     ASSERT_TRUE(QFile::link(f + QStringLiteral("/Pelmora.abs"), f + QStringLiteral("/Pelmora.abs-shm")));
                 },
                 QStringLiteral("%1"), "Pelmora.abs-shm is a link or not a regular file", 1},
        ToolCase{"write_ahead_log_is_a_folder",
                 [](const QString &f) { ASSERT_TRUE(QDir(f).mkpath(QStringLiteral("Pelmora.abs-wal"))); },
                 QStringLiteral("%1"), "Pelmora.abs-wal is a link or not a regular file", 1},
        ToolCase{"empty_data_argument", nullptr, QString(), "--data needs a folder", 2},
        ToolCase{"blank_data_argument", nullptr, QStringLiteral("  "), "--data needs a folder", 2},
        ToolCase{"line_break_in_folder_name", nullptr, QStringLiteral("%1/neu\nData=/etc"), "line break", 2},
        ToolCase{"carriage_return_in_folder_name", nullptr, QStringLiteral("%1/neu\r"), "line break", 2},
        ToolCase{"trailing_blank_in_folder_name", nullptr, QStringLiteral("%1/neu "), "blank", 2},
        ToolCase{"database_of_ours_is_kept",
                 [](const QString &f) { ASSERT_TRUE(install::createMeasurementDatabase(f)); },
                 QStringLiteral("%1"), "kept", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A creation that fails half-way (a full file system) removes its temporary file; with
// --replace the old database stays byte-identical.
TEST(InstallToolFullDisk, FailedCreationLeavesNothingBehind)
{
    const QString mounted = privateMountFolder();
    if (mounted.isEmpty()) {
        const QString why = privateMountUnavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        runInPrivateMount(QStringLiteral("InstallToolFullDisk.FailedCreationLeavesNothingBehind"),
                          tmpfsMount(dir.path(), 24), dir.path());
        return;
    }
    // A tiny old "database" of ours cannot be made in 24 KiB; stand-in bytes for --replace.
    struct Case {
        const char *name;
        bool replace;
    } cases[] = {{"new", false}, {"replace", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = mounted + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray old = "old database bytes";
        if (c.replace)
            writeBytes(folder + QStringLiteral("/Pelmora.abs"), old);
        const auto before = folderSnapshot(folder);
        QByteArray err;
        QStringList args{QStringLiteral("--data"), folder, QStringLiteral("--machine-config"),
                         mounted + QStringLiteral("/conf/Pelmora.conf")};
        if (c.replace)
            args << QStringLiteral("--replace");
        EXPECT_EQ(runTool(args, &err), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("database or disk is full")) << err.toStdString();
        EXPECT_EQ(folderSnapshot(folder), before);
        EXPECT_FALSE(QFileInfo::exists(mounted + QStringLiteral("/conf/Pelmora.conf")));
    }
}

// The new database is built where no one else can put a link: a link under the name the tool
// once used for its temporary file ("Pelmora.abs.new") or at "Pelmora.abs" itself is never
// followed; the finished database replaces the link at "Pelmora.abs".
TEST(InstallTool, LinksInTheDataFolderAreNotFollowed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/chosen"), folder + QStringLiteral("/Pelmora.abs.new")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/target"), folder + QStringLiteral("/Pelmora.abs")));
    const QString conf = dir.filePath(QStringLiteral("Pelmora.conf"));
    QByteArray err;
    ASSERT_EQ(runTool({QStringLiteral("--data"), folder, QStringLiteral("--machine-config"), conf}, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(folderSnapshot(elsewhere).isEmpty()); // nothing created at a link's target
    const QFileInfo db(folder + QStringLiteral("/Pelmora.abs"));
    EXPECT_FALSE(db.isSymLink());
    EXPECT_TRUE(db.isFile());
    EXPECT_NO_THROW(install::checkExistingDatabase(db.filePath()));
    // Only the database and the untouched link: no private folder, no journal.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Pelmora.abs"), QStringLiteral("Pelmora.abs.new")}));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Pelmora.abs.new")).isSymLink());
}
