// The logger window's protocol logic on a real serial port: the test plays the logger on the
// other end of a pseudo-terminal and checks frames, clock bytes, replies and button states.
#include "logger/logger_logic.h"
#include "tests/logger/recording_view.h"
#include "logger/protocol.h"
#include "platform/serial/serial_port.h"
#include "tools/logger_sim/pseudo_terminal.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace logger;
using Button = LoggerView::Button;

namespace {

// Five seconds, the limit for each wait on the pseudo-terminal.
constexpr int kWaitMs = 5000;

// Each int is stored as one char, so callers pass byte values from 0 to 255.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// The encoded clock as a QByteArray, so tests can compare it with what went over the line.
QByteArray clockBytes(const QDateTime &dt)
{
    const ClockBytes c = encodeClockBytes(dt);
    return QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size()));
}


TEST(CommandFrame, HashLetterCr)
{
    // Every command frame is three bytes: '#', the command letter, then CR.
    for (const char letter : {CmdVersion, CmdSetClock, CmdReadInfo, CmdSendRuns, CmdClearMemory})
        EXPECT_EQ(commandFrame(letter), bytesOf({0x23, letter, 0x0D})) << letter;
}

struct ClockCase {
    const char *name;
    QDateTime local;
    QByteArray bytes;
};

class ClockBytesTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockBytesTest, PackedBcdSecondFirst)
{
    // Hex strings are compared so that a failure shows each byte. In the Sunday case, 2025-03-09
    // 14:05:07 gives 07 05 14 09 03 01 25: second, minute, hour, day, month, weekday (Sunday 1,
    // Saturday 7), then the year's last two digits, which are 00 for 2100.
    EXPECT_EQ(clockBytes(GetParam().local).toHex(' '), GetParam().bytes.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockBytesTest,
    ::testing::Values(
        ClockCase{"SundayExample", QDateTime(QDate(2025, 3, 9), QTime(14, 5, 7)),
                  bytesOf({0x07, 0x05, 0x14, 0x09, 0x03, 0x01, 0x25})},
        ClockCase{"LastSecondOf2099Thursday", QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)),
                  bytesOf({0x59, 0x59, 0x23, 0x31, 0x12, 0x05, 0x99})},
        ClockCase{"Year2100FridayYearByteZero", QDateTime(QDate(2100, 1, 1), QTime(0, 0, 0)),
                  bytesOf({0x00, 0x00, 0x00, 0x01, 0x01, 0x06, 0x00})},
        ClockCase{"SaturdayIsSeven", QDateTime(QDate(2025, 3, 15), QTime(9, 10, 11)),
                  bytesOf({0x11, 0x10, 0x09, 0x15, 0x03, 0x07, 0x25})}),
    [](const auto &info) { return std::string(info.param.name); });

// A logic object on an open port whose far end the test drives.
class ProtocolTest : public ::testing::Test {
protected:
    // Every test starts with the port opened on the near end of a fresh pseudo-terminal.
    void SetUp() override
    {
        port.setDeviceName(pty.deviceName());
        port.open();
    }

    // Writes a command through the logic and takes its frame off the line.
    void command(char letter)
    {
        // The frame has to reach the far end as exactly its three bytes, with nothing else before
        // it.
        ASSERT_TRUE(logic.SendCommand(letter));
        ASSERT_EQ(pty.readExactly(3, kWaitMs), commandFrame(letter));
    }

    // The logger sends a CR-terminated reply; returns once both handlers have seen it.
    void reply(const QByteArray &bytesWithCr)
    {
        // The spy is created before writing so that a crReceived emitted quickly is not missed.
        QSignalSpy cr(&port, &platform::SerialPort::crReceived);
        ASSERT_TRUE(pty.writeAll(bytesWithCr));
        ASSERT_TRUE(cr.wait(kWaitMs)) << bytesWithCr.constData();
    }

    // The logger sends bytes without CR; returns once count bytes wait or were taken.
    void send(const QByteArray &bytes, int waitingAfter)
    {
        ASSERT_TRUE(pty.writeAll(bytes));
        // EXPECT rather than ASSERT, so the test goes on and reports its later checks even when
        // the count never arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return port.waitingCount() == waitingAfter; }, kWaitMs));
    }

    // What the program wrote since the last look (frames are flushed at once).
    QByteArray written() { return pty.readAvailable(); }

    // Filler 0x55 with the serial number little-endian in bytes 4 and 5; 0x39, 0x30 gives 0x3039,
    // which is 12345.
    QByteArray infoReply(int size, int low, int high)
    {
        QByteArray info(size, '\x55');
        info[4] = static_cast<char>(low);
        info[5] = static_cast<char>(high);
        return info;
    }

    logger_sim::PseudoTerminal pty;
    platform::SerialPort port;
    RecordingView view;
    TfrmLoggerLogic logic{port, view};
};

struct FlagCase {
    char letter;
    bool before;
    bool after;
};

TEST_F(ProtocolTest, CommandSetsLastCommandAndReplyFlag)
{
    // D and L switch the reply flag on, R, S and V switch it off, and X leaves it unchanged. The
    // cases run in order on the same port, each setting the flag before its command.
    const FlagCase cases[] = {
        {'D', false, true}, {'L', false, true}, {'R', true, false}, {'S', true, false},
        {'V', true, false}, {'X', true, true},  {'X', false, false}};
    for (const FlagCase &c : cases) {
        logic.state().RxFlagActive = c.before;
        command(c.letter);
        EXPECT_EQ(logic.state().LastCommand, c.letter);
        EXPECT_EQ(logic.state().RxFlagActive, c.after) << c.letter;
    }
}

TEST_F(ProtocolTest, CommandDiscardsWaitingBytes)
{
    command('R');
    // 559 bytes, one short of an info reply, so they stay waiting until the next command discards
    // them.
    send(infoReply(559, 1, 2), 559);
    command('V');
    EXPECT_EQ(port.waitingCount(), 0);
}

TEST(ProtocolClosedPort, FrameNotAcceptedClearsLastCommandKeepsFlag)
{
    platform::SerialPort port;
    RecordingView view;
    TfrmLoggerLogic logic(port, view);
    // With no device open, SendCommand fails; LastCommand is cleared to 0, but the reply flag
    // keeps its earlier value.
    logic.state().LastCommand = 'R';
    logic.state().RxFlagActive = true;
    EXPECT_FALSE(logic.SendCommand('D'));
    EXPECT_EQ(logic.state().LastCommand, 0);
    EXPECT_TRUE(logic.state().RxFlagActive);
}

TEST_F(ProtocolTest, ClockExchangeEndsWithSerialNumberInCaption)
{
    const QDateTime when(QDate(2099, 12, 31), QTime(23, 59, 59));
    // The logger asks with "?D" and gets the seven clock bytes, confirms with "&D", and the logic
    // then sends R and switches the flag off until the info reply comes.
    logic.SendDateTime(when);
    EXPECT_EQ(pty.readExactly(3, kWaitMs), commandFrame('D'));
    reply("?D\r");
    EXPECT_EQ(pty.readExactly(7, kWaitMs).toHex(' '), clockBytes(when).toHex(' '));
    reply("&D\r");
    EXPECT_EQ(pty.readExactly(3, kWaitMs), commandFrame('R'));
    EXPECT_FALSE(logic.state().RxFlagActive);

    QSignalSpy chars(&port, &platform::SerialPort::charactersReceived);
    ASSERT_TRUE(pty.writeAll(infoReply(560, 0x39, 0x30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.caption != QLatin1String("Logger"); }, kWaitMs));
    EXPECT_EQ(view.caption, QStringLiteral("Logger SN:12345"));
    EXPECT_EQ(logic.state().LoggerSerial, 12345);
    EXPECT_TRUE(logic.state().RxFlagActive);
    // A 560-byte info reply is taken off the line completely when it is handled.
    EXPECT_EQ(port.waitingCount(), 0);
}

TEST_F(ProtocolTest, SmallSerialNumberIsRightAligned)
{
    command('R');
    // 0x2A, 0x00 gives serial number 42, which the caption pads to four characters.
    ASSERT_TRUE(pty.writeAll(infoReply(560, 0x2A, 0x00)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic.state().RxFlagActive; }, kWaitMs));
    EXPECT_EQ(view.caption, QStringLiteral("Logger SN:  42"));
    EXPECT_EQ(logic.state().LoggerSerial, 42);
}

TEST_F(ProtocolTest, SendDateTimeUsesOneReadingOfTheClock)
{
    const QDateTime before = QDateTime::currentDateTime();
    logic.SendDateTime();
    const QDateTime after = QDateTime::currentDateTime();
    // The bytes belong to one instant between the two readings, never a mix of two days.
    const ClockBytes c = logic.state().DateTimeBCD;
    // Turns a packed BCD byte back into a number: 0x59 gives 5 * 10 + 9 = 59.
    auto dec = [](std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
    const QDateTime sent(QDate(2000 + dec(c[6]), dec(c[4]), dec(c[3])),
                         QTime(dec(c[2]), dec(c[1]), dec(c[0])));
    ASSERT_TRUE(sent.isValid());
    // The clock bytes carry whole seconds, so the lower bound drops the milliseconds from the
    // first reading.
    EXPECT_GE(sent, before.addMSecs(-before.time().msec()));
    EXPECT_LE(sent, after);
    // The weekday byte has to match the date in the other bytes, which shows that all the bytes
    // came from one reading.
    EXPECT_EQ(c[5], encodeClockBytes(sent)[5]);
    EXPECT_EQ(logic.state().LastCommand, 'D');
}

struct WrongLengthCase {
    const char *name;
    int size;
};

class InfoReplyLength : public ProtocolTest, public ::testing::WithParamInterface<WrongLengthCase> {};

TEST_P(InfoReplyLength, OtherLengthsAreNeverHandled)
{
    // A serial number set beforehand, so the test can show that it is left untouched.
    logic.state().LoggerSerial = 7;
    command('R');
    send(infoReply(GetParam().size, 0x39, 0x30), GetParam().size);
    // Neither 559 nor 561 bytes is taken, so the whole reply stays waiting.
    EXPECT_EQ(port.waitingCount(), GetParam().size);
    EXPECT_EQ(view.caption, QStringLiteral("Logger"));
    EXPECT_FALSE(logic.state().RxFlagActive);
    EXPECT_EQ(logic.state().LoggerSerial, 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoReplyLength,
                         ::testing::Values(WrongLengthCase{"Short559", 559}, WrongLengthCase{"Long561", 561}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, InfoReplyIsHandledOnlyAfterReadInfo)
{
    command('V');
    // An info reply of the right length is still ignored unless R was the last command.
    send(infoReply(560, 0x39, 0x30), 560);
    EXPECT_EQ(view.caption, QStringLiteral("Logger"));
    EXPECT_EQ(logic.state().LoggerSerial, 0);
}

TEST_F(ProtocolTest, BlocksGoToTheBlockHandlerOnlyAfterSendRuns)
{
    QByteArray seen;
    int calls = 0;
    logic.setBlockHandler([&] {
        ++calls;
        // The handler sees the block in RxBuffer, so it copies BlockSize bytes from there while it
        // runs.
        seen = QByteArray(reinterpret_cast<const char *>(logic.state().RxBuffer.data()), BlockSize);
    });
    QByteArray block(BlockSize, '\0');
    for (int i = 0; i < BlockSize; ++i)
        block[i] = static_cast<char>(i * 7);
    block[10] = '\r'; // CR inside a block is data

    command('S');
    ASSERT_TRUE(pty.writeAll(block));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, kWaitMs));
    EXPECT_EQ(seen, block);
    EXPECT_EQ(port.waitingCount(), 0);

    // 511 bytes are one short of a block, so they wait and the handler is not called again.
    send(block.left(511), 511); // a short block waits, unhandled
    EXPECT_EQ(calls, 1);

    command('R');
    // After R the waiting 511 bytes are discarded, and a full block is not passed to the handler
    // because blocks are handled only after S.
    send(block, 512);
    EXPECT_EQ(calls, 1);
}

// Replies handled by LoggerPortRxFlag: the buttons before, the command last written, the
// replies (each sent on its own), the buttons after and what the program writes back.
struct ReplyCase {
    const char *name;
    bool lesen, loeschen;
    char lastCommand;
    std::vector<QByteArray> replies;
    bool lesenAfter, loeschenAfter;
    QByteArray writtenBack;
};

// gtest prints only the case name for a parameter, not the whole struct.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplyTable : public ProtocolTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTable, ButtonsAndAnswers)
{
    const ReplyCase &c = GetParam();
    view.lesen = c.lesen;
    view.loeschen = c.loeschen;
    command(c.lastCommand);
    // The flag is read after the command, because the command itself sets or clears it.
    const bool handling = logic.state().RxFlagActive;
    // Set after the command, so a "?D" answer is expected to be exactly kClock.
    logic.state().DateTimeBCD = encodeClockBytes(QDateTime(QDate(2025, 3, 9), QTime(14, 5, 7)));
    for (const QByteArray &r : c.replies)
        reply(r);
    EXPECT_EQ(view.lesen, c.lesenAfter);
    EXPECT_EQ(view.loeschen, c.loeschenAfter);
    EXPECT_EQ(written().toHex(' '), c.writtenBack.toHex(' '));
    // While replies are handled, every reply is consumed, recognised or not; otherwise nothing
    // is read.
    if (handling) {
        EXPECT_EQ(port.waitingCount(), 0);
    } else {
        // With the flag off nothing is consumed, so the sent replies are still waiting.
        EXPECT_GT(port.waitingCount(), 0);
    }
}

// The same instant and bytes as the SundayExample clock case.
const QByteArray kClock = bytesOf({0x07, 0x05, 0x14, 0x09, 0x03, 0x01, 0x25});

// Busy saves both button states and turns both off, and free restores them once; a second busy
// keeps the first saved states. A reply counts only as its exact text up to one CR; "?D" is
// answered only after D, and "&L" only after L.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTable,
    ::testing::Values(
        ReplyCase{"BusyThenFreeRestores", true, false, 'D', {"#B\r"}, false, false, {}},
        ReplyCase{"BusyFreePair", true, false, 'D', {"#B\r", "#F\r"}, true, false, {}},
        ReplyCase{"BusyFreePairBothEnabled", true, true, 'L', {"#B\r", "#F\r"}, true, true, {}},
        ReplyCase{"FreeWithoutBusyChangesNothing", true, true, 'D', {"#F\r"}, true, true, {}},
        ReplyCase{"SecondFreeChangesNothing", true, false, 'D', {"#B\r", "#F\r", "#F\r"}, true, false, {}},
        ReplyCase{"TwoBusyKeepFirstStates", true, true, 'D', {"#B\r", "#B\r", "#F\r"}, true, true, {}},
        ReplyCase{"BusyIgnoredWhileFlagOff", true, true, 'V', {"#B\r"}, true, true, {}},
        ReplyCase{"ClockRequestAnswered", false, false, 'D', {"?D\r"}, false, false, kClock},
        ReplyCase{"ClockSetAsksForInfo", false, false, 'D', {"&D\r"}, false, false, "#R\r"},
        ReplyCase{"ClockRequestIgnoredAfterClear", false, true, 'L', {"?D\r", "&D\r"}, false, true, {}},
        ReplyCase{"MemoryCleared", false, true, 'L', {"&L\r"}, true, false, {}},
        ReplyCase{"MemoryClearedIgnoredAfterClock", false, true, 'D', {"&L\r"}, false, true, {}},
        ReplyCase{"ExtraByteBeforeNotRecognised", false, true, 'L', {"x&L\r"}, false, true, {}},
        ReplyCase{"TwoRepliesTogetherNotRecognised", true, true, 'L', {"#B\r&L\r"}, true, true, {}},
        ReplyCase{"LowerCaseNotRecognised", false, true, 'L', {"&l\r"}, false, true, {}},
        ReplyCase{"BareCr", true, true, 'D', {"\r"}, true, true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

