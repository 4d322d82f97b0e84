// A data folder that another local user can write (open to all, or shared by a group he is in):
// whatever he puts where, whenever he puts it, the database layer and the install tool write
// nothing outside the folder, and the database stays sound. The other user is real: uid nobody.
#include "platform/core/safe_file.h"
#include "platform/db/database.h"
#include "tools/install/initial_database.h"

#include "tests/support/other_user.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::db::Database;

const QString kToolPath = QStringLiteral(PELMORA_BINARY_DIR "/tools/install/pelmora_install");

struct StatOf {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
StatOf statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

Database &openMeasurementDatabase(Database &db, const QString &folder)
{
    db.setFileName(QDir(folder).filePath(install::kDatabaseFileName));
    db.setPassword(platform::db::kFixedPassword);
    db.open();
    return db;
}

// One write transaction of the kind every import and edit makes.
void writeSomething(Database &db, int value)
{
    db.exec(QStringLiteral("UPDATE Sensor SET Einheit = ? WHERE Sensor = 'A'"), {QStringLiteral("kN%1").arg(value)});
}

struct JournalCase {
    const char *name;
    bool groupShared;
    enum What { LinkToFile, LinkToMissing, Pipe } what;
};

class JournalPutMidSession : public ::testing::TestWithParam<JournalCase> {};

// The engine opens "<file>-journal" anew at every write transaction. A link there (to a file
// of ours or to a name that does not exist) or a pipe, put while the database is open, makes
// that write fail; nothing outside changes, and once it is gone the next write works and the
// file is sound.
TEST_P(JournalPutMidSession, FailsTheWriteAndTouchesNothingOutside)
{
    SKIP_WITHOUT_OTHER_USER();
    const JournalCase &c = GetParam();
    SharedScene scene(c.groupShared);
    ASSERT_TRUE(install::createMeasurementDatabase(scene.shared()));
    OtherUser other(c.groupShared ? kSharingGid : kOtherUid);
    Database db;
    openMeasurementDatabase(db, scene.shared());
    writeSomething(db, 1);

    const QString journal = scene.sharedPath(QStringLiteral("Pelmora.abs-journal"));
    switch (c.what) {
    case JournalCase::LinkToFile: ASSERT_TRUE(other.link(scene.victimFile(), journal)); break;
    case JournalCase::LinkToMissing: ASSERT_TRUE(other.link(scene.victimMissing(), journal)); break;
    case JournalCase::Pipe: ASSERT_TRUE(other.fifo(journal)); break;
    }
    EXPECT_THROW(writeSomething(db, 2), platform::db::DbError);
    EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();

    ASSERT_TRUE(other.remove(journal));
    writeSomething(db, 3);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Einheit FROM Sensor WHERE Sensor = 'A'")).toString(),
              QStringLiteral("kN3"));
    db.close();
    EXPECT_TRUE(scene.untouched());
}

INSTANTIATE_TEST_SUITE_P(
    SharedDataFolder, JournalPutMidSession,
    ::testing::Values(JournalCase{"OpenLinkToFile", false, JournalCase::LinkToFile},
                      JournalCase{"OpenLinkToMissing", false, JournalCase::LinkToMissing},
                      JournalCase{"OpenPipe", false, JournalCase::Pipe},
                      JournalCase{"GroupLinkToFile", true, JournalCase::LinkToFile},
                      JournalCase{"GroupLinkToMissing", true, JournalCase::LinkToMissing}),
    [](const ::testing::TestParamInfo<JournalCase> &info) { return std::string(info.param.name); });

// The database itself is never opened through a link at its name, be it to a database, to a
// name that does not exist or to a pipe; the open says so, and nothing at the target changes.
TEST(SharedDataFolder, ADatabaseNameThatIsALinkIsNotOpened)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(install::createMeasurementDatabase(real));
    const QString target = QDir(real).filePath(install::kDatabaseFileName);
    const QByteArray before = readBytes(target);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    for (const QString &linkTarget : {target, dir.filePath(QStringLiteral("missing")), fifo}) {
        SCOPED_TRACE(linkTarget.toStdString());
        const QString name = QDir(data).filePath(install::kDatabaseFileName);
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(linkTarget, name));
        for (const bool readOnly : {false, true}) {
            Database db;
            db.setReadOnly(readOnly);
            try {
                openMeasurementDatabase(db, data);
                ADD_FAILURE() << "opened through a link";
            } catch (const platform::db::OpenError &e) {
                EXPECT_TRUE(e.message().contains(name)) << e.what();
            }
        }
        EXPECT_EQ(readBytes(target), before);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }
}

// A new database follows the umask like every other new file; its journal gets its mode.
TEST(SharedDataFolder, NewDatabasesFollowTheUmask)
{
    for (const mode_t mask : {mode_t(002), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        const mode_t old = ::umask(mask);
        const bool created = install::createMeasurementDatabase(dir.path());
        ::umask(old);
        ASSERT_TRUE(created);
        EXPECT_EQ(statOf(dir.filePath(install::kDatabaseFileName)).mode, mode_t(0666 & ~mask));
    }
}

// The install tool's new database is built in a private folder of the shared data folder,
// which the other user renames aside the moment it is made or opened, putting a link to a
// folder of ours under its name: the installation finishes, or fails with its message; the
// folder behind the link keeps everything.
TEST(SharedDataFolder, InstallWhileAnotherUserSwapsItsFolder)
{
    SKIP_WITHOUT_OTHER_USER();
    const PrivateFolderHookGuard unhook;
    for (const bool groupShared : {false, true}) {
        for (const bool opened : {true, false}) {
            SCOPED_TRACE(QStringLiteral("group %1, swapped when %2").arg(groupShared).arg(opened ? "opened" : "made").toStdString());
            SharedScene scene(groupShared);
            OtherUser other(groupShared ? kSharingGid : kOtherUid);
            int swaps = 0;
            scene.swapPrivateFolders(other, opened, &swaps);
            const QString db = scene.sharedPath(install::kDatabaseFileName);
            if (opened) {
                EXPECT_TRUE(install::createMeasurementDatabase(scene.shared()));
                EXPECT_NO_THROW(install::checkExistingDatabase(db));
            } else {
                try {
                    install::createMeasurementDatabase(scene.shared());
                    ADD_FAILURE() << "installed into a folder that was replaced";
                } catch (const std::runtime_error &e) {
                    EXPECT_TRUE(QString::fromLocal8Bit(e.what()).startsWith(QStringLiteral("Cannot write ")))
                        << e.what();
                }
                EXPECT_FALSE(QFileInfo::exists(db));
            }
            platform::setPrivateFolderHookForTesting({});
            EXPECT_EQ(swaps, 1);
            EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
            // What stands in the shared folder now: the database (when made), the other
            // user's link and the emptied folder beside it.
            for (const QString &name : entriesOf(scene.shared())) {
                const QString path = scene.sharedPath(name);
                if (name.endsWith(QLatin1String(".aside"))) {
                    EXPECT_TRUE(entriesOf(path).isEmpty()) << name.toStdString();
                }
            }
        }
    }
}

// The install tool as a program of its own, against another user who swaps every folder made
// in the data folder the moment it appears (inotify), as an attacker would: every run ends with
// the database installed or with the tool's message; nothing outside changes.
TEST(SharedDataFolder, InstallToolAgainstARacingUser)
{
    SKIP_WITHOUT_OTHER_USER();
    SharedScene scene;
    OtherUser other;
    QTemporaryDir config;
    ASSERT_TRUE(other.watch(scene.shared(), scene.victimFolder()));
    int installed = 0;
    for (int run = 0; run < 6; ++run) {
        QProcess tool;
        tool.start(kToolPath, {QStringLiteral("--data"), scene.shared(), QStringLiteral("--machine-config"),
                               config.filePath(QStringLiteral("Pelmora.conf")), QStringLiteral("--replace")});
        ASSERT_TRUE(tool.waitForFinished(120000));
        const QByteArray err = tool.readAllStandardError();
        if (tool.exitCode() == 0) {
            ++installed;
            EXPECT_NO_THROW(install::checkExistingDatabase(scene.sharedPath(install::kDatabaseFileName)));
        } else {
            EXPECT_EQ(tool.exitCode(), 1);
            EXPECT_TRUE(err.startsWith("pelmora_install: Cannot write ")) << err.toStdString();
        }
        EXPECT_TRUE(scene.untouched()) << "run " << run << ": " << scene.snapshot().toStdString();
    }
    const int swapped = other.stop();
    EXPECT_GE(swapped, 1) << "the other user never reached a folder";
    RecordProperty("installed", installed);
    RecordProperty("swapped", swapped);
}

// The install tool shares a data folder with a group: the folder is the group's, setgid and
// closed to others; the database the group's and writable by it. A member (another real user)
// starts, imports and ends there; the files he makes are the group's. A user outside the group
// can put nothing into the folder.
TEST(SharedDataFolder, AGroupSharedFolderServesItsMembersAndKeepsOthersOut)
{
    const QString memberFolder = qEnvironmentVariable("PELMORA_MEMBER_FOLDER");
    if (!memberFolder.isEmpty()) {
        // The member's half, run as uid nobody in the sharing group.
        Database db;
        openMeasurementDatabase(db, memberFolder);
        {
            platform::db::Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, Sensor, Messart) VALUES (?, ?, 'A', '0')"),
                    {QStringLiteral("member"), 45000.5});
            tx.commit();
        }
        db.close();
        platform::writeFileReplacing(QDir(memberFolder).filePath(QStringLiteral("Pelmora.ini")), "[Sprache]\r\nIndex=1\r\n");
        return;
    }
    SKIP_WITHOUT_OTHER_USER();
    SharedScene scene; // only for its victim
    // The administrator gives away only a folder no one else can swap: it lies in a folder of
    // root's that every user may pass through.
    QTemporaryDir base;
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString data = base.filePath(QStringLiteral("data"));
    QTemporaryDir config;
    QProcess tool;
    tool.start(kToolPath, {QStringLiteral("--data"), data, QStringLiteral("--machine-config"),
                           config.filePath(QStringLiteral("Pelmora.conf")), QStringLiteral("--group"),
                           QString::number(kSharingGid)});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString dbPath = QDir(data).filePath(install::kDatabaseFileName);
    EXPECT_EQ(statOf(data).mode, mode_t(02770));
    EXPECT_EQ(statOf(data).gid, gid_t(kSharingGid));
    EXPECT_EQ(statOf(dbPath).mode, mode_t(0660));
    EXPECT_EQ(statOf(dbPath).gid, gid_t(kSharingGid));

    QProcess member;
    QProcessEnvironment memberEnv;
    memberEnv.insert(QStringLiteral("PELMORA_MEMBER_FOLDER"), data);
    member.setProcessChannelMode(QProcess::MergedChannels);
    startAsOtherUser(member, QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=SharedDataFolder.AGroupSharedFolderServesItsMembersAndKeepsOthersOut")},
                     kSharingGid, memberEnv);
    ASSERT_TRUE(member.waitForFinished(120000));
    const QByteArray output = member.readAll();
    ASSERT_EQ(member.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    Database db;
    openMeasurementDatabase(db, data);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger WHERE Bezeichner = 'member'")).toInt(), 1);
    db.close();
    const StatOf ini = statOf(QDir(data).filePath(QStringLiteral("Pelmora.ini")));
    EXPECT_EQ(ini.uid, uid_t(kOtherUid));
    EXPECT_EQ(ini.gid, gid_t(kSharingGid));
    EXPECT_EQ(statOf(dbPath).mode, mode_t(0660));

    // Outside the group: not a name can be put into the folder.
    OtherUser outsider;
    EXPECT_FALSE(outsider.link(scene.victimFile(), QDir(data).filePath(QStringLiteral("Pelmora.abs-journal"))));
    EXPECT_FALSE(outsider.fifo(QDir(data).filePath(QStringLiteral("Pelmora.ini.new"))));
    EXPECT_TRUE(scene.untouched());
}

} // namespace
