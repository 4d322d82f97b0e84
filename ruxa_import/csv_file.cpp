#include "ruxa_import/csv_file.h"

#include "platform/core/datetime.h"
#include "ruxa_import/number_text.h"

#include <QDate>
#include <QTime>

namespace ruxa {

void splitLines(QByteArrayView bytes, QList<CsvLine> &lines)
{
    lines.clear();
    const char *const data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.append(CsvLine(data + start, i - start));
            i += (c == '\r' && i + 1 < n && data[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(CsvLine(data + start, n - start));
}

namespace {
inline bool isBlank(unsigned char c) { return c >= 1 && c <= 32; }
} // namespace

void SplitCsvLine(CsvLine line, QList<QByteArrayView> &fields, QList<QByteArray> &scratch)
{
    fields.clear();
    scratch.clear();
    // The line is split as if CR LF followed it; a NUL character ends it.
    const char *p = line.data();
    const char *const end = p + line.size();
    auto at = [&](const char *q) -> unsigned char { return q < end ? static_cast<unsigned char>(*q) : '\r'; };
    auto atEnd = [&](const char *q) { return q >= end || *q == '\0'; };
    while (!atEnd(p) && isBlank(at(p)))
        ++p;
    while (!atEnd(p)) {
        if (*p == '\'') {
            ++p;
            const char *begin = p;
            QByteArray unescaped;
            bool doubled = false;
            while (!atEnd(p)) {
                if (*p == '\'') {
                    if (p + 1 < end && p[1] == '\'') {
                        if (!doubled) {
                            unescaped = QByteArray(begin, p - begin);
                            doubled = true;
                        } else {
                            unescaped.append(begin, p - begin);
                        }
                        unescaped.append('\'');
                        p += 2;
                        begin = p;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            if (doubled) {
                unescaped.append(begin, p - begin);
                scratch.append(unescaped);
                fields.append(QByteArrayView(scratch.last()));
            } else {
                fields.append(QByteArrayView(begin, p - begin));
            }
            if (!atEnd(p))
                ++p; // the closing apostrophe
        } else {
            const char *begin = p;
            while (p < end && static_cast<unsigned char>(*p) > 32 && *p != ',')
                ++p;
            fields.append(QByteArrayView(begin, p - begin));
        }
        while (p < end && isBlank(at(p)))
            ++p;
        if (p < end && *p == ',') {
            ++p;
            while (p < end && isBlank(at(p)))
                ++p;
        }
    }
}

namespace {

// Reads 1 to maxDigits decimal digits at pos; -1 when there is none.
int readDigits(const QString &t, qsizetype &pos, int maxDigits, int *count = nullptr)
{
    int value = 0;
    int n = 0;
    while (pos < t.size() && n < maxDigits && t.at(pos).isDigit() && t.at(pos).unicode() < 128) {
        value = value * 10 + (t.at(pos).unicode() - u'0');
        ++pos;
        ++n;
    }
    if (count)
        *count = n;
    return n == 0 ? -1 : value;
}

bool take(const QString &t, qsizetype &pos, QChar c)
{
    if (pos < t.size() && t.at(pos) == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

double ParseCsvDateTime(const QString &text)
{
    QString t = text;
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype slash = t.indexOf(QLatin1Char('/'));
        if (slash >= 1)
            t[slash] = QLatin1Char('.');
    }
    auto fail = [&]() -> double {
        throw ConversionError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    };
    t = t.trimmed();
    qsizetype pos = 0;
    int yearDigits = 0;
    const int day = readDigits(t, pos, 2);
    if (day < 0 || !take(t, pos, u'.'))
        return fail();
    const int month = readDigits(t, pos, 2);
    if (month < 0 || !take(t, pos, u'.'))
        return fail();
    int year = readDigits(t, pos, 4, &yearDigits);
    if (year < 0)
        return fail();
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (pos < t.size()) {
        if (!t.at(pos).isSpace())
            return fail();
        while (pos < t.size() && t.at(pos).isSpace())
            ++pos;
        hour = readDigits(t, pos, 2);
        if (hour < 0 || !take(t, pos, u':'))
            return fail();
        minute = readDigits(t, pos, 2);
        if (minute < 0)
            return fail();
        if (take(t, pos, u':')) {
            second = readDigits(t, pos, 2);
            if (second < 0)
                return fail();
            if (take(t, pos, u'.') || take(t, pos, u',')) {
                int fractionDigits = 0;
                ms = readDigits(t, pos, 3, &fractionDigits);
                if (ms < 0)
                    return fail();
                for (; fractionDigits < 3; ++fractionDigits)
                    ms *= 10;
            }
        }
        if (pos != t.size())
            return fail();
    }
    if (yearDigits <= 2) {
        // Two-digit years: the year of that ending within 50 years before today or after it.
        const int pivot = QDate::currentDate().year() - 50;
        year += pivot - pivot % 100;
        if (year < pivot)
            year += 100;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return fail();
    return platform::toDateTimeValue(date, time);
}

} // namespace ruxa
