#include "platform/core/private_folder.h"

#include "platform/core/file_layer.h"
#include "platform/core/system_calls.h"
#include "platform/core/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

using detail::errnoText;
using detail::retrying;

std::mutex g_hookMutex;
std::function<void(const QString &, bool)> g_hook;

void runHook(const QString &location, bool opened)
{
    std::function<void(const QString &, bool)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(location, opened);
}

// The names in the folder open on `fd` (read through a copy of the descriptor, from the start),
// or nothing when it cannot be read.
std::optional<QList<QByteArray>> entriesIn(int fd)
{
    QList<QByteArray> names;
    const int copy = ::dup(fd);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

QString randomLetters(int count)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < count; ++i)
        s.append(QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]));
    return s;
}

} // namespace

void setPrivateFolderHookForTesting(std::function<void(const QString &, bool)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

// The parent is reached under the rule for links on the way (another user's link is never
// followed); from now on it is reached through its descriptor only.
PrivateFolder::PrivateFolder(const QString &parent, const QString &stem)
    : m_parent(std::make_unique<FolderHandle>(parent, FolderHandle::Check::LinksOnly, FolderHandle::Create::No,
                                              Told::AsWrite))
{
    makeIn(stem);
}

PrivateFolder::PrivateFolder(const FolderHandle &parent, const QString &stem)
{
    const int fd = retrying([&] { return ::fcntl(parent.descriptor(), F_DUPFD_CLOEXEC, 0); });
    if (fd < 0)
        throw FileError::writing(parent.location(), errnoText(errno));
    m_parent.reset(new FolderHandle(fd, parent.location()));
    makeIn(stem);
}

void PrivateFolder::makeIn(const QString &stem)
{
    const int parentFd = m_parent->descriptor();
    QByteArray name;
    for (int attempt = 0;; ++attempt) {
        m_name = QStringLiteral(".%1.%2").arg(stem, randomLetters(6));
        name = QFile::encodeName(m_name);
        if (::mkdirat(parentFd, name.constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            throw FileError::writing(m_parent->location(), errnoText(errno));
    }
    const QString location = m_parent->locationOf(m_name);
    runHook(location, false);
    // Another user may have renamed the new folder aside and put a link or a folder of theirs
    // under its name: a link is not followed, and a folder is ours only if it is this user's,
    // closed to everyone else and empty.
    const int fd = retrying([&] {
        return ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    struct stat st {};
    const auto isEmpty = [fd] {
        const auto entries = entriesIn(fd);
        return entries && entries->isEmpty();
    };
    const bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
                      && (st.st_mode & 077) == 0 && isEmpty();
    if (!ours) {
        if (fd >= 0)
            ::close(fd);
        throw FileError::writing(location, QStringLiteral("the new folder was replaced by another user"));
    }
    // A umask that takes the owner's own rights away must not lock us out.
    ::fchmod(fd, 0700);
    m_folder.reset(new FolderHandle(fd, location));
    runHook(location, true);
}

std::unique_ptr<PrivateFolder> PrivateFolder::inTemporaryFolder(const QString &stem)
{
    return std::make_unique<PrivateFolder>(QDir::tempPath(), stem);
}

PrivateFolder::~PrivateFolder()
{
    if (m_keep)
        return;
    const int fd = m_folder->descriptor();
    // Only this user can enter the folder, so every file in it was made by this program
    // (directly or by a library it asked); they are removed through the descriptor.
    for (const QByteArray &name : entriesIn(fd).value_or(QList<QByteArray>()))
        ::unlinkat(fd, name.constData(), 0); // a link goes, never followed; we make no folders
    // The folder goes only if its name still names it: one renamed away stays where it is, and
    // whatever stands under the name now is not ours and not touched.
    struct stat held {};
    struct stat named {};
    const QByteArray name = QFile::encodeName(m_name);
    if (::fstat(fd, &held) == 0
        && ::fstatat(m_parent->descriptor(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlinkat(m_parent->descriptor(), name.constData(), AT_REMOVEDIR);
}

const QString &PrivateFolder::path() const
{
    return m_folder->path();
}

QString PrivateFolder::filePath(const QString &name) const
{
    return m_folder->filePath(name);
}

const QString &PrivateFolder::location() const
{
    return m_folder->location();
}

QString PrivateFolder::locationOf(const QString &name) const
{
    return m_folder->locationOf(name);
}

QString PrivateFolder::shown(const QString &text) const
{
    return m_folder->shown(text);
}

const QString &PrivateFolder::parentFolder() const
{
    return m_parent->location();
}

QString shownAt(const QString &text, const QString &path, const QString &location)
{
    if (path == location)
        return text;
    // "/proc/self/fd/5" must not be taken out of "/proc/self/fd/57/…".
    QString out = text;
    out.replace(path + QLatin1Char('/'), location + QLatin1Char('/'));
    if (out.endsWith(path))
        out = out.chopped(path.size()) + location;
    return out;
}

std::unique_ptr<QFile> PrivateFolder::createFile(const QString &name) const
{
    return m_folder->createFile(name);
}

void PrivateFolder::moveOut(const QString &name, const QString &target) const
{
    const QFileInfo info(target);
    // Into the parent held since the folder was made; another folder is opened for the move.
    const QString targetFolder = QDir::cleanPath(info.absolutePath());
    std::unique_ptr<FolderHandle> other;
    if (targetFolder != m_parent->location()) {
        try {
            other = std::make_unique<FolderHandle>(targetFolder, FolderHandle::Check::LinksOnly);
        } catch (const FileError &e) {
            throw e.toldAbout(target, Told::AsWrite);
        }
    }
    const FolderHandle &into = other ? *other : *m_parent;
    if (::renameat(m_folder->descriptor(), QFile::encodeName(name).constData(), into.descriptor(),
                   QFile::encodeName(info.fileName()).constData())
        != 0)
        throw FileError::writing(target, errnoText(errno));
}

qint64 PrivateFolder::freeSpace() const
{
    struct statvfs fs {};
    if (::fstatvfs(m_folder->descriptor(), &fs) != 0)
        return -1;
    const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : static_cast<qint64>(bytes);
}

void copyRegularFile(const QString &source, const PrivateFolder &folder, const QString &name)
{
    const auto held = FolderHandle::forFile(source, FolderHandle::Check::LinksOnly, NameLink::Refuse,
                                            FolderHandle::Create::No, Told::AsRead);
    folder.copyIn(*held.folder, held.name, name, source);
}

void PrivateFolder::copyIn(const FolderHandle &from, const QString &fromName, const QString &name,
                           const QString &shownAs) const
{
    const QString source = shownAs.isEmpty() ? from.locationOf(fromName) : shownAs;
    // As the file layer reads: a link, pipe, device or a file with a second name is refused
    // without being read or waited on.
    const std::unique_ptr<QFile> opened = from.openForReading(fromName, kAnySize, source);
    QFile &in = *opened;
    // Only what the file held when it was opened is copied.
    qint64 size = in.size();
    // A copy that cannot fit is refused before the disk is filled with it.
    const qint64 room = freeSpace();
    if (room >= 0 && size > room)
        throw FileError::writing(parentFolder(),
                                 QStringLiteral("not enough free space for a copy (%1 MB needed, %2 MB free)")
                                     .arg((size + 999999) / 1000000)
                                     .arg(room / 1000000));
    std::unique_ptr<QFile> out = createFile(name);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), std::min<qint64>(buffer.size(), size));
        if (n < 0)
            throw FileError(FileError::Doing::Reading, source, FileProblem::Failed, in.errorString());
        if (n == 0)
            break;
        size -= n;
        if (out->write(buffer.constData(), n) != n)
            throw FileError::writing(locationOf(name), out->errorString());
    }
    if (!out->flush())
        throw FileError::writing(locationOf(name), out->errorString());
}

} // namespace platform
