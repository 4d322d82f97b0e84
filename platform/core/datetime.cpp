#include "platform/core/datetime.h"

#include <cmath>

namespace platform {

double toDateTimeValue(const QDate &date, const QTime &time)
{
    const long double day = static_cast<long double>(date.toJulianDay() - kDateTimeEpochJulianDay);
    const long double fraction = static_cast<long double>(time.msecsSinceStartOfDay()) / 86400000.0L;
    return static_cast<double>(day >= 0 ? day + fraction : day - fraction);
}

double toDateTimeValue(const QDateTime &dt)
{
    return toDateTimeValue(dt.date(), dt.time());
}

QDate dateOf(double value)
{
    if (!isShowableDateTime(value))
        return {};
    return QDate::fromJulianDay(static_cast<qint64>(std::trunc(value)) + kDateTimeEpochJulianDay);
}

std::optional<QDateTime> showableDateTime(double value)
{
    if (!isShowableDateTime(value))
        return std::nullopt;
    return fromDateTimeValue(value);
}

QDateTime fromDateTimeValue(double value)
{
    if (!isShowableDateTime(value))
        return {};
    const long double day = std::trunc(static_cast<long double>(value));
    long double fraction = std::fabs(static_cast<long double>(value) - day);
    qint64 ms = static_cast<qint64>(std::nearbyint(fraction * 86400000.0L));
    qint64 dayNumber = static_cast<qint64>(day);
    if (ms >= 86400000) { // rounding reached the next midnight
        ms -= 86400000;
        dayNumber += value >= 0 ? 1 : -1;
    }
    return QDateTime(QDate::fromJulianDay(dayNumber + kDateTimeEpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace platform
