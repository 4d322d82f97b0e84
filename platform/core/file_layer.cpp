#include "platform/core/file_layer.h"
#include "platform/core/system_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

using detail::errnoText;
using detail::retrying;

QString problemText(ReadProblem problem)
{
    switch (problem) {
    case ReadProblem::Missing:
        return QStringLiteral("the file does not exist");
    case ReadProblem::Link:
        return QStringLiteral("the name is a link");
    case ReadProblem::NotRegularFile:
        return QStringLiteral("not a regular file (a folder, pipe or device)");
    case ReadProblem::SeveralNames:
        return QStringLiteral("the file has more than one name (a hard link)");
    case ReadProblem::TooLarge:
        return QStringLiteral("the file is too large");
    case ReadProblem::Unreadable:
        break;
    }
    return QStringLiteral("the file cannot be read");
}

[[noreturn]] void refuse(const QString &path, ReadProblem problem, const QString &reason = {})
{
    throw FileReadError(path, problem, reason.isEmpty() ? problemText(problem) : reason);
}

#ifndef Q_OS_WIN
// A descriptor that closes itself unless released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

ReadProblem problemOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ReadProblem::Missing;
    case ELOOP:
#ifdef EMLINK
    case EMLINK: // O_NOFOLLOW on a link, on some systems
#endif
        return ReadProblem::Link;
    default:
        return ReadProblem::Unreadable;
    }
}

// Opens `name` in the folder `dirFd` (or AT_FDCWD) as a regular file with one name of at most
// `maxSize` bytes, without following a link and without waiting; `flags` is O_RDONLY or O_RDWR.
// What stands at the name is looked at first, so a pipe or device is never opened at all, and
// the opened file must be the one looked at.
int openRegular(int dirFd, const QString &name, const QString &shownPath, qint64 maxSize, int flags,
                struct stat *opened)
{
    const QByteArray native = QFile::encodeName(name);
    struct stat seen {};
    if (::fstatat(dirFd, native.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        refuse(shownPath, problemOfErrno(errno), errno == ENOENT ? QString() : errnoText(errno));
    if (S_ISLNK(seen.st_mode))
        refuse(shownPath, ReadProblem::Link);
    if (!S_ISREG(seen.st_mode))
        refuse(shownPath, ReadProblem::NotRegularFile);
    Descriptor fd(retrying([&] {
        return ::openat(dirFd, native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (fd.get() < 0) {
        const int error = errno;
        refuse(shownPath, problemOfErrno(error), problemOfErrno(error) == ReadProblem::Unreadable ? errnoText(error) : QString());
    }
    if (::fstat(fd.get(), opened) != 0)
        refuse(shownPath, ReadProblem::Unreadable, errnoText(errno));
    if (!S_ISREG(opened->st_mode) || opened->st_dev != seen.st_dev || opened->st_ino != seen.st_ino)
        refuse(shownPath, ReadProblem::NotRegularFile);
    if (opened->st_nlink != 1)
        refuse(shownPath, ReadProblem::SeveralNames);
    if (maxSize >= 0 && opened->st_size > maxSize)
        refuse(shownPath, ReadProblem::TooLarge,
               QStringLiteral("the file is larger than %1 bytes").arg(maxSize));
    // Reads of a regular file may block as usual.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0)
        ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return fd.release();
}
#endif

} // namespace

FileReadError::FileReadError(const QString &path, ReadProblem problem, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path, reason).toStdString()), m_path(path),
      m_problem(problem), m_reason(reason)
{
}

std::unique_ptr<QFile> openForReading(const QString &path, qint64 maxSize)
{
#ifdef Q_OS_WIN
    auto file = std::make_unique<QFile>(path);
    const QFileInfo info(path);
    if (info.isSymLink())
        refuse(path, ReadProblem::Link);
    if (!info.exists())
        refuse(path, ReadProblem::Missing);
    if (!info.isFile())
        refuse(path, ReadProblem::NotRegularFile);
    if (maxSize >= 0 && info.size() > maxSize)
        refuse(path, ReadProblem::TooLarge);
    if (!file->open(QIODevice::ReadOnly))
        refuse(path, ReadProblem::Unreadable, file->errorString());
#else
    auto file = std::make_unique<QFile>();
    struct stat st {};
    const int fd = openRegular(AT_FDCWD, path, path, maxSize, O_RDONLY, &st);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(path, ReadProblem::Unreadable, file->errorString());
    }
#endif
    return file;
}

QByteArray readWholeFile(const QString &path, qint64 maxSize)
{
    const std::unique_ptr<QFile> file = openForReading(path, maxSize);
    // The size when opened bounds the read: a file that grows meanwhile is not followed.
    const qint64 size = file->size();
    QByteArray bytes = file->read(size);
    if (file->error() != QFileDevice::NoError)
        refuse(path, ReadProblem::Unreadable, file->errorString());
    return bytes;
}

bool removeFile(const QString &path)
{
#ifdef Q_OS_WIN
    return !QFileInfo::exists(path) || QFile::remove(path);
#else
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    return errno == ENOENT;
#endif
}

QByteArray readWholeFile(const FolderHandle &folder, const QString &name, qint64 maxSize)
{
    const QString shown = folder.locationOf(name);
#ifdef Q_OS_WIN
    Q_UNUSED(maxSize);
    refuse(shown, ReadProblem::Unreadable, QStringLiteral("needs POSIX descriptors"));
#else
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        refuse(shown, ReadProblem::Missing, QStringLiteral("not a file name"));
    struct stat st {};
    QFile file(shown);
    const int fd = openRegular(folder.descriptor(), name, shown, maxSize, O_RDONLY, &st);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(shown, ReadProblem::Unreadable, file.errorString());
    }
    // The size when opened bounds the read: a file that grows meanwhile is not followed.
    QByteArray bytes = file.read(qint64(st.st_size));
    if (file.error() != QFileDevice::NoError)
        refuse(shown, ReadProblem::Unreadable, file.errorString());
    return bytes;
#endif
}

QString FolderHandle::shown(const QString &text) const
{
    return shownAt(text, m_path, m_location);
}

// --- ReplacingWriter --------------------------------------------------------------------------

ReplacingWriter::ReplacingWriter(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    // A folder of that name is never replaced; a link to one is (it is only a name).
    if (pathKind(target) == PathKind::Other && info.isDir())
        throw FileWriteError(target, QStringLiteral("the path is a folder"));
    m_name = info.fileName();
    if (m_name.isEmpty())
        throw FileWriteError(target, QStringLiteral("not a file name"));
    m_folder = std::make_unique<PrivateFolder>(info.absolutePath(), m_name);
    m_file = m_folder->createFile(m_name);
}

ReplacingWriter::~ReplacingWriter() = default;

void ReplacingWriter::write(const char *data, qint64 size)
{
    if (!m_file)
        throw FileWriteError(m_target, QStringLiteral("the file is already closed"));
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file->write(data + done, size - done);
        if (n <= 0)
            throw FileWriteError(m_target, m_file->errorString());
        done += n;
    }
}

void ReplacingWriter::commit()
{
    if (!m_file)
        throw FileWriteError(m_target, QStringLiteral("the file is already closed"));
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        throw FileWriteError(m_target, m_file->errorString());
    m_file->close();
    m_file.reset();
    m_folder->moveOut(m_name, m_target);
    m_folder.reset();
}

// --- FolderHandle -----------------------------------------------------------------------------

#ifdef Q_OS_WIN
FolderHandle::FolderHandle(const QString &path, Check, Create)
{
    throw FileWriteError(path, QStringLiteral("needs POSIX descriptors"));
}
FolderHandle::FolderHandle(const FolderHandle &parent, const QString &name, Create, uint)
{
    throw FileWriteError(parent.locationOf(name), QStringLiteral("needs POSIX descriptors"));
}
FolderHandle::~FolderHandle() = default;
void FolderHandle::setGroupAndMode(uint, uint) const {}
bool FolderHandle::setFileGroupAndMode(const QString &, uint, uint) const { return false; }
PathKind FolderHandle::kindOf(const QString &name) const { return pathKind(locationOf(name)); }
#else
namespace {

// The folder held on `fd` as a name that no rename can redirect (on Linux /proc/self/fd/N);
// without /proc its location.
QString pathThrough(int fd, const QString &location)
{
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat held {};
    struct stat viaProc {};
    const bool procWorks = ::fstat(fd, &held) == 0
                           && ::stat(QFile::encodeName(throughDescriptor).constData(), &viaProc) == 0
                           && viaProc.st_dev == held.st_dev && viaProc.st_ino == held.st_ino;
    return procWorks ? throughDescriptor : location;
}

QString folderTrustProblem(const struct stat &st, bool last)
{
    const uid_t me = ::geteuid();
    if (st.st_uid != 0 && st.st_uid != me)
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if (!last && (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return QStringLiteral("other users can write to it");
    return {};
}

} // namespace

FolderHandle::FolderHandle(const QString &path, Check check, Create create)
{
    m_location = QDir::cleanPath(QDir(path).absolutePath());
    const bool whole = check == Check::WholePath;
    // Walked from the root one name at a time. With the whole path checked, a link on the way is
    // followed only where it lies in a folder already found trustworthy and belongs to the
    // administrator or this user: its target is put in its place and the walk starts again from
    // the root, so every folder reached is judged.
    QStringList pending = m_location.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Descriptor fd;
    QString walked;
    const auto shown = [&] { return walked.isEmpty() ? QStringLiteral("/") : walked; };
    const auto judge = [&](bool last) {
        if (!whole)
            return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            throw FileWriteError(shown(), errnoText(errno));
        const QString problem = folderTrustProblem(st, last);
        if (!problem.isEmpty())
            throw FileWriteError(shown(), last ? problem
                                               : QStringLiteral("a folder on the way to %1: %2").arg(m_location, problem));
    };
    const auto startAtRoot = [&] {
        fd.reset(retrying([] { return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (fd.get() < 0)
            throw FileWriteError(m_location, errnoText(errno));
        walked.clear();
        judge(pending.isEmpty());
    };
    startAtRoot();
    int linksFollowed = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        const bool last = pending.isEmpty();
        const QString here = walked + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(name);
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last || whole ? O_NOFOLLOW : 0);
        int next = retrying([&] { return ::openat(fd.get(), native.constData(), flags); });
        if (next < 0 && errno == ENOENT && create == Create::Missing) {
            if (::mkdirat(fd.get(), native.constData(), 0777) != 0 && errno != EEXIST)
                throw FileWriteError(here, errnoText(errno));
            next = retrying([&] { return ::openat(fd.get(), native.constData(), flags); });
        }
        if (next < 0) {
            const int error = errno;
            struct stat st {};
            if (::fstatat(fd.get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
                throw FileWriteError(here, errnoText(error));
            if (last)
                throw FileWriteError(here, QStringLiteral("the name is a link"));
            if (st.st_uid != 0 && st.st_uid != ::geteuid())
                throw FileWriteError(here, QStringLiteral("a link on the way to %1 belongs to another user (uid %2)")
                                               .arg(m_location)
                                               .arg(st.st_uid));
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(fd.get(), native.constData(), target.data(), target.size());
            if (length <= 0 || length >= target.size() || ++linksFollowed > 40)
                throw FileWriteError(here, QStringLiteral("a link on the way cannot be followed"));
            target.truncate(length);
            const QString to = QFile::decodeName(target);
            // `walked` holds no link, so ".." in the target can be taken away by the text.
            const QString resolved = QDir::cleanPath(to.startsWith(QLatin1Char('/')) ? to : walked + QLatin1Char('/') + to);
            pending = resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            startAtRoot();
            continue;
        }
        fd.reset(next);
        walked = here;
        judge(last);
    }
    m_fd = fd.release();
    m_path = pathThrough(m_fd, m_location);
}

FolderHandle::FolderHandle(const FolderHandle &parent, const QString &name, Create create, uint newMode)
    : m_location(parent.locationOf(name))
{
    const QByteArray native = QFile::encodeName(name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileWriteError(m_location, QStringLiteral("not a folder name"));
    if (create == Create::Missing && ::mkdirat(parent.descriptor(), native.constData(), mode_t(newMode)) != 0
        && errno != EEXIST)
        throw FileWriteError(m_location, errnoText(errno));
    const int fd = retrying([&] {
        return ::openat(parent.descriptor(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) {
        const int error = errno;
        throw FileWriteError(m_location, parent.kindOf(name) == PathKind::Link ? QStringLiteral("the name is a link")
                                                                               : errnoText(error));
    }
    m_fd = fd;
    m_path = pathThrough(m_fd, m_location);
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderHandle::setGroupAndMode(uint group, uint mode) const
{
    if (::fchown(m_fd, uid_t(-1), gid_t(group)) != 0 || ::fchmod(m_fd, mode_t(mode)) != 0)
        throw FileWriteError(m_location, errnoText(errno));
}

bool FolderHandle::setFileGroupAndMode(const QString &name, uint group, uint mode) const
{
    const QString shown = locationOf(name);
    struct stat st {};
    int fd = -1;
    try {
        fd = openRegular(m_fd, name, shown, kAnySize, O_RDONLY, &st);
    } catch (const FileReadError &e) {
        if (e.problem() == ReadProblem::Missing)
            return false;
        throw FileWriteError(shown, e.reason());
    }
    const Descriptor file(fd);
    if (::fchown(file.get(), uid_t(-1), gid_t(group)) != 0 || ::fchmod(file.get(), mode_t(mode)) != 0)
        throw FileWriteError(shown, errnoText(errno));
    return true;
}

PathKind FolderHandle::kindOf(const QString &name) const
{
    return detail::kindAt(m_fd, name);
}
#endif

} // namespace platform
