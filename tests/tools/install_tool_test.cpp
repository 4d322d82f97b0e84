// The install tool run by the administrator where another local user (real: uid nobody) can
// reach: the data folder it gives to a group and the machine settings file it rewrites must be
// the ones it was told, whatever the other user links, renames or swaps, before the tool starts
// or while it runs. A refusal names the folder or file, ends with exit code 1 and leaves
// everything as it was; nothing of root's is read, changed or given away.
#include "platform/core/file_layer.h"
#include "platform/core/shared_folder.h"
#include "platform/ini/ini_file.h"
#include "tools/install/initial_database.h"

#include "tests/support/other_user.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kToolPath = QStringLiteral(PELMORA_BINARY_DIR "/tools/install/pelmora_install");

struct ToolRun {
    int exitCode = -1;
    QString output; // error and standard output
};

ToolRun runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(kToolPath, args);
    ToolRun run;
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        run.output = QStringLiteral("the tool did not end");
        return run;
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
    run.output = QString::fromLocal8Bit(tool.readAllStandardError() + tool.readAllStandardOutput());
    return run;
}

struct Mode {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const Mode &) const = default;
};
Mode modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void setMode(const QString &path, mode_t mode, uid_t uid = 0)
{
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chown(native.constData(), uid, gid_t(-1)), 0) << path.toStdString();
    ASSERT_EQ(::chmod(native.constData(), mode), 0) << path.toStdString();
}

// Every name in `folder` with its kind and, for a regular file, its bytes; never opens anything
// else (a pipe there would block).
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = QDir(folder).filePath(name);
        switch (platform::pathKind(path)) {
        case platform::PathKind::RegularFile: entries.insert(name, readBytes(path)); break;
        case platform::PathKind::Link: entries.insert(name, "link -> " + QFile::encodeName(QFileInfo(path).symLinkTarget())); break;
        default: entries.insert(name, QFileInfo(path).isDir() ? "folder" : "other"); break;
        }
    }
    return entries;
}

// Where the tests lay out their folders: root's own folder that every user may pass through
// (0755), so that everything below it is judged only by how the case set it up.
class Base {
public:
    Base() { setMode(m_dir.path(), 0755); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A file only root can read, with something worth stealing in it.
class Secret {
public:
    Secret()
    {
        writeBytes(file(), kBytes);
        setMode(file(), 0600);
    }
    QString file() const { return m_dir.filePath(QStringLiteral("secret.conf")); }
    QString folder() const { return m_dir.path(); }
    bool untouched() const { return readBytes(file()) == kBytes && modeOf(file()) == Mode{0600, 0, 0}; }
    static constexpr const char *kBytes = "[Geheim]\nPasswort=Kennwort123\n";

private:
    QTemporaryDir m_dir;
};

// --- The data folder ------------------------------------------------------------------------

struct FolderCase {
    const char *name;
    // Lays out the case under `base` with the other user's help; returns the --data argument.
    std::function<QString(const Base &base, OtherUser &other, const SharedScene &scene)> prepare;
    const char *refusal; // part of the message, or nullptr when the folder is accepted
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

// A folder of root's open to all: without the sticky bit anyone can rename what is in it.
QString openFolder(const Base &base, const QString &name, mode_t mode)
{
    const QString path = base.path(name);
    EXPECT_TRUE(QDir().mkpath(path));
    setMode(path, mode);
    return path;
}

class InstallDataFolder : public ::testing::TestWithParam<FolderCase> {};

// Run with --group: an accepted folder becomes the group's; a refused one (and anything behind
// a link) keeps its owner, group and mode, no database is made and no settings file written.
TEST_P(InstallDataFolder, RefusesAFolderAnotherUserCouldSwap)
{
    SKIP_WITHOUT_OTHER_USER();
    const FolderCase &c = GetParam();
    Base base;
    SharedScene scene;
    OtherUser other;
    const QString data = c.prepare(base, other, scene);
    QTemporaryDir etc;
    const QString config = etc.filePath(QStringLiteral("Pelmora.conf"));
    const auto before = folderSnapshot(base.root());
    const Mode victimMode = modeOf(scene.victimFolder());

    const ToolRun run = runTool({QStringLiteral("--data"), data, QStringLiteral("--machine-config"), config,
                                 QStringLiteral("--group"), QString::number(kSharingGid)});
    EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
    EXPECT_EQ(modeOf(scene.victimFolder()), victimMode);
    if (c.refusal) {
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("pelmora_install: Cannot use the data folder %1: ").arg(data)))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.refusal))) << run.output.toStdString();
        EXPECT_EQ(folderSnapshot(base.root()), before);
        EXPECT_FALSE(QFileInfo::exists(config));
    } else {
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_NO_THROW(install::checkExistingDatabase(QDir(data).filePath(install::kDatabaseFileName)));
        EXPECT_EQ(modeOf(data), (Mode{02770, 0, gid_t(kSharingGid)}));
        EXPECT_TRUE(readBytes(config).contains("Data=")) << readBytes(config).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallDataFolder,
    ::testing::Values(
        FolderCase{"ParentOpenToAll",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       return openFolder(base, QStringLiteral("open"), 0777) + QStringLiteral("/data");
                   },
                   "other users can write to it"},
        // The folder exists; the other user swaps it for a link to root's folder before the
        // tool starts.
        FolderCase{"SwappedForALinkInAFolderOpenToAll",
                   [](const Base &base, OtherUser &other, const SharedScene &scene) {
                       const QString data = openFolder(base, QStringLiteral("open"), 0777) + QStringLiteral("/data");
                       EXPECT_TRUE(QDir().mkpath(data));
                       EXPECT_TRUE(other.swap(data, scene.victimFolder()));
                       return data;
                   },
                   "other users can write to it"},
        FolderCase{"LinkInAStickyFolder",
                   [](const Base &base, OtherUser &other, const SharedScene &scene) {
                       const QString data = openFolder(base, QStringLiteral("sticky"), 01777) + QStringLiteral("/data");
                       EXPECT_TRUE(other.link(scene.victimFolder(), data));
                       return data;
                   },
                   "the name is a link"},
        FolderCase{"FolderOfAnotherUser",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       const QString data = base.path(QStringLiteral("theirs"));
                       EXPECT_TRUE(QDir().mkpath(data));
                       setMode(data, 0755, kOtherUid);
                       return data;
                   },
                   "belongs to another user"},
        FolderCase{"FolderOnTheWayOfAnotherUser",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       const QString theirs = base.path(QStringLiteral("theirs"));
                       EXPECT_TRUE(QDir().mkpath(theirs + QStringLiteral("/data")));
                       setMode(theirs, 0755, kOtherUid);
                       return theirs + QStringLiteral("/data");
                   },
                   "belongs to another user"},
        // A link on the way leads to root's own folder; the way as written passes a folder
        // that anyone can write, where the link could be swapped at any moment.
        FolderCase{"LinkOnTheWayInAFolderOpenToAll",
                   [](const Base &base, OtherUser &other, const SharedScene &scene) {
                       const QString way = openFolder(base, QStringLiteral("open"), 0777) + QStringLiteral("/way");
                       EXPECT_TRUE(other.link(scene.victimFolder(), way));
                       return way + QStringLiteral("/data");
                   },
                   "other users can write to it"},
        FolderCase{"LinkOnTheWayOfAnotherUserInAStickyFolder",
                   [](const Base &base, OtherUser &other, const SharedScene &) {
                       const QString real = openFolder(base, QStringLiteral("real"), 0755);
                       const QString way = openFolder(base, QStringLiteral("sticky"), 01777) + QStringLiteral("/way");
                       EXPECT_TRUE(other.link(real, way));
                       return way + QStringLiteral("/data");
                   },
                   "a link on the way"},
        FolderCase{"InAStickyFolder",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       return openFolder(base, QStringLiteral("sticky"), 01777) + QStringLiteral("/data");
                   },
                   nullptr},
        FolderCase{"ItselfOpenToAll",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       return openFolder(base, QStringLiteral("data"), 0777);
                   },
                   nullptr},
        // A folder of root's writable by the group root, which has no member but root.
        FolderCase{"OnTheWayRootsGroupOfRootAlone",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       const QString srv = openFolder(base, QStringLiteral("srv"), 0775);
                       EXPECT_EQ(::chown(QFile::encodeName(srv).constData(), 0, 0), 0);
                       return srv + QStringLiteral("/pelmora");
                   },
                   nullptr},
        // The same with a group that has another member (nobody, whose group it is).
        FolderCase{"OnTheWayWritableByAGroupWithOthers",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       const QString srv = openFolder(base, QStringLiteral("srv"), 0775);
                       EXPECT_EQ(::chown(QFile::encodeName(srv).constData(), 0, 65534), 0);
                       return srv + QStringLiteral("/pelmora");
                   },
                   "other users can write to it"},
        // A link of another user's at the name, in root's own folder (root placed it for him).
        FolderCase{"LinkOfAnotherUserAtTheName",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       const QString real = openFolder(base, QStringLiteral("real"), 0755);
                       const QString data = base.path(QStringLiteral("data"));
                       EXPECT_TRUE(QFile::link(real, data));
                       EXPECT_EQ(::lchown(QFile::encodeName(data).constData(), kOtherUid, gid_t(-1)), 0);
                       return data;
                   },
                   "the name is a link of another user (uid 65534)"},
        // Root's own link on a way no one else can change is the administrator's choice.
        FolderCase{"RootsLinkOnTheWay",
                   [](const Base &base, OtherUser &, const SharedScene &) {
                       const QString real = openFolder(base, QStringLiteral("real"), 0755);
                       EXPECT_TRUE(QFile::link(real, base.path(QStringLiteral("alias"))));
                       return base.path(QStringLiteral("alias/data"));
                   },
                   nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs `program` with `args`; the error output when it fails, else empty.
QString runCommand(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
               + QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    return {};
}

// Groups made for a test (real entries of the system's group list), removed again when it ends
// however it ends.
class TestGroups {
public:
    ~TestGroups()
    {
        for (const QString &name : m_names)
            runCommand(QStringLiteral("groupdel"), {name});
    }
    // Adds the group `name` (with the number `gid` shared with another group, when given) with
    // the members `members`; false with `why` when it cannot.
    bool add(const QString &name, const QStringList &members, std::optional<gid_t> gid, QString *why)
    {
        QStringList args;
        if (gid)
            args << QStringLiteral("-o") << QStringLiteral("-g") << QString::number(*gid);
        *why = runCommand(QStringLiteral("groupadd"), args << name);
        if (!why->isEmpty())
            return false;
        m_names << name;
        for (const QString &member : members) {
            *why = runCommand(QStringLiteral("gpasswd"), {QStringLiteral("-a"), member, name});
            if (!why->isEmpty())
                return false;
        }
        return true;
    }

private:
    QStringList m_names;
};

std::optional<gid_t> gidOf(const QString &group)
{
    const std::optional<uint> gid = platform::groupNumber(group);
    return gid ? std::optional<gid_t>(gid_t(*gid)) : std::nullopt;
}

// Run by root: a folder on the way to the data folder that another user can write only through
// its access list (ACL), or through a group that shares its number with the folder's group,
// counts as writable by others. Its mode alone (root:root 0755, or 0775 with a group of root's
// alone) says no one else can.
TEST(InstallDataFolderWritableByOthers, ThroughAnAccessListOrAGroupOfTheSameNumber)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "access lists for other users and groups in the system's list need root";
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        GTEST_SKIP() << "setfacl is not installed (package acl)";
    const struct {
        const char *name;
        const char *entries; // for setfacl -m
        bool refused;
    } cases[] = {
        {"AnotherUser", "u:65534:rwx", true},
        {"AnotherUsersGroup", "g:65534:rwx", true},
        {"TheAdministrator", "u:0:rwx", false},
        {"AnotherUserReadingOnly", "u:65534:r-x", false},
        {"AnotherUserBeyondTheMask", "u:65534:rwx,m::r-x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Base base;
        const QString way = openFolder(base, QStringLiteral("srv"), 0755);
        ASSERT_EQ(runCommand(QStringLiteral("setfacl"), {QStringLiteral("-m"), QLatin1String(c.entries), way}), QString());
        QTemporaryDir etc;
        const QString data = way + QStringLiteral("/pelmora");
        const ToolRun run = runTool({QStringLiteral("--data"), data, QStringLiteral("--machine-config"),
                                     etc.filePath(QStringLiteral("Pelmora.conf"))});
        if (c.refused) {
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_EQ(run.output, QStringLiteral("pelmora_install: Cannot use the data folder %1: %2: a folder on the way to %1: "
                                                 "other users can write to it\n")
                                      .arg(data, way));
            EXPECT_FALSE(QFileInfo::exists(data));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        }
    }

    // A group of root's alone (root its only member) writes the folder on the way; then a second
    // group with the same number and another member (uid nobody) is added.
    const QString stem = QStringLiteral("plm%1").arg(::getpid());
    TestGroups groups;
    QString why;
    if (!groups.add(stem + QStringLiteral("a"), {QStringLiteral("root")}, std::nullopt, &why))
        GTEST_SKIP() << why.toStdString();
    const std::optional<gid_t> gid = gidOf(stem + QStringLiteral("a"));
    ASSERT_TRUE(gid);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "with a second group of the number" : "the group of root alone");
        if (shared && !groups.add(stem + QStringLiteral("b"), {QStringLiteral("nobody")}, gid, &why))
            GTEST_SKIP() << why.toStdString();
        Base base;
        const QString way = openFolder(base, QStringLiteral("srv"), 0775);
        ASSERT_EQ(::chown(QFile::encodeName(way).constData(), 0, *gid), 0);
        QTemporaryDir etc;
        const QString data = way + QStringLiteral("/pelmora");
        const ToolRun run = runTool({QStringLiteral("--data"), data, QStringLiteral("--machine-config"),
                                     etc.filePath(QStringLiteral("Pelmora.conf"))});
        if (shared) {
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("other users can write to it"))) << run.output.toStdString();
            EXPECT_FALSE(QFileInfo::exists(data));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        }
    }
}

// The data folder lies in a folder others can write and is held open by the install steps; the
// other user renames it aside and puts a link to root's folder under its name the moment the
// database's private folder is made. The database and the group change stay in the folder that
// was opened, now under its other name; root's folder behind the link keeps everything.
TEST(InstallDataFolderHeld, SwappedWhileTheDatabaseIsBuilt)
{
    SKIP_WITHOUT_OTHER_USER();
    const PrivateFolderHookGuard unhook;
    SharedScene scene;
    OtherUser other;
    const QString data = scene.sharedPath(QStringLiteral("data"));
    const platform::FolderHandle folder(data, platform::FolderHandle::Check::LinksOnly,
                                        platform::FolderHandle::Create::Missing);
    bool swapped = false;
    platform::setPrivateFolderHookForTesting([&](const QString &location, bool opened) {
        if (opened && !swapped && QFileInfo(location).absolutePath() == data)
            swapped = other.swap(data, scene.victimFolder());
    });
    const Mode victimMode = modeOf(scene.victimFolder());
    EXPECT_TRUE(install::createMeasurementDatabase(folder));
    platform::setPrivateFolderHookForTesting({});
    platform::shareFolderWithGroup(folder, kSharingGid, {install::kDatabaseFileName});

    ASSERT_TRUE(swapped);
    EXPECT_TRUE(QFileInfo(data).isSymLink());
    const QString aside = data + QStringLiteral(".aside");
    EXPECT_NO_THROW(install::checkExistingDatabase(QDir(aside).filePath(install::kDatabaseFileName)));
    EXPECT_EQ(modeOf(aside), (Mode{02770, 0, gid_t(kSharingGid)}));
    EXPECT_EQ(modeOf(QDir(aside).filePath(install::kDatabaseFileName)).mode, mode_t(0660));
    EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
    EXPECT_EQ(modeOf(scene.victimFolder()), victimMode);
}

// The tool with --group against another user of the group who swaps every folder made in the
// data folder the moment it appears: every run ends installed or with the tool's message, and
// nothing outside the data folder changes or is given to the group.
TEST(InstallDataFolderHeld, GroupInstallAgainstARacingUser)
{
    SKIP_WITHOUT_OTHER_USER();
    SharedScene scene(true);
    OtherUser other(kSharingGid);
    QTemporaryDir etc;
    const Mode victimMode = modeOf(scene.victimFolder());
    ASSERT_TRUE(other.watch(scene.shared(), scene.victimFolder()));
    for (int run = 0; run < 4; ++run) {
        const ToolRun tool = runTool({QStringLiteral("--data"), scene.shared(), QStringLiteral("--machine-config"),
                                      etc.filePath(QStringLiteral("Pelmora.conf")), QStringLiteral("--replace"),
                                      QStringLiteral("--group"), QString::number(kSharingGid)});
        if (tool.exitCode == 0) {
            EXPECT_NO_THROW(install::checkExistingDatabase(scene.sharedPath(install::kDatabaseFileName)));
        } else {
            EXPECT_EQ(tool.exitCode, 1);
            EXPECT_TRUE(tool.output.startsWith(QStringLiteral("pelmora_install: Cannot write "))) << tool.output.toStdString();
        }
        EXPECT_TRUE(scene.untouched()) << "run " << run << ": " << scene.snapshot().toStdString();
        EXPECT_EQ(modeOf(scene.victimFolder()), victimMode);
    }
    EXPECT_GE(other.stop(), 1) << "the other user never reached a folder";
    EXPECT_EQ(modeOf(scene.shared()), (Mode{02770, 0, gid_t(kSharingGid)}));
}

// A group that does not exist is refused before the data folder, the database or the machine
// settings file is made.
TEST(InstallGroup, AnUnknownGroupIsRefusedBeforeAnythingIsMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test's folder is handed to root, which needs root";
    Base base;
    const QString data = base.path(QStringLiteral("data"));
    const QString config = base.path(QStringLiteral("etc/Pelmora.conf"));
    const ToolRun run = runTool({QStringLiteral("--data"), data, QStringLiteral("--machine-config"), config,
                                 QStringLiteral("--group"), QStringLiteral("keine-gruppe-pelmora")});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(run.output, QStringLiteral("pelmora_install: there is no group keine-gruppe-pelmora\n"));
    EXPECT_TRUE(folderSnapshot(base.root()).isEmpty());
}

// --- Links of the user's own ----------------------------------------------------------------

// The data folder and the machine settings file through the running user's own links: a data
// folder on another disk named by a link in the home (as PELMORA_DATA=~/daten for
// scripts/run.sh), a settings folder and file named by links. Each leads where it points: the
// database is made there, the settings file there is rewritten and the links stay links. Run
// by root with root's links (the whole path judged), and by a single user (uid nobody) with
// his.
TEST(InstallOwnLinks, TheUsersOwnLinksLeadTheWay)
{
    SKIP_WITHOUT_OTHER_USER();
    for (const bool asRoot : {true, false}) {
        SCOPED_TRACE(asRoot ? "root" : "a single user");
        Base base;
        OtherUser other(kOtherUid);
        const QString home = base.path(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        setMode(home, 0755, asRoot ? 0 : kOtherUid);
        const QString disk = home + QStringLiteral("/disk");
        const QString etc = home + QStringLiteral("/etc");
        const QString daten = home + QStringLiteral("/daten");
        const QString etcLink = home + QStringLiteral("/etc-link");
        const QString config = etcLink + QStringLiteral("/Pelmora.conf");
        if (asRoot) {
            ASSERT_TRUE(QDir().mkpath(disk));
            ASSERT_TRUE(QDir().mkpath(etc));
            ASSERT_TRUE(QFile::link(disk, daten));
            ASSERT_TRUE(QFile::link(etc, etcLink));
            ASSERT_TRUE(QFile::link(etc + QStringLiteral("/real.conf"), config));
            writeBytes(etc + QStringLiteral("/real.conf"), "[Serial]\nPort=1\n");
        } else {
            ASSERT_TRUE(other.mkdir(disk));
            ASSERT_TRUE(other.mkdir(etc));
            ASSERT_TRUE(other.link(disk, daten));
            ASSERT_TRUE(other.link(etc, etcLink));
            ASSERT_TRUE(other.link(etc + QStringLiteral("/real.conf"), config));
        }
        const QStringList args{QStringLiteral("--data"), daten, QStringLiteral("--machine-config"), config};
        ToolRun run;
        if (asRoot) {
            run = runTool(args);
        } else {
            QProcess tool;
            startAsOtherUser(tool, kToolPath, args, kOtherUid);
            ASSERT_TRUE(tool.waitForFinished(120000));
            run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
            run.output = QString::fromLocal8Bit(tool.readAllStandardError() + tool.readAllStandardOutput());
        }
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_NO_THROW(install::checkExistingDatabase(disk + QStringLiteral("/Pelmora.abs")));
        for (const QString &link : {daten, etcLink, config})
            EXPECT_EQ(platform::pathKind(link), platform::PathKind::Link) << link.toStdString();
        const platform::IniFile written =
            platform::IniFile::parse(readBytes(etc + QStringLiteral("/real.conf")), platform::IniEncoding::Utf8);
        EXPECT_EQ(written.readString(QStringLiteral("Software\\Zelvo\\Pelmora"), QStringLiteral("Data")), daten);
        if (asRoot) {
            EXPECT_EQ(written.readString(QStringLiteral("Serial"), QStringLiteral("Port")), QStringLiteral("1"));
        }
    }
}

// --- The machine settings file --------------------------------------------------------------

struct ConfigCase {
    const char *name;
    // Puts something at `config` in the shared data folder; root's secret is there to steal.
    std::function<void(const QString &config, OtherUser &other, const Secret &secret)> prepare;
    const char *refusal; // part of the message, or nullptr when the file is written
};

void PrintTo(const ConfigCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstallMachineConfig : public ::testing::TestWithParam<ConfigCase> {};

// The machine settings file lies in the data folder, as scripts/run.sh puts it. A refused file
// leaves the data folder as it was: no database, no settings file, nothing of root's copied.
TEST_P(InstallMachineConfig, ReadsOnlyARegularFileWithOneName)
{
    SKIP_WITHOUT_OTHER_USER();
    const ConfigCase &c = GetParam();
    SharedScene scene;
    OtherUser other;
    Secret secret;
    const QString config = scene.sharedPath(QStringLiteral("Pelmora.conf"));
    c.prepare(config, other, secret);
    const auto before = contentsOf(scene.shared());

    const ToolRun run = runTool({QStringLiteral("--data"), scene.shared(), QStringLiteral("--machine-config"), config});
    EXPECT_TRUE(secret.untouched());
    EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
    if (c.refusal) {
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("pelmora_install: Cannot read %1: ").arg(config)))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.refusal))) << run.output.toStdString();
        EXPECT_EQ(contentsOf(scene.shared()), before);
    } else {
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(platform::IniFile::parse(readBytes(config), platform::IniEncoding::Utf8)
                      .readString(QStringLiteral("Software\\Zelvo\\Pelmora"), QStringLiteral("Data")),
                  scene.shared());
        EXPECT_FALSE(QFileInfo(config).isSymLink());
        for (const auto &[name, bytes] : contentsOf(scene.shared()).asKeyValueRange())
            EXPECT_FALSE(bytes.contains("Kennwort123")) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallMachineConfig,
    ::testing::Values(
        ConfigCase{"LinkToRootsFile",
                   [](const QString &config, OtherUser &other, const Secret &secret) {
                       EXPECT_TRUE(other.link(secret.file(), config));
                   },
                   "the name is a link"},
        // Another user can make a second name of root's file only where the system lets him;
        // root makes it here in his stead.
        ConfigCase{"HardLinkToRootsFile",
                   [](const QString &config, OtherUser &, const Secret &secret) {
                       EXPECT_EQ(::link(QFile::encodeName(secret.file()).constData(),
                                        QFile::encodeName(config).constData()),
                                 0);
                   },
                   "more than one name"},
        ConfigCase{"Pipe",
                   [](const QString &config, OtherUser &other, const Secret &) { EXPECT_TRUE(other.fifo(config)); },
                   "not a regular file"},
        ConfigCase{"LargerThanASettingsFile",
                   [](const QString &config, OtherUser &, const Secret &) {
                       writeBytes(config, "[Software\\Zelvo\\Pelmora]\n"
                                              + QByteArray(platform::IniFile::kMaxFileSize, ';'));
                   },
                   "larger than"},
        ConfigCase{"Missing", [](const QString &, OtherUser &, const Secret &) {}, nullptr},
        ConfigCase{"LinkToAMissingName",
                   [](const QString &config, OtherUser &other, const Secret &secret) {
                       EXPECT_TRUE(other.link(secret.folder() + QStringLiteral("/missing"), config));
                   },
                   "the name is a link"}),
    [](const auto &info) { return std::string(info.param.name); });

// The folder of the machine settings file is a link another user put into the shared folder,
// leading to root's folder: the file there is not read, and no file is made there.
TEST(InstallMachineConfigFolder, ALinkAtTheFoldersNameIsNotFollowed)
{
    SKIP_WITHOUT_OTHER_USER();
    SharedScene scene;
    OtherUser other;
    Secret secret;
    const QString folder = scene.sharedPath(QStringLiteral("etc"));
    ASSERT_TRUE(other.link(secret.folder(), folder));
    const QString config = folder + QStringLiteral("/secret.conf");
    const auto before = folderSnapshot(scene.shared());
    const ToolRun run = runTool({QStringLiteral("--data"), scene.sharedPath(QStringLiteral("data")),
                                 QStringLiteral("--machine-config"), config});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Cannot read %1: %2: a link on the way to %1 belongs to another user (uid %3)")
                                        .arg(config, folder)
                                        .arg(kOtherUid)))
        << run.output.toStdString();
    EXPECT_EQ(folderSnapshot(scene.shared()), before);
    EXPECT_TRUE(secret.untouched());
    EXPECT_EQ(QDir(secret.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("secret.conf")});
}

// Between reading and writing, the machine settings file in the shared folder becomes a link or
// a second name of root's file: the new file replaces that name and never writes through it.
TEST(InstallMachineConfigFolder, ANamePutAfterReadingIsReplaced)
{
    SKIP_WITHOUT_OTHER_USER();
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "hard link" : "link");
        SharedScene scene;
        OtherUser other;
        Secret secret;
        const QString config = scene.sharedPath(QStringLiteral("Pelmora.conf"));
        writeBytes(config, "[Software\\Zelvo\\Pelmora]\nData=/old\n; kept\n");
        install::MachineConfig machine(config);
        if (hardLink) {
            ASSERT_TRUE(QFile::remove(config));
            ASSERT_EQ(::link(QFile::encodeName(secret.file()).constData(), QFile::encodeName(config).constData()), 0);
        } else {
            ASSERT_TRUE(other.remove(config));
            ASSERT_TRUE(other.link(secret.file(), config));
        }
        machine.write(scene.shared());
        EXPECT_TRUE(secret.untouched());
        EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
        EXPECT_EQ(platform::pathKind(config), platform::PathKind::RegularFile);
        EXPECT_EQ(readBytes(config), QStringLiteral("[Software\\Zelvo\\Pelmora]\nData=%1\n; kept\n").arg(scene.shared()).toUtf8());
    }
}

} // namespace
