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
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileReadError;
using platform::FileWriteError;
using platform::FolderHandle;
using platform::ReadProblem;

// The problem the layer names for `path`, or nothing when it read the file.
std::optional<ReadProblem> readProblem(const QString &path, qint64 limit)
{
    try {
        platform::readWholeFile(path, limit);
        return std::nullopt;
    } catch (const FileReadError &e) {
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
        ReadProblem problem;
    } cases[] = {
        {"missing", 100, ReadProblem::Missing},
        {"file", 9, ReadProblem::TooLarge},
        {"link", 100, ReadProblem::Link},
        {"dangling", 100, ReadProblem::Link},
        {"zero", platform::kAnySize, ReadProblem::Link},
        {"twice", 100, ReadProblem::SeveralNames},
        {"second", 100, ReadProblem::SeveralNames},
        {"fifo", 100, ReadProblem::NotRegularFile},
        {"folder", 100, ReadProblem::NotRegularFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readProblem(at(c.name), c.limit), c.problem);
    }
    EXPECT_EQ(readProblem(QStringLiteral("/dev/null"), 100), ReadProblem::NotRegularFile);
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
    EXPECT_EQ(readProblem(link, platform::kAnySize), ReadProblem::Link);
    EXPECT_EQ(readProblem(pipe, platform::kAnySize), ReadProblem::NotRegularFile);
    // Where hard links to other users' files are allowed, such a link has two names.
    const QString hard = scene.sharedPath(QStringLiteral("hard.csv"));
    ASSERT_EQ(::link(QFile::encodeName(scene.victimFile()).constData(), QFile::encodeName(hard).constData()), 0);
    EXPECT_EQ(readProblem(hard, platform::kAnySize), ReadProblem::SeveralNames);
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
    EXPECT_THROW(platform::ReplacingWriter(dir.filePath(QStringLiteral("folder"))), FileWriteError);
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
    } catch (const FileWriteError &e) {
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
    EXPECT_FALSE(opens(closed + QStringLiteral("/link"), FolderHandle::Check::WholePath, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("link"))) << why.toStdString();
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
    // The caller's choice of folders on the way is taken as it is; a link at the name never.
    EXPECT_TRUE(opens(inOpen, FolderHandle::Check::NameOnly));
    EXPECT_FALSE(opens(closed + QStringLiteral("/link"), FolderHandle::Check::NameOnly));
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
    const FolderHandle folder(path, FolderHandle::Check::NameOnly, FolderHandle::Create::Missing);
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
    EXPECT_THROW(folder.setFileGroupAndMode(QStringLiteral("link"), group, 0666), FileWriteError);
    ASSERT_EQ(::link(QFile::encodeName(elsewhere.filePath(QStringLiteral("Pelmora.abs"))).constData(),
                     QFile::encodeName(aside + QStringLiteral("/hard")).constData()),
              0);
    EXPECT_THROW(folder.setFileGroupAndMode(QStringLiteral("hard"), group, 0666), FileWriteError);
    EXPECT_NE(modeOf(elsewhere.filePath(QStringLiteral("Pelmora.abs"))) & 07777, mode_t(0666));
    EXPECT_EQ(folder.kindOf(QStringLiteral("link")), platform::PathKind::Link);
    EXPECT_EQ(folder.kindOf(QStringLiteral("Pelmora.abs")), platform::PathKind::RegularFile);

    // A private folder made in the handle lands in the folder opened, not behind the link.
    {
        const platform::PrivateFolder build(folder, QStringLiteral("Pelmora.abs"));
        writeBytes(build.filePath(QStringLiteral("new")), "new");
        build.moveOut(QStringLiteral("new"), folder.location() + QStringLiteral("/new"));
    }
    EXPECT_EQ(readBytes(aside + QStringLiteral("/new")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("new"))));
}

} // namespace
