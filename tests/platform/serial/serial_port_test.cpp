// The serial layer on a real pseudo-terminal: open failures, writes, the receive queue and the
// order and timing of its notifications.
#include "platform/serial/serial_port.h"
#include "platform/serial/port_lock.h"
#include "tests/platform/serial/lock_names.h"
#include "tests/support/hang_watchdog.h"
#include "tools/logger_sim/pseudo_terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

#include <signal.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

using platform::SerialPort;
using namespace serial_test;

namespace {

constexpr int kWaitMs = 5000;

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.setDeviceName(pty.deviceName());
        port.open();
    }

    // Sends bytes from the far end and waits until the port has told about all of them.
    void receive(const QByteArray &bytes)
    {
        const qint64 before = port.waitingCount();
        ASSERT_TRUE(pty.writeAll(bytes));
        ASSERT_TRUE(QTest::qWaitFor([&] { return port.waitingCount() >= before + bytes.size(); }, kWaitMs));
    }

    logger_sim::PseudoTerminal pty;
    SerialPort port;
};

TEST(SerialPortOpen, MissingDeviceRaisesOpenErrorAndStaysClosed)
{
    SerialPort port;
    port.setDeviceName(QStringLiteral("/dev/pelmora-no-such-port"));
    EXPECT_THROW(port.open(), platform::SerialOpenError);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.write(QByteArrayLiteral("#V\r")));
}

TEST(SerialPortOpen, ClosedPortAcceptsNoBytesAndCloseTwiceIsHarmless)
{
    SerialPort port;
    EXPECT_FALSE(port.writeByte(0x11));
    port.close();
    port.close();
    EXPECT_EQ(port.waitingCount(), 0);
}

// The line as the logger needs it, whatever it was set to before: 57600 baud, 8 data bits, no
// parity, one stop bit, no flow control, raw bytes. (On a pseudo-terminal the far end reads the
// settings of the near one.)
TEST(SerialPortLine, OpenSetsTheLoggersLineWhateverItWasBefore)
{
    logger_sim::PseudoTerminal pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &before), 0);
    before.c_cflag = (before.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB | CRTSCTS;
    before.c_iflag |= IXON | IXOFF | ICRNL;
    before.c_lflag |= ICANON | ECHO;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(pty.masterFd(), TCSANOW, &before), 0);

    SerialPort port;
    port.setDeviceName(pty.deviceName());
    port.open();
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &after), 0);
    EXPECT_EQ(::cfgetispeed(&after), speed_t(B57600));
    EXPECT_EQ(::cfgetospeed(&after), speed_t(B57600));
    EXPECT_EQ(after.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t(0));
    EXPECT_EQ(after.c_oflag & OPOST, tcflag_t(0));
}

// Closing gives the device back the line settings it had before the open, for whoever uses it
// next; so does a port destroyed while open.
TEST(SerialPortLine, TheDeviceGetsItsLineBackAtTheClose)
{
    for (const bool destroyedOpen : {false, true}) {
        SCOPED_TRACE(destroyedOpen ? "destroyed while open" : "closed");
        logger_sim::PseudoTerminal pty;
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &before), 0);
        before.c_cflag = (before.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB;
        before.c_iflag |= IXON | ICRNL;
        before.c_lflag |= ICANON | ECHO;
        before.c_cc[VMIN] = 4;
        ::cfsetispeed(&before, B9600);
        ::cfsetospeed(&before, B9600);
        ASSERT_EQ(::tcsetattr(pty.masterFd(), TCSANOW, &before), 0);
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &before), 0); // as the driver keeps them

        {
            SerialPort port;
            port.setDeviceName(pty.deviceName());
            port.open();
            termios during{};
            ASSERT_EQ(::tcgetattr(pty.masterFd(), &during), 0);
            ASSERT_EQ(::cfgetospeed(&during), speed_t(B57600));
            if (!destroyedOpen)
                port.close();
        }
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &after), 0);
        EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
        EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(after.c_cc), sizeof after.c_cc),
                  QByteArray(reinterpret_cast<const char *>(before.c_cc), sizeof before.c_cc));
    }
}

// A process number that names no live process: that of a process that has ended (until the
// system hands it out again, which takes far longer than a test).
qint64 endedPid()
{
    // Taken while it runs: a finished QProcess reports 0, which is no process number at all.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    EXPECT_TRUE(ended.waitForStarted(30000));
    const qint64 pid = ended.processId();
    EXPECT_TRUE(ended.waitForFinished(30000));
    EXPECT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    return pid;
}

// A lock file's text as serial programs write it: the number right-aligned in ten places.
QByteArray lockText(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The port opened by another user (needs root: see other_user.h) with the lock folders given,
// through port_opener, and held until stop(). The device is handed to that user first.
class OtherUsersPort {
public:
    OtherUsersPort(const QString &device, const QStringList &folders)
    {
        EXPECT_EQ(::chown(QFile::encodeName(device).constData(), kOtherUid, gid_t(-1)), 0);
        startAsOtherUser(m_process, QStringLiteral(PELMORA_BINARY_DIR "/tests/platform/serial/port_opener"),
                         QStringList{device} + folders, 65534);
        EXPECT_TRUE(m_process.waitForStarted(30000));
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        m_answer = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        EXPECT_FALSE(m_answer.isEmpty()) << m_process.readAllStandardError().toStdString();
    }
    ~OtherUsersPort() { stop(); }
    OtherUsersPort(const OtherUsersPort &) = delete;
    OtherUsersPort &operator=(const OtherUsersPort &) = delete;

    bool opened() const { return m_answer == QLatin1String("opened"); }
    // "opened", or "refused " and the reason.
    const QString &answer() const { return m_answer; }
    // Closes the port and ends the program; whether the port was closed.
    bool stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
            m_rest += m_process.readAllStandardOutput();
        }
        return m_rest.contains("closed\n");
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_answer;
    QByteArray m_rest;
};

// What stands at the port's lock name, whether the port opens and what becomes of the name.
// Only a lock file of a live process or something that is no lock file refuses the port, and
// whatever stands there is never waited on. A stale lock (its process has ended) is removed
// and the port keeps a lock file of its own while it is open, as serial programs do; anything
// else at the name is left as it was.
TEST(SerialPortLockName, WhatStandsThereDecides)
{
    const qint64 dead = endedPid();
    const QByteArray deadPid = QByteArray::number(dead);
    const QByteArray livePid = QByteArray::number(QCoreApplication::applicationPid());
    const qint32 liveBinary = qint32(QCoreApplication::applicationPid());
    const qint32 deadBinary = qint32(dead);

    enum Kind { Nothing, File, TwoNames, Pipe, Link, Folder, Socket };
    // What stands at the name while the port is open.
    enum After { Kept, Ours };
    const struct {
        const char *name;
        Kind kind;
        QByteArray content; // of the file, or of the file the link or second name leads to
        bool opens;
        After after;
    } cases[] = {
        {"nothing", Nothing, {}, true, Ours},
        {"lock of a live process", File, lockText(QCoreApplication::applicationPid()), false, Kept},
        {"Qt's lock of a live process", File, livePid + "\npelmora\nhost\n", false, Kept},
        {"binary lock of a live process", File, QByteArray(reinterpret_cast<const char *>(&liveBinary), 4), false, Kept},
        {"lock of an ended process", File, lockText(dead), true, Ours},
        {"Qt's lock of an ended process", File, deadPid + "\npelmora\nhost\n", true, Ours},
        {"binary lock of an ended process", File, QByteArray(reinterpret_cast<const char *>(&deadBinary), 4), true, Ours},
        {"lock of an ended process with a second name", TwoNames, lockText(dead), true, Kept},
        {"empty file", File, {}, true, Kept},
        {"text naming no process", File, "no process\n", true, Kept},
        {"number too long for a process", File, "123456789012345678901\n", true, Kept},
        {"pipe", Pipe, {}, false, Kept},
        {"link to a lock of an ended process", Link, lockText(dead), false, Kept},
        {"folder", Folder, {}, false, Kept},
        {"socket", Socket, {}, false, Kept},
    };
    StickyFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        logger_sim::PseudoTerminal pty;
        const QString lockName = lockNameOf(folder.path(), pty.deviceName());
        const QByteArray encoded = QFile::encodeName(lockName);
        const QString aside = folder.path() + QStringLiteral("/aside");
        int socketFd = -1;
        switch (c.kind) {
        case Nothing:
            break;
        case File:
            writeFile(lockName, c.content);
            break;
        case TwoNames:
            writeFile(aside, c.content);
            ASSERT_EQ(::link(QFile::encodeName(aside).constData(), encoded.constData()), 0);
            break;
        case Pipe:
            ASSERT_EQ(::mkfifo(encoded.constData(), 0666), 0);
            break;
        case Link:
            writeFile(aside, c.content);
            ASSERT_EQ(::symlink(QFile::encodeName(aside).constData(), encoded.constData()), 0);
            break;
        case Folder:
            ASSERT_EQ(::mkdir(encoded.constData(), 0755), 0);
            break;
        case Socket: {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
            ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(socketFd, 1), 0);
            break;
        }
        }
        struct stat before {};
        const bool existed = ::lstat(encoded.constData(), &before) == 0;

        SerialPort port;
        port.setLockFolder(folder.path());
        port.setDeviceName(pty.deviceName());
        HangWatchdog watchdog(lockName, 30000);
        bool opened = false;
        try {
            port.open();
            opened = true;
        } catch (const platform::SerialOpenError &e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(pty.deviceName())) << e.what();
        }
        watchdog.finish();
        EXPECT_FALSE(watchdog.fired()) << "the open waited at the lock name";
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(port.isOpen(), c.opens);
        if (opened) {
            // The line works.
            ASSERT_TRUE(port.write(QByteArrayLiteral("#V\r")));
            EXPECT_EQ(pty.readExactly(3, kWaitMs), QByteArrayLiteral("#V\r"));
        } else {
            EXPECT_EQ(pty.readAvailable(), QByteArray());
        }
        struct stat during {};
        const bool standing = ::lstat(encoded.constData(), &during) == 0;
        if (c.after == Ours) {
            // Our own lock file in place of nothing or of the stale one.
            EXPECT_TRUE(standing && S_ISREG(during.st_mode));
            EXPECT_EQ(readFile(lockName), lockText(QCoreApplication::applicationPid()));
        }
        port.close();

        struct stat after {};
        if (c.after == Ours) {
            EXPECT_FALSE(QFile::exists(lockName)) << "our lock file stayed after the close";
        } else {
            // Another's lock name is left as it was: the same file with the same bytes.
            EXPECT_EQ(standing, existed);
            EXPECT_EQ(::lstat(encoded.constData(), &after) == 0, existed);
            if (existed) {
                EXPECT_EQ(during.st_ino, before.st_ino);
                EXPECT_EQ(after.st_ino, before.st_ino);
                if (c.kind == File || c.kind == TwoNames) {
                    EXPECT_EQ(readFile(lockName), c.content);
                }
            }
        }
        if (socketFd >= 0)
            ::close(socketFd);
        if (c.kind == Folder)
            ::rmdir(encoded.constData());
        else
            ::unlink(encoded.constData());
        QFile::remove(aside);
    }
}

// Where the name is free the port keeps a lock file of its own there while it is open, as the
// serial programs do, in the system's lock folder by default: another port of this process, or
// another program that honours such locks, finds the port taken. Closing removes it.
TEST(SerialPortLockName, AnOpenPortHoldsItsOwnLockFile)
{
    StickyFolder own;
    for (const QString &folder : {QString(), own.path()}) {
        SCOPED_TRACE(folder.toStdString());
        logger_sim::PseudoTerminal pty;
        const QString lockName = lockNameOf(folder.isEmpty() ? kSystemLockFolder : folder, pty.deviceName());
        SerialPort port;
        port.setLockFolder(folder);
        port.setDeviceName(pty.deviceName());
        port.open();
        EXPECT_EQ(readFile(lockName), lockText(QCoreApplication::applicationPid())) << lockName.toStdString();

        SerialPort second;
        second.setLockFolder(folder);
        second.setDeviceName(pty.deviceName());
        EXPECT_THROW(second.open(), platform::SerialOpenError);
        EXPECT_TRUE(port.isOpen());

        port.close();
        EXPECT_FALSE(QFile::exists(lockName));
        // Free again.
        second.open();
        EXPECT_TRUE(QFile::exists(lockName));
        second.close();
        EXPECT_FALSE(QFile::exists(lockName));
    }
}

// A racer swaps the stale lock for something else after it was read and before it is removed:
// what the racer put there stays, and the port opens only as that allows.
TEST(SerialPortLockName, AStaleLockSwappedBeforeItsRemovalStaysTheRacers)
{
    const qint64 dead = endedPid();
    enum Kind { LiveLock, Pipe, LinkToStale };
    const struct {
        const char *name;
        Kind kind;
    } cases[] = {{"lock of a live process", LiveLock}, {"pipe", Pipe}, {"link to a stale lock", LinkToStale}};
    StickyFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        logger_sim::PseudoTerminal pty;
        const QString lockName = lockNameOf(folder.path(), pty.deviceName());
        const QByteArray encoded = QFile::encodeName(lockName);
        const QString aside = folder.path() + QStringLiteral("/aside");
        const QString stale = folder.path() + QStringLiteral("/stale");
        const QByteArray encodedAside = QFile::encodeName(aside);
        writeFile(lockName, lockText(dead));
        switch (c.kind) {
        case LiveLock:
            writeFile(aside, lockText(QCoreApplication::applicationPid()));
            break;
        case Pipe:
            ASSERT_EQ(::mkfifo(encodedAside.constData(), 0666), 0);
            break;
        case LinkToStale:
            writeFile(stale, lockText(dead));
            ASSERT_EQ(::symlink(QFile::encodeName(stale).constData(), encodedAside.constData()), 0);
            break;
        }
        struct stat racers {};
        ASSERT_EQ(::lstat(encodedAside.constData(), &racers), 0);
        int swaps = 0;
        platform::PortLock::setRemovalHookForTesting([&](const QString &) {
            if (::rename(encodedAside.constData(), encoded.constData()) == 0)
                ++swaps;
        });

        SerialPort port;
        port.setLockFolder(folder.path());
        port.setDeviceName(pty.deviceName());
        HangWatchdog watchdog(lockName, 30000);
        EXPECT_THROW(port.open(), platform::SerialOpenError);
        watchdog.finish();
        platform::PortLock::setRemovalHookForTesting({});
        EXPECT_FALSE(watchdog.fired());
        EXPECT_EQ(swaps, 1);
        EXPECT_FALSE(port.isOpen());
        struct stat after {};
        ASSERT_EQ(::lstat(encoded.constData(), &after), 0) << "the racer's file was removed";
        EXPECT_EQ(after.st_ino, racers.st_ino);
        ::unlink(encoded.constData());
        QFile::remove(stale);
    }
}

// Another user's port meets a stale lock in a sticky lock folder. Its own stale lock it may
// remove: it does and keeps its own lock file there while the port is open. One of this user's
// it may not remove: the port opens all the same, without a lock file of its own, and the
// stale lock stays as it was.
TEST(SerialPortLockName, AStaleLockInAStickyFolderGoesOnlyWhereTheFolderLetsUs)
{
    SKIP_WITHOUT_OTHER_USER();
    const qint64 dead = endedPid();
    const struct {
        const char *name;
        bool othersOwn; // the stale lock is the other user's (else this user's)
    } cases[] = {{"the other user's own stale lock", true}, {"this user's stale lock", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StickyFolder folder;
        logger_sim::PseudoTerminal pty;
        const QString lockName = lockNameOf(folder.path(), pty.deviceName());
        const QByteArray encoded = QFile::encodeName(lockName);
        writeFile(lockName, lockText(dead));
        if (c.othersOwn) {
            ASSERT_EQ(::chown(encoded.constData(), kOtherUid, gid_t(-1)), 0);
        }
        struct stat before {};
        ASSERT_EQ(::lstat(encoded.constData(), &before), 0);

        OtherUsersPort other(pty.deviceName(), {folder.path()});
        EXPECT_TRUE(other.opened()) << other.answer().toStdString();
        struct stat during {};
        ASSERT_EQ(::lstat(encoded.constData(), &during), 0);
        if (c.othersOwn) {
            // (The new file may get the removed one's inode number: the text tells them apart.)
            EXPECT_EQ(during.st_uid, kOtherUid);
            EXPECT_EQ(readFile(lockName), lockText(other.pid()));
        } else {
            EXPECT_EQ(during.st_ino, before.st_ino);
            EXPECT_EQ(readFile(lockName), lockText(dead));
        }
        EXPECT_TRUE(other.stop());
        EXPECT_EQ(QFile::exists(lockName), !c.othersOwn);
    }
}

// The lock folder is chosen as other serial programs on the machine choose it (Qt's serial port
// among them): the first of the list that we can read and that either has something at the
// port's lock name or that we can write, so that both meet at the same name. Seen by another
// user, for whom this user's folders can be closed.
TEST(SerialPortLockName, TheLockFolderIsTheFirstThatHoldsTheLockOrCanBeWritten)
{
    SKIP_WITHOUT_OTHER_USER();
    const qint64 dead = endedPid();
    enum First { ReadOnly, Unreadable };
    enum AtName { None, LiveLock, StaleLock };
    const struct {
        const char *name;
        First first;
        AtName atName; // in the first folder
        bool withSecond; // a sticky folder after it
        bool opens;
        int lockIn; // 0: no lock file of the other user's, 1: in the first, 2: in the second
    } cases[] = {
        {"a folder we cannot write before one we can", ReadOnly, None, true, true, 2},
        {"a folder we cannot read before one we can write", Unreadable, None, true, true, 2},
        {"a live lock in a folder we cannot write", ReadOnly, LiveLock, true, false, 0},
        {"a stale lock in a folder we cannot write", ReadOnly, StaleLock, true, true, 0},
        {"no folder we can write", ReadOnly, None, false, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir first;
        StickyFolder second;
        logger_sim::PseudoTerminal pty;
        ASSERT_EQ(::chmod(QFile::encodeName(first.path()).constData(), c.first == ReadOnly ? 0755 : 0700), 0);
        const QString firstLock = lockNameOf(first.path(), pty.deviceName());
        const QString secondLock = lockNameOf(second.path(), pty.deviceName());
        const QByteArray content = c.atName == LiveLock ? lockText(QCoreApplication::applicationPid()) : lockText(dead);
        if (c.atName != None)
            writeFile(firstLock, content);
        QStringList folders{first.path()};
        if (c.withSecond)
            folders << second.path();

        OtherUsersPort other(pty.deviceName(), folders);
        EXPECT_EQ(other.opened(), c.opens) << other.answer().toStdString();
        if (!c.opens) {
            EXPECT_TRUE(other.answer().contains(firstLock)) << other.answer().toStdString();
        }
        EXPECT_EQ(QFile::exists(secondLock), c.lockIn == 2);
        if (c.lockIn == 2) {
            EXPECT_EQ(readFile(secondLock), lockText(other.pid()));
        }
        if (c.atName != None) {
            EXPECT_EQ(readFile(firstLock), content);
        } else {
            EXPECT_FALSE(QFile::exists(firstLock));
        }
        other.stop();
        EXPECT_FALSE(QFile::exists(secondLock));
    }
}

// A program that takes the device with flock holds it against us, whatever the lock folder says.
TEST(SerialPortLockName, ADeviceLockedByAnotherProgramIsBusy)
{
    logger_sim::PseudoTerminal pty;
    StickyFolder folder;
    const int other = ::open(QFile::encodeName(pty.deviceName()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    SerialPort port;
    port.setLockFolder(folder.path());
    port.setDeviceName(pty.deviceName());
    EXPECT_THROW(port.open(), platform::SerialOpenError);
    EXPECT_FALSE(port.isOpen());
    // Our lock file did not stay behind.
    EXPECT_FALSE(QFile::exists(lockNameOf(folder.path(), pty.deviceName())));
    ::close(other);
    port.open();
    EXPECT_TRUE(port.isOpen());
}

// Anything at the port's own name that is no serial device is refused without waiting: a pipe
// opened to read would wait for a writer.
TEST(SerialPortOpen, APipeOrFileAtThePortsNameIsNoPort)
{
    QTemporaryDir dir;
    StickyFolder folder;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QString file = dir.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    for (const QString &name : {pipe, file, dir.path(), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(name.toStdString());
        SerialPort port;
        port.setLockFolder(folder.path());
        port.setDeviceName(name);
        HangWatchdog watchdog(name, 30000);
        EXPECT_THROW(port.open(), platform::SerialOpenError);
        watchdog.finish();
        EXPECT_FALSE(watchdog.fired());
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

// Another user turns the lock name into its own live lock and a pipe as fast as it can while
// the port is opened again and again, in the system's lock folder and in one like it: every
// open ends without waiting, and none takes the port, whichever of the two it met.
TEST(SerialPortLockName, ARacerFlippingLockAndPipeNeverHoldsTheOpenNorLetsItThrough)
{
    SKIP_WITHOUT_OTHER_USER();
    StickyFolder own;
    for (const QString &folder : {QString(), own.path()}) {
        SCOPED_TRACE(folder.toStdString());
        logger_sim::PseudoTerminal pty;
        const QString lockName = lockNameOf(folder.isEmpty() ? kSystemLockFolder : folder, pty.deviceName());
        LockNameFlipper racer(lockName, true);
        SerialPort port;
        port.setLockFolder(folder);
        port.setDeviceName(pty.deviceName());
        int opened = 0;
        QStringList otherReasons;
        HangWatchdog watchdog(lockName, 60000);
        for (int i = 0; i < 500; ++i) {
            try {
                port.open();
                ++opened;
                port.close();
            } catch (const platform::SerialOpenError &e) {
                // Refused for what stood at the lock name, not for anything else.
                const QString why = QString::fromStdString(e.what());
                if (!why.contains(QFileInfo(lockName).fileName()) && otherReasons.size() < 5)
                    otherReasons << why;
            }
        }
        watchdog.finish();
        EXPECT_FALSE(watchdog.fired()) << "an open waited at the lock name";
        EXPECT_EQ(opened, 0) << "the port opened while another's lock or pipe stood at its name";
        EXPECT_EQ(otherReasons, QStringList());
        EXPECT_GT(racer.stop(), 2);
    }
}

TEST_F(SerialPortTest, WrittenBytesReachTheFarEndUnchanged)
{
    // CR, LF, DC1, ESC and 0xFF must pass a raw line untouched.
    const QByteArray bytes("#V\r\n\x11\x1b\xff\x00", 8);
    ASSERT_TRUE(port.write(bytes));
    EXPECT_EQ(pty.readExactly(bytes.size(), kWaitMs), bytes);
}

// Every refused write says so by returning false and throws nothing: a line that takes nothing
// more (the far end does not read, so the output queue fills), a device that went away, a
// closed port. A stalled line keeps the port open, and what it took still arrives, in order.
TEST_F(SerialPortTest, ARefusedWriteReturnsFalseAndThrowsNothing)
{
    QByteArray taken;
    bool refused = false;
    for (int i = 0; i < 1024 && !refused; ++i) { // 4 MB at most
        const QByteArray chunk(4096, char('a' + i % 26));
        bool accepted = false;
        EXPECT_NO_THROW(accepted = port.write(chunk));
        if (accepted)
            taken += chunk;
        else
            refused = true;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(port.isOpen());
    EXPECT_GE(taken.size(), SerialPort::kSendQueueLimit);
    QByteArray arrived;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            arrived += pty.readAvailable();
            return arrived.size() >= taken.size();
        },
        kWaitMs));
    EXPECT_EQ(arrived.size(), taken.size());
    EXPECT_TRUE(arrived == taken) << "the bytes taken arrived changed or out of order";
    // The line takes bytes again.
    ASSERT_TRUE(port.write(QByteArrayLiteral("#V\r")));
    EXPECT_EQ(pty.readExactly(3, kWaitMs), QByteArrayLiteral("#V\r"));

    pty.hangUp();
    bool accepted = true;
    EXPECT_NO_THROW(accepted = port.write(QByteArrayLiteral("#V\r")));
    EXPECT_FALSE(accepted);
    port.close();
    accepted = true;
    EXPECT_NO_THROW(accepted = port.writeByte(0x11));
    EXPECT_FALSE(accepted);
}

TEST_F(SerialPortTest, CharactersThenCrAreSignalledInThatOrder)
{
    QStringList order;
    QList<int> counts;
    QObject::connect(&port, &SerialPort::charactersReceived, [&](int count) {
        order << QStringLiteral("chars");
        counts << count;
    });
    QObject::connect(&port, &SerialPort::crReceived, [&] { order << QStringLiteral("cr"); });

    receive(QByteArrayLiteral("AB"));
    EXPECT_FALSE(order.contains(QStringLiteral("cr")));
    receive(QByteArrayLiteral("C\rD"));
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.last(), QStringLiteral("cr"));
    EXPECT_EQ(order.at(order.size() - 2), QStringLiteral("chars"));
    // The count is what waits in the queue, not what came last.
    EXPECT_EQ(counts.last(), 5);

    EXPECT_EQ(port.read(2), QByteArrayLiteral("AB"));
    EXPECT_EQ(port.waitingCount(), 3);
    EXPECT_EQ(port.readAll(), QByteArrayLiteral("C\rD"));
    EXPECT_EQ(port.waitingCount(), 0);
    EXPECT_EQ(port.read(4), QByteArray());
}

TEST_F(SerialPortTest, PurgeDropsEverythingReceived)
{
    receive(QByteArrayLiteral("stale reply\r"));
    port.purgeReceive();
    EXPECT_EQ(port.waitingCount(), 0);
    receive(QByteArrayLiteral("new"));
    EXPECT_EQ(port.readAll(), QByteArrayLiteral("new"));
}

TEST_F(SerialPortTest, BytesTakenDuringPauseAreSignalledAfterIt)
{
    QSignalSpy chars(&port, &SerialPort::charactersReceived);
    QSignalSpy cr(&port, &SerialPort::crReceived);
    ASSERT_TRUE(pty.writeAll(QByteArrayLiteral("1.2.3.4\r")));
    // A blocking wait such as the port probe's: the bytes are in the queue afterwards, their
    // notifications come from the event loop later and report the queue as it is then.
    port.pause(200);
    EXPECT_EQ(port.waitingCount(), 8);
    EXPECT_EQ(chars.count(), 0);
    EXPECT_EQ(cr.count(), 0);
    EXPECT_EQ(port.readAll(), QByteArrayLiteral("1.2.3.4\r"));
    ASSERT_TRUE(cr.wait(kWaitMs));
    ASSERT_EQ(chars.count(), 1);
    EXPECT_EQ(chars.at(0).at(0).toInt(), 0);
}

TEST_F(SerialPortTest, ReopeningKeepsTheLineUsable)
{
    port.close();
    EXPECT_FALSE(port.isOpen());
    port.open();
    ASSERT_TRUE(port.write(QByteArrayLiteral("#S\r")));
    EXPECT_EQ(pty.readExactly(3, kWaitMs), QByteArrayLiteral("#S\r"));
}



// Process CPU time used while the event loop runs for msecs: a port that spins on a dead
// device burns a whole core, an idle one next to nothing.
double cpuSecondsWhileWaiting(int msecs)
{
    const std::clock_t start = std::clock();
    QTest::qWait(msecs);
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

// How the far end goes away: idle, with bytes still arriving, or while the port's user is
// blocked in a pause.
enum class HangUpMoment { Idle, AfterBytes, DuringPause };

class SerialPortHangUpTest : public SerialPortTest,
                             public ::testing::WithParamInterface<HangUpMoment> {};

TEST_P(SerialPortHangUpTest, ClosesOnceSignalsOnceAndStaysIdle)
{
    QSignalSpy lost(&port, &SerialPort::deviceLost);
    switch (GetParam()) {
    case HangUpMoment::Idle:
        pty.hangUp();
        break;
    case HangUpMoment::AfterBytes:
        ASSERT_TRUE(pty.writeAll(QByteArray(300, 'x')));
        pty.hangUp();
        break;
    case HangUpMoment::DuringPause:
        QTimer::singleShot(0, [&] { pty.hangUp(); });
        QCoreApplication::processEvents();
        port.pause(300);
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 1000));
    EXPECT_LT(cpuSecondsWhileWaiting(2000), 0.3);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(port.write(QByteArrayLiteral("#V\r")));
    EXPECT_FALSE(port.writeByte(0x11));
}

INSTANTIATE_TEST_SUITE_P(Moments, SerialPortHangUpTest,
                         ::testing::Values(HangUpMoment::Idle, HangUpMoment::AfterBytes,
                                           HangUpMoment::DuringPause),
                         [](const auto &info) {
                             switch (info.param) {
                             case HangUpMoment::Idle:
                                 return std::string("Idle");
                             case HangUpMoment::AfterBytes:
                                 return std::string("AfterBytes");
                             default:
                                 return std::string("DuringPause");
                             }
                         });

TEST_F(SerialPortTest, EndlessLineWithoutCrIsCutAtTheQueueBound)
{
    QSignalSpy cr(&port, &SerialPort::crReceived);
    // 8 MB without a CR, fed as fast as the driver takes them while the port reads.
    const QByteArray chunk(64 * 1024, 'x');
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    while (sent < 8 * 1024 * 1024 && clock.elapsed() < 20000) {
        sent += pty.writeSome(chunk.constData(), chunk.size());
        QCoreApplication::processEvents();
        ASSERT_LE(port.waitingCount(), SerialPort::kReceiveQueueLimit);
    }
    ASSERT_GE(sent, 8 * 1024 * 1024);
    QTest::qWait(100);
    EXPECT_EQ(port.waitingCount(), SerialPort::kReceiveQueueLimit);
    EXPECT_EQ(cr.count(), 0);

    // Once read, the queue takes new bytes again, CR included.
    port.readAll();
    receive(QByteArrayLiteral("&L\r"));
    EXPECT_EQ(port.readAll(), QByteArrayLiteral("&L\r"));
    EXPECT_EQ(cr.count(), 1);
}

} // namespace
