// List and chart printing end to end: a real database, the shipped report projects, the real
// chart drawing the picture, and the PDF read back with pdftotext.
#include "print_fixture.h"

#include "platform/report/report_error.h"
#include "platform/report/report_project.h"
#include "workspace/print/print_texts.h"
#include "workspace/windows/logger_chart.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

using namespace printtest;
using platform::report::Component;
using platform::report::ReportProject;

namespace {

// Fixture for printing the list through the German, English or Romanian report project into the
// fixture's PDF.
class ListPrint : public PrintFixture {
protected:
    void addTwenty()
    {
        for (int i = 1; i <= 20; ++i) {
            // Names W01 to W20, zero-padded so each name is no substring of another when the pages
            // are searched.
            const QString name = QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'));
            // Odd runs use sensor A and even ones H, the type cycles through 0 to 3, Stellweg is
            // 150 + i, so every page has values from both sensors.
            add(name, i, i % 2 ? QStringLiteral("A") : QStringLiteral("H"), QString::number(i % 4),
                {{fld::Maxwert, 1.25}, {fld::Stellweg, 150.0 + i}});
            marked.insert(name);
        }
        // The newest run overall but unmarked, so it lies within the list yet must appear on no
        // page.
        add(QStringLiteral("ohneMarke"), 30, QStringLiteral("A"), QStringLiteral("0"));
        openList();
    }
};

TEST_F(ListPrint, TwentyRecordsOnTwoPages)
{
    addTwenty();
    // The whole list print: question, copy of the marked rows, report and PDF.
    EXPECT_TRUE(printing.btnGridPrintClick());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(QLatin1Char('\n')));
    // The question states the record count and the pages: 20 records at 18 rows a page need 2
    // sheets.
    EXPECT_EQ(questions, QStringList{QStringLiteral("Der Ausdruck von 20 Messungen erfordert 2 DINA4-Seiten. Drucken?")});
    // The print data set with all 20 marked rows already exists when the question is asked.
    EXPECT_EQ(rowsAtQuestion, 20);
    EXPECT_TRUE(updatesAtQuestion);
    // The list is frozen once and thawed once, in that order, around the print.
    EXPECT_EQ(frozenLog, (QList<bool>{true, false}));
    EXPECT_TRUE(db.app.UpdatesEnabled);
    // After printing the print data set is released and the window's updates are on again.
    EXPECT_EQ(printing.printDataSet(), nullptr);
    // Focus goes back to the list exactly once.
    EXPECT_EQ(focusCount, 1);

    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(printing.RvSystem().pageCount(), 2);
    for (const QString &page : pages) {
        // The header joins the company and department set in the fixture.
        EXPECT_TRUE(page.contains(QStringLiteral("Gleisbau Nord Weichenmessung")));
        for (const char *caption : {"Bezeichner", "Datum", "Spitzenwert", "Rutschkraft", "Restkraft", "Messart",
                                    "Sensor", "Stellweg", "Stellzeit", "Logger", "Temp.", "Bemerkung"})
            EXPECT_TRUE(page.contains(QString::fromUtf8(caption))) << caption;
        // The legend repeats at the foot of each page, titles and entries alike.
        EXPECT_TRUE(page.contains(QStringLiteral("Sensor:")));
        EXPECT_TRUE(page.contains(QStringLiteral("Messart:")));
        EXPECT_TRUE(page.contains(QStringLiteral("A = Kraftsensor A")));
        EXPECT_TRUE(page.contains(QStringLiteral("9 = ")));
        EXPECT_FALSE(page.contains(QStringLiteral("ohneMarke")));
    }
    // Newest first: W20 ... W03 on the first page, W02 and W01 on the second.
    for (int i = 1; i <= 20; ++i) {
        const QString name = QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'));
        // Newest first, 18 to a page: W20 down to W03 on page one, W02 and W01 on page two.
        EXPECT_TRUE(pages[i <= 2 ? 1 : 0].contains(name)) << i;
    }
    // Values as copied with the fixed formats: sensor H's peak inverted, A's unchanged.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("2,75")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1,25")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("05.03.2024 10:20:00")));
    // W20's Stellweg of 150 + 20 is printed as 170.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("170")));
}

TEST_F(ListPrint, RomanianProject)
{
    addTwenty();
    printing.setLanguage(3);
    EXPECT_TRUE(printing.btnGridPrintClick());
    // The question and the project both follow language 3.
    EXPECT_EQ(questions, QStringList{QStringLiteral("Exprimarea 20 masuratori necesare 2 printeaza foi A4?")});
    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Identificator")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Timp actionare")));
    // Page two, with only two data rows, still carries the Romanian legend.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("tipuri masurare")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("A = Senzor de forta A")));
}

TEST_F(ListPrint, ALanguageOutsideOneToThreePrintsTheEnglishProjectWithAnEmptyLegend)
{
    // The windows stay German (question, legend titles); the project is the English one, and
    // no master-table column is named like the language, so the legend has no entries.
    addTwenty();
    // 0, 4 and 9 all lie outside 1 to 3 and should behave alike.
    for (int language : {0, 4, 9}) {
        SCOPED_TRACE(language);
        questions.clear();
        // Removing the PDF makes sure the pages read below come from this run.
        QFile::remove(pdf());
        printing.setLanguage(language);
        // Any language outside 1 to 3 maps to the English project file in the program folder.
        EXPECT_EQ(printing.projectFilePath(), db.app.settings.ProgramPath + QStringLiteral("Pelmora_eng.rav"));
        EXPECT_TRUE(printing.btnGridPrintClick());
        EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(QLatin1Char('\n')));
        EXPECT_EQ(questions, QStringList{QStringLiteral("Der Ausdruck von 20 Messungen erfordert 2 DINA4-Seiten. Drucken?")});
        const QStringList pages = pdftest::pdfPages(pdf());
        ASSERT_EQ(pages.size(), 2);
        for (const QString &page : pages) {
            EXPECT_TRUE(page.contains(QStringLiteral("Identifier")));
            EXPECT_TRUE(page.contains(QStringLiteral("Throw. time")));
            EXPECT_FALSE(page.contains(QStringLiteral("Bezeichner")));
            EXPECT_TRUE(page.contains(QStringLiteral("Sensor:")));
            EXPECT_TRUE(page.contains(QStringLiteral("Messart:")));
            // No master-table column is named after these languages, so no "X = " entry is
            // printed, neither in German nor in English.
            EXPECT_FALSE(page.contains(QStringLiteral("A = ")));
            EXPECT_FALSE(page.contains(QStringLiteral("Kraftsensor")));
            EXPECT_FALSE(page.contains(QStringLiteral("Force sensor")));
        }
    }
}

TEST_F(ListPrint, AnsweringNoWritesNothing)
{
    addTwenty();
    // The question hook now answers no.
    answer = false;
    EXPECT_FALSE(printing.btnGridPrintClick());
    EXPECT_EQ(questions.size(), 1);
    // Declining writes no PDF, reports nothing and still releases the data set and returns focus.
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(printing.printDataSet(), nullptr);
    EXPECT_TRUE(db.app.UpdatesEnabled);
    EXPECT_EQ(focusCount, 1);
}

TEST_F(ListPrint, MissingProjectFileIsReportedOnceAndLeavesNothing)
{
    addTwenty();
    QTemporaryDir program;
    // An empty temporary folder as program path, so the German project file cannot be found there.
    db.app.settings.ProgramPath = program.path() + QLatin1Char('/');
    EXPECT_FALSE(printing.btnGridPrintClick());
    ASSERT_EQ(messages.size(), 1);
    // The message names the full path of the missing German project.
    EXPECT_EQ(messages[0], QStringLiteral("Die Report-Datei %1Pelmora_deu.rav wurde nicht gefunden.")
                               .arg(db.app.settings.ProgramPath));
    EXPECT_FALSE(QFile::exists(pdf()));
    // The list was still frozen and thawed even though the project was missing.
    EXPECT_EQ(frozenLog, (QList<bool>{true, false}));
    EXPECT_TRUE(db.app.UpdatesEnabled);
    EXPECT_EQ(printing.printDataSet(), nullptr);
    EXPECT_FALSE(printing.TableNote.isOpen());
    EXPECT_EQ(focusCount, 1);
}

TEST_F(ListPrint, NoPrinterInstalled)
{
    addTwenty();
    // Without a PDF path the print goes to a printer, and the printer list is made empty.
    printing.RvSystem().setPdfOutput(QString());
    printing.RvSystem().installedPrinters = [] { return QStringList(); };
    EXPECT_FALSE(printing.btnGridPrintClick());
    // The missing printer is reported once and the print returns false, leaving nothing behind.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Es ist kein Drucker installiert.")});
    EXPECT_TRUE(db.app.UpdatesEnabled);
    EXPECT_EQ(printing.printDataSet(), nullptr);
    EXPECT_EQ(focusCount, 1);
}

// ---- chart printing -------------------------------------------------------------------------

class ChartPrint : public PrintFixture {
protected:
    void SetUp() override
    {
        // Five runs C1 to C5 with curves that differ per run, all with sensor A and type 0.
        for (int i = 1; i <= 5; ++i)
            db.addRun(QStringLiteral("C%1").arg(i), i, QStringLiteral("A"), QStringLiteral("0"),
                      charttest::throwCurve(600 + 50 * i, 150, 400));
        openList();
        // The real chart widget on the same list, sized so it can draw.
        chart = std::make_unique<workspace::LoggerChart>(db.app);
        chart->setDataSet(&list);
        chart->resize(800, 500);
        // Each scroll of the list updates the chart to the new current record, as in the window.
        list.setHandler(DataSet::Event::AfterScroll, [this](DataSet &) { chart->QueryLoggerAfterScroll(); });
        list.first();
        // list.first() may not scroll if the cursor is already there, so the chart is updated
        // directly once.
        chart->QueryLoggerAfterScroll();
        // The printing logic reads from this chart's logic, for example the series count the tests
        // check.
        printing.bindChart(chart->logic());
        printing.hooks.writeChartPicture = [this](const QString &path, QImage &drawn) {
            ++pictures;
            // The real chart draws the picture at 630 by 495, the aspect of the project's bitmap;
            // the counter shows how often it is asked.
            return chart->saveChartBitmap(path, 630, 495, &drawn);
        };
    }
    // The handler captures this fixture and its chart, so it is removed before they go.
    void TearDown() override { list.setHandler(DataSet::Event::AfterScroll, nullptr); }

    void markCurve(const QString &name)
    {
        // Moving the cursor to the run first makes it the row the click acts on.
        ASSERT_TRUE(list.locate({fld::Bezeichner}, {name}));
        // A click in column 0 marks the current run as a comparison curve; three clicks give four
        // series.
        chart->LoggerGridCellClick(0);
    }

    int count(const QString &text, const QString &what) { return int(text.count(what)); }

    std::unique_ptr<workspace::LoggerChart> chart;
    int pictures = 0;
};

TEST_F(ChartPrint, ThreeComparisonCurves)
{
    markCurve(QStringLiteral("C2"));
    markCurve(QStringLiteral("C4"));
    markCurve(QStringLiteral("C5"));
    // Three comparison curves plus the current record make four series.
    ASSERT_EQ(chart->logic().seriesCount(), 4);
    EXPECT_TRUE(printing.mnuChartPrintClick());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(QLatin1Char('\n')));
    EXPECT_EQ(pictures, 1);
    // The picture is written exactly once and deleted after printing.
    EXPECT_FALSE(QFile::exists(picture()));
    EXPECT_FALSE(printing.QueryPrint.isOpen());
    EXPECT_EQ(focusCount, 1);

    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 1);
    const QString &page = pages[0];
    EXPECT_TRUE(page.contains(QStringLiteral("Gleisbau Nord Weichenmessung")));
    // Eight lines for each of the three records: Bezeichner to Stellweg; 24 in all.
    int lines = 0;
    // Three records share the 24 value lines, 8 each, so captions 1 to 8 appear three times and 9
    // to 12 not at all.
    for (int c = 1; c <= workspace::print::kValueColumnCount; ++c) {
        const int n = count(page, workspace::print::valueColumnCaption(c, 1) + QLatin1Char(':'));
        EXPECT_EQ(n, c <= 8 ? 3 : 0) << c;
        lines += n;
    }
    EXPECT_EQ(lines, 24);
    for (const char *name : {"C5", "C4", "C2"})
        EXPECT_TRUE(page.contains(QString::fromLatin1(name)));
    // The unmarked C3 is not printed.
    EXPECT_FALSE(page.contains(QStringLiteral("C3")));

    // The chart picture is in the PDF.
    QProcess images;
    // pdfimages -list prints each embedded image with its width and height; the regular expression
    // looks for 630 followed by 495.
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf()});
    ASSERT_TRUE(images.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(images.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("\\b630\\s+495\\b"))));
}

TEST_F(ChartPrint, RomanianProjectWithTwoCurves)
{
    printing.setLanguage(3);
    // The chart gets the language too, so its texts match the Romanian project.
    chart->setLanguage(3);
    markCurve(QStringLiteral("C1"));
    markCurve(QStringLiteral("C3"));
    EXPECT_TRUE(printing.mnuChartPrintClick());
    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 1);
    // Two records: all twelve lines each, with Romanian captions and long texts.
    EXPECT_EQ(count(pages[0], QStringLiteral("Identificator:")), 2);
    EXPECT_EQ(count(pages[0], QStringLiteral("Observatii:")), 2);
    EXPECT_EQ(count(pages[0], QStringLiteral("Senzor de forta A")), 2);
    EXPECT_EQ(count(pages[0], QStringLiteral("Forta de manevrare")), 2);
}

TEST_F(ChartPrint, ALanguageOutsideOneToThreeShowsTheCodesInTheValueTable)
{
    // English project, German captions as in the list, the sensor letter and type digit instead
    // of their long texts.
    printing.setLanguage(4);
    ASSERT_TRUE(list.locate({fld::Bezeichner}, {QStringLiteral("C3")}));
    printing.OpenQueryPrint();
    const QList<QStringList> lines = valueTable();
    printing.CloseQueryPrint();
    ASSERT_EQ(lines.size(), 12);
    // Type and sensor lines show the stored digit and letter, with German captions.
    EXPECT_EQ(lines[5], (QStringList{QStringLiteral("clBlue"), QStringLiteral("Messart:"), QStringLiteral("0")}));
    EXPECT_EQ(lines[6], (QStringList{QStringLiteral("clBlue"), QStringLiteral("Sensor:"), QStringLiteral("A")}));

    EXPECT_TRUE(printing.mnuChartPrintClick());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(QLatin1Char('\n')));
    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 1);
    // The printed page keeps the caption but no sensor long text in any language.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Sensor:")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Kraftsensor A")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Force sensor A")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Stellkraft")));
}

TEST_F(ChartPrint, CurrentRecordAloneWithoutComparisonCurves)
{
    ASSERT_TRUE(list.locate({fld::Bezeichner}, {QStringLiteral("C3")}));
    EXPECT_TRUE(printing.mnuChartPrintClick());
    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 1);
    // With no marks only the current C3 is printed, with all twelve lines once each.
    for (int c = 1; c <= workspace::print::kValueColumnCount; ++c)
        EXPECT_EQ(count(pages[0], workspace::print::valueColumnCaption(c, 1) + QLatin1Char(':')), 1) << c;
    EXPECT_TRUE(pages[0].contains(QStringLiteral("C3")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("C2")));
}

TEST_F(ChartPrint, BrokenProjectsAreReportedAndLeaveNothing)
{
    const QString original = builtProgramFolder() + QStringLiteral("Pelmora_deu.rav");
    QFile in(original);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    struct Case {
        const char *label;
        QString content; // empty: no file
        QString expected;
    };
    QString noBitmap = text;
    // Variants of the shipped German project: without the bitmap line, with the page renamed, with
    // the title renamed, and with an unknown item appended.
    noBitmap.remove(QRegularExpression(QStringLiteral("\\nbitmap bmpDiagramm[^\\n]*")));
    QString noPage = text;
    noPage.replace(QStringLiteral("report Diagramm\npage MainPage"), QStringLiteral("report Diagramm\npage Seite"));
    QString noTitle = text;
    noTitle.replace(QStringLiteral("text TitelText"), QStringLiteral("text Titel"));
    const Case cases[] = {
        {"no file", QString(), QStringLiteral("Die Report-Datei %1 wurde nicht gefunden.")},
        {"no bitmap", noBitmap, QStringLiteral("Die Report-Datei %1 enthält „Diagramm.MainPage.bmpDiagramm“ nicht.")},
        {"no page", noPage, QStringLiteral("Die Report-Datei %1 enthält „Diagramm.MainPage“ nicht.")},
        {"no title", noTitle, QStringLiteral("Die Report-Datei %1 enthält „Diagramm.MainPage.TitelText“ nicht.")},
        {"broken", text + QStringLiteral("\ncircle x\n"),
         QStringLiteral("Die Report-Datei %1 ist fehlerhaft (line %2: unknown item circle).")},
    };
    markCurve(QStringLiteral("C2"));
    markCurve(QStringLiteral("C3"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir program;
        db.app.settings.ProgramPath = program.path() + QLatin1Char('/');
        const QString file = db.app.settings.ProgramPath + QStringLiteral("Pelmora_deu.rav");
        // An empty content means no file is written, giving the not-found case.
        if (!c.content.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.content.toUtf8());
        }
        messages.clear();
        EXPECT_FALSE(printing.mnuChartPrintClick());
        ASSERT_EQ(messages.size(), 1);
        QString expected = c.expected.arg(file);
        if (expected.contains(QStringLiteral("%2")))
            expected = expected.arg(c.content.count(QLatin1Char('\n')));
        EXPECT_EQ(messages[0], expected) << qPrintable(messages[0]) << " | " << qPrintable(expected);
        // A failed project leaves no picture, no PDF, no open or filtered query and no open legend
        // table.
        EXPECT_FALSE(QFile::exists(picture()));
        EXPECT_FALSE(QFile::exists(pdf()));
        EXPECT_FALSE(printing.QueryPrint.isOpen());
        EXPECT_FALSE(printing.QueryPrint.filtered());
        EXPECT_FALSE(printing.TableNote.isOpen());
    }
    // The next print with the shipped project works.
    db.app.settings.ProgramPath = builtProgramFolder();
    messages.clear();
    EXPECT_TRUE(printing.mnuChartPrintClick());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ChartPrint, FailedPictureIsReported)
{
    // A picture hook that always fails.
    printing.hooks.writeChartPicture = [](const QString &, QImage &) { return false; };
    EXPECT_FALSE(printing.mnuChartPrintClick());
    ASSERT_EQ(messages.size(), 1);
    // The message names the picture path, and no PDF is written.
    EXPECT_TRUE(messages[0].contains(picture()));
    EXPECT_FALSE(QFile::exists(pdf()));
}

// ---- the shipped projects ---------------------------------------------------------------------

TEST(ShippedProjects, HoldEveryNameThePrintingNeeds)
{
    // Each language's project, from the source tree.
    for (const char *name : {"Pelmora_deu.rav", "Pelmora_eng.rav", "Pelmora_rom.rav"}) {
        SCOPED_TRACE(name);
        ReportProject p;
        p.setProjectFile(QStringLiteral(PELMORA_SOURCE_DIR "/workspace/print/reports/") + QString::fromLatin1(name));
        // Opening parses the project and must not throw.
        ASSERT_NO_THROW(p.open());
        ASSERT_NE(p.findReport(QStringLiteral("Datenliste")), nullptr);
        ASSERT_NE(p.findReport(QStringLiteral("Diagramm")), nullptr);
        platform::report::Page *list = p.findPage(QStringLiteral("Datenliste.MainPage"));
        platform::report::Page *dia = p.findPage(QStringLiteral("Diagramm.MainPage"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(dia, nullptr);
        ASSERT_NE(list->findComponent(QStringLiteral("TitelText")), nullptr);
        ASSERT_NE(dia->findComponent(QStringLiteral("TitelText")), nullptr);
        const Component *bmp = dia->findComponent(QStringLiteral("bmpDiagramm"));
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->kind, Component::Kind::Bitmap);
        // The bitmap's aspect matches the 630 by 495 picture, so the chart is not stretched.
        EXPECT_NEAR(bmp->rect.width() / bmp->rect.height(), 630.0 / 495.0, 1e-3);

        // The list page: 18 data rows a page over RvDataSet with all twelve fields, the legend
        // at each page's foot with its six columns.
        ASSERT_EQ(list->bands.size(), 2);
        // Band 0 holds the data rows: 18 a page fed from RvDataSet with the twelve print fields in
        // order.
        const auto &rows = list->bands[0];
        EXPECT_EQ(rows.connection, QStringLiteral("RvDataSet"));
        EXPECT_EQ(rows.rows, workspace::print::kListRowsPerPage);
        QStringList columns;
        for (const Component &f : rows.fields)
            columns << f.column;
        EXPECT_EQ(columns, workspace::print::printFieldNames());
        const auto &legend = list->bands[1];
        EXPECT_EQ(legend.connection, QStringLiteral("RvListCustom"));
        EXPECT_TRUE(legend.repeatPerPage);
        columns.clear();
        for (const Component &f : legend.fields)
            columns << f.column;
        EXPECT_EQ(columns, (QStringList{QStringLiteral("Note0"), QStringLiteral("Note1"), QStringLiteral("Note2"),
                                        QStringLiteral("Note3"), QStringLiteral("Note4"), QStringLiteral("Note5")}));
        // The legend lies below the last data row, on the page.
        EXPECT_GE(legend.top, rows.top + rows.rows * rows.rowHeight);
        EXPECT_LE(legend.top + 4 * legend.rowHeight, list->height);

        ASSERT_EQ(dia->bands.size(), 1);
        const auto &values = dia->bands[0];
        EXPECT_EQ(values.connection, QStringLiteral("RvDiaCustom"));
        // At least 24 rows so the value table's largest split, 24 lines, fits, and those rows lie
        // on the page.
        EXPECT_GE(values.rows, 24);
        ASSERT_EQ(values.fields.size(), 3);
        EXPECT_EQ(values.fields[0].kind, Component::Kind::ColorLine);
        EXPECT_EQ(values.fields[0].column, QStringLiteral("LineColor"));
        EXPECT_EQ(values.fields[1].column, QStringLiteral("EigenName"));
        EXPECT_EQ(values.fields[2].column, QStringLiteral("EigenWert"));
        EXPECT_LE(values.top + 24 * values.rowHeight, dia->height);

        // Twelve captions in the file's language.
        const int language = QString::fromLatin1(name).contains(QStringLiteral("deu"))   ? 1
                             : QString::fromLatin1(name).contains(QStringLiteral("eng")) ? 2
                                                                                         : 3;
        for (int c = 1; c <= workspace::print::kValueColumnCount; ++c) {
            bool found = false;
            for (const Component &t : list->components)
                found = found || t.text == workspace::print::valueColumnCaption(c, language);
            EXPECT_TRUE(found) << c;
        }
    }
    // Copied beside the built program.
    for (const char *name : {"Pelmora_deu.rav", "Pelmora_eng.rav", "Pelmora_rom.rav"})
        EXPECT_TRUE(QFile::exists(builtProgramFolder() + QString::fromLatin1(name))) << name;
}

} // namespace
