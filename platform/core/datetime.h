#pragma once
// Date-time values are doubles counting days since 1899-12-30, the time of day as the fraction.
// These helpers convert between that form and QDateTime (local time, no time zone shift).
#include <QDateTime>

namespace platform {

// Day number of 1899-12-30 as a Julian day.
inline constexpr qint64 kDateTimeEpochJulianDay = 2415019;

// Encodes a date-time as day number + milliseconds of the day / 86 400 000.
double toDateTimeValue(const QDateTime &dt);
double toDateTimeValue(const QDate &date, const QTime &time = QTime(0, 0));
// Decodes a value made by toDateTimeValue; the time of day is rounded to the millisecond.
// For values before the epoch the integer part is the day and the fraction's magnitude the time.
QDateTime fromDateTimeValue(double value);
QDate dateOf(double value);

} // namespace platform
