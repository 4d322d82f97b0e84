#include "platform/serial/port_lock.h"
#include "platform/core/system_calls.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>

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

bool processLives(pid_t pid)
{
    // EPERM: the process exists but belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

QString PortLock::lockName(const QString &devicePath)
{
    QString port = devicePath;
    if (port.startsWith(QLatin1String("/dev/")))
        port = port.mid(5);
    return QStringLiteral("LCK..") + port.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString PortLock::systemLockFolder()
{
    // The folders serial programs look in, in the order Qt's serial port takes them, so that
    // both meet at the same name.
    static const char *const folders[] = {"/var/lock",  "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                          "/tmp",       "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    for (const char *folder : folders) {
        struct stat st {};
        if (::stat(folder, &st) == 0 && S_ISDIR(st.st_mode))
            return QString::fromLatin1(folder);
    }
    return {};
}

PortLock::State PortLock::inspect(int folderFd, const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat seen {};
    if (::fstatat(folderFd, encoded.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? State::Free : State::Stale;
    if (!S_ISREG(seen.st_mode))
        return State::NotALock;
    // Never waits: a pipe put there meanwhile opens at once and is told apart by fstat.
    const int fd = retrying([&] {
        return ::openat(folderFd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) {
        if (errno == ENOENT)
            return State::Free;
        return errno == ELOOP ? State::NotALock : State::Stale;
    }
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev
                      && opened.st_ino == seen.st_ino;
    char bytes[kLockBytes];
    const ssize_t got = same ? retrying([&] { return ::pread(fd, bytes, sizeof bytes, 0); }) : -1;
    ::close(fd);
    if (!same)
        return State::NotALock;
    if (got <= 0)
        return State::Stale;
    const pid_t pid = pidOf(bytes, qsizetype(got), got < kLockBytes);
    return pid > 0 && processLives(pid) ? State::Held : State::Stale;
}

std::unique_ptr<PortLock> PortLock::acquire(const QString &folder, const QString &devicePath)
{
    std::unique_ptr<PortLock> lock(new PortLock);
    const QString where = folder.isEmpty() ? systemLockFolder() : folder;
    if (where.isEmpty())
        return lock; // no lock folder on this system: nothing to look at
    // The folder is the system's (or one a test names); its descriptor keeps our later look
    // and the removal in the folder the lock was taken in.
    lock->m_folderFd = retrying([&] {
        return ::open(QFile::encodeName(where).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (lock->m_folderFd < 0)
        return lock;
    const QString name = lockName(devicePath);
    lock->m_name = QFile::encodeName(name);
    lock->m_location = where + QLatin1Char('/') + name;

    // A new file only: whatever stands at the name is neither opened nor followed here.
    const int fd = retrying([&] {
        return ::openat(lock->m_folderFd, lock->m_name.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    });
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            lock->m_own = true;
            lock->m_device = st.st_dev;
            lock->m_inode = st.st_ino;
        }
        const QByteArray text = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
        // A file left short (disk full) reads as stale to everyone, ourselves included.
        static_cast<void>(retrying([&] { return ::write(fd, text.constData(), size_t(text.size())); }));
        ::close(fd);
        return lock;
    }
    switch (inspect(lock->m_folderFd, name)) {
    case State::Held:
        throw PortLockRefused("the port is locked by a running process (" + lock->m_location.toStdString() + ")");
    case State::NotALock:
        throw PortLockRefused("its lock name holds something other than a lock file ("
                              + lock->m_location.toStdString() + ")");
    case State::Free:
    case State::Stale:
        break;
    }
    return lock;
}

PortLock::~PortLock()
{
    if (m_own) {
        // Only the file we made: in the sticky lock folder no one else can rename or remove it,
        // so the name still holding our file means it is ours to remove.
        struct stat st {};
        if (::fstatat(m_folderFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_dev == m_device && st.st_ino == m_inode)
            ::unlinkat(m_folderFd, m_name.constData(), 0);
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

} // namespace platform
