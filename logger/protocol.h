#pragma once
// Bytes on the line between the program and the logger: command frames, control bytes, reply
// texts and the packed-BCD clock.
#include <QByteArray>
#include <QDateTime>

#include <array>
#include <cstdint>

namespace logger {

// Command letters; each is sent as the frame "#", letter, CR.
inline constexpr char CmdVersion = 'V';
inline constexpr char CmdSetClock = 'D';
inline constexpr char CmdReadInfo = 'R';
inline constexpr char CmdSendRuns = 'S';
inline constexpr char CmdClearMemory = 'L';

// Control bytes written without a frame during a transfer.
inline constexpr char NextBlock = 0x11;   // DC1: send the next block
inline constexpr char SkipRun = 0x1B;     // ESC, before the DC1 answering a stored run's header
inline constexpr char EndTransfer = 0x0D; // CR: the transfer is over

// Fixed reply lengths.
inline constexpr int VersionReplySize = 8;
inline constexpr int VersionTextSize = 7; // the eighth byte carries no text
inline constexpr int InfoReplySize = 560;
inline constexpr int BlockSize = 512;

// CR-terminated replies, without their CR.
inline const QByteArray ReplyClockRequest = QByteArrayLiteral("?D");
inline const QByteArray ReplyClockSet = QByteArrayLiteral("&D");
inline const QByteArray ReplyMemoryCleared = QByteArrayLiteral("&L");
inline const QByteArray BusyNotice = QByteArrayLiteral("#B");
inline const QByteArray FreeNotice = QByteArrayLiteral("#F");

// The clock as the logger takes it: second, minute, hour, day, month, day of the week
// (1 = Sunday … 7 = Saturday), year modulo 100, each as two packed BCD digits.
using ClockBytes = std::array<std::uint8_t, 7>;

QByteArray commandFrame(char letter);
// Two decimal digits of value (0 to 99) as tens in the high nibble, units in the low nibble.
std::uint8_t toPackedBcd(int value);
ClockBytes encodeClockBytes(const QDateTime &local);
// Serial number carried by an information reply: byte 4 + 256 × byte 5.
std::uint16_t serialFromInfoReply(const std::uint8_t *reply);

} // namespace logger
