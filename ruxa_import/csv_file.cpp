#include "ruxa_import/csv_file.h"

#include "platform/core/datetime.h"
#include "ruxa_import/number_text.h"

#include <QDate>
#include <QRegularExpression>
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

double ParseCsvDateTime(const QString &text)
{
    QString t = text;
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype slash = t.indexOf(QLatin1Char('/'));
        if (slash >= 1)
            t[slash] = QLatin1Char('.');
    }
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})"
        "(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?)?\\s*$"));
    const auto m = form.match(t);
    auto fail = [&]() -> double {
        throw ConversionError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    };
    if (!m.hasMatch())
        return fail();
    int year = m.captured(3).toInt();
    if (m.captured(3).size() <= 2) {
        // Two-digit years: the year of that ending nearest to today, within 50 years.
        const int now = QDate::currentDate().year();
        const int pivot = now - 50;
        year += pivot - pivot % 100;
        if (year < pivot)
            year += 100;
    }
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    int ms = 0;
    if (!m.captured(7).isEmpty()) {
        QString frac = m.captured(7);
        while (frac.size() < 3)
            frac += QLatin1Char('0');
        ms = frac.toInt();
    }
    const QTime time = m.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                   m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return fail();
    return platform::toDateTimeValue(date, time);
}

} // namespace ruxa
