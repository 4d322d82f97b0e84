/*
 * Builds the language-dependent texts and number formats used by list and chart printing. Most
 * functions choose one of three strings through lang and pick, so language 1, 2 or 3 selects
 * German, English or Romanian, and any other number falls back to German. projectFileName and
 * languageColumnName apply their own range rules instead. fixedText and maxwertPrintText turn
 * database numbers into locale texts with a unit. colorName and the message builders turn chart
 * colours and report errors into text for the report and the message box.
 */
#include "workspace/print/print_texts.h"

#include "platform/report/report_error.h"

#include <QColor>

#include <array>
#include <cmath>

namespace workspace::print {

namespace {

// Maps a language number into 1..3 and falls back to 1 for anything else, so 0 and 4 both give 1.
int lang(int language)
{
    return language >= 1 && language <= 3 ? language : 1;
}

// The index is lang - 1, so every array passed in must be ordered German, English, Romanian. The
// returned reference points into the caller's static array.
const QString &pick(int language, const std::array<QString, 3> &texts)
{
    return texts[size_t(lang(language) - 1)];
}

} // namespace

// The long double division avoids integer truncation. std::nearbyint uses the current rounding
// mode, which by default rounds to nearest with ties to even. So 0 records give 0.5, which rounds
// to 0; 9 records give 1.0, so 1; 36 records give 2.5, which rounds to 2, not 3.
int estimatePages(int n)
{
    // n / 18 + 0.5 rounded half to even: 18 records give 1.5, which rounds to 2.
    return int(std::nearbyint(static_cast<long double>(n) / kListRowsPerPage + 0.5L));
}

// Puts three translated pieces around the record count and the page estimate. For example, 20
// records in English give 20 / 18 + 0.5 = 1.61, which rounds to 2: "The expression of 20
// measurements requires 2 DINA4-pages. Printing?"
QString printQuestion(int n, int language)
{
    static const std::array<QString, 3> ids57 = {QStringLiteral("Der Ausdruck von "),
                                                 QStringLiteral("The expression of "), QStringLiteral("Exprimarea ")};
    static const std::array<QString, 3> ids58 = {QStringLiteral(" Messungen erfordert "),
                                                 QStringLiteral(" measurements requires "),
                                                 QStringLiteral(" masuratori necesare ")};
    static const std::array<QString, 3> ids59 = {QStringLiteral(" DINA4-Seiten. Drucken?"),
                                                 QStringLiteral(" DINA4-pages. Printing?"),
                                                 QStringLiteral(" printeaza foi A4?")};
    return pick(language, ids57) + QString::number(n) + pick(language, ids58) + QString::number(estimatePages(n))
           + pick(language, ids59);
}

// Unlike the other texts, any language other than 1 or 3 selects the English project, not the
// German one.
QString projectFileName(int language)
{
    switch (language) {
    case 1:
        return QStringLiteral("Pelmora_deu.rav");
    case 3:
        return QStringLiteral("Pelmora_rom.rav");
    default:
        return QStringLiteral("Pelmora_eng.rav");
    }
}

QString languageColumnName(int language)
{
    // A language number outside 1 to 3 names no column: the legend stays empty and the value
    // table shows the codes.
    static const std::array<QString, 3> names = {QStringLiteral("German"), QStringLiteral("English"),
                                                 QStringLiteral("Romania")};
    return language >= 1 && language <= 3 ? names[size_t(language - 1)] : QString();
}

QString messartLegendText(int language)
{
    static const std::array<QString, 3> t = {QStringLiteral("Messart:"), QStringLiteral("Measurement type:"),
                                             QStringLiteral("tipuri masurare")};
    return pick(language, t);
}

// An out-of-range column returns a reference to a static empty string, which callers test with
// isEmpty. This order must match the caption rows in valueColumnCaption one to one.
const QString &valueColumnField(int column)
{
    static const std::array<QString, kValueColumnCount> fields = {
        QStringLiteral("Bezeichner"), QStringLiteral("DatumZeit"), QStringLiteral("Maxwert"),
        QStringLiteral("Mittelwert"), QStringLiteral("Restwert"),  QStringLiteral("Messart"),
        QStringLiteral("Sensor"),     QStringLiteral("Stellweg"),  QStringLiteral("Stellzeit"),
        QStringLiteral("LoggerID"),   QStringLiteral("Temperatur"), QStringLiteral("Kommentar")};
    static const QString none;
    return column >= 1 && column <= kValueColumnCount ? fields[size_t(column - 1)] : none;
}

QString valueColumnCaption(int column, int language)
{
    static const std::array<std::array<QString, 3>, kValueColumnCount> captions = {{
        {QStringLiteral("Bezeichner"), QStringLiteral("Identifier"), QStringLiteral("Identificator")},
        {QStringLiteral("Datum"), QStringLiteral("Date"), QStringLiteral("Data")},
        {QStringLiteral("Spitzenwert"), QStringLiteral("Peak"), QStringLiteral("Varf")},
        {QStringLiteral("Rutschkraft"), QStringLiteral("Slide"), QStringLiteral("Frictiune")},
        {QStringLiteral("Restkraft"), QStringLiteral("Resid. stress"), QStringLiteral("F. remanenta")},
        {QStringLiteral("Messart"), QStringLiteral("Meas. type"), QStringLiteral("Tip masurare")},
        {QStringLiteral("Sensor"), QStringLiteral("Sensor"), QStringLiteral("Senzor")},
        {QStringLiteral("Stellweg"), QStringLiteral("Throw. dist."), QStringLiteral("Cursa")},
        {QStringLiteral("Stellzeit"), QStringLiteral("Throw. time"), QStringLiteral("Timp actionare")},
        {QStringLiteral("Logger"), QStringLiteral("Logger"), QStringLiteral("Logger")},
        {QStringLiteral("Temp."), QStringLiteral("Temp."), QStringLiteral("Temp.")},
        {QStringLiteral("Bemerkung"), QStringLiteral("Remark"), QStringLiteral("Observatii")},
    }};
    // A column outside 1..12 gives an empty caption. The language is still clamped by pick.
    if (column < 1 || column > kValueColumnCount)
        return {};
    return pick(language, captions[size_t(column - 1)]);
}

QString fixedText(double value, int decimals, const QString &unit, const QLocale &locale)
{
    // Works on a copy so the caller's locale keeps its number options. Omitting the group
    // separator makes 1234.5 with two decimals print as "1234.50".
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = l.toString(value, 'f', decimals);
    // A value that rounds to zero shows no sign.
    if (s.startsWith(l.negativeSign()) && l.toDouble(s.mid(l.negativeSign().size())) == 0.0)
        s.remove(0, l.negativeSign().size());
    return s + QLatin1Char(' ') + unit;
}

QString maxwertPrintText(double maxwert, const QString &sensor, int unit, const QLocale &locale)
{
    switch (unit) {
    case 1:
        // Only unit 1 with sensor "H" mirrors the value around 4. A Maxwert of 1.5 prints as (1.5
        // - 4) x -1 = "2.50 mm", while 5 prints as "-1.00 mm".
        return fixedText(sensor == QLatin1String("H") ? (maxwert - 4.0) * -1.0 : maxwert, 2, QStringLiteral("mm"),
                         locale);
    case 2:
        return fixedText(maxwert, 2, QStringLiteral("bar"), locale);
    default:
        return fixedText(maxwert, 2, QStringLiteral("kN"), locale);
    }
}

QString colorName(const QColor &color)
{
    // Matches exact RGB values only. QColor::rgb() and qRgb both carry an opaque alpha, so
    // transparency does not affect the match. Any other shade, such as (0, 0, 254), gives an empty
    // name.
    static const std::array<std::pair<QRgb, const char *>, 7> names = {{
        {qRgb(0, 0, 255), "clBlue"},
        {qRgb(255, 0, 0), "clRed"},
        {qRgb(0, 128, 0), "clGreen"},
        {qRgb(128, 0, 0), "clMaroon"},
        {qRgb(128, 128, 128), "clGray"},
        {qRgb(255, 0, 255), "clFuchsia"},
        {qRgb(0, 0, 0), "clBlack"},
    }};
    if (!color.isValid())
        return {};
    for (const auto &[rgb, name] : names)
        if (color.rgb() == rgb)
            return QString::fromLatin1(name);
    return {};
}

QString printErrorMessage(const platform::report::ReportError &e, int language)
{
    using K = platform::report::ReportError::Kind;
    const int l = lang(language);
    // Each handled kind fills in the file and, where it applies, the detail or the missing name,
    // in the chosen language.
    switch (e.kind()) {
    case K::FileMissing:
        return (l == 2 ? QStringLiteral("The report file %1 was not found.")
                : l == 3 ? QStringLiteral("Fisierul de raport %1 nu a fost gasit.")
                         : QStringLiteral("Die Report-Datei %1 wurde nicht gefunden."))
            .arg(e.file());
    case K::FileBroken:
        return (l == 2 ? QStringLiteral("The report file %1 is damaged (%2).")
                : l == 3 ? QStringLiteral("Fisierul de raport %1 este defect (%2).")
                         : QStringLiteral("Die Report-Datei %1 ist fehlerhaft (%2)."))
            .arg(e.file(), e.detail());
    case K::NameMissing:
        return (l == 2 ? QStringLiteral("The report file %1 does not contain \"%2\".")
                : l == 3 ? QStringLiteral("Fisierul de raport %1 nu contine \"%2\".")
                         : QStringLiteral("Die Report-Datei %1 enthält „%2“ nicht."))
            .arg(e.file(), e.name());
    case K::PictureMissing:
        return (l == 2 ? QStringLiteral("The chart picture %1 cannot be read.")
                : l == 3 ? QStringLiteral("Imaginea diagramei %1 nu poate fi citita.")
                         : QStringLiteral("Das Diagrammbild %1 kann nicht gelesen werden."))
            .arg(e.file());
    case K::NoPrinter:
        return l == 2   ? QStringLiteral("No printer is installed.")
               : l == 3 ? QStringLiteral("Nu este instalata nicio imprimanta.")
                        : QStringLiteral("Es ist kein Drucker installiert.");
    case K::PrinterFailed:
        return (l == 2 ? QStringLiteral("Printing on %1 failed.")
                : l == 3 ? QStringLiteral("Imprimarea pe %1 a esuat.")
                         : QStringLiteral("Der Druck auf %1 ist fehlgeschlagen."))
            .arg(e.file());
    }
    // A kind not handled above falls through to the exception's own what() text, untranslated.
    return QString::fromUtf8(e.what());
}

QString printFailedMessage(const QString &detail, int language)
{
    const int l = lang(language);
    // Same language choice as printErrorMessage: 2 English, 3 Romanian, anything else German.
    return (l == 2 ? QStringLiteral("Printing failed: %1")
            : l == 3 ? QStringLiteral("Imprimarea a esuat: %1")
                     : QStringLiteral("Der Druck ist fehlgeschlagen: %1"))
        .arg(detail);
}

QString printMessageTitle(int language)
{
    return QStringLiteral("Pelmora");
}

} // namespace workspace::print
