#pragma once
// Text of one curve sample in the CSV export: fixed notation with exactly two decimals, at
// most five significant digits, halves away from zero on the exact value of the 4-byte number,
// the locale's decimal separator and no grouping. A value whose integer part needs more than
// five digits after rounding is written with five significant digits in exponent form
// ("1.2346E+05"); NaN and infinities as "NAN", "INF" and "-INF".
#include <QByteArray>
#include <QLocale>
#include <QString>

namespace workspace {

// Longest text formatSample() writes, separator excluded: "-3.4028E+38" plus room for a
// multi-byte separator.
inline constexpr int kSampleTextMax = 24;

// Writes the text of `value` to `out` (at least kSampleTextMax bytes) with `separator` as the
// decimal separator (its 8-bit bytes, at most 8); returns the number of bytes written.
int formatSample(float value, QByteArrayView separator, char *out);

// The locale's decimal separator in Windows-1252.
QByteArray decimalSeparator(const QLocale &locale);

// formatSample() as a QString, for tests and single values.
QString sampleText(float value, const QLocale &locale);

} // namespace workspace
