#include "platform/core/private_folder.h"

#include "platform/core/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <QTemporaryDir>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

#ifndef Q_OS_WIN
// open() that retries after a signal.
int openRetrying(const QByteArray &name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(name.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Hands a descriptor to a QFile that closes it.
std::unique_ptr<QFile> fileOnDescriptor(int fd, const QString &path, QIODevice::OpenMode mode)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileWriteError(path, file->errorString());
    }
    return file;
}
#endif

} // namespace

PrivateFolder::PrivateFolder(const QString &parent, const QString &stem)
{
    const QString base = QDir(parent).absolutePath();
#ifdef Q_OS_WIN
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral(".%1.XXXXXX").arg(stem)));
    if (!dir.isValid())
        throw FileWriteError(base, dir.errorString());
    dir.setAutoRemove(false);
    m_path = dir.path();
#else
    QByteArray name = QFile::encodeName(QDir(base).filePath(QStringLiteral(".%1.XXXXXX").arg(stem)));
    // mkdtemp makes the folder new, with mode 0700, or fails: nothing of another user's is used.
    if (!::mkdtemp(name.data()))
        throw FileWriteError(base, errnoText(errno));
    m_path = QFile::decodeName(name);
#endif
}

std::unique_ptr<PrivateFolder> PrivateFolder::inTemporaryFolder(const QString &stem)
{
    return std::make_unique<PrivateFolder>(QDir::tempPath(), stem);
}

PrivateFolder::~PrivateFolder()
{
    // Only this user can enter the folder, so everything in it is ours; links in it are
    // removed, not followed.
    if (!m_keep)
        QDir(m_path).removeRecursively();
}

QString PrivateFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

std::unique_ptr<QFile> PrivateFolder::createFile(const QString &name) const
{
    return createNewFile(filePath(name));
}

void PrivateFolder::moveOut(const QString &name, const QString &target) const
{
    renameReplacing(filePath(name), target);
}

std::unique_ptr<QFile> createNewFile(const QString &path)
{
#ifdef Q_OS_WIN
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw FileWriteError(path, QStringLiteral("the file exists"));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileWriteError(path, file->errorString());
    return file;
#else
    const int fd = openRetrying(QFile::encodeName(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileWriteError(path, errnoText(errno));
    return fileOnDescriptor(fd, path, QIODevice::WriteOnly);
#endif
}

void copyRegularFile(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    if (!QFileInfo(source).isFile())
        throw FileWriteError(source, QStringLiteral("not a regular file"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileWriteError(source, in.errorString());
#else
    // Non-blocking: a pipe or device put under the name must not hang the program; it is
    // refused once it shows what it is.
    const int fd = openRetrying(QFile::encodeName(source), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileWriteError(source, errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileWriteError(source, QStringLiteral("not a regular file"));
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileWriteError(source, in.errorString());
    }
#endif
    std::unique_ptr<QFile> out = createNewFile(target);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw FileWriteError(source, in.errorString());
        if (n == 0)
            break;
        if (out->write(buffer.constData(), n) != n)
            throw FileWriteError(target, out->errorString());
    }
    if (!out->flush())
        throw FileWriteError(target, out->errorString());
}

PathKind pathKind(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isSymLink())
        return PathKind::Link;
    if (!info.exists())
        return PathKind::Missing;
    return info.isFile() ? PathKind::RegularFile : PathKind::Other;
#else
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
#endif
}

void renameReplacing(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(nativePath(from), nativePath(to), ec);
    if (ec)
        throw FileWriteError(to, QString::fromLocal8Bit(ec.message().c_str()));
}

} // namespace platform
