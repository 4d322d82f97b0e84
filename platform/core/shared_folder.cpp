#include "platform/core/shared_folder.h"

#include "platform/core/safe_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_WIN
void shareFolderWithGroup(const QString &folder, const QString &, const QStringList &)
{
    throw FileWriteError(folder, QStringLiteral("sharing with a group needs POSIX permissions"));
}
#else
namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The group's number, from its name or as a number.
bool groupId(const QString &group, gid_t *gid)
{
    const QByteArray name = group.toLocal8Bit();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group *found = nullptr;
    if (::getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        *gid = found->gr_gid;
        return true;
    }
    bool ok = false;
    const uint number = group.toUInt(&ok);
    if (ok && number < uint(-1))
        *gid = gid_t(number);
    return ok;
}

// A descriptor that closes itself.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void shareFolderWithGroup(const QString &folder, const QString &group, const QStringList &files)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    gid_t gid = 0;
    if (!groupId(group, &gid))
        throw FileWriteError(path, QStringLiteral("there is no group %1").arg(group));
    const Descriptor dir{::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        throw FileWriteError(path, errnoText(errno));
    if (::fchown(dir.fd, uid_t(-1), gid) != 0 || ::fchmod(dir.fd, 02770) != 0)
        throw FileWriteError(path, errnoText(errno));
    for (const QString &name : files) {
        const QString filePath = path + QLatin1Char('/') + name;
        const Descriptor file{::openat(dir.fd, QFile::encodeName(name).constData(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        if (file.fd < 0) {
            if (errno == ENOENT)
                continue;
            throw FileWriteError(filePath, errnoText(errno));
        }
        struct stat st {};
        if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
            throw FileWriteError(filePath, QStringLiteral("not a regular file"));
        if (::fchown(file.fd, uid_t(-1), gid) != 0 || ::fchmod(file.fd, 0660) != 0)
            throw FileWriteError(filePath, errnoText(errno));
    }
}
#endif

} // namespace platform
