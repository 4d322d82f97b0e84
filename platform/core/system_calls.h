#pragma once
// Small helpers the file layer's sources share around system calls.
#include "platform/core/file_error.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::detail {

// The system's text for an errno value.
inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Calls a system function again while a signal interrupts it.
template <typename F>
auto retrying(F call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// How walkPath goes along a path.
struct Walk {
    // Every folder reached is judged as FolderHandle::Check::WholePath says.
    bool judgeTrust = false;
    // Missing folders are made (mode 0777 and the umask).
    bool create = false;
    // The walk ends at the folder that holds the path's last name, which is not looked up
    // (but see followLinkAtName); else the last name is the folder to reach.
    bool toFolderHolding = false;
    // A link of the administrator's or this user's at the last name is followed. For a file
    // (toFolderHolding) only where it lies in a folder that no one else can write.
    bool followLinkAtName = true;
    // How a refusal on the way is told (the path asked for is the one given to walkPath).
    Told told = Told::WhereItStopped;
};

struct Walked {
    int fd = -1;    // the folder reached, opened to read (the caller closes it)
    QString folder; // where it lies as the caller named it, or, after a link at a file's name
                    // was followed, as the walk found it
    QString name;   // with toFolderHolding: the file's name in that folder
};

// Opens the folder of `path` one name at a time from the root (or from a held descriptor for
// /proc/self/fd/N/...), never following a link of another user (see file_layer.cpp). Throws
// FileError, told as `how` says.
Walked walkPath(const QString &path, const Walk &how);

} // namespace platform::detail
