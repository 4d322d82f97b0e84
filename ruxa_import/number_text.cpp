#include "ruxa_import/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ruxa {

namespace {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a valid number text [start, end) (without sign) that a double cannot hold:
// infinity when its magnitude is too large, 0 when too small. The magnitude is the decimal
// place of the first non-zero digit plus the exponent, so "0.000…01" is tiny and
// "1000…0e-10" huge whatever the exponent's sign says.
double outOfRange(const char *start, const char *end)
{
    const char *p = start;
    long long place = 0;
    bool found = false;
    long long intDigits = 0;
    while (p < end && isDigit(*p)) {
        if (!found && *p != '0') {
            found = true;
            place = -intDigits; // corrected by the number of integer digits below
        }
        ++intDigits;
        ++p;
    }
    if (found)
        place += intDigits - 1;
    if (p < end && *p == '.') {
        ++p;
        for (long long fraction = 1; p < end && isDigit(*p); ++p, ++fraction)
            if (!found && *p != '0') {
                found = true;
                place = -fraction;
            }
    }
    if (!found)
        return 0.0;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *(p++) == '-';
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    return place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}
} // namespace

double readNumber(const char *text, qsizetype length)
{
    const char *p = text;
    const char *const end = text + length;
    while (p < end && *p == ' ')
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *const start = p;
    const char *q = p;
    while (q < end && isDigit(*q))
        ++q;
    bool anyDigit = q > start;
    if (q < end && *q == '.') {
        const char *f = q + 1;
        while (f < end && isDigit(*f))
            ++f;
        if (anyDigit || f > q + 1) {
            anyDigit = true;
            q = f;
        }
    }
    if (!anyDigit)
        return 0.0;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char *e = q + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        const char *digits = e;
        while (e < end && isDigit(*e))
            ++e;
        if (e > digits)
            q = e; // an exponent without digits is not part of the number
    }
    // Fast exact path: up to 15 significant digits and a power of ten up to 22 are exact
    // doubles, so one division or product rounds correctly, as the general conversion would.
    {
        std::uint64_t mantissa = 0;
        int digits = 0;
        int scale = 0;
        bool fast = true;
        const char *c = start;
        for (; c < q && isDigit(*c); ++c) {
            if (mantissa == 0 && *c == '0')
                continue;
            mantissa = mantissa * 10 + std::uint64_t(*c - '0');
            if (++digits > 15)
                fast = false;
        }
        if (c < q && *c == '.') {
            for (++c; c < q && isDigit(*c); ++c) {
                ++scale;
                if (mantissa == 0 && *c == '0')
                    continue;
                mantissa = mantissa * 10 + std::uint64_t(*c - '0');
                if (++digits > 15)
                    fast = false;
            }
        }
        if (c < q)
            fast = false; // an exponent: leave it to the general conversion
        if (fast && scale <= 22) {
            static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const double value = static_cast<double>(mantissa) / kPow10[scale];
            return negative ? -value : value;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(start, q, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = outOfRange(start, q);
    return negative ? -value : value;
}

qint64 readStrictInteger(QByteArrayView text, qint64 min, qint64 max)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end && static_cast<unsigned char>(*p) <= 32)
        ++p;
    while (end > p && static_cast<unsigned char>(end[-1]) <= 32)
        --end;
    const auto shownText = [&] { return QString::fromLatin1(text.toByteArray()); };
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        throw ConversionError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(shownText()));
    qint64 value = 0;
    for (; p < end; ++p) {
        if (!isDigit(*p))
            throw ConversionError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(shownText()));
        value = value * 10 + (*p - '0');
        if (value > (qint64(1) << 40))
            break;
    }
    if (p != end && p < end)
        throw ConversionError(QStringLiteral("'%1' ist außerhalb des zulässigen Bereichs").arg(shownText()));
    if (negative)
        value = -value;
    if (value < min || value > max)
        throw ConversionError(QStringLiteral("'%1' ist außerhalb des zulässigen Bereichs").arg(shownText()));
    return value;
}

} // namespace ruxa
