#include "workspace/list/display_text.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/core/numeric.h"
#include "platform/db/database.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/date_text.h"

#include <QVarLengthArray>

#include <string>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace workspace {

namespace fld = evaluation::fld;

namespace {

struct ColumnInfo {
    const QString *field;
    const char *titles[3];
    int width;
};

const ColumnInfo &columnInfo(int column)
{
    static const ColumnInfo infos[kListColumnCount] = {
        {&fld::DiaMarke, {"Kurve", "Curve", "Grafic"}, 55},
        {&fld::Bezeichner, {"Bezeichner", "Identifier", "Identificator"}, 90},
        {&fld::DatumZeit, {"Datum", "Date", "Data"}, 150},
        {&fld::Maxwert, {"Spitzenwert", "Peak", "Varf"}, 75},
        {&fld::Mittelwert, {"Rutschkraft", "Slide", "Frictiune"}, 75},
        {&fld::Restwert, {"Restkraft", "Resid. stress", "F. remanenta"}, 75},
        {&fld::Messart, {"Messart", "Meas. type", "Tip masurare"}, 50},
        {&fld::Sensor, {"Sensor", "Sensor", "Senzor"}, 50},
        {&fld::Stellweg, {"Stellweg", "Throw. dist.", "Cursa"}, 75},
        {&fld::Stellzeit, {"Stellzeit", "Throw. time", "Timp actionare"}, 60},
        {&fld::LoggerID, {"Logger", "Logger", "Logger"}, 65},
        {&fld::Temperatur, {"Temp.", "Temp.", "Temp."}, 65},
        {&fld::Kommentar, {"Bemerkung", "Remark", "Observatii"}, 250},
    };
    return infos[column];
}

int languageIndex(int language)
{
    return language == 2 || language == 3 ? language - 1 : 0;
}

// The locale's decimal point and minus sign, looked up once per locale: the list formats
// every row's numbers when it filters, and each lookup builds a new text.
struct NumberMarks {
    QString point;
    QString minus;
};

const NumberMarks &numberMarks(const QLocale &locale)
{
    thread_local QLocale cached = QLocale::c();
    thread_local NumberMarks marks{QStringLiteral("."), QStringLiteral("-")};
    if (!(cached == locale)) {
        cached = locale;
        marks = {locale.decimalPoint(), locale.negativeSign()};
    }
    return marks;
}

} // namespace

const QString &listColumnField(int column)
{
    return *columnInfo(column).field;
}

QString listColumnTitle(int column, int language)
{
    return QString::fromUtf8(columnInfo(column).titles[languageIndex(language)]);
}

int listColumnWidth(int column)
{
    return columnInfo(column).width;
}

Qt::Alignment listColumnAlignment(int column)
{
    if (column == colKurve || column == colMessart || column == colSensor)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

LoggerFields::LoggerFields(platform::db::DataSet &ds)
    : DiaMarke(ds.field(fld::DiaMarke)), Bezeichner(ds.field(fld::Bezeichner)),
      DatumZeit(ds.field(fld::DatumZeit)), Maxwert(ds.field(fld::Maxwert)),
      Mittelwert(ds.field(fld::Mittelwert)), Restwert(ds.field(fld::Restwert)),
      Messart(ds.field(fld::Messart)), Sensor(ds.field(fld::Sensor)), Stellweg(ds.field(fld::Stellweg)),
      Stellzeit(ds.field(fld::Stellzeit)), LoggerID(ds.field(fld::LoggerID)),
      Temperatur(ds.field(fld::Temperatur)), Kommentar(ds.field(fld::Kommentar)),
      Marke_E(ds.field(fld::Marke_E)), Marke_F(ds.field(fld::Marke_F)), DiaNummer(ds.field(fld::DiaNummer))
{
}

const platform::db::Field &LoggerFields::column(int column) const
{
    switch (column) {
    case colKurve: return DiaMarke;
    case colBezeichner: return Bezeichner;
    case colDatum: return DatumZeit;
    case colMaxwert: return Maxwert;
    case colMittelwert: return Mittelwert;
    case colRestwert: return Restwert;
    case colMessart: return Messart;
    case colSensor: return Sensor;
    case colStellweg: return Stellweg;
    case colStellzeit: return Stellzeit;
    case colLogger: return LoggerID;
    case colTemperatur: return Temperatur;
    default: return Kommentar;
    }
}

QString formatPattern(double value, int minDigits, int decimals, const QLocale &locale, QStringView suffix)
{
    // The shown decimals are those of the nearest value; an exact half (4.25 with one decimal)
    // goes away from zero, as number patterns do. The scaled value is exact in long double for
    // the few decimals the list uses, so the tie test sees the stored binary value.
    if (!std::isfinite(value))
        return {}; // no number to show
    char buf[400];
    char *digits = buf;
    size_t len = 0;
    bool negative = false;
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    if (decimals >= 0 && decimals <= 3 && std::fabs(value) < 1e15) {
        const long double scaled = std::round(static_cast<long double>(value) * kScale[decimals]);
        negative = scaled < 0;
        auto whole = static_cast<unsigned long long>(std::fabs(scaled));
        char tmp[32];
        size_t n = 0;
        do {
            tmp[n++] = char('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        while (n > 0)
            buf[len++] = tmp[--n];
    } else {
        const auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, decimals);
        len = size_t(res.ptr - buf);
        if (len > 0 && buf[0] == '-') {
            negative = true;
            digits = buf + 1;
            --len;
        }
        len = size_t(std::remove(digits, digits + len, '.') - digits);
    }
    bool zero = true;
    for (size_t i = 0; i < len; ++i)
        zero = zero && digits[i] == '0';
    if (zero)
        negative = false; // a value that shows as zero has no sign
    const size_t wanted = size_t(decimals + minDigits);
    // Leading zeros beyond the pattern's minimum integer digits go, missing ones are added.
    size_t lead = 0;
    while (len - lead > wanted && digits[lead] == '0')
        ++lead;
    const size_t pad = len - lead < wanted ? wanted - (len - lead) : 0;
    const size_t total = pad + len - lead;
    const NumberMarks &marks = numberMarks(locale);
    QString out;
    out.reserve(qsizetype(total) + 3 + suffix.size());
    if (negative)
        out += marks.minus;
    const size_t intDigits = total - size_t(decimals);
    for (size_t i = 0; i < total; ++i) {
        if (i == intDigits)
            out += marks.point;
        out += QLatin1Char(i < pad ? '0' : digits[lead + i - pad]);
    }
    out += suffix;
    return out;
}

namespace {

// A date or time format broken into fields and literal texts once.
struct FormatToken {
    QChar kind; // d M y H h m s z A a, or 0 for literal text
    int count = 0;
    QString literal;
};

std::vector<FormatToken> compileFormat(const QString &format)
{
    std::vector<FormatToken> tokens;
    auto literal = [&](const QString &t) {
        if (!tokens.empty() && tokens.back().kind.isNull())
            tokens.back().literal += t;
        else
            tokens.push_back({QChar(), 0, t});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            if (end == i + 1) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            literal(format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1));
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (QStringLiteral("dMyHhmszAa").contains(c)) {
            qsizetype n = 1;
            while (i + n < format.size() && format[i + n] == c)
                ++n;
            if ((c == u'A' || c == u'a') && i + 1 < format.size() && format[i + 1].toLower() == u'p')
                n = 2;
            tokens.push_back({c, int(n), {}});
            i += n;
            continue;
        }
        literal(QString(c));
        ++i;
    }
    return tokens;
}

// Texts are built in a small buffer and become one QString at the end.
using TextBuffer = QVarLengthArray<char16_t, 64>;

void append(TextBuffer &out, const QString &text)
{
    out.append(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

void appendNumber(TextBuffer &out, int value, int width)
{
    char tmp[16];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        out.append(u'-');
    for (int k = n; k < width; ++k)
        out.append(u'0');
    while (n > 0)
        out.append(char16_t(tmp[--n]));
}

void render(TextBuffer &out, const std::vector<FormatToken> &tokens, const QDate &date, int msOfDay,
            bool twelveHour, const QLocale &locale)
{
    const int hour = msOfDay / 3600000, minute = msOfDay / 60000 % 60, second = msOfDay / 1000 % 60;
    for (const FormatToken &t : tokens) {
        const int n = t.count;
        switch (t.kind.unicode()) {
        case 0: append(out, t.literal); break;
        case u'd':
            if (n <= 2)
                appendNumber(out, date.day(), n);
            else
                append(out, locale.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
            break;
        case u'M':
            if (n <= 2)
                appendNumber(out, date.month(), n);
            else
                append(out, locale.monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
            break;
        case u'y':
            if (n == 2)
                appendNumber(out, date.year() % 100, 2);
            else
                appendNumber(out, date.year(), 4);
            break;
        case u'H': appendNumber(out, hour, std::min(n, 2)); break;
        case u'h': {
            int h = hour;
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            appendNumber(out, h, std::min(n, 2));
            break;
        }
        case u'm': appendNumber(out, minute, std::min(n, 2)); break;
        case u's': appendNumber(out, second, std::min(n, 2)); break;
        case u'z': appendNumber(out, msOfDay % 1000, n >= 3 ? 3 : 1); break;
        case u'A': append(out, hour < 12 ? locale.amText().toUpper() : locale.pmText().toUpper()); break;
        case u'a': append(out, hour < 12 ? locale.amText().toLower() : locale.pmText().toLower()); break;
        default: break;
        }
    }
}

struct CompiledDateTime {
    QLocale locale;
    bool compiled = false;
    QString dateFormat, timeFormat;
    std::vector<FormatToken> date, time;
    bool twelveHour = false;
    bool usable = true; // formats this renderer covers exactly
    // The date text of the last day shown: a list sorted by date repeats it row after row.
    qint64 lastDay = -1;
    TextBuffer lastDateText;
};

CompiledDateTime &compiledFor(const QLocale &locale)
{
    thread_local CompiledDateTime cache;
    if (!cache.compiled || !(cache.locale == locale)) {
        cache.compiled = true;
        cache.locale = locale;
        cache.dateFormat = dateFormat4(locale);
        cache.timeFormat = timeFormatLong(locale);
        cache.date = compileFormat(cache.dateFormat);
        cache.time = compileFormat(cache.timeFormat);
        cache.twelveHour = false;
        cache.lastDay = -1;
        for (const FormatToken &t : cache.time)
            if (t.kind == u'A' || t.kind == u'a')
                cache.twelveHour = true;
        // Day and month names are left to Qt: they are the locale's own texts.
        cache.usable = locale.zeroDigit() == u'0';
    }
    return cache;
}

} // namespace

QString listDateTimeText(double value, const QLocale &locale)
{
    CompiledDateTime &c = compiledFor(locale);
    if (!platform::isShowableDateTime(value))
        return {};
    if (!c.usable)
        return dateTimeText(value, locale);
    double day = std::floor(value);
    long long ms = std::llround((value - day) * 86400000.0);
    if (ms >= 86400000) {
        day += 1;
        ms -= 86400000;
    }
    const QDate date = QDate::fromJulianDay(platform::kDateTimeEpochJulianDay + qint64(day));
    if (qint64(day) != c.lastDay) {
        c.lastDateText.clear();
        render(c.lastDateText, c.date, date, int(ms), c.twelveHour, locale);
        c.lastDay = qint64(day);
    }
    TextBuffer out = c.lastDateText;
    if (ms != 0) {
        out.append(u' ');
        render(out, c.time, date, int(ms), c.twelveHour, locale);
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size());
}

QString maxwertText(bool isNull, double value, const QString &sensor, int unit, const QLocale &locale)
{
    const double v = isNull ? 0.0 : value;
    switch (unit) {
    case 0: return formatPattern(v, 1, 2, locale, u" kN");
    case 1: {
        // Travel is shown in single precision; sensor "H" measures inverted.
        float f = platform::narrowToFloat(v);
        if (sensor == QLatin1String("H"))
            f = (f - 4.0f) * -1.0f;
        return formatPattern(double(f), 1, 2, locale, u" mm");
    }
    case 2: return formatPattern(v, 1, 2, locale, u" bar");
    default: return {};
    }
}

QString displayText(const LoggerFields &f, int column, const DisplayContext &ctx)
{
    auto fixed = [&](const platform::db::Field &field, int minDigits, int decimals, QStringView unit) {
        return field.isNull() ? QString() : formatPattern(field.asFloat(), minDigits, decimals, ctx.locale, unit);
    };
    switch (column) {
    case colKurve: return f.DiaMarke.asString();
    case colDatum: return f.DatumZeit.isNull() ? QString() : listDateTimeText(f.DatumZeit.asFloat(), ctx.locale);
    case colMaxwert: {
        const QString sensor = f.Sensor.asString();
        const int unit = ctx.units ? ctx.units->SensorUnit(sensor) : -1;
        return maxwertText(f.Maxwert.isNull(), f.Maxwert.asFloat(), sensor, unit, ctx.locale);
    }
    case colMittelwert: return fixed(f.Mittelwert, 1, 2, u" kN");
    case colRestwert: return fixed(f.Restwert, 1, 2, u" kN");
    case colStellweg: return fixed(f.Stellweg, 1, 0, u" mm");
    case colStellzeit: return fixed(f.Stellzeit, 1, 1, u" s");
    case colTemperatur: return fixed(f.Temperatur, 1, 1, u" °C");
    default: return f.column(column).asString();
    }
}

RestwertMark restwertMark(double markeE, double markeF)
{
    if (markeF < 0)
        return RestwertMark::GradientTooHigh;
    if (markeE < 0)
        return RestwertMark::TooShort;
    return RestwertMark::None;
}

QString restwertMarkText(RestwertMark mark)
{
    switch (mark) {
    case RestwertMark::GradientTooHigh: return QStringLiteral("---__");
    case RestwertMark::TooShort: return QStringLiteral("|---|");
    case RestwertMark::None: break;
    }
    return {};
}

QString languageColumn(int language)
{
    switch (language) {
    case 2: return QStringLiteral("English");
    case 3: return QStringLiteral("Romania");
    default: return QStringLiteral("German");
    }
}

QString tableNotFoundText(int language)
{
    switch (language) {
    case 2: return QStringLiteral("Table not found!");
    case 3: return QStringLiteral("Tabelul nu s-a gasit!");
    default: return QStringLiteral("Tabelle nicht gefunden!");
    }
}

QString MasterTextLookup::text(const QString &table, const QString &code, int language) const
{
    const QString column = languageColumn(language);
    if (!m_db.tableExists(table) || !m_db.hasField(table, column))
        return tableNotFoundText(language);
    // The first matching row in table order.
    const QVariant v = m_db.scalar(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%2\" = ? ORDER BY rowid LIMIT 1")
                                       .arg(column, table),
                                   {code});
    return v.isValid() ? v.toString() : QString();
}

QString LoggerGridCellHint(int column, const QString &cellText, const LoggerFields &f,
                           const MasterTextLookup *lookup, int language)
{
    if (cellText == QLatin1String(" "))
        return cellText;
    if (column == colSensor || column == colMessart) {
        if (!lookup)
            return tableNotFoundText(language);
        return lookup->text(column == colSensor ? fld::Sensor : fld::Messart, cellText, language);
    }
    if (column == colRestwert) {
        // These two reasons are German in every language.
        switch (restwertMark(f.Marke_E.asFloat(), f.Marke_F.asFloat())) {
        case RestwertMark::GradientTooHigh: return QStringLiteral("Nachlauf-Gradient zu hoch");
        case RestwertMark::TooShort: return QStringLiteral("Nachlauf kleiner 2 Sekunden");
        case RestwertMark::None: break;
        }
    }
    return cellText;
}

std::optional<QColor> kurveCellColor(bool diaMarke, int diaNummer, const SeriesColorLookup &series)
{
    if (!diaMarke)
        return QColor(Qt::white);
    if (series)
        return series(diaNummer);
    return std::nullopt;
}

} // namespace workspace
