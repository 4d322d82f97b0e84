#include "platform/serial/port_lock.h"
#include "platform/core/system_calls.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using detail::retrying;

// A lock file holds a process number as text ("     12345\n", or Qt's "12345\nprogram\nhost\n")
// or, in the oldest form, as a four-byte binary number: a few bytes say all there is.
constexpr qsizetype kLockBytes = 64;

// The process number in the first bytes of a lock file, or 0 when there is none.
pid_t pidOf(const char *bytes, qsizetype size, bool wholeFile)
{
    qsizetype at = 0;
    while (at < size && (bytes[at] == ' ' || bytes[at] == '\t'))
        ++at;
    long long pid = 0;
    qsizetype digits = 0;
    while (at < size && bytes[at] >= '0' && bytes[at] <= '9' && digits < 11) {
        pid = pid * 10 + (bytes[at] - '0');
        ++at;
        ++digits;
    }
    const bool ended = at < size ? (bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == ' ' || bytes[at] == '\0')
                                 : wholeFile;
    if (digits > 0 && digits <= 10 && ended)
        return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
    if (size == 4 && wholeFile) {
        qint32 binary = 0;
        std::memcpy(&binary, bytes, sizeof binary);
        return binary > 0 ? pid_t(binary) : 0;
    }
    return 0;
}

// How often a free or freed name is tried again: each round ends in a lock file of ours unless
// others keep making, removing or swapping files at the name.
constexpr int kAttempts = 4;

std::function<void(const QString &)> &removalHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

struct Look {
    PortLock::State state;
    enum { Kept, Removed, Changed } removal = Kept; // Changed: the name no longer led to the file read
};

// What stands at `name` in the held folder. With `removeEnded`, a stale lock is removed when it
// is a regular file with one name and the folder lets us: only the file that was read, while
// it is still held open and the name still leads to it.
Look look(int folderFd, const QByteArray &name, bool removeEnded, const QString &location)
{
    using State = PortLock::State;
    struct stat seen {};
    if (::fstatat(folderFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return {errno == ENOENT ? State::Free : State::NoProcess};
    if (!S_ISREG(seen.st_mode))
        return {State::NotALock};
    // Never waits: a pipe put there meanwhile opens at once and is told apart by fstat.
    const int fd = retrying([&] {
        return ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) {
        if (errno == ENOENT)
            return {State::Free};
        return {errno == ELOOP ? State::NotALock : State::NoProcess};
    }
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev
                      && opened.st_ino == seen.st_ino;
    char bytes[kLockBytes];
    const ssize_t got = same ? retrying([&] { return ::pread(fd, bytes, sizeof bytes, 0); }) : -1;
    if (!same) {
        ::close(fd);
        return {State::NotALock};
    }
    const pid_t pid = got > 0 ? pidOf(bytes, qsizetype(got), got < kLockBytes) : 0;
    Look result{State::NoProcess};
    if (pid > 0) {
        // Ended only when the system says there is no such process (ESRCH); EPERM is a live
        // process of someone else's.
        result.state = ::kill(pid, 0) != 0 && errno == ESRCH ? State::Ended : State::Held;
    }
    if (result.state == State::Ended && removeEnded && opened.st_nlink == 1) {
        if (removalHook())
            removalHook()(location);
        // Only while the name still leads to the file just read: a racer who swapped it
        // meanwhile keeps what it put there. That file is still open here, so its inode number
        // cannot be handed to a new file and the comparison cannot be fooled by reuse.
        // What remains: between this fstatat and the unlinkat, whoever may remove the stale file
        // (its owner, the folder's owner or the administrator; in a sticky folder no one else)
        // can put a live lock in its place, which the unlinkat then removes. Other serial
        // programs leave the same window (they unlink by name after the check); TIOCEXCL and
        // flock on the device still keep two programs from using the line at once.
        struct stat now {};
        if (::fstatat(folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev
            && now.st_ino == opened.st_ino) {
            if (::unlinkat(folderFd, name.constData(), 0) == 0)
                result.removal = Look::Removed;
        } else {
            result.removal = Look::Changed;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

void PortLock::setRemovalHookForTesting(std::function<void(const QString &location)> hook)
{
    removalHook() = std::move(hook);
}

QString PortLock::lockName(const QString &devicePath)
{
    QString port = devicePath;
    if (port.startsWith(QLatin1String("/dev/")))
        port = port.mid(5);
    return QStringLiteral("LCK..") + port.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QStringList PortLock::systemLockFolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),        QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
}

PortLock::State PortLock::inspect(int folderFd, const QString &name)
{
    return look(folderFd, QFile::encodeName(name), false, name).state;
}

std::unique_ptr<PortLock> PortLock::acquire(const QStringList &folders, const QString &devicePath)
{
    std::unique_ptr<PortLock> lock(new PortLock);
    const QString name = lockName(devicePath);
    lock->m_name = QFile::encodeName(name);
    // The folders are the system's (or ones a test names). The chosen one stays held: its
    // descriptor keeps our later looks and the removals in the folder the lock was taken in.
    for (const QString &folder : folders) {
        const int fd = retrying([&] {
            return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        });
        if (fd < 0)
            continue; // missing or not ours to read
        struct stat st {};
        if (::fstatat(fd, lock->m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            || ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0) {
            lock->m_folderFd = fd;
            lock->m_location = folder + QLatin1Char('/') + name;
            break;
        }
        ::close(fd);
    }
    if (lock->m_folderFd < 0)
        return lock; // no lock folder we could use: nothing to look at

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A new file only: whatever stands at the name is neither opened nor followed here.
        const int fd = retrying([&] {
            return ::openat(lock->m_folderFd, lock->m_name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        });
        if (fd >= 0) {
            lock->m_fileFd = fd;
            const QByteArray text = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
            // A file left short (disk full) reads as naming no process to everyone.
            static_cast<void>(retrying([&] { return ::write(fd, text.constData(), size_t(text.size())); }));
            return lock;
        }
        const bool taken = errno == EEXIST; // else the folder does not let us make the file
        const Look seen = look(lock->m_folderFd, lock->m_name, taken, lock->m_location);
        switch (seen.state) {
        case State::Held:
            throw PortLockRefused("the port is locked by a running process (" + lock->m_location.toStdString() + ")");
        case State::NotALock:
            throw PortLockRefused("its lock name holds something other than a lock file ("
                                  + lock->m_location.toStdString() + ")");
        case State::Free: // gone meanwhile: made again
            if (taken)
                continue;
            return lock;
        case State::Ended:
            if (seen.removal != Look::Kept)
                continue; // removed, or swapped meanwhile: what stands there now decides
            return lock;  // the folder does not let us remove it, or it has a second name
        case State::NoProcess:
            return lock;
        }
    }
    // Someone keeps changing the name while we look: the port is taken for one in use.
    throw PortLockRefused("its lock name keeps changing (" + lock->m_location.toStdString() + ")");
}

PortLock::~PortLock()
{
    if (m_fileFd >= 0) {
        // Only the file we made, while the name still leads to it: in a sticky folder no one
        // else can rename or remove it; elsewhere a file put in its place is left alone (its
        // inode number cannot be ours: our file is still open).
        struct stat ours {};
        struct stat st {};
        if (::fstat(m_fileFd, &ours) == 0
            && ::fstatat(m_folderFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_dev == ours.st_dev && st.st_ino == ours.st_ino)
            ::unlinkat(m_folderFd, m_name.constData(), 0);
        ::close(m_fileFd);
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

} // namespace platform
