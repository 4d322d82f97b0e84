#pragma once
// Small helpers the file layer's sources share around system calls.
#include "platform/core/private_folder.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace platform::detail {

// The system's text for an errno value.
inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Calls a system function again while a signal interrupts it.
template <typename F>
int retrying(F call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

#ifndef Q_OS_WIN
// What stands at `name` in the folder `dirFd` (AT_FDCWD: a path), without following a link.
inline PathKind kindAt(int dirFd, const QString &name)
{
    struct stat st {};
    if (::fstatat(dirFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}
#endif

} // namespace platform::detail
