#pragma once
// Texts and small rules of list and chart printing: the page estimate and the question before
// a list print, the report project file by language, the column captions of the value table,
// the legend's "Messart:" line, the value formats of the chart report and the messages of a
// failed print, in German, English and Romanian (1, 2, 3; anything else German).
#include <QLocale>
#include <QString>

namespace platform::report {
class ReportError;
}

namespace workspace::print {

// Rows of the list report on one page.
inline constexpr int kListRowsPerPage = 18;

// Estimated pages for n records: the integer nearest to n / 18 + 0.5, halves to even.
int estimatePages(int n);
// "Der Ausdruck von 20 Messungen erfordert 2 DINA4-Seiten. Drucken?" and its translations.
QString printQuestion(int n, int language);
// "Pelmora_deu.rav", "Pelmora_eng.rav", "Pelmora_rom.rav"; any other language the English one.
QString projectFileName(int language);
// Master-table column holding the long texts of a language ("German", "English", "Romania");
// empty for a number outside 1 to 3.
QString languageColumnName(int language);
// "Messart:" / "Measurement type:" / "tipuri masurare".
QString messartLegendText(int language);

// The twelve list columns after "Kurve", in list order: field names and captions.
inline constexpr int kValueColumnCount = 12;
const QString &valueColumnField(int column); // column 1 .. 12
QString valueColumnCaption(int column, int language);

// Peak text of the chart report by sensor unit: 1 (mm) "#0.00 mm" of 4 minus the value for
// sensor "H", of the value otherwise; 2 (bar) "#0.00 bar"; any other unit "#0.00 kN". Null
// reads as 0.
QString maxwertPrintText(double maxwert, const QString &sensor, int unit, const QLocale &locale);
// A number with a fixed count of decimals and a unit ("#0.00 kN", "##0 mm" ...).
QString fixedText(double value, int decimals, const QString &unit, const QLocale &locale);

// The colour name of a comparison curve's colour ("clRed" ...), empty for any other colour.
QString colorName(const QColor &color);

// The one message of a failed print, naming the file and the missing name.
QString printErrorMessage(const platform::report::ReportError &e, int language);
// A failure outside the report engine (database, picture file).
QString printFailedMessage(const QString &detail, int language);
// Title of the message box.
QString printMessageTitle(int language);

} // namespace workspace::print
