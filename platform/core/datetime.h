#pragma once
// Date-time values are doubles counting days since 1899-12-30, the time of day as the fraction.
// These helpers convert between that form and QDateTime (local time, no time zone shift).
#include <QDateTime>

#include <optional>

namespace platform {

// Day number of 1899-12-30 as a Julian day.
inline constexpr qint64 kDateTimeEpochJulianDay = 2415019;

// Encodes a date-time as day number + milliseconds of the day / 86 400 000.
double toDateTimeValue(const QDateTime &dt);
double toDateTimeValue(const QDate &date, const QTime &time = QTime(0, 0));
// Decodes a value made by toDateTimeValue; the time of day is rounded to the millisecond.
// For values before the epoch the integer part is the day and the fraction's magnitude the time.
// A value outside the showable range (NaN and infinities included) gives an invalid QDateTime
// or QDate, which shows as the empty text.
QDateTime fromDateTimeValue(double value);
QDate dateOf(double value);

// The date-times the program can show and compute with: from the epoch, 30 December 1899
// 00:00, up to, not including, 1 January 3000. A stored value outside (an older installation's
// or another tool's garbage) is shown as empty and takes no part in the date limits.
inline constexpr double kFirstShowableDateTime = 0.0;       // 1899-12-30
inline constexpr double kEndShowableDateTime = 401769.0;    // 3000-01-01, excluded
inline bool isShowableDateTime(double value)
{
    return value >= kFirstShowableDateTime && value < kEndShowableDateTime;
}
// The date-time of a showable value; nullopt otherwise.
std::optional<QDateTime> showableDateTime(double value);

} // namespace platform
