#include "workspace/list/grid_filter.h"

#include "platform/core/numeric.h"

#include <cmath>
#include <cstdlib>

namespace workspace {

QString upperAZ(QString text)
{
    // Only touches (and so only detaches) a text that has a letter to change.
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    qsizetype i = 0;
    while (i < n && !(p[i] >= u'a' && p[i] <= u'z'))
        ++i;
    if (i == n)
        return text;
    QChar *w = text.data();
    for (; i < n; ++i)
        if (w[i] >= u'a' && w[i] <= u'z')
            w[i] = QChar(w[i].unicode() - (u'a' - u'A'));
    return text;
}

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Sign, digits with an optional fraction, optional exponent; the whole text.
bool isDecimalNumber(const QString &s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

std::optional<double> ParseFilterNumber(const QString &filter)
{
    QString text = filter;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    text.remove(0, 1);
    qsizetype b = 0, e = text.size();
    while (b < e && isBlankOrControl(text[b]))
        ++b;
    while (e > b && isBlankOrControl(text[e - 1]))
        --e;
    text = text.mid(b, e - b);
    if (!isDecimalNumber(text))
        return std::nullopt;
    // "." always, whatever the locale: the C library's numeric locale stays "C".
    const QByteArray latin = text.toLatin1();
    const double v = std::strtod(latin.constData(), nullptr);
    // Filter numbers are single precision: 0.1 compares as 0.100000001490116.
    return double(platform::narrowToFloat(v));
}

bool MatchesWildcard(const QString &text, const QString &pattern)
{
    // Greedy matching with one backtrack point: on a mismatch, the latest "*" takes one more
    // character. This tries every split a "*" can make, so "*?1" matches "A11".
    const qsizetype n = text.size(), m = pattern.size();
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    while (t < n) {
        if (p < m && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < m && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < m && pattern[p] == u'*')
        ++p;
    return p == m;
}

bool MatchesFilterText(const QString &filter, const QString &rowText)
{
    if (filter.contains(u'*') || filter.contains(u'?'))
        return MatchesWildcard(rowText, filter);
    return rowText.contains(filter);
}

bool isNumberColumn(int column)
{
    return (column >= colMaxwert && column <= colMessart) || (column >= colStellweg && column <= colTemperatur);
}

bool normalizeFilterTexts(QStringList &texts)
{
    bool any = false;
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        any = true;
        if (i == colKurve)
            texts[i] = QString(6, u' ') + QChar(127);
        else if (i == colBezeichner || i == colSensor)
            texts[i] = upperAZ(texts[i]);
    }
    return any;
}

void GridFilter::setTexts(const QStringList &texts)
{
    m_texts = texts;
    while (m_texts.size() < kListColumnCount)
        m_texts << QString();
    m_conditions.clear();
    for (int c = 0; c < kListColumnCount; ++c) {
        if (m_texts[c].isEmpty())
            continue;
        Condition cond;
        cond.column = c;
        cond.upper = upperAZ(m_texts[c]);
        if (isNumberColumn(c) && (cond.upper.startsWith(u'<') || cond.upper.startsWith(u'>'))) {
            cond.op = char(cond.upper[0].unicode());
            cond.number = ParseFilterNumber(cond.upper);
        }
        m_conditions.push_back(std::move(cond));
    }
}

bool GridFilter::any() const
{
    return !m_conditions.empty();
}

namespace {

// A stored number under "<" and ">": Null, and a Messart text that is no number, read as 0.
double numberOf(const platform::db::Field &field)
{
    if (field.isNull())
        return 0.0;
    if (field.type() == platform::db::FieldType::String || field.type() == platform::db::FieldType::FixedString) {
        bool ok = false;
        const double v = field.asString().trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    }
    return field.asFloat();
}

} // namespace

bool GridFilter::MatchesGridFilter(const LoggerFields &f, const DisplayContext &ctx) const
{
    for (const Condition &c : m_conditions) {
        if (c.column == colKurve) {
            if (!f.DiaMarke.asBoolean())
                return false;
            continue;
        }
        if (c.op) {
            // No number counts as lower than every value.
            const double v = numberOf(f.column(c.column));
            const bool holds = c.op == '<' ? (c.number && v < *c.number) : (!c.number || v > *c.number);
            if (!holds)
                return false;
            continue;
        }
        if (!MatchesFilterText(c.upper, upperAZ(displayText(f, c.column, ctx))))
            return false;
    }
    return true;
}

bool GridFilter::MatchesGridFilter(platform::db::DataSet &ds, const DisplayContext &ctx) const
{
    if (m_conditions.empty())
        return true;
    const LoggerFields f(ds);
    return MatchesGridFilter(f, ctx);
}

} // namespace workspace
