// The options window on a real measurement database, offscreen: pages, settings, master
// grids, printers and languages; the logic's rules as tables.
#include "../chart/chart_fixture.h"

#include "platform/help/help.h"
#include "tests/support/screenshots.h"
#include "workspace/master_data/messart_flags_loader.h"
#include "workspace/windows/options_window.h"
#include "workspace/windows/main_window.h"
#include "workspace/windows/program_windows.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace workspace;
using options::OptionsLogic;
using platform::db::DataSet;

namespace {

// ---- rules ----------------------------------------------------------------------------------

struct ColumnCase {
    const char *what;
    QStringList fields;
    int language;
    const char *expected;
};

class LanguageColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(LanguageColumnTest, PicksTheLanguageThenEnglishThenTheSecondField)
{
    const ColumnCase &c = GetParam();
    EXPECT_EQ(options::SetLanguageColumn(c.fields, c.language), QString::fromLatin1(c.expected)) << c.what;
}

const QStringList all{"Sensor", "German", "English", "Romania", "Einheit"};
const QStringList englishOnly{"Sensor", "Text", "English", "Einheit"};
const QStringList neither{"Sensor", "Beschreibung", "Einheit"};
INSTANTIATE_TEST_SUITE_P(
    Columns, LanguageColumnTest,
    ::testing::Values(ColumnCase{"German", all, 1, "German"}, ColumnCase{"English", all, 2, "English"},
                      ColumnCase{"Romanian", all, 3, "Romania"}, ColumnCase{"other number", all, 7, "German"},
                      ColumnCase{"only English, German asked", englishOnly, 1, "English"},
                      ColumnCase{"only English, Romanian asked", englishOnly, 3, "English"},
                      ColumnCase{"neither", neither, 1, "Beschreibung"},
                      ColumnCase{"neither, English asked", neither, 2, "Beschreibung"}));

struct PrinterCase {
    const char *what;
    QStringList printers;
    int stored;
    int selected;
};

class PrinterSelectionTest : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterSelectionTest, StoredPositionSelects)
{
    const PrinterCase &c = GetParam();
    EXPECT_EQ(options::printerSelection(c.printers, c.stored), c.selected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Printers, PrinterSelectionTest,
                         ::testing::Values(PrinterCase{"stored", {"A", "B", "C"}, 1, 1},
                                           PrinterCase{"first", {"A", "B", "C"}, 0, 0},
                                           PrinterCase{"none stored", {"A", "B", "C"}, -1, -1},
                                           PrinterCase{"beyond", {"A", "B", "C"}, 3, -1},
                                           PrinterCase{"no printer", {}, 0, -1}));

TEST(TravelEntries, ThirteenValuesAndNoneForOthers)
{
    EXPECT_EQ(options::travelItems().size(), 13);
    EXPECT_EQ(options::travelIndex(40), 0);
    EXPECT_EQ(options::travelIndex(150), 6);
    EXPECT_EQ(options::travelIndex(260), 12);
    EXPECT_EQ(options::travelIndex(170), -1);
    EXPECT_EQ(options::travelIndex(0), -1);
    EXPECT_EQ(options::rutschIndex(1), 0);
    EXPECT_EQ(options::rutschIndex(2), 1);
    EXPECT_EQ(options::rutschIndex(3), -1);
    EXPECT_EQ(options::helpFile(1), QStringLiteral("Pelmora_deu.html"));
    EXPECT_EQ(options::helpFile(2), QStringLiteral("Pelmora_eng.html"));
    EXPECT_EQ(options::helpFile(3), QStringLiteral("Pelmora_rom.html"));
    EXPECT_EQ(options::helpFile(0), QStringLiteral("Pelmora_eng.html"));
}

// ---- the window -----------------------------------------------------------------------------

class OptionsWindowTest : public ::testing::Test {
protected:
    charttest::ChartDatabase db;
    AppState &app = db.app;
    std::unique_ptr<TfrmOptionen> w;
    QStringList captions;
    QStringList printers{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Mid")};

    void SetUp() override
    {
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        w = std::make_unique<TfrmOptionen>(app);
        w->setMainCaption = [this](const QString &c) { captions << c; };
        w->logic().printerNames = [this] { return printers; };
    }

    void showPage(OptionsLogic::Page p)
    {
        if (!w->isVisible())
            w->show();
        w->pageOptionen()->setCurrentWidget(w->page(p));
    }

    QString cell(QTableView *grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }

    void closeWindow()
    {
        w->btnClose()->click();
        EXPECT_FALSE(w->isVisible());
    }
};

TEST_F(OptionsWindowTest, FirstShowingOpensTheDefaults)
{
    w->show();
    EXPECT_EQ(w->pageOptionen()->currentWidget()->objectName(), QStringLiteral("tabVorgaben"));
    EXPECT_EQ(w->pageOptionen()->count(), 6);
    QStringList names;
    for (int i = 0; i < 6; ++i)
        names << w->pageOptionen()->widget(i)->objectName();
    EXPECT_EQ(names, (QStringList{"tabBetreiber", "tabSensoren", "tabMessarten", "tabDrucker", "tabVorgaben", "tabSprache"}));
    EXPECT_EQ(w->boxStellweg()->currentText(), QStringLiteral("160"));
    EXPECT_TRUE(w->rutschItem(0)->isChecked());
    EXPECT_FALSE(w->rutschItem(1)->isChecked());
    EXPECT_EQ(w->rutschItem(0)->text(), QStringLiteral("Mittelwert über 1 Sekunde"));
    EXPECT_FALSE(w->OptionNavi()->isVisible());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(platform::help::helpContextOf(w.get()), 4000);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pelmora-Optionen"));
    EXPECT_EQ(w->size(), QSize(347, 302));
    EXPECT_EQ(w->helpFile(), QStringLiteral("Pelmora_deu.html"));
    EXPECT_FALSE(w->chkListeOpt()->isEnabled());
    EXPECT_FALSE(w->chkChartOpt()->isEnabled());
}

TEST_F(OptionsWindowTest, StoredTravelIsSelectedInEveryLanguageAndAfterSwitching)
{
    for (int travel : {150, 240, 260}) {
        for (int language : {1, 2, 3}) {
            app.settings.IniOption.Stellweg = travel;
            w->setLanguage(language);
            w->hide();
            w->show();
            EXPECT_EQ(w->boxStellweg()->currentText(), QString::number(travel)) << travel << " " << language;
            w->comboSpracheChange(1);
            w->comboSpracheChange(0);
            EXPECT_EQ(w->boxStellweg()->currentText(), QString::number(travel)) << travel << " " << language;
            EXPECT_EQ(app.settings.IniOption.Stellweg, travel);
        }
    }
}

TEST_F(OptionsWindowTest, ATravelNotInTheListShowsNothingAndIsKept)
{
    app.settings.IniOption.Stellweg = 170;
    w->show();
    EXPECT_EQ(w->boxStellweg()->currentIndex(), -1);
    EXPECT_TRUE(w->boxStellweg()->currentText().isEmpty());
    w->comboSpracheChange(2);
    showPage(OptionsLogic::tabBetreiber);
    showPage(OptionsLogic::tabVorgaben);
    EXPECT_EQ(app.settings.IniOption.Stellweg, 170);
    w->boxStellweg()->setCurrentIndex(9);
    EXPECT_EQ(app.settings.IniOption.Stellweg, 200);
}

TEST_F(OptionsWindowTest, DefaultsPageWritesTheSettingsAtOnce)
{
    w->show();
    w->rutschItem(1)->click();
    EXPECT_EQ(app.settings.IniOption.RutschZeit, 2);
    EXPECT_FALSE(w->rutschItem(0)->isChecked());
    ASSERT_FALSE(app.settings.IniOption.ToolTips);
    EXPECT_FALSE(w->hintsShown());
    w->chkToolTips()->click();
    EXPECT_TRUE(app.settings.IniOption.ToolTips);
    EXPECT_TRUE(w->hintsShown()); // at once, not only at the next showing
    // A stored window outside 1 and 2 selects neither item.
    app.settings.IniOption.RutschZeit = 5;
    showPage(OptionsLogic::tabSprache);
    showPage(OptionsLogic::tabVorgaben);
    EXPECT_FALSE(w->rutschItem(0)->isChecked());
    EXPECT_FALSE(w->rutschItem(1)->isChecked());
}

TEST_F(OptionsWindowTest, CompanyLineChangesTheMainCaptionPerKeystroke)
{
    app.settings.IniOption.Firma = QStringLiteral("DB");
    showPage(OptionsLogic::tabBetreiber);
    EXPECT_EQ(w->ediFirma()->text(), QStringLiteral("DB"));
    w->ediFirma()->clear();
    captions.clear();
    QTest::keyClicks(w->ediFirma(), QStringLiteral("ÖBB"));
    EXPECT_EQ(captions, (QStringList{"Pelmora: Ö", "Pelmora: ÖB", "Pelmora: ÖBB"}));
    EXPECT_EQ(app.settings.IniOption.Firma, QStringLiteral("ÖBB"));
    QTest::keyClicks(w->ediAbteilung(), QStringLiteral("x"));
    EXPECT_EQ(app.settings.IniOption.Abteilung, QStringLiteral("x"));
}

TEST_F(OptionsWindowTest, SwitchingToRomanianShowsItsTextsAndColumn)
{
    showPage(OptionsLogic::tabSensoren);
    EXPECT_TRUE(w->OptionNavi()->isVisible());
    EXPECT_TRUE(w->logic().QueryOption.isOpen());
    EXPECT_EQ(cell(w->gridSensor(), 0, 1), QStringLiteral("Kraftsensor A"));
    showPage(OptionsLogic::tabSprache);
    EXPECT_TRUE(w->OptionNavi()->isVisible()); // the language page leaves them as they were
    w->comboSpracheChange(2);
    EXPECT_EQ(w->pageOptionen()->tabText(1), QStringLiteral("Senzori"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Optiuni Pelmora"));
    EXPECT_EQ(w->helpFile(), QStringLiteral("Pelmora_rom.html"));
    showPage(OptionsLogic::tabSensoren);
    EXPECT_EQ(cell(w->gridSensor(), 0, 1), QStringLiteral("Senzor de forta A"));
    EXPECT_EQ(w->gridSensor()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Text lung"));
    showPage(OptionsLogic::tabMessarten);
    EXPECT_EQ(w->gridMessart()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("F"));
    EXPECT_EQ(w->gridMessart()->model()->index(0, 2).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Analiza fortei de frictiune"));
    EXPECT_EQ(w->gridMessart()->model()->index(0, 3).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Analiza fortei de talonare"));
    EXPECT_EQ(w->gridMessart()->model()->index(2, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    showPage(OptionsLogic::tabDrucker);
    EXPECT_FALSE(w->OptionNavi()->isVisible());
    EXPECT_FALSE(w->logic().QueryOption.isOpen());
}

TEST_F(OptionsWindowTest, GridsKeepCodesReadOnlyAndHintTheUnit)
{
    showPage(OptionsLogic::tabSensoren);
    auto *m = w->gridSensor()->model();
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("Z")));
    EXPECT_EQ(m->index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("physikalische Einheit"));
    EXPECT_FALSE(m->index(0, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Einheit"));
    EXPECT_EQ(m->rowCount(), 10);
    // Enter moves to the next cell.
    w->gridSensor()->setFocus();
    w->gridSensor()->setCurrentIndex(m->index(0, 2));
    QTest::keyClick(w->gridSensor(), Qt::Key_Return);
    EXPECT_EQ(w->gridSensor()->currentIndex(), m->index(1, 0));
}

TEST_F(OptionsWindowTest, UnitsEditedTakeEffectWhenTheWindowCloses)
{
    showPage(OptionsLogic::tabSensoren);
    auto *m = w->gridSensor()->model();
    ASSERT_EQ(app.sensorUnits.SensorUnit(QStringLiteral("A")), 0);
    ASSERT_TRUE(m->setData(m->index(0, 2), QStringLiteral("bar")));
    ASSERT_TRUE(m->setData(m->index(1, 2), QStringLiteral("Bar"))); // posts row A, edits row B
    EXPECT_EQ(app.sensorUnits.SensorUnit(QStringLiteral("A")), 0); // not before the close
    closeWindow();
    EXPECT_EQ(app.sensorUnits.SensorUnit(QStringLiteral("A")), 2);
    EXPECT_EQ(app.sensorUnits.SensorUnit(QStringLiteral("B")), 0); // "Bar" is no unit text
    EXPECT_EQ(app.database.LoggerBase().scalar(QStringLiteral("SELECT Einheit FROM Sensor WHERE Sensor='B'")).toString(),
              QStringLiteral("Bar")); // the pending edit was posted at the close
    EXPECT_FALSE(w->logic().QueryOption.isOpen());
    // The next showing opens the page left.
    w->show();
    EXPECT_EQ(w->pageOptionen()->currentWidget()->objectName(), QStringLiteral("tabSensoren"));
    EXPECT_EQ(cell(w->gridSensor(), 0, 2), QStringLiteral("bar"));
}

TEST_F(OptionsWindowTest, AChangedHoldingFlagReachesTheNextEvaluation)
{
    auto evaluateType0 = [this] {
        DataSet ds(app.database.LoggerBase());
        ds.setTableName(evaluation::kLoggerTable);
        ds.open();
        ds.append();
        ds.field(evaluation::fld::LoggerID).setInteger(1);
        ds.field(evaluation::fld::Bezeichner).setString(QStringLiteral("X"));
        ds.field(evaluation::fld::Sensor).setString(QStringLiteral("A"));
        ds.field(evaluation::fld::Messart).setString(QStringLiteral("0"));
        ds.field(evaluation::fld::Messwerte).setBytes(charttest::throwCurve(600, 150, 400));
        app.EvaluateRun(ds);
        const QVariant travel = ds.field(evaluation::fld::Stellweg).value();
        ds.cancel();
        return travel;
    };
    EXPECT_EQ(evaluateType0().toDouble(), 160.0); // no holding type: the default travel
    showPage(OptionsLogic::tabMessarten);
    auto *m = w->gridMessart()->model();
    ASSERT_TRUE(m->setData(m->index(0, 3), int(Qt::Checked), Qt::CheckStateRole));
    closeWindow();
    // What the main window does after the options window closed.
    DataSet TableNote(app.database.LoggerBase());
    app.MessartFlags = LoadMessartFlags(TableNote);
    EXPECT_FALSE(evaluateType0().isValid());
}

// A flag ticked on a master page is kept when another page is shown before the window closes.
TEST_F(OptionsWindowTest, LeavingAMasterPageKeepsItsPendingEdit)
{
    const OptionsLogic::Page next[] = {OptionsLogic::tabBetreiber, OptionsLogic::tabSensoren,
                                       OptionsLogic::tabDrucker, OptionsLogic::tabVorgaben};
    int row = 0;
    for (OptionsLogic::Page page : next) {
        SCOPED_TRACE(int(page));
        showPage(OptionsLogic::tabMessarten);
        auto *m = w->gridMessart()->model();
        ASSERT_TRUE(m->setData(m->index(row, 3), int(Qt::Checked), Qt::CheckStateRole));
        showPage(page);
        EXPECT_TRUE(app.database.LoggerBase()
                        .scalar(QStringLiteral("SELECT Festhaltung FROM Messart WHERE Messart = ?"),
                                {QString::number(row)})
                        .toBool());
        ++row;
    }
    closeWindow();
}

TEST_F(OptionsWindowTest, PrintersAreListedSortedAndChosenByEntry)
{
    IniOptionTyp &ini = app.settings.IniOption;
    ini.ListePrinterIndex = 1;
    ini.ListePrinterName = QStringLiteral("Mid");
    ini.ChartPrinterIndex = 7;
    ini.ChartPrinterName = QStringLiteral("Old");
    ini.ListePrinterOption = true;
    showPage(OptionsLogic::tabDrucker);
    EXPECT_EQ(w->comboListe()->count(), 3);
    EXPECT_EQ(w->comboListe()->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(w->comboChart()->itemText(2), QStringLiteral("Zeta"));
    EXPECT_EQ(w->comboListe()->currentText(), QStringLiteral("Mid"));
    EXPECT_EQ(w->comboChart()->currentIndex(), -1);
    EXPECT_TRUE(w->comboChart()->currentText().isEmpty());
    EXPECT_TRUE(w->chkListeOpt()->isChecked());
    EXPECT_FALSE(w->chkChartOpt()->isChecked());
    EXPECT_EQ(ini.ChartPrinterIndex, 7); // showing stores nothing
    w->comboChart()->setCurrentIndex(2);
    EXPECT_EQ(ini.ChartPrinterIndex, 2);
    EXPECT_EQ(ini.ChartPrinterName, QStringLiteral("Zeta"));
    // A typed name that is no entry changes neither position nor name.
    w->comboListe()->lineEdit()->selectAll();
    QTest::keyClicks(w->comboListe()->lineEdit(), QStringLiteral("Nowhere"));
    QTest::keyClick(w->comboListe()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(ini.ListePrinterIndex, 1);
    EXPECT_EQ(ini.ListePrinterName, QStringLiteral("Mid"));
    // With -1 stored nothing is selected.
    ini.ListePrinterIndex = -1;
    showPage(OptionsLogic::tabVorgaben);
    showPage(OptionsLogic::tabDrucker);
    EXPECT_EQ(w->comboListe()->currentIndex(), -1);
}

TEST_F(OptionsWindowTest, NoPrinterLeavesBothBoxesEmptyAndStoresNothing)
{
    printers.clear();
    IniOptionTyp &ini = app.settings.IniOption;
    ini.ListePrinterIndex = 0;
    ini.ListePrinterName = QStringLiteral("Gone");
    showPage(OptionsLogic::tabDrucker);
    EXPECT_EQ(w->comboListe()->count(), 0);
    EXPECT_EQ(w->comboChart()->count(), 0);
    EXPECT_TRUE(w->comboListe()->currentText().isEmpty());
    EXPECT_EQ(ini.ListePrinterIndex, 0);
    EXPECT_EQ(ini.ListePrinterName, QStringLiteral("Gone"));
}

TEST_F(OptionsWindowTest, MeasurementTypeColumnsKeepTheirWidthsAndHintWhatTheyCut)
{
    // A long Romanian text, cut by its 175-pixel column, is read in full in the cell's hint; a
    // text that fits has none; the flag columns keep their own hints.
    const QString longText = QStringLiteral("Forta de manevrare a macazului la capatul stang al schimbatorului");
    db.app.database.LoggerBase().exec(QStringLiteral("UPDATE Messart SET Romania = ?, German = ?, English = ? WHERE Messart = '9'"),
                                      {longText, longText, longText});
    app.settings.IniOption.ToolTips = true;
    struct Case {
        int language;
        const char *code, *shortText, *flagHint;
    } cases[] = {
        {1, "Messart", "Stellkraft", "Rutschkraft-Auswertung"},
        {2, "Type", "Throwing force", "Sliding force analysis"},
        {3, "Tip masurare", "Forta de manevrare", "Analiza fortei de frictiune"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        w->setLanguage(c.language);
        showPage(OptionsLogic::tabVorgaben); // the text column follows the language when shown
        showPage(OptionsLogic::tabMessarten);
        QApplication::processEvents();
        QTableView *grid = w->gridMessart();
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(grid->columnWidth(col), TfrmOptionen::kMessartColumnWidths[size_t(col)]) << col;
        EXPECT_EQ(QList<int>({50, 175, 30, 30}),
                  QList<int>(TfrmOptionen::kMessartColumnWidths.begin(), TfrmOptionen::kMessartColumnWidths.end()));
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), QString::fromUtf8(c.code));
        const auto hintAt = [this, grid](int row, int column) {
            return w->gridCellHint(*grid, grid->model()->index(row, column));
        };
        // What the mouse over a cell shows.
        const auto shownAt = [grid](int row, int column) {
            const QRect cell = grid->visualRect(grid->model()->index(row, column));
            QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(grid->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        EXPECT_EQ(cell(grid, 0, 1), QString::fromUtf8(c.shortText));
        EXPECT_EQ(hintAt(0, 1), QString());
        EXPECT_EQ(cell(grid, 9, 1), longText);
        EXPECT_EQ(hintAt(9, 1), longText);
        EXPECT_EQ(shownAt(9, 1), longText);
        EXPECT_EQ(hintAt(0, 2), QString::fromUtf8(c.flagHint));
        EXPECT_EQ(shownAt(0, 2), QString::fromUtf8(c.flagHint));
        // Every other text of the column either fits or is hinted in full.
        const QFontMetrics fm(grid->font());
        for (int row = 0; row < 9; ++row) {
            const QString text = cell(grid, row, 1);
            if (fm.horizontalAdvance(text) + 6 > 175) {
                EXPECT_EQ(hintAt(row, 1), text) << row;
            }
        }
        QToolTip::hideText();
    }
}

TEST_F(OptionsWindowTest, TheTravelTextIsReadableInEveryLanguage)
{
    // The six page captions stand side by side, none cut.
    w->show();
    for (int language : {1, 2, 3}) {
        w->setLanguage(language);
        QApplication::processEvents();
        QTabBar *tabs = w->pageOptionen()->tabBar();
        QFont captionFont = tabs->font();
        captionFont.setPixelSize(10); // the page captions' size
        const QFontMetrics fm(captionFont);
        EXPECT_LE(tabs->tabRect(5).right(), w->pageOptionen()->width()) << language;
        for (int i = 0; i < 6; ++i)
            EXPECT_GE(tabs->tabRect(i).width(), fm.horizontalAdvance(tabs->tabText(i))) << language << " " << i;
    }

    showPage(OptionsLogic::tabVorgaben);
    const char *texts[] = {"mm Standard-Stellweg Weichen", "mm Standard throwing distance switches",
                           "mm Cursa-standard macazuri"};
    for (int language : {1, 2, 3}) {
        w->setLanguage(language);
        auto *label = w->findChild<QLabel *>(QStringLiteral("txtStellweg"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(texts[language - 1]));
        const QRect room = label->contentsRect();
        const QRect needed = QFontMetrics(label->font()).boundingRect(room, int(label->alignment()) | Qt::TextWordWrap,
                                                                      label->text());
        EXPECT_TRUE(room.contains(needed)) << language << " needs " << needed.width() << "x" << needed.height();
        EXPECT_LE(label->geometry().right(), w->page(OptionsLogic::tabVorgaben)->width());
    }
}

TEST_F(OptionsWindowTest, ScreenshotsOfEveryPageInGermanAndRomanian)
{
    app.settings.IniOption.Firma = QStringLiteral("Gleisbau Muster GmbH");
    for (int language : {1, 2, 3}) {
        w->setLanguage(language);
        for (int p = 0; p < 6; ++p) {
            showPage(OptionsLogic::Page(p));
            QApplication::processEvents();
            const QString file = screenshotPath(QStringLiteral("options_%1_%2.png").arg(language).arg(p));
            EXPECT_TRUE(w->grab().save(file));
        }
    }
}

} // namespace

namespace {

// The program's windows: the options window drives the main window's caption and the
// language of every window.
TEST(OptionsInTheProgram, CaptionAndLanguageReachTheOtherWindows)
{
    charttest::ChartDatabase db;
    ProgramWindows windows(db.app);
    TfrmOptionen &options = windows.frmOptionen();
    options.ediFirmaChange(QStringLiteral("Gleisbau"));
    EXPECT_EQ(windows.frmPelmoraDaten().windowTitle(), QStringLiteral("Pelmora: Gleisbau"));
    options.comboSpracheChange(2);
    EXPECT_EQ(windows.frmPelmoraDaten().Dispatcher().activeLanguage(), 3);
    EXPECT_EQ(options.windowTitle(), QStringLiteral("Optiuni Pelmora"));
    EXPECT_EQ(options.helpFile(), QStringLiteral("Pelmora_rom.html"));
}

} // namespace
