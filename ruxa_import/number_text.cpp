#include "ruxa_import/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ruxa {

namespace {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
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
    double value = 0.0;
    const auto result = std::from_chars(start, q, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small 0: tell them apart by the exponent's sign.
        const char *exp = start;
        while (exp < q && *exp != 'e' && *exp != 'E')
            ++exp;
        const bool tiny = exp < q && exp + 1 < q && exp[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

qint64 readStrictInteger(QByteArrayView text, qint64 min, qint64 max)
{
    const QByteArray trimmed = text.toByteArray().trimmed();
    const QString shown = QString::fromLatin1(text.toByteArray());
    const char *p = trimmed.constData();
    const char *const end = p + trimmed.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        throw ConversionError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(shown));
    qint64 value = 0;
    for (; p < end; ++p) {
        if (!isDigit(*p))
            throw ConversionError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(shown));
        value = value * 10 + (*p - '0');
        if (value > (qint64(1) << 40))
            break;
    }
    if (p != end && p < end)
        throw ConversionError(QStringLiteral("'%1' ist außerhalb des zulässigen Bereichs").arg(shown));
    if (negative)
        value = -value;
    if (value < min || value > max)
        throw ConversionError(QStringLiteral("'%1' ist außerhalb des zulässigen Bereichs").arg(shown));
    return value;
}

} // namespace ruxa
