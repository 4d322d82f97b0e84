#pragma once
// Date and time texts in the user's regional format, always with four-digit years, for dates
// that are written as text and read back (the date limit in the settings file) and for dates
// shown to the user. Qt's short date formats mostly carry two-digit years, which would read
// back into the wrong century.
#include <QLocale>
#include <QString>

#include <optional>

namespace workspace {

// The locale's short date format with the year widened to four digits ("dd.MM.yyyy").
QString dateFormat4(const QLocale &locale);
// The locale's time format with seconds and without a time zone ("HH:mm:ss").
QString timeFormatLong(const QLocale &locale);

// A date-time value (days since 1899-12-30) as date text, followed by a blank and the time
// text unless the time is midnight.
QString dateTimeText(double value, const QLocale &locale);

// Reads a text made by dateTimeText under the same locale; also accepts days and months
// without leading zeros and times without seconds. Nothing for an empty or unreadable text.
std::optional<double> parseDateTimeText(const QString &text, const QLocale &locale);

} // namespace workspace
