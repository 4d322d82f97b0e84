#include "workspace/settings/date_text.h"

#include "platform/core/datetime.h"

#include <QStringList>

namespace workspace {

namespace {

// Rewrites every run of `letter` outside quoted text by `rewrite(runLength)`.
template <typename Rewrite>
QString rewriteRuns(const QString &format, QChar letter, Rewrite rewrite)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        if (quoted || c != letter) {
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format[i + run] == letter)
            ++run;
        result += rewrite(run);
        i += run;
    }
    return result;
}

// Parsing accepts one or two digits where the written form has two.
QString relaxed(const QString &format)
{
    QString result = format;
    for (QChar letter : {u'd', u'M', u'H', u'h'})
        result = rewriteRuns(result, letter, [letter](qsizetype run) {
            return run == 2 ? QString(letter) : QString(run, letter);
        });
    return result;
}

} // namespace

QString dateFormat4(const QLocale &locale)
{
    return rewriteRuns(locale.dateFormat(QLocale::ShortFormat), u'y',
                       [](qsizetype) { return QStringLiteral("yyyy"); });
}

QString timeFormatLong(const QLocale &locale)
{
    // The long format ends in the time zone ("HH:mm:ss t"), which the texts do not carry.
    const QString withoutZone =
        rewriteRuns(locale.timeFormat(QLocale::LongFormat), u't', [](qsizetype) { return QString(); });
    return withoutZone.simplified();
}

QString dateTimeText(double value, const QLocale &locale)
{
    const QDateTime dt = platform::fromDateTimeValue(value);
    if (!dt.isValid())
        return {}; // outside the dates the program shows
    QString text = locale.toString(dt.date(), dateFormat4(locale));
    if (dt.time() != QTime(0, 0))
        text += u' ' + locale.toString(dt.time(), timeFormatLong(locale));
    return text;
}

std::optional<double> parseDateTimeText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString date = relaxed(dateFormat4(locale));
    const QString timeLong = relaxed(timeFormatLong(locale));
    const QString timeShort = relaxed(locale.timeFormat(QLocale::ShortFormat));
    for (const QString &format : {date, date + u' ' + timeLong, date + u' ' + timeShort}) {
        const QDateTime dt = locale.toDateTime(trimmed, format);
        if (dt.isValid())
            return platform::toDateTimeValue(dt.date(), dt.time());
    }
    return std::nullopt;
}

} // namespace workspace
