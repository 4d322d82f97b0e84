// The real serial layer and protocol logic against the simulated logger over a pseudo-terminal:
// version probe, clock exchange, serial number, busy and free notices, a transfer's blocks and
// acknowledgements, and a logger that misbehaves.
#include "logger/logger_logic.h"
#include "tests/logger/recording_view.h"
#include "logger/protocol.h"
#include "logger/run_blocks.h"
#include "platform/core/datetime.h"
#include "platform/serial/serial_port.h"
#include "tools/logger_sim/simulator_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace logger;
using logger_sim::SimConfig;
using logger_sim::SimulatorThread;

namespace {

// Ten seconds, the limit for each wait on the simulator; the full transfer below is given three
// times this.
constexpr int kWaitMs = 10000;


// Members are destroyed in reverse order, so the logic goes first, then the view and the port, and
// the simulator thread last, after the port that talks to it.
class LinkTest : public ::testing::Test {
protected:
    // Each test calls this before it sends anything, because the port only has a device to open
    // once the simulator exists; the result of open is not checked here.
    void connectTo(SimConfig config)
    {
        sim = std::make_unique<SimulatorThread>(std::move(config));
        port.setDeviceName(sim->deviceName());
        port.open();
    }

    // The version probe: the frame of V, then the whole reply.
    QByteArray probe(int expected)
    {
        // Waits for at least expected bytes, then reads everything waiting, so a longer reply
        // comes back whole rather than cut to expected.
        EXPECT_TRUE(logic.SendCommand(CmdVersion));
        EXPECT_TRUE(QTest::qWaitFor([&] { return port.waitingCount() >= expected; }, kWaitMs));
        return port.readAll();
    }

    std::unique_ptr<SimulatorThread> sim;
    platform::SerialPort port;
    RecordingView view;
    // Declared after port and view, so both already exist when the logic is built with references
    // to them.
    TfrmLoggerLogic logic{port, view};
};

TEST_F(LinkTest, VersionProbeGetsEightBytes)
{
    SimConfig config;
    config.version = "3.01.22";
    connectTo(config);
    const QByteArray reply = probe(VersionReplySize);
    ASSERT_EQ(reply.size(), VersionReplySize);
    // The reply is VersionReplySize bytes long, and its first VersionTextSize bytes carry the
    // configured version text.
    EXPECT_EQ(reply.left(VersionTextSize), QByteArrayLiteral("3.01.22"));
}

TEST_F(LinkTest, ClockExchangeSetsTheLoggerClockAndReadsItsSerialNumber)
{
    SimConfig config;
    config.serial = 12345;
    connectTo(config);
    // The spies can only be made after connectTo, because the simulator object does not exist
    // before that.
    QSignalSpy clock(sim.get(), &SimulatorThread::clockSet);
    QSignalSpy commands(sim.get(), &SimulatorThread::commandReceived);

    logic.SendDateTime();
    // The caption leaves its plain "Logger" text only once the info reply after the clock exchange
    // has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.caption != QLatin1String("Logger"); }, kWaitMs));
    EXPECT_EQ(view.caption, QStringLiteral("Logger SN:12345"));
    EXPECT_EQ(logic.state().LoggerSerial, 12345);
    EXPECT_TRUE(logic.state().RxFlagActive);
    // The exchange ends with the R command the logic sends by itself after the clock is set, so
    // that is the last command.
    EXPECT_EQ(logic.state().LastCommand, CmdReadInfo);

    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.count() == 1; }, kWaitMs));
    const ClockBytes &sent = logic.state().DateTimeBCD;
    // The bytes the simulator reports through clockSet must be exactly the DateTimeBCD the logic
    // stored and sent.
    EXPECT_EQ(clock.at(0).at(0).toByteArray(),
              QByteArray(reinterpret_cast<const char *>(sent.data()), int(sent.size())));
    ASSERT_GE(commands.count(), 2);
    EXPECT_EQ(commands.at(0).at(0).value<char>(), 'D');
    EXPECT_EQ(commands.at(1).at(0).value<char>(), 'R');
}

TEST_F(LinkTest, BusyAndFreeNoticesFromTheLogger)
{
    connectTo(SimConfig{});
    logic.SendDateTime();
    // Busy and free notices are acted on only while the reply flag is on, so the test waits for
    // the finished exchange first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic.state().RxFlagActive && view.caption != "Logger"; }, kWaitMs));
    view.lesen = true;
    view.loeschen = false;

    // A busy notice turns reading off, and a free notice restores the states saved at busy;
    // clearing was off before, so it stays off throughout.
    sim->sendBusy();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.lesen; }, kWaitMs));
    EXPECT_FALSE(view.loeschen);
    sim->sendFree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lesen; }, kWaitMs));
    EXPECT_FALSE(view.loeschen);
}

TEST_F(LinkTest, ClearingMemoryEnablesReadAndDisablesClear)
{
    connectTo(SimConfig{});
    QSignalSpy cleared(sim.get(), &SimulatorThread::memoryCleared);
    view.loeschen = true;
    // The logger's answer to the clear command turns reading on and clearing off, and the
    // simulator reports exactly one clear.
    ASSERT_TRUE(logic.SendCommand(CmdClearMemory));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lesen; }, kWaitMs));
    EXPECT_FALSE(view.loeschen);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(LinkTest, TransferBlocksAreAcknowledgedAndSkippedRunsLeaveOutTheirData)
{
    SimConfig config;
    config.runs = logger_sim::generateRuns(3, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
    const auto expected = config.runs;
    connectTo(config);
    QSignalSpy ended(sim.get(), &SimulatorThread::transferEnded);

    // A transfer in miniature: decode each block and acknowledge it; skip the second run.
    struct Received {
        RunHeader header;
        QByteArray curve;
        int headerNo;
    };
    std::vector<Received> runs;
    int blockNo = 0;
    int endBlock = 0;
    bool done = false;
    // The logic calls this once per complete block in RxBuffer; a block is a header when blockNo
    // has reached endBlock. A header at block 0 with EndBlockNo 5 makes blocks 1 to 4 data, and
    // the next header arrives as block 5.
    logic.setBlockHandler([&] {
        const BlockWords words = ReadHeaderWords(logic.state().RxBuffer.data());
        if (blockNo < endBlock) {
            AppendBlockSamples(words, runs.back().header.RangeEnd, runs.back().curve);
            ++blockNo;
        } else {
            Received r{decodeHeader(words), {}, blockNo};
            appendPreRunSamples(words, r.curve);
            endBlock = r.header.EndBlockNo;
            // The second header is skipped: SkipRun is sent and blockNo jumps to its EndBlockNo,
            // so the next block is read as the third header.
            const bool skip = runs.size() == 1;
            runs.push_back(r);
            if (skip) {
                port.writeByte(SkipRun);
                blockNo = endBlock;
            } else {
                ++blockNo;
            }
        }
        // The transfer is complete once the third run's header has been seen and blockNo has
        // reached that run's end block.
        if (runs.size() == 3 && blockNo == endBlock)
            done = true;
        // Every block is acknowledged with NextBlock, including a header that was just answered
        // with SkipRun.
        port.writeByte(NextBlock);
    });

    ASSERT_TRUE(logic.SendCommand(CmdSendRuns));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3 * kWaitMs));
    // EndTransfer is written only after the handler has seen everything, and the simulator then
    // signals the end of the transfer.
    port.writeByte(EndTransfer);
    ASSERT_TRUE(ended.wait(kWaitMs));
    EXPECT_EQ(ended.at(0).at(1).toInt(), 1);

    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].header.designation, expected[i].designation);
        // The decoded header time is compared in the platform's own date-time representation.
        EXPECT_EQ(runs[i].header.dateTime, platform::toDateTimeValue(expected[i].dateTime));
    }
    // The skipped run's number range stays: the third header is numbered after its data.
    EXPECT_EQ(runs[2].headerNo, runs[1].header.EndBlockNo);
    // A skipped run keeps only its pre-run samples, stored as 4 bytes per value; kept runs hold
    // both pre-run and run samples.
    EXPECT_EQ(runs[1].curve.size(), 4 * qsizetype(expected[1].preRun.size()));
    for (const size_t i : {size_t(0), size_t(2)}) {
        const qsizetype values = qsizetype(expected[i].preRun.size() + expected[i].samples.size());
        EXPECT_EQ(runs[i].curve.size(), 4 * values) << "run " << i;
    }
}

TEST_F(LinkTest, WrongLengthRepliesAreNoLoggerAndNoSerialNumber)
{
    SimConfig config;
    config.misbehave.versionLength = 9;
    // One byte too many on both replies, so neither matches the length the logic expects.
    config.misbehave.infoLength = 561;
    // Sent in one piece: a paced reply can be taken up when exactly 560 of its bytes are in,
    // which is the length the logic waits for.
    config.pacing = false;
    connectTo(config);
    // The logic takes nothing off a 9-byte version reply, so all 9 bytes are still waiting.
    EXPECT_EQ(probe(9).size(), 9);

    QSignalSpy commands(sim.get(), &SimulatorThread::commandReceived);
    logic.SendDateTime();
    // All 561 bytes still waiting shows the info reply was never consumed, so the caption, serial
    // number and flag keep their earlier values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.waitingCount() == 561; }, kWaitMs));
    EXPECT_EQ(view.caption, QStringLiteral("Logger"));
    EXPECT_FALSE(logic.state().RxFlagActive);
}

TEST_F(LinkTest, ShortBlockIsNeverHandled)
{
    SimConfig config;
    config.runs = logger_sim::generateRuns(1, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
    // Block 0 is cut to 300 bytes; the handler needs a full block, so it never runs and the 300
    // bytes stay waiting.
    config.misbehave.shortBlock = 0;
    config.misbehave.shortBlockLength = 300;
    connectTo(config);
    int calls = 0;
    logic.setBlockHandler([&] { ++calls; });
    ASSERT_TRUE(logic.SendCommand(CmdSendRuns));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.waitingCount() == 300; }, kWaitMs));
    EXPECT_EQ(calls, 0);
}

// Where the cable goes during a transfer: between two blocks, or in the middle of one.
struct DropCase {
    // Used as the test name suffix.
    const char *name;
    // Blocks acknowledged before the link drops; 0 drops it before the first header.
    int afterBlocks;
    // Bytes of the next block sent before the drop; 0 drops it exactly between two blocks.
    int bytesOfNextBlock;
};

class LinkDropTest : public LinkTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(LinkDropTest, PortClosesAtOnceStaysIdleAndTheNextCommandFails)
{
    SimConfig config;
    config.runs = logger_sim::generateRuns(3, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
    config.misbehave.dropAfterBlocks = GetParam().afterBlocks;
    config.misbehave.dropAfterBytes = GetParam().bytesOfNextBlock;
    connectTo(config);
    QSignalSpy dropped(sim.get(), &SimulatorThread::linkDropped);
    QSignalSpy lost(&port, &platform::SerialPort::deviceLost);
    int blocks = 0;
    // Acknowledges each block so the simulator goes on until its configured drop point.
    logic.setBlockHandler([&] {
        ++blocks;
        port.writeByte(NextBlock);
    });

    ASSERT_TRUE(logic.SendCommand(CmdSendRuns));
    ASSERT_TRUE(dropped.wait(kWaitMs));
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    // The port has to notice the lost device and close within one second of the simulator's drop
    // signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.isOpen(); }, 1000));
    EXPECT_LT(sinceDrop.elapsed(), 1000);
    // A partly sent block is never handled, so the count equals exactly the blocks sent whole.
    EXPECT_EQ(blocks, GetParam().afterBlocks);

    // Under 0.3 s of CPU over two idle seconds shows nothing is polling the lost device, and
    // deviceLost is emitted only once.
    const std::clock_t cpu = std::clock();
    QTest::qWait(2000);
    EXPECT_LT(double(std::clock() - cpu) / CLOCKS_PER_SEC, 0.3);
    EXPECT_EQ(lost.count(), 1);

    // On the closed port the command is refused and LastCommand is reset to 0.
    EXPECT_FALSE(logic.SendCommand(CmdVersion));
    EXPECT_EQ(logic.state().LastCommand, 0);
}

INSTANTIATE_TEST_SUITE_P(Drops, LinkDropTest,
                         ::testing::Values(DropCase{"BetweenBlocks", 2, 0},
                                           DropCase{"MidBlock", 2, 200},
                                           DropCase{"BeforeTheFirstHeader", 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LinkProcess, SimulatorProgramAnswersProbeClockAndControlLines)
{
    logger_sim::SimulatorProcess sim;
    // Runs the simulator as a separate program, with serial number 42 and replies sent unpaced.
    sim.start({QStringLiteral("--serial"), QStringLiteral("42"), QStringLiteral("--no-pacing")});
    platform::SerialPort port;
    RecordingView view;
    TfrmLoggerLogic logic(port, view);
    port.setDeviceName(sim.deviceName());
    port.open();

    ASSERT_TRUE(logic.SendCommand(CmdVersion));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.waitingCount() >= VersionReplySize; }, kWaitMs));
    EXPECT_EQ(port.readAll().size(), VersionReplySize);

    logic.SendDateTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.caption != QLatin1String("Logger"); }, kWaitMs));
    // Serial numbers are right-aligned, so 42 is padded with two spaces.
    EXPECT_EQ(view.caption, QStringLiteral("Logger SN:  42"));

    view.lesen = true;
    view.loeschen = true;
    // Here both buttons are on before busy, so free restores both, unlike the thread test, where
    // clearing stays off.
    sim.control("busy");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.lesen; }, kWaitMs));
    EXPECT_FALSE(view.loeschen);
    sim.control("free");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lesen; }, kWaitMs));
    EXPECT_TRUE(view.loeschen);
    sim.stop();
}

} // namespace

