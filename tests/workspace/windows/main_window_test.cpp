// The main window frame and the program's windows on the offscreen platform, with a real
// measurement database made by the install tool.
#include "logger/windows/logger_window.h"
#include "platform/help/help.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"
#include "workspace/windows/compact_window.h"
#include "workspace/windows/delete_window.h"
#include "workspace/windows/edit_window.h"
#include "workspace/windows/im_export_window.h"
#include "workspace/windows/logger_chart.h"
#include "workspace/windows/logger_grid.h"
#include "workspace/windows/main_window.h"
#include "workspace/print/report_printing.h"
#include "workspace/windows/options_window.h"
#include "workspace/windows/program_windows.h"
#include "workspace/windows/question_window.h"

#include "../../support/test_files.h"
#include "modal_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace workspace;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString log;
    AppState app;
    QList<QUrl> opened;
    std::unique_ptr<ProgramWindows> windows;

    void SetUp() override
    {
        log = dir.filePath(QStringLiteral("messages.log"));
        qputenv("PELMORA_MESSAGE_LOG", log.toUtf8());
        qputenv(platform::help::kHelpPathVariable, QByteArray(PELMORA_SOURCE_DIR "/apps/pelmora/help"));
        platform::help::setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        app.settings.IniOption.Firma = QStringLiteral("Weichenbau Süd");
        app.settings.IniOption.ToolTips = true;
    }
    void TearDown() override
    {
        windows.reset();
        qunsetenv("PELMORA_MESSAGE_LOG");
        qunsetenv(platform::help::kHelpPathVariable);
        platform::help::setUrlOpener([](const QUrl &) { return true; });
    }

    void install() { ASSERT_TRUE(install::createMeasurementDatabase(dir.path())); }
    TfrmPelmoraDaten &create()
    {
        windows = std::make_unique<ProgramWindows>(app);
        return windows->frmPelmoraDaten();
    }
    // Shows the main window and lets the event loop run its show and activation steps.
    TfrmPelmoraDaten &start()
    {
        TfrmPelmoraDaten &w = create();
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QCoreApplication::processEvents();
        return w;
    }
    QString logged() const { return QString::fromUtf8(readBytes(log)); }
    QPushButton *button(const char *name) { return windows->frmPelmoraDaten().button(QLatin1String(name)); }
};

TEST_F(MainWindowTest, CreatesEveryWindowInItsOrder)
{
    install();
    create();
    EXPECT_EQ(windows->creationOrder(),
              (QStringList{"frmPelmoraDaten", "frmOptionen", "frmLogger", "frmDelete", "frmCompact", "frmNachfrage",
                           "frmEditieren", "frmImExport"}));
    EXPECT_EQ(windows->frmOptionen().windowTitle(), QStringLiteral("Pelmora-Optionen"));
    EXPECT_EQ(windows->frmDelete().windowTitle(), QStringLiteral("Datensätze werden gelöscht..."));
    EXPECT_EQ(windows->frmCompact().windowTitle(), QStringLiteral("Datenbank wird aufgeräumt..."));
    EXPECT_EQ(windows->frmNachfrage().windowTitle(), QStringLiteral("Nachfrage"));
    EXPECT_EQ(windows->frmEditieren().windowTitle(), QStringLiteral("Pelmora-Editieren"));
    // Creation touches no database: it opens when the window is shown.
    EXPECT_FALSE(app.database.LoggerBase().isOpen());
    TfrmPelmoraDaten &w = windows->frmPelmoraDaten();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelmora: Weichenbau Süd"));
    EXPECT_TRUE(app.database.LoggerBase().isOpen());
    EXPECT_TRUE(app.UpdatesEnabled);
    for (QWidget *other : {static_cast<QWidget *>(&windows->frmOptionen()), static_cast<QWidget *>(&windows->frmLogger()),
                           static_cast<QWidget *>(&windows->frmNachfrage())})
        EXPECT_FALSE(other->isVisible());
}

TEST_F(MainWindowTest, CommandPanelAndMenusAsDesigned)
{
    install();
    TfrmPelmoraDaten &w = start();
    const struct {
        const char *group, *buttons[5];
    } groups[] = {
        {"grpListe", {"btnFilter", "btnEditieren", "btnGridPrint", "btnDelete", "btnImExport"}},
        {"grpDiagramm", {"btnUrsprung", "btnChartPrint"}},
        {"grpLogger", {"btnVerbinden"}},
        {"grpAllgemein", {"btnOptionen", "btnEnde"}},
    };
    int lastGroupY = -1;
    for (const auto &g : groups) {
        auto *box = w.findChild<QGroupBox *>(QLatin1String(g.group));
        ASSERT_NE(box, nullptr) << g.group;
        EXPECT_GT(box->y(), lastGroupY) << g.group;
        lastGroupY = box->y();
        int lastY = -1;
        for (const char *name : g.buttons) {
            if (!name)
                break;
            QPushButton *b = w.button(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->parentWidget(), box) << name;
            EXPECT_GT(b->y(), lastY) << name;
            EXPECT_EQ(b->width(), 80) << name;
            EXPECT_TRUE(b->isVisible()) << name;
            lastY = b->y();
        }
    }
    EXPECT_EQ(w.findChild<QWidget *>(QStringLiteral("panMenue"))->width(), 112);
    EXPECT_EQ(w.findChild<QWidget *>(QStringLiteral("panChartTop"))->height(), 32);
    EXPECT_EQ(w.labChartValue()->width(), 195);
    EXPECT_EQ(w.imgHelp()->width(), 35);
    EXPECT_EQ(w.splitGridChart()->handleWidth(), 5);
    EXPECT_EQ(w.labVersion()->text(), QStringLiteral(PELMORA_VERSION ".0"));

    const struct {
        const char *name, *caption;
        bool enabled;
        int context;
    } buttons[] = {
        // After the start the list decides: an empty list has no marked rows to edit or print.
        {"btnFilter", "Filter löschen", false, 1003}, {"btnEditieren", "Editieren", false, 1004},
        {"btnGridPrint", "Drucken", false, 1005},      {"btnDelete", "Löschen", false, 1007},
        {"btnImExport", "Im-/Export", true, 1006},    {"btnUrsprung", "Ursprung", false, 1008},
        {"btnChartPrint", "Drucken", true, 1009},     {"btnVerbinden", "Verbinden", true, 1010},
        {"btnOptionen", "Optionen", true, 1011},      {"btnEnde", "Ende", true, 1012},
    };
    for (const auto &b : buttons) {
        QPushButton *button = w.button(QLatin1String(b.name));
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        EXPECT_EQ(platform::help::helpContextOf(button), b.context) << b.name;
    }

    const struct {
        QMenu *menu;
        int context;
        QStringList items;
        QList<bool> enabled;
    } menus[] = {
        {w.PopupGrid(), 1020,
         {"Filter löschen", "Datensätze drucken", "Datensätze editieren", "Datensätze markieren",
          "Datensätze kopieren", "Datensätze löschen"},
         {false, false, false, true, false, false}},
        {w.PopupChart(), 1021,
         {"Ursprung herstellen", "Vollständige Messung", "Diagramm drucken", "Diagramm kopieren",
          "Diagramm auf max. Höhe", "Diagramm auf min. Höhe", "Legende einblenden"},
         {false, false, true, true, false, true, true}},
    };
    for (const auto &m : menus) {
        QStringList texts;
        QList<bool> enabled;
        for (QAction *a : m.menu->actions()) {
            texts << a->text();
            enabled << a->isEnabled();
        }
        EXPECT_EQ(texts, m.items);
        EXPECT_EQ(enabled, m.enabled);
        EXPECT_EQ(platform::help::helpContextOf(m.menu), m.context);
    }
    EXPECT_EQ(w.menuItem(QStringLiteral("mnuKopieren"))->text(), QStringLiteral("Datensätze kopieren"));
    EXPECT_EQ(w.LoggerGrid()->objectName(), QStringLiteral("LoggerGrid"));
    EXPECT_EQ(w.LoggerChart()->objectName(), QStringLiteral("LoggerChart"));
    EXPECT_EQ(platform::help::helpContextOf(w.LoggerGrid()), 1001);
    EXPECT_EQ(platform::help::helpContextOf(w.LoggerChart()), 1002);
    EXPECT_EQ(platform::help::helpContextOf(w.boxAnfDatum()), 1000);
    EXPECT_EQ(w.txtAnfDatum()->text(), QStringLiteral("Datumsgrenze:"));
    EXPECT_EQ(w.labRecords()->text(), QStringLiteral("0 : 0 : 0 : 0"));
}

TEST_F(MainWindowTest, LanguageSwitchAtRunTime)
{
    install();
    TfrmPelmoraDaten &w = start();
    int redraws = 0;
    w.redrawCurrentRecord = [&redraws] { ++redraws; };
    const struct {
        int language;
        const char *print, *del, *connect, *options, *end, *group, *copy, *helpFile, *question, *optionsTitle;
        int redraws;
    } cases[] = {
        {3, "Printeaza", "Sterge", "Conecteaza", "Optiuni", "Sfarsit", "Generalitati", "Copiere set date",
         "Pelmora_rom.html", "Intrebare", "Optiuni Pelmora", 1},
        // Outside the languages: nothing changes, nothing is redrawn.
        {7, "Printeaza", "Sterge", "Conecteaza", "Optiuni", "Sfarsit", "Generalitati", "Copiere set date",
         "Pelmora_rom.html", "Intrebare", "Optiuni Pelmora", 1},
        {2, "Print", "Delete", "Connect", "Options", "End", "In general", "Copy records", "Pelmora_eng.html",
         "Request", "Pelmora-options", 2},
        {1, "Drucken", "Löschen", "Verbinden", "Optionen", "Ende", "Allgemein", "Datensätze kopieren",
         "Pelmora_deu.html", "Nachfrage", "Pelmora-Optionen", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        w.Dispatcher().setActiveLanguage(c.language);
        EXPECT_EQ(w.button(QStringLiteral("btnGridPrint"))->text(), QString::fromUtf8(c.print));
        EXPECT_EQ(w.button(QStringLiteral("btnDelete"))->text(), QString::fromUtf8(c.del));
        EXPECT_EQ(w.button(QStringLiteral("btnVerbinden"))->text(), QString::fromUtf8(c.connect));
        EXPECT_EQ(w.button(QStringLiteral("btnOptionen"))->text(), QString::fromUtf8(c.options));
        EXPECT_EQ(w.button(QStringLiteral("btnEnde"))->text(), QString::fromUtf8(c.end));
        EXPECT_EQ(w.findChild<QGroupBox *>(QStringLiteral("grpAllgemein"))->title(), QString::fromUtf8(c.group));
        EXPECT_EQ(w.menuItem(QStringLiteral("mnuKopieren"))->text(), QString::fromUtf8(c.copy));
        EXPECT_EQ(w.helpFile(), QString::fromUtf8(c.helpFile));
        EXPECT_EQ(windows->frmNachfrage().windowTitle(), QString::fromUtf8(c.question));
        EXPECT_EQ(windows->frmOptionen().windowTitle(), QString::fromUtf8(c.optionsTitle));
        EXPECT_EQ(redraws, c.redraws);
        // The bulk edit stays German in every language.
        EXPECT_EQ(w.button(QStringLiteral("btnEditieren"))->text(), QStringLiteral("Editieren"));
        EXPECT_EQ(w.button(QStringLiteral("btnEditieren"))->toolTip(),
                  QStringLiteral("editieren bestimmter Spalten markierter Datensätze"));
        EXPECT_EQ(windows->frmEditieren().windowTitle(), QStringLiteral("Pelmora-Editieren"));
        // Texts the program writes are never translated.
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelmora: Weichenbau Süd"));
        EXPECT_EQ(w.labRecords()->text(), QStringLiteral("0 : 0 : 0 : 0"));
    }
}

TEST_F(MainWindowTest, LanguageFromTheSettingsAtCreation)
{
    install();
    const struct {
        int stored;
        const char *end, *helpFile, *report, *cancel;
        int written;
    } cases[] = {
        {3, "Sfarsit", "Pelmora_rom.html", "Pelmora_rom.rav", "Anulare", 3},
        {2, "End", "Pelmora_eng.html", "Pelmora_eng.rav", "Cancel", 2},
        {1, "Ende", "Pelmora_deu.html", "Pelmora_deu.rav", "Abbrechen", 1},
        // Another number leaves every window German and is written back unchanged; the reports
        // come from the English project.
        {7, "Ende", "Pelmora_deu.html", "Pelmora_eng.rav", "Abbrechen", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        app.settings.languageIndex = c.stored;
        TfrmPelmoraDaten &w = start();
        EXPECT_EQ(w.button(QStringLiteral("btnEnde"))->text(), QString::fromUtf8(c.end));
        EXPECT_EQ(w.helpFile(), QString::fromUtf8(c.helpFile));
        EXPECT_TRUE(w.printing().projectFilePath().endsWith(QString::fromUtf8(c.report)));
        // The toolkit's dialogs speak the windows' language.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        w.close();
        EXPECT_EQ(app.settings.languageIndex, c.written);
        Settings reread;
        readSettingsFile(reread, app.settings.settingsFilePath());
        EXPECT_EQ(reread.languageIndex, c.written);
        windows.reset();
    }
}

TEST_F(MainWindowTest, HintsFollowTheToolTipsSetting)
{
    install();
    const struct {
        bool toolTips;
        bool buttonHint;
    } cases[] = {{true, true}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toolTips);
        app.settings.IniOption.ToolTips = c.toolTips;
        TfrmPelmoraDaten &w = start();
        QPushButton *b = w.button(QStringLiteral("btnEnde"));
        ASSERT_EQ(b->toolTip(), QStringLiteral("Programm beenden"));
        QToolTip::hideText();
        QHelpEvent onButton(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &onButton);
        EXPECT_EQ(QToolTip::isVisible(), c.buttonHint);
        if (c.buttonHint) {
            EXPECT_EQ(QToolTip::text(), QStringLiteral("Programm beenden"));
        }
        // The list's cell hints show regardless.
        QToolTip::hideText();
        w.LoggerGrid()->setToolTip(QStringLiteral("Zelle"));
        QHelpEvent onGrid(QEvent::ToolTip, QPoint(5, 5), w.LoggerGrid()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w.LoggerGrid(), &onGrid);
        EXPECT_TRUE(QToolTip::isVisible());
        QToolTip::hideText();
        windows.reset();
    }
}

TEST_F(MainWindowTest, ListHeightIsLimitedToTwoThirdsOfTheClientHeight)
{
    install();
    TfrmPelmoraDaten &w = start();
    const struct {
        int clientHeight, limit;
    } cases[] = {{524, 348}, {525, 350}, {600, 400}, {900, 600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clientHeight);
        w.resize(800, c.clientHeight);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.listMaxHeight(), c.limit);
        EXPECT_EQ(w.LoggerGrid()->maximumHeight(), c.limit);
        EXPECT_LE(w.LoggerGrid()->height(), c.limit);
    }
    // While a batch runs the limit is not recomputed.
    app.UpdatesEnabled = false;
    w.resize(800, 1200);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.LoggerGrid()->maximumHeight(), 600);
    EXPECT_EQ(TfrmPelmoraDaten::listMaxHeightFor(524), 348);
}

TEST_F(MainWindowTest, FailedStartIsReportedOnceAndEndsWithoutSettings)
{
    const struct {
        const char *name;
        bool installed;
        int language;
        const char *text;
    } cases[] = {
        {"missing, English", false, 2, "Database file \"Pelmora.abs\" not found! End program!"},
        {"missing, German", false, 1, "Datenbank-Datei \"Pelmora.abs\" nicht gefunden! Programm wird beendet!"},
        {"not a database", true, 1, "Datenbank-Datei: Passwort ungültig! Programm wird beendet!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log);
        QFile::remove(dir.filePath(QStringLiteral("Pelmora.abs")));
        if (c.installed)
            writeBytes(dir.filePath(QStringLiteral("Pelmora.abs")), QByteArray(4096, 'x'));
        app.settings.languageIndex = c.language;
        TfrmPelmoraDaten &w = create();
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
        EXPECT_TRUE(w.startupFailed());
        // The program's text, then the file on a line of its own ("\n" in the log).
        EXPECT_EQ(logged(), QStringLiteral("critical\tPelmora-Daten\t") + QString::fromUtf8(c.text) + QStringLiteral("\\n\"")
                                + dir.filePath(QStringLiteral("Pelmora.abs")) + QStringLiteral("\"\n"));
        EXPECT_FALSE(QFile::exists(app.settings.settingsFilePath()));
        windows.reset();
    }
}

TEST_F(MainWindowTest, ModalWindowsReturnTheFocusToTheList)
{
    install();
    TfrmPelmoraDaten &w = start();
    const struct {
        const char *button;
        QWidget *window;
    } cases[] = {
        {"btnVerbinden", &windows->frmLogger()},
        {"btnImExport", &windows->frmImExport()},
        {"btnOptionen", &windows->frmOptionen()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        w.button(QStringLiteral("btnEnde"))->setFocus();
        QWidget *shown = nullptr;
        whenModalShown([&](QWidget *modal) {
            shown = modal;
            static_cast<QDialog *>(modal)->reject();
        });
        QTest::mouseClick(w.button(QLatin1String(c.button)), Qt::LeftButton);
        EXPECT_EQ(shown, c.window);
        ASSERT_NE(w.focusWidget(), nullptr);
        EXPECT_TRUE(w.LoggerGrid()->isAncestorOf(w.focusWidget()));
    }
    QWidget *shown = nullptr;
    whenModalShown([&](QWidget *modal) {
        shown = modal;
        static_cast<QDialog *>(modal)->reject();
    });
    // The button waits for marked rows; its handler opens the window.
    w.btnEditierenClick();
    EXPECT_EQ(shown, &windows->frmEditieren());
}

TEST_F(MainWindowTest, MeasurementTypeFlagsAreReloadedAfterTheOptions)
{
    install();
    TfrmPelmoraDaten &w = start();
    ASSERT_FALSE(app.MessartFlags[3].Festhaltung);
    whenModalShown([&](QWidget *modal) {
        // What the options window's master-data grid would store.
        app.database.LoggerBase().exec(
            QStringLiteral("UPDATE Messart SET Festhaltung = 1 WHERE rowid = (SELECT rowid FROM Messart LIMIT 1 OFFSET 3)"));
        static_cast<QDialog *>(modal)->accept();
    });
    QTest::mouseClick(w.button(QStringLiteral("btnOptionen")), Qt::LeftButton);
    EXPECT_TRUE(app.MessartFlags[3].Festhaltung);
}

TEST_F(MainWindowTest, HelpPictureAndF1OpenTheHelpOfTheActiveLanguage)
{
    install();
    TfrmPelmoraDaten &w = start();
    w.Dispatcher().setActiveLanguage(3);
    QTest::mouseClick(w.imgHelp(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/Pelmora_rom.html")));
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("ctx1000"));

    opened.clear();
    w.Dispatcher().setActiveLanguage(1);
    QPushButton *connect = w.button(QStringLiteral("btnVerbinden"));
    connect->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == connect; }));
    QTest::keyClick(connect, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/Pelmora_deu.html")));
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("ctx1010"));

    // In a pop-up menu F1 asks for the menu's context; in a window opened from the main
    // window for that window's.
    const struct {
        QWidget *target;
        const char *fragment;
    } targets[] = {
        {w.PopupGrid(), "ctx1020"},
        {w.PopupChart(), "ctx1021"},
        {&windows->frmLogger(), "ctx3000"},
        {&windows->frmImExport(), "ctx2000"},
        {&windows->frmOptionen(), "ctx4000"},
    };
    for (const auto &t : targets) {
        opened.clear();
        QTest::keyClick(t.target, Qt::Key_F1);
        ASSERT_EQ(opened.size(), 1) << t.fragment;
        EXPECT_EQ(opened[0].fragment(), QString::fromLatin1(t.fragment));
    }

    // A help file that is not there: a message, no crash.
    opened.clear();
    qputenv(platform::help::kHelpPathVariable, dir.path().toUtf8());
    w.Dispatcher().setActiveLanguage(2);
    QTest::mouseClick(w.imgHelp(), Qt::LeftButton);
    if (!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Pelmora_eng.html"))) {
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(logged(), QStringLiteral("warning\tPelmora-Daten\tHelp file \"Pelmora_eng.html\" not found!\n"));
    }
}

TEST_F(MainWindowTest, EndClosesAndWritesTheSettings)
{
    install();
    app.settings.listHeight = 216;
    TfrmPelmoraDaten &w = start();
    EXPECT_EQ(w.LoggerGrid()->height(), 216);
    w.splitGridChart()->setSizes({180, 400});
    QTest::mouseClick(w.button(QStringLiteral("btnEnde")), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    Settings reread;
    readSettingsFile(reread, app.settings.settingsFilePath());
    EXPECT_EQ(reread.listHeight, 180);
    EXPECT_FALSE(app.UpdatesEnabled);
    EXPECT_FALSE(app.database.LoggerBase().isOpen());
    EXPECT_TRUE(QFile::exists(app.settings.settingsFilePath()));
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(MainWindowTest, RealGridAndChartStandInTheirPlaces)
{
    install();
    TfrmPelmoraDaten &w = start();
    auto *grid = qobject_cast<workspace::LoggerGrid *>(w.LoggerGrid());
    auto *chart = qobject_cast<workspace::LoggerChart *>(w.LoggerChart());
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(w.splitGridChart()->widget(0), grid);
    EXPECT_EQ(platform::help::helpContextOf(grid), 1001);
    EXPECT_EQ(platform::help::helpContextOf(chart), 1002);
    EXPECT_TRUE(chart->isVisibleTo(&w));
    // One bar above the chart, one read-out, one "Ursprung" and one chart menu: the frame's.
    EXPECT_EQ(w.findChildren<QWidget *>(QStringLiteral("panChartTop")).size(), 1);
    EXPECT_EQ(w.findChildren<QLabel *>(QStringLiteral("labChartValue")).size(), 1);
    EXPECT_EQ(w.findChildren<QPushButton *>(QStringLiteral("btnUrsprung")).size(), 1);
    EXPECT_EQ(w.findChildren<QMenu *>(QStringLiteral("PopupChart")).size(), 1);
    EXPECT_EQ(chart->labChartValue(), w.labChartValue());
    EXPECT_EQ(chart->btnUrsprung(), w.button(QStringLiteral("btnUrsprung")));
    EXPECT_EQ(chart->PopupChart(), w.PopupChart());
}

} // namespace
