// Private build folders and whole-file replacement on the real file system: folders only the
// user can enter and that go on every path, names never re-used or followed, links at a target
// replaced rather than written through, new files following the umask.
#include "platform/core/file_layer.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include "tests/support/private_mount.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using platform::FileError;
using platform::PrivateFolder;

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A new file made in the folder the walk to `path` holds.
std::unique_ptr<QFile> createNewFile(const QString &path)
{
    const auto held = platform::FolderHandle::forFile(path, platform::FolderHandle::Check::LinksOnly,
                                                      platform::NameLink::Refuse);
    return held.folder->createFile(held.name, path);
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

TEST(PrivateFolder, IsTheUsersAloneAndGoesOnEveryPath)
{
    QTemporaryDir dir;
    QString made;
    {
        const PrivateFolder folder(dir.path(), QStringLiteral("Pelmora.abs"));
        made = folder.location();
        EXPECT_EQ(QFileInfo(made).absolutePath(), dir.path());
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QStringLiteral(".Pelmora.abs.")));
        EXPECT_EQ(modeOf(made), mode_t(0700));
        // Another folder for the same name is another folder.
        const PrivateFolder second(dir.path(), QStringLiteral("Pelmora.abs"));
        EXPECT_NE(second.location(), made);
        // Files are reached through the held folder, not by its name.
        EXPECT_NE(folder.path(), made);
        EXPECT_EQ(folder.shown(folder.filePath(QStringLiteral("x"))), folder.locationOf(QStringLiteral("x")));
        writeBytes(folder.filePath(QStringLiteral("a")), "x");
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), folder.filePath(QStringLiteral("link"))));
    }
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());

    // An exception leaves nothing either.
    try {
        const PrivateFolder folder(dir.path());
        writeBytes(folder.filePath(QStringLiteral("half")), "y");
        throw std::runtime_error("failed half-way");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());

    // Work that must not be lost stays when asked.
    {
        PrivateFolder folder(dir.path());
        made = folder.location();
        folder.keep();
    }
    EXPECT_TRUE(QFileInfo(made).isDir());

    EXPECT_THROW(PrivateFolder(dir.filePath(QStringLiteral("missing"))), FileError);
}

TEST(PrivateFolder, NewFilesAreNeverAnExistingNameNorALinkAndFollowTheUmask)
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString existing = dir.filePath(QStringLiteral("existing"));
    writeBytes(existing, "old");
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(elsewhere, dangling));
    for (const QString &name : {existing, dangling}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(createNewFile(name), FileError);
    }
    EXPECT_EQ(readBytes(existing), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere));

    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        const QString name = dir.filePath(QStringLiteral("new%1").arg(mask));
        const mode_t old = ::umask(mask);
        auto file = createNewFile(name);
        ::umask(old);
        EXPECT_EQ(file->write("new"), 3);
        file.reset();
        EXPECT_EQ(modeOf(name), mode_t(0666 & ~mask));
        EXPECT_EQ(readBytes(name), QByteArray("new"));
    }
}

TEST(PrivateFolder, MovingOutReplacesALinkAtTheTargetAndNeverFollowsIt)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeBytes(victim, "keep me");
    const QString target = dir.filePath(QStringLiteral("Pelmora.ini"));
    ASSERT_TRUE(QFile::link(victim, target));
    {
        const PrivateFolder folder(dir.path(), QStringLiteral("Pelmora.ini"));
        writeBytes(folder.filePath(QStringLiteral("Pelmora.ini")), "new");
        folder.moveOut(QStringLiteral("Pelmora.ini"), target);
    }
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readBytes(target), QByteArray("new"));
    EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("Pelmora.ini"), QStringLiteral("victim")}));
}

// The whole-file writer used for settings files: a link at the name is replaced, never written
// through, whether it points at a file or at nothing; the new file follows the umask.
TEST(WriteFileReplacing, ALinkAtTheNameIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeBytes(victim, "keep me");
    const QString created = dir.filePath(QStringLiteral("created"));
    const QString path = dir.filePath(QStringLiteral("Pelmora.ini"));
    for (const QString &target : {victim, created}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        const mode_t old = ::umask(027);
        platform::writeFileReplacing(path, "[Sprache]\r\nIndex=2\r\n");
        ::umask(old);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(readBytes(path), QByteArray("[Sprache]\r\nIndex=2\r\n"));
        EXPECT_EQ(modeOf(path), mode_t(0640));
        EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
        EXPECT_FALSE(QFileInfo::exists(created));
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("Pelmora.ini"), QStringLiteral("victim")}));
    }
}

TEST(CopyRegularFile, CopiesAFileAndRefusesWhatIsNoneWithoutBlocking)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QByteArray bytes(3 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    writeBytes(source, bytes);
    const PrivateFolder folder(dir.path());
    platform::copyRegularFile(source, folder, QStringLiteral("copy"));
    EXPECT_EQ(readBytes(folder.filePath(QStringLiteral("copy"))), bytes);
    // The target is always a new name.
    EXPECT_THROW(platform::copyRegularFile(source, folder, QStringLiteral("copy")), FileError);

    // A pipe nobody writes to would block a plain read; a folder is no file either.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &name : {fifo, dir.path(), dir.filePath(QStringLiteral("missing"))}) {
        SCOPED_TRACE(name.toStdString());
        try {
            platform::copyRegularFile(name, folder, QStringLiteral("out"));
            ADD_FAILURE() << "copied";
        } catch (const FileError &e) {
            EXPECT_EQ(e.path(), name);
        }
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("out"))));
    }
}

// A copy larger than the room left is refused before anything is written, naming the folder
// and the lack of space (runs in a private mount with a small file system as the folder).
TEST(CopyRegularFileFullDisk, ACopyThatCannotFitIsRefusedBeforeCopying)
{
    const QString reason = privateMountUnavailable();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    if (privateMountFolder().isEmpty()) {
        QTemporaryDir small;
        runInPrivateMount(QStringLiteral("CopyRegularFileFullDisk.ACopyThatCannotFitIsRefusedBeforeCopying"),
                          tmpfsMount(small.path(), 1024), small.path());
        return;
    }
    const QString small = privateMountFolder();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.abs"));
    writeBytes(source, QByteArray(3 << 20, 'x'));
    const PrivateFolder folder(small);
    try {
        platform::copyRegularFile(source, folder, QStringLiteral("copy.abs"));
        ADD_FAILURE() << "copied";
    } catch (const FileError &e) {
        EXPECT_EQ(e.path(), QDir(small).absolutePath());
        EXPECT_TRUE(e.reason().contains(QStringLiteral("not enough free space"))) << e.reason().toStdString();
    }
    EXPECT_TRUE(entriesOf(folder.location()).isEmpty());
}

// Another user of a shared folder renames a new private folder aside the moment it appears and
// puts a link to some other folder under its name (here the same user plays them, on the hook
// that runs right after the folder is made or opened). Files are still made in, and moved out
// of, the folder that was made; the cleanup empties that folder wherever it went, never the
// one the link points to, and leaves whatever stands under the name alone.
TEST(PrivateFolder, AFolderSwappedForALinkIsNeverFollowed)
{
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "swapped after it was opened" : "swapped before it was opened");
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        writeBytes(elsewhere.filePath(QStringLiteral("precious")), "keep me");
        QString aside;
        platform::setPrivateFolderHookForTesting([&](const QString &location, bool isOpen) {
            if (isOpen != opened)
                return;
            aside = location + QStringLiteral(".aside");
            ASSERT_TRUE(QFile::rename(location, aside));
            ASSERT_TRUE(QFile::link(elsewhere.path(), location));
        });
        const QString target = shared.filePath(QStringLiteral("Pelmora.ini"));
        try {
            const PrivateFolder folder(shared.path(), QStringLiteral("Pelmora.ini"));
            platform::setPrivateFolderHookForTesting({});
            ASSERT_TRUE(opened) << "a folder swapped before it was opened was used";
            auto file = folder.createFile(QStringLiteral("Pelmora.ini"));
            EXPECT_EQ(file->write("new"), 3);
            file.reset();
            auto left = folder.createFile(QStringLiteral("left"));
            left.reset();
            EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/left")));
            folder.moveOut(QStringLiteral("Pelmora.ini"), target);
            EXPECT_EQ(readBytes(target), QByteArray("new"));
        } catch (const FileError &e) {
            platform::setPrivateFolderHookForTesting({});
            EXPECT_FALSE(opened) << e.what();
        }
        EXPECT_EQ(entriesOf(elsewhere.path()), QStringList{QStringLiteral("precious")});
        EXPECT_EQ(readBytes(elsewhere.filePath(QStringLiteral("precious"))), QByteArray("keep me"));
        // The link under the folder's name is not ours to remove; the folder aside is empty.
        EXPECT_TRUE(QFileInfo(aside.chopped(6)).isSymLink());
        EXPECT_TRUE(entriesOf(aside).isEmpty());
    }
}

// A folder inside a held folder: opened, or made with the given mode, never through a link and
// never anything but a folder.
TEST(FolderHandle, AFolderInsideAHeldFolderIsNeverReachedThroughALink)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("present"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral("link"))));
    writeBytes(dir.filePath(QStringLiteral("file")), "x");
    const platform::FolderHandle parent(dir.path(), platform::FolderHandle::Check::LinksOnly);
    using Create = platform::FolderHandle::Create;
    const struct {
        const char *name;
        Create create;
        bool opens;
    } cases[] = {
        {"present", Create::No, true},         {"missing", Create::No, false}, {"made", Create::Missing, true},
        {"link", Create::Missing, false},      {"file", Create::Missing, false}, {"..", Create::No, false},
        {"present/..", Create::No, false},     {"", Create::Missing, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        try {
            const platform::FolderHandle folder(parent, name, c.create, 0700);
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(folder.location(), dir.filePath(name));
            struct stat st {};
            ASSERT_EQ(::fstat(folder.descriptor(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } catch (const FileError &e) {
            EXPECT_FALSE(c.opens) << e.what();
            EXPECT_EQ(e.path(), parent.locationOf(name));
        }
    }
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("made"))), mode_t(0700));
    EXPECT_EQ(entriesOf(elsewhere.path()), QStringList());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"file", "link", "made", "present"}));
}

} // namespace
