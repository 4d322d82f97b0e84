#include "workspace/exports/sample_text.h"

#include "platform/codec/windows1252.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace workspace {

namespace {

// Writes the decimal digits of n (n >= 0) and returns the count.
int writeDigits(unsigned long long n, char *out)
{
    char tmp[24];
    int len = 0;
    do {
        tmp[len++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = 0; i < len; ++i)
        out[i] = tmp[len - 1 - i];
    return len;
}

int putSeparator(QByteArrayView separator, char *out)
{
    const int n = int(std::min<qsizetype>(separator.size(), 8));
    std::memcpy(out, separator.data(), size_t(n));
    return n;
}

// Five significant digits in exponent form, halves away from zero on the exact value. Only for
// magnitudes of at least 99999.5, where a float has at most 7 binary fraction digits, so that
// 7 decimals in fixed notation give its exact value.
int formatExponent(float value, QByteArrayView separator, char *out)
{
    char exact[64];
    const auto res = std::to_chars(exact, exact + sizeof exact, std::fabs(double(value)), std::chars_format::fixed, 7);
    const int intDigits = int(std::find(exact, res.ptr, '.') - exact);
    // The first six significant digits; the integer part has five or more digits.
    char digits[6];
    int taken = 0;
    for (const char *c = exact; c < res.ptr && taken < 6; ++c)
        if (*c != '.')
            digits[taken++] = *c;
    int exponent = intDigits - 1;
    // Round the five-digit mantissa by the sixth digit; ties and above go up.
    unsigned long long mantissa = 0;
    for (int i = 0; i < 5; ++i)
        mantissa = mantissa * 10 + unsigned(digits[i] - '0');
    if (digits[5] >= '5')
        ++mantissa;
    if (mantissa >= 100000) {
        mantissa /= 10;
        ++exponent;
    }
    char m[8];
    writeDigits(mantissa, m);
    int p = 0;
    if (value < 0)
        out[p++] = '-';
    out[p++] = m[0];
    p += putSeparator(separator, out + p);
    std::memcpy(out + p, m + 1, 4);
    p += 4;
    out[p++] = 'E';
    out[p++] = '+';
    out[p++] = char('0' + exponent / 10);
    out[p++] = char('0' + exponent % 10);
    return p;
}

} // namespace

int formatSample(float value, QByteArrayView separator, char *out)
{
    if (std::isnan(value)) {
        std::memcpy(out, "NAN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            std::memcpy(out, "-INF", 4);
            return 4;
        }
        std::memcpy(out, "INF", 3);
        return 3;
    }
    const double magnitude = std::fabs(double(value));
    // Decimals kept: two below 1000, then fewer so that at most five digits are significant.
    // The products are exact in double (24-bit mantissa times at most 7 bits).
    int decimals;
    double scale;
    if (magnitude < 1000.0) {
        decimals = 2;
        scale = 100.0;
    } else if (magnitude < 10000.0) {
        decimals = 1;
        scale = 10.0;
    } else if (magnitude < 99999.5) {
        decimals = 0;
        scale = 1.0;
    } else {
        return formatExponent(value, separator, out);
    }
    // std::round: halves away from zero, exact on the exact product.
    const auto units = static_cast<unsigned long long>(std::round(magnitude * scale));
    // Written with two decimals whatever was kept: 1234.567 gives 1234.60.
    unsigned long long hundredths = units;
    for (int d = decimals; d < 2; ++d)
        hundredths *= 10;
    int p = 0;
    if (value < 0 && hundredths != 0)
        out[p++] = '-'; // a value that rounds to zero has no sign
    p += writeDigits(hundredths / 100, out + p);
    p += putSeparator(separator, out + p);
    const unsigned frac = unsigned(hundredths % 100);
    out[p++] = char('0' + frac / 10);
    out[p++] = char('0' + frac % 10);
    return p;
}

QByteArray decimalSeparator(const QLocale &locale)
{
    return platform::toWindows1252(locale.decimalPoint());
}

QString sampleText(float value, const QLocale &locale)
{
    char buf[kSampleTextMax + 8];
    const int n = formatSample(value, decimalSeparator(locale), buf);
    return platform::fromWindows1252(QByteArrayView(buf, n));
}

} // namespace workspace
