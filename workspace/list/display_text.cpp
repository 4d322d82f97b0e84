#include "workspace/list/display_text.h"

#include "evaluation/record.h"
#include "platform/db/database.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/date_text.h"

#include <string>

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

QString withUnit(const QString &number, const char *unit)
{
    return number + QLatin1Char(' ') + QString::fromUtf8(unit);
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

QString formatPattern(double value, int minDigits, int decimals, const QLocale &locale)
{
    // The shown decimals are those of the nearest value; an exact half (4.25 with one decimal)
    // goes away from zero, as number patterns do. The scaled value is exact in long double for
    // the few decimals the list uses, so the tie test sees the stored binary value.
    std::string digits;
    bool negative = false;
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    if (decimals >= 0 && decimals <= 3 && std::fabs(value) < 1e15) {
        const long double scaled = std::round(static_cast<long double>(value) * kScale[decimals]);
        negative = scaled < 0;
        const auto whole = static_cast<unsigned long long>(std::fabs(scaled));
        digits = std::to_string(whole);
    } else {
        char buf[400];
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        std::string text(buf, res.ptr);
        if (!text.empty() && text.front() == '-') {
            negative = true;
            text.erase(0, 1);
        }
        std::erase(text, '.');
        digits = text;
    }
    if (digits.find_first_not_of('0') == std::string::npos)
        negative = false; // a value that shows as zero has no sign
    if (int(digits.size()) < decimals + minDigits)
        digits.insert(0, size_t(decimals + minDigits) - digits.size(), '0');
    // Strip leading zeros beyond the pattern's minimum integer digits.
    size_t lead = 0;
    while (int(digits.size() - lead) > decimals + minDigits && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    QString out;
    if (negative)
        out += locale.negativeSign();
    out += QLatin1String(digits.data(), qsizetype(digits.size() - size_t(decimals)));
    if (decimals > 0) {
        out += locale.decimalPoint();
        out += QLatin1String(digits.data() + digits.size() - size_t(decimals), qsizetype(decimals));
    }
    return out;
}

QString maxwertText(bool isNull, double value, const QString &sensor, int unit, const QLocale &locale)
{
    const double v = isNull ? 0.0 : value;
    switch (unit) {
    case 0: return withUnit(formatPattern(v, 1, 2, locale), "kN");
    case 1: {
        // Travel is shown in single precision; sensor "H" measures inverted.
        float f = float(v);
        if (sensor == QLatin1String("H"))
            f = (f - 4.0f) * -1.0f;
        return withUnit(formatPattern(double(f), 1, 2, locale), "mm");
    }
    case 2: return withUnit(formatPattern(v, 1, 2, locale), "bar");
    default: return {};
    }
}

QString displayText(const LoggerFields &f, int column, const DisplayContext &ctx)
{
    auto fixed = [&](const platform::db::Field &field, int minDigits, int decimals, const char *unit) {
        return field.isNull() ? QString() : withUnit(formatPattern(field.asFloat(), minDigits, decimals, ctx.locale), unit);
    };
    switch (column) {
    case colKurve: return f.DiaMarke.asString();
    case colDatum: return f.DatumZeit.isNull() ? QString() : dateTimeText(f.DatumZeit.asFloat(), ctx.locale);
    case colMaxwert: {
        const QString sensor = f.Sensor.asString();
        const int unit = ctx.units ? ctx.units->SensorUnit(sensor) : -1;
        return maxwertText(f.Maxwert.isNull(), f.Maxwert.asFloat(), sensor, unit, ctx.locale);
    }
    case colMittelwert: return fixed(f.Mittelwert, 1, 2, "kN");
    case colRestwert: return fixed(f.Restwert, 1, 2, "kN");
    case colStellweg: return fixed(f.Stellweg, 1, 0, "mm");
    case colStellzeit: return fixed(f.Stellzeit, 1, 1, "s");
    case colTemperatur: return fixed(f.Temperatur, 1, 1, "°C");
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
