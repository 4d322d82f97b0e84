// The serial layer on a real pseudo-terminal: open failures, writes, the receive queue and the
// order and timing of its notifications.
#include "platform/serial/serial_port.h"
#include "tools/logger_sim/pseudo_terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using platform::SerialPort;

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
