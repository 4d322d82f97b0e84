// The file layer on the real file system: what it reads (only regular files with one name within
// the limit, never through a link, never waiting on a pipe), how it replaces a file, and which
// folders it opens and changes, also when a real second user placed the names.
#include "platform/core/file_layer.h"

#include "tests/support/other_user.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileError;
using platform::FileProblem;
using platform::FolderHandle;

// The problem the layer names for `path`, or nothing when it read the file.
std::optional<FileProblem> readProblem(const QString &path, qint64 limit)
{
    try {
        platform::readWholeFile(path, limit);
        return std::nullopt;
    } catch (const FileError &e) {
        EXPECT_EQ(e.path(), path);
        EXPECT_FALSE(e.reason().isEmpty());
        return e.problem();
    }
}

TEST(FileLayerRead, OnlyARegularFileWithOneNameWithinTheLimit)
{
    QTemporaryDir dir;
    const auto at = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    writeBytes(at("file"), "0123456789");
    writeBytes(at("twice"), "secret");
    ASSERT_TRUE(QFile::link(at("file"), at("link")));
    ASSERT_TRUE(QFile::link(at("gone"), at("dangling")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero")));
    ASSERT_EQ(::link(QFile::encodeName(at("twice")).constData(), QFile::encodeName(at("second")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0); // no writer: a read would wait
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    EXPECT_EQ(platform::readWholeFile(at("file"), 10), QByteArray("0123456789"));
    EXPECT_EQ(platform::readWholeFile(at("file"), platform::kAnySize), QByteArray("0123456789"));
    const struct {
        const char *name;
        qint64 limit;
        FileProblem problem;
    } cases[] = {
        {"missing", 100, FileProblem::Missing},
        {"file", 9, FileProblem::TooLarge},
        {"link", 100, FileProblem::Link},
        {"dangling", 100, FileProblem::Link},
        {"zero", platform::kAnySize, FileProblem::Link},
        {"twice", 100, FileProblem::SeveralNames},
        {"second", 100, FileProblem::SeveralNames},
        {"fifo", 100, FileProblem::NotRegularFile},
        {"folder", 100, FileProblem::NotRegularFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readProblem(at(c.name), c.limit), c.problem);
    }
    EXPECT_EQ(readProblem(QStringLiteral("/dev/null"), 100), FileProblem::NotRegularFile);
}

TEST(FileLayerRead, NamesAnotherUserPlacedAreNotReadThrough)
{
    SKIP_WITHOUT_OTHER_USER();
    SharedScene scene;
    OtherUser other;
    writeBytes(scene.victimFile(), "root only");
    const QString link = scene.sharedPath(QStringLiteral("runs.csv"));
    const QString pipe = scene.sharedPath(QStringLiteral("pipe.csv"));
    ASSERT_TRUE(other.link(scene.victimFile(), link));
    ASSERT_TRUE(other.fifo(pipe));
    EXPECT_EQ(readProblem(link, platform::kAnySize), FileProblem::Link);
    EXPECT_EQ(readProblem(pipe, platform::kAnySize), FileProblem::NotRegularFile);
    // Where hard links to other users' files are allowed, such a link has two names.
    const QString hard = scene.sharedPath(QStringLiteral("hard.csv"));
    ASSERT_EQ(::link(QFile::encodeName(scene.victimFile()).constData(), QFile::encodeName(hard).constData()), 0);
    EXPECT_EQ(readProblem(hard, platform::kAnySize), FileProblem::SeveralNames);
    ASSERT_EQ(::unlink(QFile::encodeName(hard).constData()), 0);
}

TEST(ReplacingWriter, ALinkAtTheTargetIsReplacedAndAnUncommittedFileLeavesNothing)
{
    QTemporaryDir dir, elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    writeBytes(victim, "keep");
    const QString target = dir.filePath(QStringLiteral("list.csv"));
    ASSERT_TRUE(QFile::link(victim, target));
    {
        platform::ReplacingWriter writer(target);
        writer.write("half", 4);
    }
    EXPECT_EQ(QFileInfo(target).symLinkTarget(), victim);
    EXPECT_EQ(folderSnapshot(dir.path()).size(), 1);
    {
        platform::ReplacingWriter writer(target);
        writer.write("new", 3);
        writer.commit();
    }
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readBytes(target), QByteArray("new"));
    EXPECT_EQ(readBytes(victim), QByteArray("keep"));
    EXPECT_EQ(folderSnapshot(dir.path()).size(), 1);
    // A link to a missing name elsewhere creates nothing there.
    const QString toMissing = dir.filePath(QStringLiteral("other.csv"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("new")), toMissing));
    platform::ReplacingWriter writer(toMissing);
    writer.write("x", 1);
    writer.commit();
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("victim")});
    // A folder of that name is not replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    EXPECT_THROW(platform::ReplacingWriter(dir.filePath(QStringLiteral("folder"))), FileError);
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode;
}

// Whether FolderHandle accepted `path` with `check`; the refusal's message through `why`.
bool opens(const QString &path, FolderHandle::Check check, QString *why = nullptr)
{
    try {
        FolderHandle folder(path, check);
        return true;
    } catch (const FileError &e) {
        if (why)
            *why = e.path() + QStringLiteral(": ") + e.reason();
        return false;
    }
}

TEST(FolderHandle, TheWholePathMustBeTheAdministratorsOrTheUsersAndClosedToOthers)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    const auto make = [&](const QString &name, mode_t mode) {
        const QString path = base + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    const QString open = make(QStringLiteral("open"), 0777);
    const QString sticky = make(QStringLiteral("sticky"), 01777);
    const QString closed = make(QStringLiteral("closed"), 0755);
    const QString inOpen = make(QStringLiteral("open/data"), 0755);
    const QString inSticky = make(QStringLiteral("sticky/data"), 0755);
    const QString inClosed = make(QStringLiteral("closed/data"), 02770);
    ASSERT_TRUE(QFile::link(inClosed, closed + QStringLiteral("/link")));

    QString why;
    EXPECT_TRUE(opens(inClosed, FolderHandle::Check::WholePath, &why)) << why.toStdString();
    EXPECT_TRUE(opens(inSticky, FolderHandle::Check::WholePath, &why)) << why.toStdString();
    EXPECT_FALSE(opens(inOpen, FolderHandle::Check::WholePath, &why));
    EXPECT_TRUE(why.startsWith(open + QStringLiteral(":"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("other users can write"))) << why.toStdString();
    // The user's own link at the folder's name leads where it points, judged the same way.
    EXPECT_TRUE(opens(closed + QStringLiteral("/link"), FolderHandle::Check::WholePath, &why)) << why.toStdString();
    // A link on the way is followed only where it lies in a trusted folder and is the
    // administrator's or the user's: its target is judged like every other folder.
    ASSERT_TRUE(QFile::link(closed, base + QStringLiteral("/via")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../closed"), open + QStringLiteral("/hop")));
    EXPECT_TRUE(opens(base + QStringLiteral("/via/data"), FolderHandle::Check::WholePath, &why)) << why.toStdString();
    EXPECT_FALSE(opens(open + QStringLiteral("/hop/data"), FolderHandle::Check::WholePath, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("other users can write"))) << why.toStdString();
    if (::geteuid() == 0) {
        const QString foreign = base + QStringLiteral("/foreign");
        ASSERT_TRUE(QFile::link(closed, foreign));
        ASSERT_EQ(::lchown(QFile::encodeName(foreign).constData(), kOtherUid, gid_t(-1)), 0);
        EXPECT_FALSE(opens(foreign + QStringLiteral("/data"), FolderHandle::Check::WholePath, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("belongs to another user"))) << why.toStdString();
    }
    // The caller's choice of folders on the way is taken as it is, and so are its own links.
    EXPECT_TRUE(opens(inOpen, FolderHandle::Check::LinksOnly));
    EXPECT_TRUE(opens(closed + QStringLiteral("/link"), FolderHandle::Check::LinksOnly));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(inClosed).constData(), kOtherUid, gid_t(-1)), 0);
        EXPECT_FALSE(opens(inClosed, FolderHandle::Check::WholePath, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("another user"))) << why.toStdString();
    }
}

TEST(FolderHandle, MakesMissingFoldersAndChangesFilesOnlyThroughItsDescriptor)
{
    QTemporaryDir dir, elsewhere;
    const QString path = dir.filePath(QStringLiteral("a/b/data"));
    const FolderHandle folder(path, FolderHandle::Check::LinksOnly, FolderHandle::Create::Missing);
    EXPECT_TRUE(S_ISDIR(modeOf(path)));
    EXPECT_EQ(folder.location(), path);

    // Renamed aside and replaced by a link: the handle still works on the folder it opened.
    ASSERT_TRUE(QDir().rename(path, dir.filePath(QStringLiteral("a/b/aside"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), path));
    const QString aside = dir.filePath(QStringLiteral("a/b/aside"));
    writeBytes(aside + QStringLiteral("/Pelmora.abs"), "db");
    writeBytes(elsewhere.filePath(QStringLiteral("Pelmora.abs")), "victim");
    const uint group = uint(::getegid());
    EXPECT_TRUE(folder.setFileGroupAndMode(QStringLiteral("Pelmora.abs"), group, 0640));
    EXPECT_EQ(modeOf(aside + QStringLiteral("/Pelmora.abs")) & 07777, mode_t(0640));
    EXPECT_NE(modeOf(elsewhere.filePath(QStringLiteral("Pelmora.abs"))) & 07777, mode_t(0640));
    folder.setGroupAndMode(group, 0750);
    EXPECT_EQ(modeOf(aside) & 07777, mode_t(0750));
    EXPECT_EQ(modeOf(elsewhere.path()) & 07777, mode_t(0700));

    // A missing file is passed over; a link or a file with two names is refused, never followed.
    EXPECT_FALSE(folder.setFileGroupAndMode(QStringLiteral("missing"), group, 0660));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("Pelmora.abs")), aside + QStringLiteral("/link")));
    EXPECT_THROW(folder.setFileGroupAndMode(QStringLiteral("link"), group, 0666), FileError);
    ASSERT_EQ(::link(QFile::encodeName(elsewhere.filePath(QStringLiteral("Pelmora.abs"))).constData(),
                     QFile::encodeName(aside + QStringLiteral("/hard")).constData()),
              0);
    EXPECT_THROW(folder.setFileGroupAndMode(QStringLiteral("hard"), group, 0666), FileError);
    EXPECT_NE(modeOf(elsewhere.filePath(QStringLiteral("Pelmora.abs"))) & 07777, mode_t(0666));
    EXPECT_EQ(folder.kindOf(QStringLiteral("link")), platform::PathKind::Link);
    EXPECT_EQ(folder.kindOf(QStringLiteral("Pelmora.abs")), platform::PathKind::RegularFile);
    EXPECT_EQ(folder.kindOf(QStringLiteral("missing")), platform::PathKind::Missing);

    // Read, made, looked at and removed in the folder opened, not behind the link at its name.
    EXPECT_EQ(folder.readWholeFile(QStringLiteral("Pelmora.abs"), 100), QByteArray("db"));
    EXPECT_THROW(folder.readWholeFile(QStringLiteral("link"), 100), FileError);
    folder.createFile(QStringLiteral("made"))->write("made");
    EXPECT_EQ(readBytes(aside + QStringLiteral("/made")), QByteArray("made"));
    EXPECT_THROW(folder.createFile(QStringLiteral("made")), FileError);
    ASSERT_TRUE(QDir(aside).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(folder.kindOf(QStringLiteral("sub")), platform::PathKind::Folder);
    EXPECT_FALSE(folder.remove(QStringLiteral("sub")));
    EXPECT_TRUE(folder.remove(QStringLiteral("made")));
    EXPECT_TRUE(folder.remove(QStringLiteral("link")));
    EXPECT_FALSE(QFileInfo::exists(aside + QStringLiteral("/made")));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("Pelmora.abs"))));
    EXPECT_EQ(platform::pathKind(aside + QStringLiteral("/sub")), platform::PathKind::Folder);

    // A private folder made in the handle lands in the folder opened, not behind the link.
    {
        const platform::PrivateFolder build(folder, QStringLiteral("Pelmora.abs"));
        writeBytes(build.filePath(QStringLiteral("new")), "new");
        build.moveOut(QStringLiteral("new"), folder.location() + QStringLiteral("/new"));
    }
    EXPECT_EQ(readBytes(aside + QStringLiteral("/new")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("new"))));
}

// Each road tells a refusal on the way as its callers' messages expect: a read names the file
// asked for and leads with where the walk stopped (a missing name on the way is the file
// missing); a write names what was asked for and leads with where it stopped only when that
// is elsewhere; a folder opened as it is asked for names where it stopped.
TEST(FileLayerRefusals, AreToldAboutThePathAskedForAsEachRoadTellsThem)
{
    QTemporaryDir dir;
    const QString b = dir.path();
    writeBytes(b + QStringLiteral("/file"), "x");
    ASSERT_TRUE(QDir(b).mkdir(QStringLiteral("open")));
    ASSERT_EQ(::chmod(QFile::encodeName(b + QStringLiteral("/open")).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(b + QStringLiteral("/file"), b + QStringLiteral("/open/link")));
    const auto whatOf = [](const std::function<void()> &step) {
        try {
            step();
            return QStringLiteral("went on");
        } catch (const FileError &e) {
            return QString::fromStdString(e.what());
        }
    };
    const QString missing = b + QStringLiteral("/missing");
    const QString noSuch = QStringLiteral(": No such file or directory");
    const struct {
        const char *road;
        std::function<void()> step;
        QString said;
    } cases[] = {
        {"read, a folder missing on the way", [&] { platform::readWholeFile(missing + "/a.txt", 100); },
         "Cannot read " + missing + "/a.txt: the file does not exist"},
        {"read, a file on the way", [&] { platform::openForReading(b + "/file/a.txt", 100); },
         "Cannot read " + b + "/file/a.txt: the file does not exist"},
        {"read, a link at the name in a folder others can write",
         [&] { platform::readWholeFile(b + "/open/link", 100, platform::NameLink::FollowOwn); },
         "Cannot read " + b + "/open/link: " + b + "/open/link: the name is a link in a folder other users can write"},
        {"copy of a missing file",
         [&] { platform::copyRegularFile(missing, *platform::PrivateFolder::inTemporaryFolder(), QStringLiteral("c")); },
         "Cannot read " + missing + ": the file does not exist"},
        {"private folder in a missing folder", [&] { platform::PrivateFolder folder(missing); },
         "Cannot write " + missing + noSuch},
        {"private folder below a missing folder", [&] { platform::PrivateFolder folder(missing + "/sub"); },
         "Cannot write " + missing + "/sub: " + missing + noSuch},
        {"move out into a missing folder",
         [&] {
             const auto from = platform::PrivateFolder::inTemporaryFolder();
             from->createFile(QStringLiteral("x")).reset();
             from->moveOut(QStringLiteral("x"), missing + "/x");
         },
         "Cannot write " + missing + "/x: " + missing + noSuch},
        {"folder below a missing folder", [&] { FolderHandle folder(missing + "/sub", FolderHandle::Check::LinksOnly); },
         "Cannot write " + missing + noSuch},
        {"replacing in a missing folder", [&] { platform::writeFileReplacing(missing + "/a.txt", "x"); },
         "Cannot write " + missing + noSuch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        EXPECT_EQ(whatOf(c.step), c.said);
    }
}

// --- Links on the way ---------------------------------------------------------------------------

// What the layer does with a path; empty when it went on, else what it said (the refusal).
struct PathUse {
    const char *name;
    std::function<QString(const QString &folder)> use; // `folder`: where the user's folder was
};

QString refusalOf(const std::function<void()> &step)
{
    try {
        step();
        return {};
    } catch (const FileError &e) {
        return e.doing() == FileError::Doing::Reading ? e.path() + QStringLiteral(": ") + e.reason()
                                                      : QString::fromStdString(e.what());
    }
}

// Every road of the layer that takes a path: reading (CSV files, the Ruxa database, an
// exchange file to import), replacing (settings, exports, chart picture), a private folder in
// the chosen folder, a new file, removing, looking, and opening folders.
const QList<PathUse> &pathUses()
{
    static const QList<PathUse> uses = {
        {"read", [](const QString &f) { return refusalOf([&] { platform::readWholeFile(f + "/a.txt", platform::kAnySize); }); }},
        {"openForReading", [](const QString &f) { return refusalOf([&] { platform::openForReading(f + "/a.txt", 100); }); }},
        {"copy", [](const QString &f) {
             const auto into = platform::PrivateFolder::inTemporaryFolder();
             return refusalOf([&] { platform::copyRegularFile(f + "/a.txt", *into, QStringLiteral("copy")); });
         }},
        {"replaceExisting", [](const QString &f) { return refusalOf([&] { platform::writeFileReplacing(f + "/a.txt", "other's"); }); }},
        {"replaceNew", [](const QString &f) { return refusalOf([&] { platform::writeFileReplacing(f + "/new.csv", "other's"); }); }},
        {"privateFolder", [](const QString &f) { return refusalOf([&] { platform::PrivateFolder folder(f); }); }},
        {"moveOut", [](const QString &f) {
             const auto from = platform::PrivateFolder::inTemporaryFolder();
             from->createFile(QStringLiteral("x")).reset();
             return refusalOf([&] { from->moveOut(QStringLiteral("x"), f + "/x"); });
         }},
        {"createFile", [](const QString &f) {
             return refusalOf([&] {
                 const auto held = FolderHandle::forFile(f + "/new", FolderHandle::Check::LinksOnly, platform::NameLink::Refuse);
                 held.folder->createFile(held.name, f + "/new");
             });
         }},
        {"folderHandle", [](const QString &f) { return refusalOf([&] { FolderHandle folder(f, FolderHandle::Check::LinksOnly); }); }},
        {"folderHandleCreate", [](const QString &f) {
             return refusalOf([&] { FolderHandle folder(f + "/made", FolderHandle::Check::LinksOnly, FolderHandle::Create::Missing); });
         }},
        {"forFile", [](const QString &f) {
             return refusalOf([&] { FolderHandle::forFile(f + "/a.txt", FolderHandle::Check::LinksOnly, platform::NameLink::FollowOwn); });
         }},
        {"remove", [](const QString &f) {
             return platform::removeFile(f + "/a.txt") ? QString() : QStringLiteral("not removed (%1)").arg(f);
         }},
        {"pathKind", [](const QString &f) {
             return platform::pathKind(f + "/a.txt") == platform::PathKind::Link ? QStringLiteral("a link (%1)").arg(f) : QString();
         }},
    };
    return uses;
}

// How another user turns the user's folder `work` in a shared folder open to all (no sticky
// bit) into a way to root's folder; returns the folder the user then names, and through
// `link` the link that must be named in the refusal.
struct Placing {
    const char *name;
    std::function<QString(OtherUser &other, const SharedScene &scene, const QString &work, QString *link)> place;
};

// Run by root: every road refuses another user's link on the way, naming it, and nothing of
// root's folder behind it is read, made, replaced or removed (the exports would have landed
// there as root's files, the imports would have read root's rows).
TEST(FileLayerLinksOnTheWay, AnotherUsersLinkIsNeverFollowed)
{
    SKIP_WITHOUT_OTHER_USER();
    const Placing placings[] = {
        // Renamed aside and replaced by a link before the dialog opens.
        {"LinkAtTheFoldersName",
         [](OtherUser &other, const SharedScene &scene, const QString &work, QString *link) {
             EXPECT_TRUE(other.swap(work, scene.victimFolder()));
             *link = work;
             return work;
         }},
        // Swapped the moment the dialog first looks into the folder.
        {"SwappedWhenFirstLookedInto",
         [](OtherUser &other, const SharedScene &scene, const QString &work, QString *link) {
             EXPECT_TRUE(other.swapWhenOpened(work, scene.victimFolder()));
             EXPECT_FALSE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
             EXPECT_EQ(other.stop(), 1);
             *link = work;
             return work;
         }},
        // The other user's own folder in place of the user's, holding a link of theirs (which
        // the kernel's protected_symlinks would follow: its owner owns the folder).
        {"LinkInTheirFolderPutInPlace",
         [](OtherUser &other, const SharedScene &scene, const QString &work, QString *link) {
             EXPECT_TRUE(other.swap(work, scene.victimFolder()));
             EXPECT_TRUE(other.remove(work));
             EXPECT_TRUE(other.mkdir(work));
             *link = work + QStringLiteral("/sub");
             EXPECT_TRUE(other.link(scene.victimFolder(), *link));
             return *link;
         }},
        // A relative link: the same, by way of "..".
        {"RelativeLinkAtTheFoldersName",
         [](OtherUser &other, const SharedScene &scene, const QString &work, QString *link) {
             EXPECT_TRUE(other.swap(work, QDir(scene.shared()).relativeFilePath(scene.victimFolder())));
             *link = work;
             return work;
         }},
    };
    for (const Placing &placing : placings) {
        for (const PathUse &use : pathUses()) {
            SCOPED_TRACE(std::string(placing.name) + " / " + use.name);
            SharedScene scene;
            OtherUser other;
            const QString work = scene.sharedPath(QStringLiteral("work"));
            ASSERT_TRUE(QDir().mkdir(work));
            writeBytes(work + QStringLiteral("/a.txt"), "the user's");
            QString link;
            const QString folder = placing.place(other, scene, work, &link);
            const QString refusal = use.use(folder);
            EXPECT_FALSE(refusal.isEmpty()) << "went through " << folder.toStdString();
            EXPECT_TRUE(refusal.contains(link)) << refusal.toStdString();
            if (QByteArray(use.name) != "remove" && QByteArray(use.name) != "pathKind") {
                EXPECT_TRUE(refusal.contains(QStringLiteral("another user (uid %1)").arg(kOtherUid))) << refusal.toStdString();
            }
            EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
        }
    }
}

// Sets fs.protected_hardlinks to 0 (other users may give root's files a second name) while it
// lives, and back to what it was. The setting is the machine's: two tests (or two runs) that set
// it side by side would take each other's 0 for the value to restore, so each holds an exclusive
// lock on the setting's file for as long as it has changed it.
class UnprotectedHardLinks {
public:
    UnprotectedHardLinks()
    {
        m_lock = ::open(kPath, O_RDONLY | O_CLOEXEC);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0)
            return;
        m_before = readBytes(kPath).trimmed();
        QFile file(kPath);
        m_set = !m_before.isEmpty() && file.open(QIODevice::WriteOnly) && file.write("0\n") == 2;
    }
    ~UnprotectedHardLinks()
    {
        QFile file(kPath);
        if (m_set && !(file.open(QIODevice::WriteOnly) && file.write(m_before + '\n') == m_before.size() + 1))
            ADD_FAILURE() << "fs.protected_hardlinks not restored to " << m_before.toStdString();
        if (m_lock >= 0)
            ::close(m_lock); // the lock goes with it
    }
    UnprotectedHardLinks(const UnprotectedHardLinks &) = delete;
    UnprotectedHardLinks &operator=(const UnprotectedHardLinks &) = delete;
    // Empty when it is set, else why not.
    QString unavailable() const
    {
        return m_set ? QString() : QStringLiteral("%1 cannot be written").arg(QLatin1String(kPath));
    }

private:
    static constexpr const char *kPath = "/proc/sys/fs/protected_hardlinks";
    int m_lock = -1;
    QByteArray m_before;
    bool m_set = false;
};

// The two ways another user puts a link of root's into the way without owning it: renamed there
// from a folder others can write, or given a second name where the system lets users hard-link
// others' files (fs.protected_hardlinks set to 0 for the test).
enum class Placed { Renamed, HardLinked };

class RootLinkPlacedByAnotherUser : public ::testing::TestWithParam<Placed> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_OTHER_USER();
        if (GetParam() == Placed::HardLinked) {
            m_unprotected.emplace();
            if (!m_unprotected->unavailable().isEmpty())
                GTEST_SKIP() << m_unprotected->unavailable().toStdString();
        }
    }

    std::optional<UnprotectedHardLinks> m_unprotected;
};

INSTANTIATE_TEST_SUITE_P(Placed, RootLinkPlacedByAnotherUser, ::testing::Values(Placed::Renamed, Placed::HardLinked),
                         [](const ::testing::TestParamInfo<Placed> &info) {
                             return std::string(info.param == Placed::HardLinked ? "HardLinked" : "Renamed");
                         });

// Run by root: a link of root's own that another user put into the way without owning it is
// not followed, naming it and why. Root once made `docs` -> its own folder in the shared
// folder (open to all, no sticky bit); the other user renames the user's `work` aside and
// `docs` to `work`. Or, where hard links to other users' files are allowed, the other user
// gives a link of root's in root's own folder a second name at `work`, here in a sticky folder
// whose owner (root) owns the link, where only its second name shows that someone else put it.
TEST_P(RootLinkPlacedByAnotherUser, OnTheWayIsNotFollowed)
{
    const bool hardLink = GetParam() == Placed::HardLinked;
    QTemporaryDir rootOnly;
    ASSERT_EQ(::chmod(QFile::encodeName(rootOnly.path()).constData(), 0755), 0);
    for (const PathUse &use : pathUses()) {
        SCOPED_TRACE(use.name);
        SharedScene scene;
        OtherUser other;
        const QString work = scene.sharedPath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkdir(work));
        writeBytes(work + QStringLiteral("/a.txt"), "the user's");
        ASSERT_TRUE(other.rename(work, work + QStringLiteral(".aside")));
        if (hardLink) {
            ASSERT_EQ(::chmod(QFile::encodeName(scene.shared()).constData(), 01777), 0);
            const QString docs = rootOnly.filePath(QStringLiteral("docs"));
            QFile::remove(docs);
            ASSERT_TRUE(QFile::link(scene.victimFolder(), docs));
            ASSERT_TRUE(other.hardLink(docs, work));
        } else {
            const QString docs = scene.sharedPath(QStringLiteral("docs"));
            ASSERT_TRUE(QFile::link(scene.victimFolder(), docs));
            ASSERT_TRUE(other.rename(docs, work));
        }
        const QString refusal = use.use(work);
        EXPECT_FALSE(refusal.isEmpty()) << "went through " << work.toStdString();
        EXPECT_TRUE(refusal.contains(work)) << refusal.toStdString();
        if (QByteArray(use.name) != "remove" && QByteArray(use.name) != "pathKind") {
            EXPECT_TRUE(refusal.contains(hardLink ? QStringLiteral("more than one name (a hard link)")
                                                  : QStringLiteral("in a folder other users can write")))
                << refusal.toStdString();
        }
        EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
    }
}


// Run by root: the same at a file's name where the layer follows the user's own link (a file
// the administrator set up): root's link put by the other user into a folder of theirs that no
// one else can write, renamed there or as a second name, is not read through.
TEST_P(RootLinkPlacedByAnotherUser, AtTheNameIsNotFollowed)
{
    const bool hardLink = GetParam() == Placed::HardLinked;
    SharedScene scene;
    OtherUser other;
    writeBytes(scene.victimFile(), "root only");
    const QString theirs = scene.sharedPath(QStringLiteral("theirs"));
    ASSERT_TRUE(other.mkdir(theirs));
    const QString config = theirs + QStringLiteral("/Pelmora.conf");
    const QString made = hardLink ? scene.victimFolder() + QStringLiteral("/link.conf")
                                  : scene.sharedPath(QStringLiteral("link.conf"));
    ASSERT_TRUE(QFile::link(scene.victimFile(), made));
    if (hardLink) {
        // The victim folder is root's alone; the other user passes through to reach the link.
        ASSERT_EQ(::chmod(QFile::encodeName(scene.victimFolder()).constData(), 0711), 0);
        ASSERT_TRUE(other.hardLink(made, config));
        ASSERT_EQ(::unlink(QFile::encodeName(made).constData()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(scene.victimFolder()).constData(), 0700), 0);
        ASSERT_TRUE(other.hardLink(config, theirs + QStringLiteral("/second.conf")));
    } else {
        ASSERT_TRUE(other.rename(made, config));
    }
    try {
        platform::readWholeFile(config, 100, platform::NameLink::FollowOwn);
        ADD_FAILURE() << "read through root's link another user put there";
    } catch (const FileError &e) {
        EXPECT_EQ(e.problem(), FileProblem::Link);
        EXPECT_TRUE(e.reason().startsWith(config + QStringLiteral(": "))) << e.reason().toStdString();
        EXPECT_TRUE(e.reason().contains(hardLink ? QStringLiteral("the name is a link with more than one name")
                                                 : QStringLiteral("the name is a link in a folder of another user (uid %1)")
                                                       .arg(kOtherUid)))
            << e.reason().toStdString();
    }
}

// Links that no one but their owner, the user and the administrator can have put where they
// lie are followed: the user's own link in the user's own folder; run by root, root's link in a
// folder only root can write, root's link in root's sticky folder (as in /tmp), and the user's
// link in a sticky folder of another user's.
TEST(FileLayerLinksOnTheWay, LinksNoOneElseCanHavePutThereAreFollowed)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/real")));
    writeBytes(base + QStringLiteral("/real/a.txt"), "mine");
    const bool root = ::geteuid() == 0;
    const struct {
        const char *name;
        mode_t mode;
        uid_t owner; // the folder's; the link is the user's
        bool needsRoot;
    } cases[] = {
        {"own", 0700, ::geteuid(), false},
        {"ownSticky", 01777, ::geteuid(), false},
        {"othersSticky", 01777, kOtherUid, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        const QString folder = base + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(base + QStringLiteral("/real"), folder + QStringLiteral("/way")));
        if (c.owner != ::geteuid()) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.owner, gid_t(-1)), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        const QString way = folder + QStringLiteral("/way");
        EXPECT_EQ(platform::readWholeFile(way + QStringLiteral("/a.txt"), 100), QByteArray("mine"));
        EXPECT_NO_THROW(platform::writeFileReplacing(way + QStringLiteral("/b.txt"), c.name));
        EXPECT_EQ(readBytes(base + QStringLiteral("/real/b.txt")), QByteArray(c.name));
        QString why;
        EXPECT_TRUE(opens(way, FolderHandle::Check::LinksOnly, &why)) << why.toStdString();
    }
    // The system's own links on the way (root's, in root's folders) lead on.
    EXPECT_NO_THROW(FolderHandle(QStringLiteral("/proc/self/cwd"), FolderHandle::Check::LinksOnly));
}

// A real folder of another user put in place of the user's leads nowhere else: it is used as
// it is (root may write in it), and root's own folders stay untouched.
TEST(FileLayerLinksOnTheWay, AnotherUsersRealFolderInPlaceIsNoWayOutside)
{
    SKIP_WITHOUT_OTHER_USER();
    SharedScene scene;
    OtherUser other;
    const QString work = scene.sharedPath(QStringLiteral("work"));
    ASSERT_TRUE(other.mkdir(work));
    platform::writeFileReplacing(work + QStringLiteral("/list.csv"), "rows");
    EXPECT_EQ(platform::readWholeFile(work + QStringLiteral("/list.csv"), 100), QByteArray("rows"));
    EXPECT_NO_THROW(FolderHandle(work, FolderHandle::Check::LinksOnly));
    EXPECT_TRUE(scene.untouched());
}

// The user's own links lead where they point, on the way and at a folder's name (a data folder
// on another disk, a settings folder through a link); a link chain that never ends does not.
TEST(FileLayerLinksOnTheWay, TheUsersOwnLinksAreFollowed)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    const auto at = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    ASSERT_TRUE(QDir().mkpath(at("disk/daten")));
    writeBytes(at("disk/daten/a.txt"), "mine");
    ASSERT_TRUE(QFile::link(at("disk/daten"), at("daten")));
    ASSERT_TRUE(QFile::link(QStringLiteral("disk/daten"), at("relative")));
    ASSERT_TRUE(QFile::link(at("loop2"), at("loop1")));
    ASSERT_TRUE(QFile::link(at("loop1"), at("loop2")));

    for (const char *way : {"daten", "relative"}) {
        SCOPED_TRACE(way);
        const QString folder = at(way);
        EXPECT_EQ(platform::readWholeFile(folder + QStringLiteral("/a.txt"), 100), QByteArray("mine"));
        platform::writeFileReplacing(folder + QStringLiteral("/b.txt"), "new");
        EXPECT_EQ(readBytes(at("disk/daten/b.txt")), QByteArray("new"));
        const FolderHandle held(folder, FolderHandle::Check::LinksOnly);
        EXPECT_EQ(held.location(), folder);
        EXPECT_EQ(held.kindOf(QStringLiteral("a.txt")), platform::PathKind::RegularFile);
        QString why;
        EXPECT_TRUE(opens(folder, FolderHandle::Check::WholePath, &why)) << why.toStdString();
        EXPECT_EQ(platform::pathKind(folder + QStringLiteral("/a.txt")), platform::PathKind::RegularFile);
    }
    EXPECT_FALSE(QFileInfo(at("daten")).symLinkTarget().isEmpty()); // still the link
    QString why;
    EXPECT_FALSE(opens(at("loop1"), FolderHandle::Check::LinksOnly, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("cannot be followed"))) << why.toStdString();

    // At a file's name the user's own link is followed only when asked (a file the user set up)
    // and only in a folder no one else can write; a file a user picks is never read through one.
    ASSERT_TRUE(QFile::link(at("disk/daten/a.txt"), at("settings.conf")));
    const auto held = FolderHandle::forFile(at("settings.conf"), FolderHandle::Check::LinksOnly, platform::NameLink::FollowOwn);
    EXPECT_EQ(held.folder->location(), at("disk/daten"));
    EXPECT_EQ(held.name, QStringLiteral("a.txt"));
    EXPECT_EQ(platform::readWholeFile(at("settings.conf"), 100, platform::NameLink::FollowOwn), QByteArray("mine"));
    EXPECT_EQ(readProblem(at("settings.conf"), 100), FileProblem::Link);
    ASSERT_TRUE(QDir().mkdir(at("open")));
    ASSERT_EQ(::chmod(QFile::encodeName(at("open")).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(at("disk/daten/a.txt"), at("open/settings.conf")));
    try {
        platform::readWholeFile(at("open/settings.conf"), 100, platform::NameLink::FollowOwn);
        ADD_FAILURE() << "read through a link in a folder open to all";
    } catch (const FileError &e) {
        EXPECT_EQ(e.problem(), FileProblem::Link);
        EXPECT_TRUE(e.reason().contains(QStringLiteral("other users can write"))) << e.reason().toStdString();
    }
}

// Run by root: another user's link at a folder's own name is refused, naming the link and its
// owner; a group-writable folder on the way counts as its owner's only when the group has no
// member but the owner (as with root:root 0775 on Debian), else it is open to the group.
TEST(FolderHandle, TheOwnerRuleAtTheNameAndGroupsOfTheOwnerAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners and groups needs root";
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    const auto make = [&](const QString &name, gid_t group, mode_t mode) {
        const QString path = base + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/data")));
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 0, group), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path + QStringLiteral("/data");
    };
    QString why;
    // The group root has no member but root.
    EXPECT_TRUE(opens(make(QStringLiteral("srv"), 0, 0775), FolderHandle::Check::WholePath, &why)) << why.toStdString();
    // nobody's group (nobody is a member) and a group without any member are not root's alone.
    EXPECT_FALSE(opens(make(QStringLiteral("nogroup"), 65534, 0775), FolderHandle::Check::WholePath, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("other users can write"))) << why.toStdString();

    const QString foreign = base + QStringLiteral("/foreign");
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/srv/data"), foreign));
    ASSERT_EQ(::lchown(QFile::encodeName(foreign).constData(), kOtherUid, gid_t(-1)), 0);
    for (const auto check : {FolderHandle::Check::LinksOnly, FolderHandle::Check::WholePath}) {
        EXPECT_FALSE(opens(foreign, check, &why));
        EXPECT_TRUE(why.startsWith(foreign + QStringLiteral(": "))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("another user (uid %1)").arg(kOtherUid))) << why.toStdString();
    }
}

// Run by root: a folder whose access list lets another user write counts as writable by
// others, for a link in it as for a folder on the way: root's link there is not followed, on
// the way or at a file's name, though the folder's mode (root:root, group root) says only root
// can write it.
TEST(FileLayerLinksOnTheWay, AFolderAnotherUserCanWriteThroughItsAccessList)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "an access list entry for another user needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        GTEST_SKIP() << "setfacl is not installed (package acl)";
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/real")));
    writeBytes(base + QStringLiteral("/real/a.txt"), "root's");
    const QString folder = base + QStringLiteral("/acl");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/real"), folder + QStringLiteral("/way")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/real/a.txt"), folder + QStringLiteral("/a.conf")));
    EXPECT_EQ(platform::readWholeFile(folder + QStringLiteral("/way/a.txt"), 100), QByteArray("root's"));
    EXPECT_EQ(platform::readWholeFile(folder + QStringLiteral("/a.conf"), 100, platform::NameLink::FollowOwn),
              QByteArray("root's"));

    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:%1:rwx").arg(kOtherUid), folder});
    ASSERT_TRUE(setfacl.waitForFinished(30000));
    ASSERT_EQ(setfacl.exitCode(), 0) << setfacl.readAllStandardError().toStdString();
    const struct {
        QString path;
        platform::NameLink atName;
        QString reason;
    } cases[] = {
        {folder + QStringLiteral("/way/a.txt"), platform::NameLink::Refuse,
         QStringLiteral("a link on the way to %1/way/a.txt lies in a folder other users can write").arg(folder)},
        {folder + QStringLiteral("/a.conf"), platform::NameLink::FollowOwn,
         QStringLiteral("the name is a link in a folder other users can write")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            platform::readWholeFile(c.path, 100, c.atName);
            ADD_FAILURE() << "read through root's link in a folder another user can write";
        } catch (const FileError &e) {
            EXPECT_EQ(e.problem(), FileProblem::Link);
            EXPECT_TRUE(e.reason().contains(c.reason)) << e.reason().toStdString();
        }
    }
}

} // namespace
