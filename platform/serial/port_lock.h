#pragma once
// The lock file that serial programs on Unix keep while they use a port: "LCK..ttyUSB0" in the
// system's lock folder, holding the user's process number. The folder is open to every user
// (sticky, like /tmp), so whatever stands at a lock name may be another user's: a pipe, a link,
// a folder or a file that changes while we look. It is only ever looked at the way the file
// layer looks at a name in such a folder: without following a link, without waiting on a pipe,
// reading a few bytes of a regular file that stays the same file.
#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

#include <sys/types.h>

namespace platform {

// The port is taken by a live process, or its lock name holds something that is no lock file.
class PortLockRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PortLock {
public:
    // What stands at a port's lock name.
    enum class State {
        Free,     // nothing
        Stale,    // a lock file of a process that has ended, or one that cannot be read
        Held,     // a lock file of a live process
        NotALock, // a link, pipe, folder, device or socket, or a file that changed under us
    };

    // The lock name of a device: "LCK.." and the device without "/dev/", its slashes turned
    // into "_" ("/dev/ttyUSB0" gives "LCK..ttyUSB0", "/dev/pts/3" "LCK..pts_3"), as every
    // program that locks serial ports names it.
    static QString lockName(const QString &devicePath);
    // The first of the usual lock folders that exists (/var/lock on most systems).
    static QString systemLockFolder();
    // What stands at `name` in the folder held open as `folderFd`.
    static State inspect(int folderFd, const QString &name);

    // Takes the lock for `devicePath` in `folder` (empty: the system's). The lock file of our
    // own is made only where the name is free; a stale one is left where it is (it is not ours
    // to remove), and a folder we cannot write leaves the port without a lock file of ours.
    // Throws PortLockRefused for a lock of a live process and for anything but a lock file.
    static std::unique_ptr<PortLock> acquire(const QString &folder, const QString &devicePath);

    // Removes our lock file, if we made one and it is still the file at the name.
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // Whether a lock file of ours stands at the name.
    bool ownsFile() const { return m_own; }
    // Where the lock file lies, for messages and tests.
    const QString &location() const { return m_location; }

private:
    PortLock() = default;

    int m_folderFd = -1;
    QByteArray m_name;
    QString m_location;
    bool m_own = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace platform
