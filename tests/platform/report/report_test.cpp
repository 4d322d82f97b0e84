// The report layer: project files, printer choice, page layout over data connections and
// output into a real PDF read back with pdftotext.
#include "pdf_text.h"
#include "platform/report/printer_choice.h"
#include "platform/report/report_error.h"
#include "platform/report/report_project.h"
#include "platform/report/report_renderer.h"
#include "platform/report/report_system.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <optional>

#include <unistd.h>

using namespace platform::report;

namespace {

// ---- printer choice ---------------------------------------------------------------------------

struct PrinterCase {
    const char *label;
    QStringList installed;
    QString wanted;
    QString previous;
    std::optional<QString> expected;
};

class PrinterChoice : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterChoice, SelectsByNameOrKeepsThePrevious)
{
    const PrinterCase &c = GetParam();
    EXPECT_EQ(choosePrinter(c.installed, c.wanted, c.previous), c.expected) << c.label;
}

const QStringList kPrinters = {QStringLiteral("HP"), QStringLiteral("HP Laser"), QStringLiteral("Kyocera FS")};

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterChoice,
    ::testing::Values(
        PrinterCase{"exact name", kPrinters, QStringLiteral("Kyocera FS"), QStringLiteral("HP"),
                    QStringLiteral("Kyocera FS")},
        PrinterCase{"exact name beats a shorter one", kPrinters, QStringLiteral("HP Laser"), QStringLiteral("Kyocera FS"),
                    QStringLiteral("HP Laser")},
        PrinterCase{"name on port", kPrinters, QStringLiteral("HP Laser on LPT1:"), QStringLiteral("HP"),
                    QStringLiteral("HP Laser")},
        PrinterCase{"on form picks the longest name", kPrinters, QStringLiteral("HP Laser on Ne01:"),
                    QStringLiteral("Kyocera FS"), QStringLiteral("HP Laser")},
        PrinterCase{"default setting keeps the previous", kPrinters, QStringLiteral("Standarddrucker"),
                    QStringLiteral("Kyocera FS"), QStringLiteral("Kyocera FS")},
        PrinterCase{"case differs: no match", kPrinters, QStringLiteral("hp laser"), QStringLiteral("HP"),
                    QStringLiteral("HP")},
        PrinterCase{"empty name keeps the previous", kPrinters, QString(), QStringLiteral("HP"), QStringLiteral("HP")},
        PrinterCase{"no printer installed", {}, QStringLiteral("HP"), QString(), std::nullopt}));

// ---- project files ------------------------------------------------------------------------------

const char *kProject = R"(# test project
units cm
report Liste
page MainPage width=29.7 height=21
text TitelText left=1 top=1 width=20 height=1 size=14 bold=1 text="Kopf"
text Fuss left=1 top=19 width=20 text="Fusszeile \"mit\" Zeichen"
line left=1 top=2 width=27
band Daten connection=Rows top=3 rowheight=0.6 rows=5
field column=Name left=1 width=4
field column=Wert left=6 width=3 format=0.00
field column=Zeit left=10 width=1
band Legende connection=Legend top=16 rowheight=0.5 repeat=page
field column=A left=1 width=5
colorline column=Farbe left=8 width=1
report Bild
page MainPage
bitmap bmpBild left=1 top=1 width=6.3 height=4.95
)";

TEST(ReportProjectFile, FindsReportsPagesAndComponentsByName)
{
    const QList<Report> reports = ReportProject::parse(QString::fromUtf8(kProject), QStringLiteral("t.rav"));
    ASSERT_EQ(reports.size(), 2);
    const Page &page = reports[0].pages[0];
    EXPECT_EQ(page.fullName, QStringLiteral("Liste.MainPage"));
    ASSERT_EQ(page.components.size(), 3);
    EXPECT_EQ(page.components[1].text, QStringLiteral("Fusszeile \"mit\" Zeichen"));
    ASSERT_EQ(page.bands.size(), 2);
    EXPECT_EQ(page.bands[0].rows, 5);
    EXPECT_FALSE(page.bands[0].repeatPerPage);
    EXPECT_TRUE(page.bands[1].repeatPerPage);
    EXPECT_EQ(page.masterBand(), &page.bands[0]);
    EXPECT_EQ(page.bands[0].fields[1].format, QStringLiteral("0.00"));
    EXPECT_EQ(page.bands[1].fields[1].kind, Component::Kind::ColorLine);
    EXPECT_EQ(reports[1].pages[0].components[0].kind, Component::Kind::Bitmap);
    EXPECT_EQ(reports[1].pages[0].components[0].rect, QRectF(1, 1, 6.3, 4.95));
}

TEST(ReportProjectFile, MalformedLinesNameTheLine)
{
    struct Bad {
        const char *text;
        int line;
    };
    const Bad cases[] = {
        {"units inch\n", 1},
        {"page MainPage\n", 1},
        {"report R\ntext T left=1\n", 2},
        {"report R\npage P\ntext T left=1 top=x width=3\n", 3},
        {"report R\npage P\nfield column=A left=1 width=2\n", 3},
        {"report R\npage P\nband B top=1\n", 3},
        {"report R\npage P\nband B connection=C top=1 rowheight=0\n", 3},
        {"report R\npage P\ntext T left=1 width=2 text=\"open\n", 3},
        {"report R\npage P\ncircle C left=1 width=2\n", 3},
        {"report R\npage P\ntext T left=1 width=2 align=middle\n", 3},
        // Numbers that are none, and sizes that do not fit a page.
        {"report R\npage P width=nan\n", 2},
        {"report R\npage P height=inf\n", 2},
        {"report R\npage P width=0\n", 2},
        {"report R\npage P width=5000\n", 2},
        {"report R\npage P\ntext T left=nan width=2\n", 3},
        {"report R\npage P\ntext T left=1 width=-inf\n", 3},
        {"report R\npage P\ntext T left=40 width=2\n", 3},
        {"report R\npage P\ntext T left=1 width=2 height=1e300\n", 3},
        {"report R\npage P\ntext T left=1 width=2 size=1e9\n", 3},
        {"report R\npage P\nline left=1 width=2 thickness=inf\n", 3},
        {"report R\npage P\nband B connection=C top=1 rows=2e85\n", 3},
        {"report R\npage P\nband B connection=C top=1 rows=1.5\n", 3},
        {"report R\npage P\nband B connection=C top=1 rowheight=1e300\n", 3},
        {"report R\npage P\nband B connection=C top=inf\n", 3},
    };
    for (const Bad &b : cases) {
        try {
            ReportProject::parse(QString::fromUtf8(b.text), QStringLiteral("bad.rav"));
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const ReportError &e) {
            EXPECT_EQ(e.kind(), ReportError::Kind::FileBroken) << b.text;
            EXPECT_EQ(e.file(), QStringLiteral("bad.rav"));
            EXPECT_TRUE(e.detail().startsWith(QStringLiteral("line %1:").arg(b.line))) << qPrintable(e.detail());
        }
    }
}

TEST(ReportProjectFile, MissingFileLeavesTheProjectClosed)
{
    QTemporaryDir dir;
    ReportProject p;
    p.setProjectFile(dir.filePath(QStringLiteral("none.rav")));
    try {
        p.open();
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.kind(), ReportError::Kind::FileMissing);
        EXPECT_EQ(e.file(), dir.filePath(QStringLiteral("none.rav")));
    }
    EXPECT_FALSE(p.isOpen());
    EXPECT_EQ(p.findPage(QStringLiteral("Liste.MainPage")), nullptr);
}

TEST(ReportProjectFile, ColourNames)
{
    EXPECT_EQ(colorFromName(QStringLiteral("clBlue")), QColor(0, 0, 255));
    EXPECT_EQ(colorFromName(QStringLiteral("clMaroon")), QColor(128, 0, 0));
    EXPECT_EQ(colorFromName(QStringLiteral("clFuchsia")), QColor(255, 0, 255));
    EXPECT_FALSE(colorFromName(QString()).isValid());
    EXPECT_FALSE(colorFromName(QStringLiteral("clPurple")).isValid());
}

// ---- value texts ---------------------------------------------------------------------------------

TEST(ReportValueText, FormatsNumbersDatesAndNull)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(valueText(QVariant(2.756), QStringLiteral("0.00"), de), QStringLiteral("2,76"));
    EXPECT_EQ(valueText(QVariant(1234.5), QStringLiteral("0.0"), de), QStringLiteral("1234,5"));
    // An exact half rounds away from zero, as the number patterns of the original reports did.
    EXPECT_EQ(valueText(QVariant(-3.25), QStringLiteral("0.0"), en), QStringLiteral("-3.3"));
    EXPECT_EQ(valueText(QVariant(160.4), QStringLiteral("0"), de), QStringLiteral("160"));
    EXPECT_EQ(valueText(QVariant(qint64(4711)), QString(), de), QStringLiteral("4711"));
    EXPECT_EQ(valueText(QVariant(QStringLiteral("0.5 x")), QStringLiteral("0.00"), de), QStringLiteral("0.5 x"));
    EXPECT_EQ(valueText(QVariant(), QStringLiteral("0.00"), de), QString());
    // A date prints with four-digit year and seconds: 19 characters, never cut.
    const QString date = valueText(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QString(), de);
    EXPECT_EQ(date, QStringLiteral("05.03.2024 07:08:09"));
    EXPECT_EQ(date.size(), 19);
}

// ---- rendering into a PDF --------------------------------------------------------------------------

class TableSource : public DataSetSource {
public:
    int rows = 0;
    int columnCount() const override { return 3; }
    QString columnName(int c) const override
    {
        return QStringList{QStringLiteral("Name"), QStringLiteral("Wert"), QStringLiteral("Zeit")}[c];
    }
    int rowCount() const override { return rows; }
    QVariant value(int row, int column) const override
    {
        switch (column) {
        case 0:
            return QStringLiteral("Zeile%1").arg(row + 1, 3, 10, QLatin1Char('0'));
        case 1:
            return row == 2 ? QVariant() : QVariant(row + 0.125);
        default:
            return QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(row);
        }
    }
};

class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeProject(QString::fromUtf8(kProject));
        system.setLocale(QLocale(QLocale::German, QLocale::Germany));
        system.setPdfOutput(pdf());
        system.connections().dataSets.insert(QStringLiteral("Rows"), &source);
        CustomConnection legend;
        legend.open = [this] {
            calls << QStringLiteral("open");
            return 2;
        };
        legend.columns = [this] {
            calls << QStringLiteral("columns");
            return QList<CustomColumn>{{QStringLiteral("Farbe"), 10}, {QStringLiteral("A"), 3}};
        };
        legend.row = [this] {
            calls << QStringLiteral("row");
            ++legendRow;
            return QStringList{QStringLiteral("clRed"), QStringLiteral("Legende-eine-lange-Zeile-%1").arg(legendRow)};
        };
        system.connections().custom.insert(QStringLiteral("Legend"), legend);
    }

    void writeProject(const QString &text)
    {
        QFile f(projectPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString projectPath() const { return dir.filePath(QStringLiteral("t.rav")); }
    QString pdf() const { return dir.filePath(QStringLiteral("out.pdf")); }

    bool run(const QString &report = QStringLiteral("Liste"))
    {
        project.setProjectFile(projectPath());
        project.open();
        return system.execute(project, report);
    }

    QTemporaryDir dir;
    ReportSystem system;
    ReportProject project;
    TableSource source;
    QStringList calls;
    int legendRow = 0;
};

TEST_F(ReportOutput, RowsFlowOverPagesWithTheLegendAtEachFoot)
{
    source.rows = 12;
    ASSERT_TRUE(run());
    EXPECT_EQ(system.pageCount(), 3);
    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Kopf"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Fusszeile \"mit\" Zeichen"))) << p;
        // The legend is read once and printed whole at each page's foot.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Legende-eine-lange-Zeile-1"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Legende-eine-lange-Zeile-2"))) << p;
        EXPECT_FALSE(pages[p].contains(QStringLiteral("Legende-eine-lange-Zeile-3"))) << p;
    }
    // Five rows a page, in order; the last page holds the remaining two.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Zeile005")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Zeile006")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Zeile006")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Zeile012")));
    // Numbers by the field's format with the locale's comma; Null prints nothing; a date is
    // printed whole although the field is 1 cm wide.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1,13"))); // 1.125
    EXPECT_TRUE(pages[0].contains(QStringLiteral("01.01.2024 00:00:04")));
    EXPECT_EQ(calls.mid(0, 4), (QStringList{QStringLiteral("open"), QStringLiteral("columns"), QStringLiteral("row"),
                                            QStringLiteral("row")}));
    EXPECT_EQ(calls.count(QStringLiteral("open")), 1);
    EXPECT_EQ(system.statusLog(), (QStringList{QStringLiteral("Printing page 1"), QStringLiteral("Printing page 2"),
                                               QStringLiteral("Printing page 3")}));
}

TEST_F(ReportOutput, AnEmptyDataSetStillPrintsOnePage)
{
    source.rows = 0;
    ASSERT_TRUE(run());
    EXPECT_EQ(system.pageCount(), 1);
    const QStringList pages = pdftest::pdfPages(pdf());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Kopf")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Zeile0")));
}

TEST_F(ReportOutput, MissingNamesFailWithoutLeavingAFile)
{
    struct Case {
        const char *label;
        QString report;
        std::function<void()> change;
        QString missing;
    };
    const Case cases[] = {
        {"report", QStringLiteral("Nichts"), [] {}, QStringLiteral("Nichts")},
        {"data-set connection", QStringLiteral("Liste"),
         [this] { system.connections().dataSets.remove(QStringLiteral("Rows")); }, QStringLiteral("Rows")},
        {"custom connection", QStringLiteral("Liste"),
         [this] { system.connections().custom.remove(QStringLiteral("Legend")); }, QStringLiteral("Legend")},
        {"custom column", QStringLiteral("Liste"),
         [this] {
             system.connections().custom[QStringLiteral("Legend")].columns = [] {
                 return QList<CustomColumn>{{QStringLiteral("A"), 3}};
             };
         },
         QStringLiteral("Legend.Farbe")},
    };
    source.rows = 7;
    for (const Case &c : cases) {
        SetUp();
        c.change();
        try {
            run(c.report);
            ADD_FAILURE() << c.label;
        } catch (const ReportError &e) {
            EXPECT_EQ(e.kind(), ReportError::Kind::NameMissing) << c.label;
            EXPECT_EQ(e.name(), c.missing) << c.label;
            EXPECT_EQ(e.file(), projectPath()) << c.label;
        }
        EXPECT_FALSE(QFile::exists(pdf())) << c.label;
    }
}

TEST_F(ReportOutput, CancelledSetupPrintsNothingAndSaysNothing)
{
    source.rows = 3;
    system.setAllowSetup(true);
    int asked = 0;
    system.setupHook = [&](const OutputOptions &o) -> std::optional<OutputOptions> {
        ++asked;
        EXPECT_EQ(o.destination, Destination::Printer);
        return std::nullopt;
    };
    EXPECT_FALSE(run());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_EQ(system.pageCount(), 0);

    // Accepted with two copies: the report is output.
    system.setupHook = [&](const OutputOptions &) -> std::optional<OutputOptions> {
        return OutputOptions{2, false, Destination::Printer};
    };
    EXPECT_TRUE(run());
    EXPECT_TRUE(QFile::exists(pdf()));
}

TEST_F(ReportOutput, NoPrinterAndAnUnwritableTargetAreReported)
{
    source.rows = 3;
    system.setPdfOutput(QString());
    system.installedPrinters = [] { return QStringList(); };
    system.selectPrinter(QStringLiteral("HP"));
    try {
        run();
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.kind(), ReportError::Kind::NoPrinter);
    }

    const QString target = dir.filePath(QStringLiteral("missing/folder/out.pdf"));
    system.setPdfOutput(target);
    try {
        run();
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.kind(), ReportError::Kind::PrinterFailed);
        EXPECT_EQ(e.file(), target);
    }
}

TEST_F(ReportOutput, PictureOfABitmapComponent)
{
    QImage img(630, 495, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString picture = dir.filePath(QStringLiteral("bild.bmp"));
    ASSERT_TRUE(img.save(picture, "BMP"));
    project.setProjectFile(projectPath());
    project.open();
    Component *bmp = project.findPage(QStringLiteral("bild.mainpage"))->findComponent(QStringLiteral("BMPBILD"));
    ASSERT_NE(bmp, nullptr);
    bmp->loadFromFile(picture);
    EXPECT_EQ(bmp->picture.size(), QSize(630, 495));
    ASSERT_TRUE(system.execute(project, QStringLiteral("Bild")));
    EXPECT_GT(QFile(pdf()).size(), 1000);

    try {
        bmp->loadFromFile(dir.filePath(QStringLiteral("none.bmp")));
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.kind(), ReportError::Kind::PictureMissing);
    }
}

TEST(ReportEngineTexts, WindowTitlesInThreeLanguages)
{
    struct Case {
        int language;
        const char *setup, *status, *preview;
    };
    const Case cases[] = {
        {1, "Ausgabe-Optionen", "Report Status", "Report-Vorschau"},
        {2, "Display options", "Report status", "Report preview"},
        {3, "Optiuni de redare", "Statut raport", "Previzionare raport"},
        {0, "Ausgabe-Optionen", "Report Status", "Report-Vorschau"},
    };
    for (const Case &c : cases) {
        const EngineTexts t = engineTexts(c.language);
        EXPECT_EQ(t.setupTitle, QString::fromUtf8(c.setup));
        EXPECT_EQ(t.statusTitle, QString::fromUtf8(c.status));
        EXPECT_EQ(t.previewTitle, QString::fromUtf8(c.preview));
        ReportSetupDialog dlg;
        dlg.setLanguage(c.language);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.setup));
        ReportStatusWindow status;
        status.setLanguage(c.language);
        EXPECT_EQ(status.windowTitle(), QString::fromUtf8(c.status));
    }
}

TEST(ReportSetupDialogTest, OptionsRoundTrip)
{
    ReportSetupDialog dlg;
    dlg.setOptions({3, false, Destination::Preview});
    const OutputOptions o = dlg.options();
    EXPECT_EQ(o.copies, 3);
    EXPECT_FALSE(o.collate);
    EXPECT_EQ(o.destination, Destination::Preview);
}

} // namespace

namespace {

TEST_F(ReportOutput, PreviewIsModalAtHalfSizeWithItsTitle)
{
    source.rows = 7;
    system.setLanguage(3);
    system.setPdfOutput(QString());
    system.setDefaultOptions({1, true, Destination::Preview});
    QString title;
    double zoom = 0;
    bool modal = false;
    int previewPages = 0;
    system.previewHook = [&](QDialog &preview) {
        title = preview.windowTitle();
        modal = preview.isModal() && QApplication::activeModalWidget() == &preview;
        if (auto *w = preview.findChild<QPrintPreviewWidget *>()) {
            zoom = w->zoomFactor();
            previewPages = w->pageCount();
        }
        preview.reject();
    };
    EXPECT_TRUE(run());
    EXPECT_EQ(title, QStringLiteral("Previzionare raport"));
    EXPECT_TRUE(modal);
    EXPECT_DOUBLE_EQ(zoom, 0.5);
    EXPECT_EQ(previewPages, 2);
    EXPECT_EQ(system.statusLog().value(0), QStringLiteral("Generating page 1"));
}

// Printing to a file from the preview's print dialog: the file is built beside the chosen name
// and renamed over it, so a link at the name is replaced, never written through, and another
// user's link on the way to it is never followed.
TEST_F(ReportOutput, PrintingToAFileFromThePreviewGoesThroughTheFileLayer)
{
    source.rows = 3;
    system.setPdfOutput(QString());
    system.setDefaultOptions({1, true, Destination::Preview});
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("out/linked.pdf"))));
    const bool root = ::geteuid() == 0;
    if (root) {
        const QByteArray way = QFile::encodeName(dir.filePath(QStringLiteral("way")));
        ASSERT_EQ(::symlink("elsewhere", way.constData()), 0);
        ASSERT_EQ(::lchown(way.constData(), 65534, gid_t(-1)), 0);
    }
    struct Case {
        const char *target;
        bool written;
    };
    for (const Case &c : {Case{"out/plain.pdf", true}, Case{"out/linked.pdf", true}, Case{"way/through.pdf", false}}) {
        if (!c.written && !root)
            continue; // another user's link needs root
        SCOPED_TRACE(c.target);
        const QString target = dir.filePath(QString::fromLatin1(c.target));
        system.previewHook = [&](QDialog &dialog) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
            ASSERT_NE(preview, nullptr);
            preview->printer()->setOutputFormat(QPrinter::PdfFormat);
            preview->printer()->setOutputFileName(target);
            if (auto *w = preview->findChild<QPrintPreviewWidget *>())
                w->print();
            preview->reject();
        };
        if (c.written) {
            EXPECT_TRUE(run());
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_TRUE(out.read(5).startsWith("%PDF-"));
            EXPECT_FALSE(QFileInfo(target).isSymLink());
        } else {
            try {
                run();
                ADD_FAILURE() << "printed through another user's link";
            } catch (const ReportError &e) {
                EXPECT_EQ(e.kind(), ReportError::Kind::PrinterFailed);
                EXPECT_EQ(e.file(), target);
            }
        }
    }
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("elsewhere"))).isEmpty());
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("linked.pdf"), QStringLiteral("plain.pdf")}));
}

TEST_F(ReportOutput, PreviewOfABrokenReportReportsTheError)
{
    source.rows = 3;
    system.setPdfOutput(QString());
    system.setDefaultOptions({1, true, Destination::Preview});
    system.connections().dataSets.clear();
    try {
        run();
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.kind(), ReportError::Kind::NameMissing);
        EXPECT_EQ(e.name(), QStringLiteral("Rows"));
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ReportOutput, SetupDialogCancelledByItsButton)
{
    source.rows = 3;
    system.setAllowSetup(true);
    system.setLanguage(2);
    QString title;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<ReportSetupDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(title, QStringLiteral("Display options"));
    EXPECT_FALSE(QFile::exists(pdf()));

    // OK with the printer chosen: the report goes out.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<ReportSetupDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QRadioButton *>(QStringLiteral("rbPrinter"))->setChecked(true);
        dlg->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    EXPECT_TRUE(run());
    EXPECT_TRUE(QFile::exists(pdf()));
}

// The setup dialog and the status window in German and Romanian, saved into the screenshot
// folder for looking at.
TEST(ReportWindows, Screenshots)
{
    for (int language : {1, 3}) {
        ReportSetupDialog dlg;
        dlg.setLanguage(language);
        dlg.setOptions({2, true, Destination::Preview});
        dlg.adjustSize();
        dlg.show();
        EXPECT_GT(dlg.width(), 0);
        EXPECT_TRUE(dlg.grab().save(screenshotPath(QStringLiteral("report_setup_%1.png").arg(language))));
        ReportStatusWindow status;
        status.setLanguage(language);
        status.showStatus(QStringLiteral("Printing page 12"));
        status.show();
        EXPECT_TRUE(status.grab().save(screenshotPath(QStringLiteral("report_status_%1.png").arg(language))));
        EXPECT_EQ(status.statusText(), QStringLiteral("Printing page 12"));
    }
}

} // namespace
