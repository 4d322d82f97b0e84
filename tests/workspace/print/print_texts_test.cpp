// The page estimate, the question, the project file by language, captions and value formats.
#include "platform/report/report_error.h"
#include "workspace/print/print_texts.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace workspace::print;

TEST(PrintEstimate, PagesForSelectedRecords)
{
    const std::pair<int, int> cases[] = {{1, 1},  {9, 1},  {17, 1}, {18, 2}, {19, 2}, {27, 2},
                                         {36, 2}, {37, 3}, {54, 4}, {72, 4}, {90, 6}};
    for (const auto &[n, p] : cases)
        EXPECT_EQ(estimatePages(n), p) << n;
    // The estimate never promises fewer pages than 18 rows a page print.
    for (int n = 1; n <= 2000; ++n)
        ASSERT_GE(estimatePages(n), (n + kListRowsPerPage - 1) / kListRowsPerPage) << n;
}

TEST(PrintQuestion, ThreeLanguages)
{
    const std::tuple<int, int, const char *> cases[] = {
        {1, 20, "Der Ausdruck von 20 Messungen erfordert 2 DINA4-Seiten. Drucken?"},
        {2, 20, "The expression of 20 measurements requires 2 DINA4-pages. Printing?"},
        {3, 20, "Exprimarea 20 masuratori necesare 2 printeaza foi A4?"},
        {1, 1234, "Der Ausdruck von 1234 Messungen erfordert 69 DINA4-Seiten. Drucken?"},
        {0, 5, "Der Ausdruck von 5 Messungen erfordert 1 DINA4-Seiten. Drucken?"},
    };
    for (const auto &[language, n, text] : cases)
        EXPECT_EQ(printQuestion(n, language), QString::fromUtf8(text)) << language << " " << n;
}

TEST(PrintProjectFile, ByLanguage)
{
    const std::pair<int, const char *> cases[] = {{1, "Pelmora_deu.rav"},
                                                  {2, "Pelmora_eng.rav"},
                                                  {3, "Pelmora_rom.rav"},
                                                  {0, "Pelmora_eng.rav"},
                                                  {4, "Pelmora_eng.rav"}};
    for (const auto &[language, file] : cases)
        EXPECT_EQ(projectFileName(language), QString::fromUtf8(file)) << language;
}

TEST(PrintCaptions, TwelveColumnsInListOrder)
{
    EXPECT_EQ(valueColumnField(1), QStringLiteral("Bezeichner"));
    EXPECT_EQ(valueColumnField(12), QStringLiteral("Kommentar"));
    EXPECT_TRUE(valueColumnField(0).isEmpty());
    EXPECT_TRUE(valueColumnField(13).isEmpty());
    const std::tuple<int, int, const char *> cases[] = {
        {3, 1, "Spitzenwert"}, {3, 2, "Peak"},         {3, 3, "Varf"},
        {9, 1, "Stellzeit"},   {9, 3, "Timp actionare"}, {11, 2, "Temp."},
        {12, 3, "Observatii"}, {5, 2, "Resid. stress"}, {2, 7, "Datum"},
    };
    for (const auto &[column, language, caption] : cases)
        EXPECT_EQ(valueColumnCaption(column, language), QString::fromUtf8(caption)) << column << "/" << language;
}

TEST(PrintPeakText, ByUnit)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const std::tuple<double, const char *, int, const char *> cases[] = {
        {1.25, "H", 1, "2,75 mm"},  // sensor H in mm: 4 minus the value
        {1.25, "G", 1, "1,25 mm"},  // another travel sensor: the value itself
        {5.0, "H", 1, "-1,00 mm"},
        {6.125, "E", 2, "6,13 bar"},
        {3.5, "A", 0, "3,50 kN"},
        {3.5, "K", -1, "3,50 kN"},  // outside the lookup: kN in the report
        {1.25, "H", 0, "1,25 kN"},  // H configured in kN: not inverted
        {0.0, "A", 0, "0,00 kN"},   // a Null peak reads as 0
        {-0.001, "A", 0, "0,00 kN"},
    };
    for (const auto &[v, sensor, unit, text] : cases)
        EXPECT_EQ(maxwertPrintText(v, QString::fromLatin1(sensor), unit, de), QString::fromUtf8(text))
            << v << " " << sensor;
    EXPECT_EQ(maxwertPrintText(1.25, QStringLiteral("H"), 1, QLocale::c()), QStringLiteral("2.75 mm"));
}

TEST(PrintColours, ComparisonColourNames)
{
    EXPECT_EQ(colorName(QColor(0, 0, 255)), QStringLiteral("clBlue"));
    EXPECT_EQ(colorName(QColor(255, 0, 0)), QStringLiteral("clRed"));
    EXPECT_EQ(colorName(QColor(0, 128, 0)), QStringLiteral("clGreen"));
    EXPECT_EQ(colorName(QColor(128, 0, 0)), QStringLiteral("clMaroon"));
    EXPECT_EQ(colorName(QColor(128, 128, 128)), QStringLiteral("clGray"));
    EXPECT_EQ(colorName(QColor(255, 0, 255)), QStringLiteral("clFuchsia"));
    EXPECT_EQ(colorName(QColor(0, 0, 0)), QStringLiteral("clBlack"));
    EXPECT_EQ(colorName(QColor()), QString());
    EXPECT_EQ(colorName(QColor(1, 2, 3)), QString());
}

TEST(PrintMessages, NameFileAndMissingName)
{
    using platform::report::ReportError;
    const ReportError missing(ReportError::Kind::NameMissing, QStringLiteral("/p/Pelmora_deu.rav"),
                              QStringLiteral("Diagramm.MainPage.bmpDiagramm"));
    EXPECT_EQ(printErrorMessage(missing, 1),
              QStringLiteral("Die Report-Datei /p/Pelmora_deu.rav enthält „Diagramm.MainPage.bmpDiagramm“ nicht."));
    EXPECT_TRUE(printErrorMessage(missing, 2).contains(QStringLiteral("Diagramm.MainPage.bmpDiagramm")));
    EXPECT_TRUE(printErrorMessage(missing, 3).startsWith(QStringLiteral("Fisierul de raport /p/Pelmora_deu.rav")));
    const ReportError file(ReportError::Kind::FileMissing, QStringLiteral("/p/Pelmora_eng.rav"));
    EXPECT_EQ(printErrorMessage(file, 2), QStringLiteral("The report file /p/Pelmora_eng.rav was not found."));
}
