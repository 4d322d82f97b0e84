#pragma once
// The lock file that serial programs on Unix keep while they use a port: "LCK..ttyUSB0" in the
// system's lock folder, holding the user's process number. The folder is open to every user
// (sticky, like /tmp, or writable by a group), so whatever stands at a lock name may be another
// user's: a pipe, a link, a folder or a file that changes while we look. It is only ever looked
// at the way the file layer looks at a name in such a folder: without following a link, without
// waiting on a pipe, reading a few bytes of a regular file that stays the same file.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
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
        Free,      // nothing
        Ended,     // a lock file naming a process that has ended (a stale lock)
        NoProcess, // a regular file naming no process: empty, unreadable or no number (a lock
                   // may be in the making: it is left alone)
        Held,      // a lock file of a live process
        NotALock,  // a link, pipe, folder, device or socket, or a file that changed under us
    };

    // The lock name of a device: "LCK.." and the device without "/dev/", its slashes turned
    // into "_" ("/dev/ttyUSB0" gives "LCK..ttyUSB0", "/dev/pts/3" "LCK..pts_3"), as every
    // program that locks serial ports names it.
    static QString lockName(const QString &devicePath);
    // The folders serial programs keep lock files in, in the order Qt's serial port looks at
    // them (/var/lock first).
    static QStringList systemLockFolders();
    // What stands at `name` in the folder held open as `folderFd`.
    static State inspect(int folderFd, const QString &name);

    // Takes the lock for `devicePath`. Its folder is the first of `folders` that we can read and
    // that either has something at the port's lock name or that we can write, as Qt's serial
    // port chooses it, so that both meet at the same name; with no such folder the port goes
    // without a lock file. There a lock file of our own is made where the name is free, and
    // where a stale lock stands (its process has ended) once that is removed, if the folder
    // lets us: in a sticky folder only the administrator or the lock's owner may remove it, and
    // the port then goes without a lock file of ours, as it does where we cannot write the
    // folder or where a file naming no process stands.
    // Throws PortLockRefused for a lock of a live process, for anything but a lock file, and
    // when the name keeps changing while we look.
    static std::unique_ptr<PortLock> acquire(const QStringList &folders, const QString &devicePath);

    // Removes our lock file, if we made one and it is still the file at the name.
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // Whether a lock file of ours stands at the name.
    bool ownsFile() const { return m_fileFd >= 0; }
    // Where the lock file lies (empty without a folder), for messages and tests.
    const QString &location() const { return m_location; }

    // For tests: called with the lock name's location after a stale lock has been read and
    // before its name is compared and removed, where a racer would swap the file. Empty: none.
    static void setRemovalHookForTesting(std::function<void(const QString &location)> hook);

private:
    PortLock() = default;

    int m_folderFd = -1;
    int m_fileFd = -1; // our lock file, held open so that its inode number stays ours
    QByteArray m_name;
    QString m_location;
};

} // namespace platform
