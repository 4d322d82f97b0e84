#include "logger/protocol.h"

namespace logger {

QByteArray commandFrame(char letter)
{
    QByteArray frame;
    frame.append('#');
    frame.append(letter);
    frame.append('\r');
    return frame;
}

std::uint8_t toPackedBcd(int value)
{
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

ClockBytes encodeClockBytes(const QDateTime &local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    // Qt counts Monday as 1 and Sunday as 7; the logger counts Sunday as 1.
    const int weekday = date.dayOfWeek() % 7 + 1;
    return {toPackedBcd(time.second()), toPackedBcd(time.minute()), toPackedBcd(time.hour()),
            toPackedBcd(date.day()),    toPackedBcd(date.month()),  toPackedBcd(weekday),
            toPackedBcd(date.year() % 100)};
}

std::uint16_t serialFromInfoReply(const std::uint8_t *reply)
{
    return static_cast<std::uint16_t>(reply[4] + 256 * reply[5]);
}

} // namespace logger
