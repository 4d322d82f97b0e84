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

// Hands a descriptor to a QFile that closes it. The QFile has no name (messages name `path`), so
// nothing done with it later, a reopen or a change of its permissions, can act by name.
std::unique_ptr<QFile> fileOnDescriptor(int fd, const QString &path, QIODevice::OpenMode mode)
{
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileWriteError(path, file->errorString());
    }
    return file;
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

PrivateFolder::PrivateFolder(const QString &parent, const QString &stem)
{
    m_parent = QDir::cleanPath(QDir(parent).absolutePath());
    // The parent is reached under the rule for links on the way (another user's link is never
    // followed); from now on it is reached through this descriptor only.
    try {
        m_parentFd = detail::walkPath(m_parent, detail::Walk{}).fd;
    } catch (const WalkError &e) {
        throw FileWriteError(m_parent, e.path() == m_parent ? e.reason() : e.path() + QStringLiteral(": ") + e.reason());
    }
    makeIn(stem);
}

PrivateFolder::PrivateFolder(const FolderHandle &parent, const QString &stem)
{
    m_parent = parent.location();
    m_parentFd = retrying([&] { return ::fcntl(parent.descriptor(), F_DUPFD_CLOEXEC, 0); });
    if (m_parentFd < 0)
        throw FileWriteError(m_parent, errnoText(errno));
    makeIn(stem);
}

void PrivateFolder::makeIn(const QString &stem)
{
    QByteArray name;
    for (int attempt = 0;; ++attempt) {
        m_name = QStringLiteral(".%1.%2").arg(stem, randomLetters(6));
        name = QFile::encodeName(m_name);
        if (::mkdirat(m_parentFd, name.constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt >= 100) {
            const int error = errno;
            ::close(m_parentFd);
            throw FileWriteError(m_parent, errnoText(error));
        }
    }
    m_location = m_parent + QLatin1Char('/') + m_name;
    runHook(m_location, false);
    // Another user may have renamed the new folder aside and put a link or a folder of theirs
    // under its name: a link is not followed, and a folder is ours only if it is this user's,
    // closed to everyone else and empty.
    m_fd = retrying([&] {
        return ::openat(m_parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    struct stat st {};
    const auto isEmpty = [this] {
        const auto entries = entriesIn(m_fd);
        return entries && entries->isEmpty();
    };
    const bool ours = m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)
                      && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 && isEmpty();
    if (!ours) {
        if (m_fd >= 0)
            ::close(m_fd);
        ::close(m_parentFd);
        throw FileWriteError(m_location, QStringLiteral("the new folder was replaced by another user"));
    }
    // A umask that takes the owner's own rights away must not lock us out.
    ::fchmod(m_fd, 0700);
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    struct stat viaProc {};
    // Without /proc mounted the folder is named by its location.
    const bool procWorks = ::stat(QFile::encodeName(throughDescriptor).constData(), &viaProc) == 0
                           && viaProc.st_dev == st.st_dev && viaProc.st_ino == st.st_ino;
    m_path = procWorks ? throughDescriptor : m_location;
    runHook(m_location, true);
}

std::unique_ptr<PrivateFolder> PrivateFolder::inTemporaryFolder(const QString &stem)
{
    return std::make_unique<PrivateFolder>(QDir::tempPath(), stem);
}

PrivateFolder::~PrivateFolder()
{
    if (!m_keep) {
        // Only this user can enter the folder, so every file in it was made by this program
        // (directly or by a library it asked); they are removed through the descriptor.
        for (const QByteArray &name : entriesIn(m_fd).value_or(QList<QByteArray>()))
            ::unlinkat(m_fd, name.constData(), 0); // a link goes, never followed; we make no folders
        // The folder goes only if its name still names it: one renamed away stays where it
        // is, and whatever stands under the name now is not ours and not touched.
        struct stat held {};
        struct stat named {};
        const QByteArray name = QFile::encodeName(m_name);
        if (::fstat(m_fd, &held) == 0
            && ::fstatat(m_parentFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(m_parentFd, name.constData(), AT_REMOVEDIR);
    }
    ::close(m_fd);
    ::close(m_parentFd);
}

QString PrivateFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

QString PrivateFolder::locationOf(const QString &name) const
{
    return m_location + QLatin1Char('/') + name;
}

QString PrivateFolder::shown(const QString &text) const
{
    return shownAt(text, m_path, m_location);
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
    const QByteArray native = QFile::encodeName(name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        throw FileWriteError(locationOf(name), QStringLiteral("not a file name"));
    const int fd = retrying([&] {
        return ::openat(m_fd, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd < 0)
        throw FileWriteError(locationOf(name), errnoText(errno));
    return fileOnDescriptor(fd, filePath(name), QIODevice::WriteOnly);
}

void PrivateFolder::moveOut(const QString &name, const QString &target) const
{
    const QFileInfo info(target);
    // Into the parent held since the folder was made; another folder is opened for the move.
    int targetFd = m_parentFd;
    const QString targetFolder = QDir::cleanPath(info.absolutePath());
    if (targetFolder != m_parent) {
        try {
            targetFd = detail::walkPath(targetFolder, detail::Walk{}).fd;
        } catch (const WalkError &e) {
            throw FileWriteError(target, e.path() + QStringLiteral(": ") + e.reason());
        }
    }
    const int rc = ::renameat(m_fd, QFile::encodeName(name).constData(), targetFd,
                              QFile::encodeName(info.fileName()).constData());
    const int error = errno;
    if (targetFd != m_parentFd)
        ::close(targetFd);
    if (rc != 0)
        throw FileWriteError(target, errnoText(error));
}

qint64 PrivateFolder::freeSpace() const
{
    struct statvfs fs {};
    if (::fstatvfs(m_fd, &fs) != 0)
        return -1;
    const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : static_cast<qint64>(bytes);
}

std::unique_ptr<QFile> createNewFile(const QString &path)
{
    detail::Walk how;
    how.toFolderHolding = true;
    how.followLinkAtName = false;
    detail::Walked walked;
    try {
        walked = detail::walkPath(path, how);
    } catch (const WalkError &e) {
        throw FileWriteError(path, e.path() + QStringLiteral(": ") + e.reason());
    }
    const QByteArray native = QFile::encodeName(walked.name);
    const int fd = retrying([&] {
        return ::openat(walked.fd, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    const int error = errno;
    ::close(walked.fd);
    if (fd < 0)
        throw FileWriteError(path, errnoText(error));
    return fileOnDescriptor(fd, path, QIODevice::WriteOnly);
}

void copyRegularFile(const QString &source, const PrivateFolder &folder, const QString &name)
{
    // Through the file layer: a link, pipe, device or a file with a second name is refused
    // without being read or waited on.
    std::unique_ptr<QFile> opened;
    try {
        opened = openForReading(source, kAnySize);
    } catch (const FileReadError &e) {
        throw FileWriteError(source, e.reason());
    }
    QFile &in = *opened;
    // Only what the file held when it was opened is copied.
    qint64 size = in.size();
    // A copy that cannot fit is refused before the disk is filled with it.
    const qint64 room = folder.freeSpace();
    if (room >= 0 && size > room)
        throw FileWriteError(folder.parentFolder(),
                             QStringLiteral("not enough free space for a copy (%1 MB needed, %2 MB free)")
                                 .arg((size + 999999) / 1000000)
                                 .arg(room / 1000000));
    std::unique_ptr<QFile> out = folder.createFile(name);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), std::min<qint64>(buffer.size(), size));
        if (n < 0)
            throw FileWriteError(source, in.errorString());
        if (n == 0)
            break;
        size -= n;
        if (out->write(buffer.constData(), n) != n)
            throw FileWriteError(folder.locationOf(name), out->errorString());
    }
    if (!out->flush())
        throw FileWriteError(folder.locationOf(name), out->errorString());
}

PathKind pathKind(const QString &path)
{
    // Reached under the rule for links on the way: behind another user's link stands, for us,
    // only that link.
    detail::Walk how;
    how.toFolderHolding = true;
    how.followLinkAtName = false;
    try {
        const detail::Walked walked = detail::walkPath(path, how);
        const PathKind kind = detail::kindAt(walked.fd, walked.name);
        ::close(walked.fd);
        return kind;
    } catch (const WalkError &e) {
        switch (e.error()) {
        case ENOENT:
        case ENOTDIR:
            return PathKind::Missing;
        case ELOOP:
            return PathKind::Link;
        default:
            return PathKind::Other;
        }
    }
}

} // namespace platform
