// The serial layer on a real pseudo-terminal: open failures, writes, the receive queue and the
// order and timing of its notifications.
#include "platform/serial/serial_port.h"
#include "tests/platform/serial/lock_names.h"
#include "tests/support/hang_watchdog.h"
#include "tools/logger_sim/pseudo_terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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

// What stands at the port's lock name, and whether the port opens. Only a lock file of a live
// process or something that is no lock file refuses it; whatever stands there is never waited
// on, never changed and never removed by us.
TEST(SerialPortLockName, WhatStandsThereDecides)
{
    // A process that has ended: its number names no live process (until the system hands it out
    // again, which takes far longer than this test).
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished(30000));
    const QByteArray deadPid = QByteArray::number(ended.processId());
    const QByteArray livePid = QByteArray::number(QCoreApplication::applicationPid());
    qint32 liveBinary = qint32(QCoreApplication::applicationPid());

    enum Kind { Nothing, File, Pipe, Link, Folder, Socket };
    const struct {
        const char *name;
        Kind kind;
        QByteArray content; // of the file, or of the file the link leads to
        bool opens;
    } cases[] = {
        {"nothing", Nothing, {}, true},
        {"lock of a live process", File, livePid.rightJustified(10, ' ') + '\n', false},
        {"Qt's lock of a live process", File, livePid + "\npelmora\nhost\n", false},
        {"binary lock of a live process", File, QByteArray(reinterpret_cast<const char *>(&liveBinary), 4), false},
        {"lock of an ended process", File, deadPid.rightJustified(10, ' ') + '\n', true},
        {"empty file", File, {}, true},
        {"text naming no process", File, "no process\n", true},
        {"number too long for a process", File, "123456789012345678901\n", true},
        {"pipe", Pipe, {}, false},
        {"link to a lock of an ended process", Link, deadPid + '\n', false},
        {"folder", Folder, {}, false},
        {"socket", Socket, {}, false},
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
        case File: {
            QFile f(lockName);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
            break;
        }
        case Pipe:
            ASSERT_EQ(::mkfifo(encoded.constData(), 0666), 0);
            break;
        case Link: {
            QFile f(aside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
            f.close();
            ASSERT_EQ(::symlink(QFile::encodeName(aside).constData(), encoded.constData()), 0);
            break;
        }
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
        port.close();

        // Another's lock name is left as it was: the same file with the same bytes.
        struct stat after {};
        EXPECT_EQ(::lstat(encoded.constData(), &after) == 0, existed);
        if (existed) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            if (c.kind == File) {
                QFile f(lockName);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), c.content);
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
        QFile lock(lockName);
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << lockName.toStdString();
        EXPECT_EQ(lock.readAll(), QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') + '\n');
        lock.close();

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

// Another user turns the lock name into a regular file and a pipe as fast as it can while the
// port is opened again and again, in the system's lock folder and in one like it: every open
// ends, opened or refused, and none waits.
TEST(SerialPortLockName, ARacerFlippingFileAndPipeNeverHoldsTheOpen)
{
    SKIP_WITHOUT_OTHER_USER();
    StickyFolder own;
    for (const QString &folder : {QString(), own.path()}) {
        SCOPED_TRACE(folder.toStdString());
        logger_sim::PseudoTerminal pty;
        const QString lockName = lockNameOf(folder.isEmpty() ? kSystemLockFolder : folder, pty.deviceName());
        LockNameFlipper racer(lockName);
        SerialPort port;
        port.setLockFolder(folder);
        port.setDeviceName(pty.deviceName());
        int opened = 0, refused = 0;
        HangWatchdog watchdog(lockName, 60000);
        for (int i = 0; i < 500; ++i) {
            try {
                port.open();
                ++opened;
                port.close();
            } catch (const platform::SerialOpenError &) {
                ++refused;
            }
        }
        watchdog.finish();
        EXPECT_FALSE(watchdog.fired()) << "an open waited at the lock name";
        EXPECT_EQ(opened + refused, 500);
        EXPECT_GT(racer.stop(), 2);
        RecordProperty(folder.isEmpty() ? "system_opened" : "own_opened", opened);
        RecordProperty(folder.isEmpty() ? "system_refused" : "own_refused", refused);
    }
}

TEST_F(SerialPortTest, WrittenBytesReachTheFarEndUnchanged)
{
    // CR, LF, DC1, ESC and 0xFF must pass a raw line untouched.
    const QByteArray bytes("#V\r\n\x11\x1b\xff\x00", 8);
    ASSERT_TRUE(port.write(bytes));
    EXPECT_EQ(pty.readExactly(bytes.size(), kWaitMs), bytes);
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
