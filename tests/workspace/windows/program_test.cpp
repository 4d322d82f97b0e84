// The evaluation program wired together on the offscreen platform: the real main window with its
// record list, grid, chart and printing over a real measurement database of a few hundred
// evaluated runs; the logger window against the simulated logger on a pseudo-terminal; the
// exchange window with a file dialog that answers with a path.
#include "evaluation/record.h"
#include "logger/run_transfer.h"
#include "logger/windows/logger_window.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "platform/help/help.h"
#include "platform/ini/ini_file.h"
#include "platform/registry/registry.h"
#include "tests/logger/probe_wait.h"
#include "tests/support/screenshots.h"
#include "tools/install/initial_database.h"
#include "tools/logger_sim/simulator_host.h"
#include "workspace/app/app_state.h"
#include "workspace/chart/chart_math.h"
#include "workspace/list/record_list.h"
#include "workspace/print/report_printing.h"
#include "workspace/windows/delete_window.h"
#include "workspace/windows/edit_window.h"
#include "workspace/windows/im_export_window.h"
#include "workspace/windows/options_window.h"
#include "workspace/windows/question_window.h"
#include "workspace/options/master_data_model.h"
#include "workspace/windows/logger_chart.h"
#include "workspace/windows/logger_grid.h"
#include "workspace/windows/main_window.h"
#include "workspace/windows/program_windows.h"

#include "modal_helper.h"
#include "../../support/hostile_records.h"
#include "../../support/test_files.h"
#include "../../support/other_user.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace workspace;
namespace fld = evaluation::fld;
using platform::db::DataSet;

namespace {

constexpr int kRuns = 240;
constexpr int kWaitMs = 20000;

// A throw of a switch: rest, a rise, a plateau at `peak`, a fall and a residual force.
QByteArray throwCurve(int n, int rise, int fall, float peak)
{
    std::vector<float> v(size_t(n), 0.3f);
    for (int i = rise; i < n; ++i) {
        float x;
        if (i < rise + 30)
            x = 0.3f + (peak - 0.3f) * float(i - rise) / 30.0f;
        else if (i < fall)
            x = peak - 0.04f * float((i / 7) % 3);
        else if (i < fall + 30)
            x = peak - (peak - 0.6f) * float(i - fall) / 30.0f;
        else
            x = 0.6f;
        v[size_t(i)] = x;
    }
    QByteArray b(n * 4, Qt::Uninitialized);
    std::memcpy(b.data(), v.data(), size_t(n) * 4);
    return b;
}

QString runName(int i)
{
    return QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'));
}

// A data folder with an installed measurement database holding `runs` evaluated force runs,
// "W000" (oldest, highest peak) to "W<runs-1>" (newest, lowest peak), twelve hours apart.
void installWithRuns(AppState &app, const QString &folder, int runs, int firstRun = 0)
{
    ASSERT_TRUE(install::createMeasurementDatabase(folder));
    app.settings.DataPath = folder + QLatin1Char('/');
    app.settings.ProgramPath = QStringLiteral(PELMORA_BINARY_DIR "/apps/pelmora/");
    app.settings.IniOption.Firma = QStringLiteral("Gleisbau Nord");
    app.settings.IniOption.Stellweg = 160;
    app.settings.IniOption.RutschZeit = 1;
    app.settings.IniOption.ToolTips = true;
    ASSERT_EQ(app.openDatabase(), StartupState::Normal);
    {
        platform::db::Database &db = app.database.LoggerBase();
        platform::db::Transaction tx(db);
        DataSet ds(db);
        ds.setTableName(evaluation::kLoggerTable);
        ds.open();
        const double first = platform::toDateTimeValue(QDate(2024, 1, 2), QTime(8, 0));
        for (int k = 0; k < runs; ++k) {
            const int i = firstRun + k;
            const float peak = 6.0f - float(i) * 0.01f;
            const QByteArray curve = throwCurve(600 + (i % 7) * 50, 60 + (i % 5) * 25, 300 + (i % 3) * 60, peak);
            ds.append();
            ds.field(fld::LoggerID).setInteger(7);
            ds.field(fld::Bezeichner).setString(runName(i));
            ds.field(fld::DatumZeit).setDateTime(first + i * 0.5);
            ds.field(fld::Sensor).setString(QStringLiteral("A"));
            ds.field(fld::Messart).setString(QStringLiteral("0"));
            ds.field(fld::Messwerte).setBytes(curve);
            ds.field(fld::Dauer).setFloat(double(curve.size() / 4) * 0.01);
            ds.field(fld::Maxwert).setFloat(peak);
            ds.field(fld::DiaMarke).setBoolean(false);
            ds.field(fld::DiaNummer).setInteger(-1);
            app.EvaluateRun(ds);
            ds.post();
        }
        ds.close();
        tx.commit();
    }
    app.database.LoggerBase().close();
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods)
{
    QMouseEvent ev(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &ev);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = dir.filePath(QStringLiteral("messages.log"));
        qputenv("PELMORA_MESSAGE_LOG", log.toUtf8());
        platform::help::setUrlOpener([](const QUrl &) { return true; });
        installWithRuns(app, dir.filePath(QStringLiteral("data")), kRuns);
    }
    void TearDown() override
    {
        windows.reset();
        qunsetenv("PELMORA_MESSAGE_LOG");
        qunsetenv(platform::kMachineConfigVariable);
    }

    TfrmPelmoraDaten &start(AppState &state)
    {
        windows = std::make_unique<ProgramWindows>(state);
        TfrmPelmoraDaten &w = windows->frmPelmoraDaten();
        w.resize(1000, 700);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        return w;
    }
    TfrmPelmoraDaten &start() { return start(app); }

    RecordList &list() { return windows->frmPelmoraDaten().recordList(); }
    LoggerGrid &grid() { return *windows->frmPelmoraDaten().loggerGrid(); }
    LoggerChart &chart() { return *windows->frmPelmoraDaten().loggerChart(); }
    chart::ChartLogic &logic() { return chart().logic(); }

    // The designation of the record the chart draws, taken from its legend.
    QString chartRecord() { return logic().series0Legend().section(QLatin1Char(' '), 0, 0); }
    // The designation of the list row at a position.
    QString rowName(int position)
    {
        const platform::db::RowScope row(list().QueryLogger, position);
        return list().QueryLogger.field(fld::Bezeichner).asString();
    }
    QString currentName() { return list().QueryLogger.field(fld::Bezeichner).asString(); }

    int count(const QString &where = QString())
    {
        return app.database.LoggerBase()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Logger") + where)
            .toInt();
    }

    // A plain or Ctrl click on a list cell, in whichever of the grid's two views shows the column.
    void clickCell(int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTableView *view = column < 3 ? grid().frozenView() : grid().view();
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
        QCoreApplication::processEvents();
    }

    void screenshot(const QString &name)
    {
        chart().render(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(windows->frmPelmoraDaten().grab().save(screenshotPath(name)));
    }

    QTemporaryDir dir;
    QString log;
    AppState app;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_F(ProgramTest, StartFillsListCountsDateLimitsAndChart)
{
    TfrmPelmoraDaten &w = start();
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_EQ(grid().model()->rowCount(), kRuns);
    // Marked : listed : above the date limit : total.
    const QStringList counts = w.labRecords()->text().split(QStringLiteral(" : "));
    ASSERT_EQ(counts.size(), 4);
    EXPECT_EQ(counts[0], QStringLiteral("0"));
    EXPECT_EQ(counts[1].toInt(), kRuns);
    EXPECT_EQ(counts[3].toInt(), kRuns);
    // The runs span January to May 2024: one item per quarter start from the oldest on.
    ASSERT_GE(w.boxAnfDatum()->count(), 2);
    EXPECT_TRUE(w.boxAnfDatum()->itemText(0).contains(QStringLiteral("2024")));
    EXPECT_TRUE(w.boxAnfDatum()->isEnabled());
    // Newest first; the chart draws the first row.
    EXPECT_EQ(list().QueryLogger.recNo(), 0);
    EXPECT_EQ(rowName(0), runName(kRuns - 1));
    EXPECT_EQ(chartRecord(), runName(kRuns - 1));
    EXPECT_TRUE(logic().hasRecord());
    EXPECT_FALSE(chart().plot()->graph(0)->data()->isEmpty());
    // Nothing marked: the commands on marked rows are off, chart printing is on.
    for (const char *name : {"btnDelete", "btnEditieren", "btnGridPrint"})
        EXPECT_FALSE(w.button(QLatin1String(name))->isEnabled()) << name;
    for (const char *name : {"mnuDelete", "mnuKopieren", "mnuGridPrint", "mnuEditieren", "mnuFilter"})
        EXPECT_FALSE(w.menuItem(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(w.button(QStringLiteral("btnImExport"))->isEnabled());
    EXPECT_TRUE(w.button(QStringLiteral("btnChartPrint"))->isEnabled());
    EXPECT_FALSE(QFile::exists(log)) << "no message at a normal start";
}

TEST_F(ProgramTest, EmptyDatabaseShowsNoCurve)
{
    QTemporaryDir other;
    AppState empty;
    installWithRuns(empty, other.path(), 0);
    TfrmPelmoraDaten &w = start(empty);
    EXPECT_EQ(grid().model()->rowCount(), 0);
    EXPECT_EQ(w.labRecords()->text(), QStringLiteral("0 : 0 : 0 : 0"));
    EXPECT_FALSE(logic().hasRecord());
    EXPECT_FALSE(chart().plot()->isVisible());
    // A click in "Kurve" of an empty list changes nothing.
    clickCell(0, colKurve);
    EXPECT_TRUE(logic().comparisons().empty());
    screenshot(QStringLiteral("pelmora_main_empty_de.png"));
    w.close();
    windows.reset();
}

TEST_F(ProgramTest, ChartFollowsTheCursorAndTheSortOrder)
{
    TfrmPelmoraDaten &w = start();
    clickCell(5, 4);
    EXPECT_EQ(currentName(), runName(kRuns - 6));
    EXPECT_EQ(chartRecord(), runName(kRuns - 6));
    EXPECT_EQ(w.labChartValue()->text(), chart::ChartLogic::resetReadout());

    // A click on the title "Spitzenwert": sorted by peak, highest first; the chart follows.
    QHeaderView *header = grid().view()->horizontalHeader();
    const int x = header->sectionViewportPosition(colMaxwert) + header->sectionSize(colMaxwert) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, FilterHeader::kTitleHeight / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(list().SortColumn, int(colMaxwert));
    EXPECT_EQ(rowName(0), runName(0));
    EXPECT_EQ(rowName(kRuns - 1), runName(kRuns - 1));
    EXPECT_EQ(chartRecord(), runName(0));
    // Again: the direction turns.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, FilterHeader::kTitleHeight / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowName(0), runName(kRuns - 1));
    EXPECT_EQ(chartRecord(), runName(kRuns - 1));
}

TEST_F(ProgramTest, DateLimitBoxNarrowsTheListAndTheChartFollows)
{
    TfrmPelmoraDaten &w = start();
    QComboBox *box = w.boxAnfDatum();
    ASSERT_GE(box->count(), 2);
    const int before = box->currentIndex();
    // The arrow key picks the next item as a choice from the drop-down list would.
    box->setFocus();
    QTest::keyClick(box, before + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
    const int chosen = box->currentIndex();
    ASSERT_NE(chosen, before);
    const auto limit = datelimit::parseDateItem(box->itemText(chosen), list().displayContext().locale);
    ASSERT_TRUE(limit.has_value());
    const int expected = count(QStringLiteral(" WHERE DatumZeit >= %1").arg(*limit, 0, 'f', 10));
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, kRuns);
    EXPECT_EQ(app.settings.IniOption.MinDateTime, *limit);
    EXPECT_EQ(grid().model()->rowCount(), expected);
    EXPECT_EQ(w.labRecords()->text(), QStringLiteral("0 : %1 : %1 : %2").arg(expected).arg(kRuns));
    EXPECT_EQ(list().QueryLogger.recNo(), 0);
    EXPECT_EQ(chartRecord(), currentName());
}

TEST_F(ProgramTest, FilterTextSwitchesTheFilterCommandsAndTheButtonClearsIt)
{
    TfrmPelmoraDaten &w = start();
    QLineEdit *edit = grid().filterEdit(colBezeichner);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("w00*"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.button(QStringLiteral("btnFilter"))->isEnabled(); }, kWaitMs));
    EXPECT_TRUE(w.menuItem(QStringLiteral("mnuFilter"))->isEnabled());
    // A filter keeps the date limit where it is.
    EXPECT_FALSE(w.boxAnfDatum()->isEnabled());
    EXPECT_EQ(grid().model()->rowCount(), 10);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 1, 1), QStringLiteral("10"));
    EXPECT_EQ(chartRecord(), runName(9));

    QTest::mouseClick(w.button(QStringLiteral("btnFilter")), Qt::LeftButton);
    EXPECT_FALSE(w.button(QStringLiteral("btnFilter"))->isEnabled());
    EXPECT_FALSE(w.menuItem(QStringLiteral("mnuFilter"))->isEnabled());
    EXPECT_TRUE(w.boxAnfDatum()->isEnabled());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(grid().model()->rowCount(), kRuns);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 1, 1), QString::number(kRuns));
}

TEST_F(ProgramTest, ShiftDragOfMarkerBIsStoredIntoTheDrawnRecord)
{
    start();
    QCustomPlot *plot = chart().plot();
    chart().render(true);
    const QString name = chartRecord();
    ASSERT_EQ(name, runName(kRuns - 1));
    const int A0 = logic().annotations()[chart::MarkeA].point;
    const int B0 = logic().annotations()[chart::MarkeB].point;
    ASSERT_TRUE(logic().annotations()[chart::MarkeB].visible);
    const int y = plot->axisRect()->center().y();
    const QPoint atB(int(std::lround(chart().pixelOfPoint(B0))), y);
    const QPoint target(int(std::lround(chart().pixelOfPoint(B0 + 40))), y);

    sendMouse(plot, QEvent::MouseMove, atB, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    ASSERT_TRUE(logic().markerHot());
    sendMouse(plot, QEvent::MouseButtonPress, atB, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(plot, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    const int dragged = logic().annotations()[chart::MarkeB].point;
    EXPECT_NEAR(dragged, B0 + 40, 1);
    sendMouse(plot, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);

    const auto stored = [&](const QString &field) {
        return app.database.LoggerBase()
            .scalar(QStringLiteral("SELECT %1 FROM Logger WHERE Bezeichner = ?").arg(field), {name})
            .toDouble();
    };
    EXPECT_EQ(stored(fld::Marke_B), chart::storedMarker(dragged));
    EXPECT_EQ(stored(fld::Marke_A), chart::storedMarker(A0));
    EXPECT_NEAR(stored(fld::Stellzeit), chart::storedMarker(dragged) - chart::storedMarker(A0), 1e-9);
    EXPECT_EQ(list().QueryLogger.state(), DataSet::State::Browse);
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(ProgramTest, CurveClicksToggleComparisonCurvesAndClosingClearsThem)
{
    TfrmPelmoraDaten &w = start();
    for (int row : {0, 2, 4})
        clickCell(row, colKurve);
    EXPECT_EQ(logic().comparisons().size(), 3u);
    EXPECT_EQ(grid().curveCount(), 3);
    EXPECT_EQ(count(QStringLiteral(" WHERE DiaMarke <> 0")), 3);
    // While comparison curves are shown the date limit and the bulk edit wait.
    EXPECT_FALSE(w.boxAnfDatum()->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("btnEditieren"))->isEnabled());
    // The current record is one of them: chart printing is on.
    EXPECT_TRUE(w.button(QStringLiteral("btnChartPrint"))->isEnabled());
    EXPECT_TRUE(w.menuItem(QStringLiteral("mnuChartPrint"))->isEnabled());

    // An unmarked record beside comparison curves cannot be printed as a chart.
    clickCell(6, 4);
    EXPECT_EQ(chartRecord(), runName(kRuns - 7));
    EXPECT_FALSE(w.button(QStringLiteral("btnChartPrint"))->isEnabled());
    EXPECT_FALSE(w.menuItem(QStringLiteral("mnuChartPrint"))->isEnabled());

    // A second click takes the curve away again.
    clickCell(2, colKurve);
    EXPECT_EQ(logic().comparisons().size(), 2u);
    EXPECT_EQ(grid().curveCount(), 2);
    EXPECT_EQ(count(QStringLiteral(" WHERE DiaMarke <> 0")), 2);
    clickCell(2, colKurve);
    EXPECT_EQ(logic().comparisons().size(), 3u);
    screenshot(QStringLiteral("pelmora_main_three_curves_de.png"));
    windows->frmPelmoraDaten().Dispatcher().setActiveLanguage(3);
    screenshot(QStringLiteral("pelmora_main_three_curves_ro.png"));

    w.close();
    EXPECT_TRUE(logic().comparisons().empty());
    EXPECT_EQ(grid().curveCount(), 0);
    // The close sequence cleared the marks in the file.
    ASSERT_EQ(app.openDatabase(), StartupState::Normal);
    EXPECT_EQ(count(QStringLiteral(" WHERE DiaMarke <> 0")), 0);
    app.database.LoggerBase().close();
}

TEST_F(ProgramTest, LanguageSwitchRetitlesGridAndChart)
{
    TfrmPelmoraDaten &w = start();
    screenshot(QStringLiteral("pelmora_main_force_run_de.png"));
    const auto title = [&](int column) {
        return grid().model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    EXPECT_EQ(title(colBezeichner), QStringLiteral("Bezeichner"));
    EXPECT_EQ(chart().plot()->yAxis->label(), QStringLiteral("Kraft [kN]"));
    const QString germanX = chart().plot()->xAxis->label();

    w.Dispatcher().setActiveLanguage(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(title(colBezeichner), QStringLiteral("Identificator"));
    EXPECT_EQ(title(colMaxwert), QStringLiteral("Varf"));
    // Longer titles widen their columns instead of being cut off.
    const QFontMetrics fm(grid().view()->horizontalHeader()->font());
    for (int c = 0; c < kListColumnCount; ++c)
        EXPECT_GT(grid().view()->columnWidth(c), fm.horizontalAdvance(title(c))) << c;
    EXPECT_EQ(chart().plot()->yAxis->label(), QStringLiteral("Forta de actionare [kN]"));
    EXPECT_NE(chart().plot()->xAxis->label(), germanX);
    // The current record is redrawn, not another one.
    EXPECT_EQ(chartRecord(), runName(kRuns - 1));
    EXPECT_EQ(w.button(QStringLiteral("btnUrsprung"))->text(), QStringLiteral("Starea initiala"));
    EXPECT_EQ(w.menuItem(QStringLiteral("mnuDiaLegend"))->text(), QStringLiteral("Acceseaza legenda"));
    // The toolkit's own dialogs follow: file dialogs, their questions, standard buttons.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Cauta in:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Nu"));
    screenshot(QStringLiteral("pelmora_main_force_run_ro.png"));

    w.Dispatcher().setActiveLanguage(2);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_EQ(title(colBezeichner), QStringLiteral("Identifier"));
    EXPECT_EQ(chart().plot()->yAxis->label(), QStringLiteral("Throwing force [kN]"));
}

// The chart's commands sit in the frame: its pop-up menu and its "Ursprung" button.
TEST_F(ProgramTest, ChartCommandsOfTheFrameActOnTheChart)
{
    TfrmPelmoraDaten &w = start();
    const int greatest = w.listMaxHeight();
    const struct {
        const char *item;
        int listHeight;
        bool diaMax, diaMin;
    } cases[] = {
        {"mnuDiaMin", greatest, true, false},
        {"mnuDiaMax", chart::ChartBorder::kLeastListHeight, false, true},
        {"mnuDiaMin", greatest, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        w.menuItem(QLatin1String(c.item))->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.LoggerGrid()->height(), c.listHeight);
        EXPECT_EQ(w.menuItem(QStringLiteral("mnuDiaMax"))->isEnabled(), c.diaMax);
        EXPECT_EQ(w.menuItem(QStringLiteral("mnuDiaMin"))->isEnabled(), c.diaMin);
    }

    QAction *legend = w.menuItem(QStringLiteral("mnuDiaLegend"));
    legend->trigger();
    EXPECT_TRUE(chart().plot()->legend->visible());
    EXPECT_TRUE(legend->isChecked());
    legend->trigger();
    EXPECT_FALSE(chart().plot()->legend->visible());

    // "Vollständige Messung" shows the whole run and switches "Ursprung" on; the frame's
    // button brings the first view back.
    QPushButton *ursprung = w.button(QStringLiteral("btnUrsprung"));
    QAction *messung = w.menuItem(QStringLiteral("mnuMessung"));
    QCustomPlot *plot = chart().plot();
    const QCPRange first = plot->xAxis->range();
    EXPECT_FALSE(ursprung->isEnabled());
    ASSERT_TRUE(messung->isEnabled());
    messung->trigger();
    EXPECT_EQ(plot->xAxis->range().lower, 0.0);
    EXPECT_EQ(plot->xAxis->range().upper, double(logic().series0().size() - 1));
    EXPECT_TRUE(ursprung->isEnabled());
    EXPECT_TRUE(w.menuItem(QStringLiteral("mnuUrsprung"))->isEnabled());
    EXPECT_FALSE(messung->isEnabled());
    QTest::mouseClick(ursprung, Qt::LeftButton);
    EXPECT_EQ(plot->xAxis->range(), first);
    EXPECT_FALSE(ursprung->isEnabled());
    EXPECT_TRUE(messung->isEnabled());
}

TEST_F(ProgramTest, TransferThroughTheLoggerWindowBringsNewRunsIntoTheList)
{
    logger_sim::SimConfig config;
    config.serial = 42;
    config.pacing = false;
    config.runs = logger_sim::generateRuns(3, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
    logger_sim::SimulatorThread sim(config);
    // The simulator's device is the only serial port the machine lists.
    const QString machineConfig = dir.filePath(QStringLiteral("machine.conf"));
    {
        QFile file(machineConfig);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\\Device\\Serial0=" + sim.deviceName().toUtf8() + '\n');
    }
    qputenv(platform::kMachineConfigVariable, machineConfig.toUtf8());
    app.settings.IniOption.Seriell = QStringLiteral("COM0");

    TfrmPelmoraDaten &w = start();
    logger::TfrmLogger &loggerWindow = windows->frmLogger();
    logger_test::waitForSimulatorReplies(loggerWindow.logic(), [&sim] { return &sim; });
    QSignalSpy ended(&loggerWindow.logic().transfer(), &logger::RunTransfer::transferEnded);
    bool read = false;
    QElapsedTimer clock;
    clock.start();
    whenModalShown([&](QWidget *modal) {
        auto *lesen = modal->findChild<QPushButton *>(QStringLiteral("btnLesen"));
        auto *close = modal->findChild<QPushButton *>(QStringLiteral("btnClose"));
        if (!read && lesen->isEnabled()) {
            read = true;
            lesen->click();
            return;
        }
        if ((read && !ended.isEmpty()) || clock.elapsed() > kWaitMs)
            if (close->isEnabled())
                close->click();
    });
    QTest::mouseClick(w.button(QStringLiteral("btnVerbinden")), Qt::LeftButton);
    ASSERT_TRUE(read) << "the logger was not found";
    ASSERT_EQ(ended.size(), 1);

    EXPECT_EQ(count(), kRuns + 3);
    EXPECT_EQ(count(QStringLiteral(" WHERE LoggerID = 42")), 3);
    EXPECT_TRUE(app.UpdatesEnabled);
    // The new runs stand in the open list and are counted.
    EXPECT_EQ(grid().model()->rowCount(), kRuns + 3);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 3, 3), QString::number(kRuns + 3));
    int fromLogger = 0;
    for (int row = 0; row < list().QueryLogger.recordCount(); ++row) {
        const platform::db::RowScope scope(list().QueryLogger, row);
        fromLogger += list().QueryLogger.field(fld::LoggerID).asInteger() == 42 ? 1 : 0;
    }
    EXPECT_EQ(fromLogger, 3);
    // The list stands on its first row and the chart draws it.
    EXPECT_EQ(list().QueryLogger.recNo(), 0);
    EXPECT_EQ(chartRecord(), currentName());
    EXPECT_TRUE(grid().view()->updatesEnabled());
    // The list has the focus again.
    ASSERT_NE(w.focusWidget(), nullptr);
    EXPECT_TRUE(w.LoggerGrid()->isAncestorOf(w.focusWidget()));
}

// Clicks one button of the exchange window opened from the main window and closes the window
// once it is idle again; answers whether the export buttons were enabled.
bool runInExchangeWindow(TfrmPelmoraDaten &w, const char *buttonName)
{
    bool clicked = false, enabled = false;
    whenModalShown([&, buttonName](QWidget *modal) {
        auto *exchange = qobject_cast<TfrmImExport *>(modal);
        if (!exchange)
            return;
        if (!clicked) {
            clicked = true;
            enabled = exchange->btnCSVExport()->isEnabled() && exchange->btnXLSExport()->isEnabled();
            modal->findChild<QPushButton *>(QLatin1String(buttonName))->click();
            return;
        }
        if (!exchange->busy())
            exchange->btnClose()->click();
    });
    QTest::mouseClick(w.button(QStringLiteral("btnImExport")), Qt::LeftButton);
    EXPECT_TRUE(clicked);
    return enabled;
}

TEST_F(ProgramTest, ExchangeExportFromOneInstallationImportsIntoAnother)
{
    const QString exchangeFile = dir.filePath(QStringLiteral("backup.abs"));
    QList<workspace::FileDialogRequest> requests;
    const auto answer = [&](QWidget *, const workspace::FileDialogRequest &r) {
        requests << r;
        return exchangeFile;
    };

    // Export the list narrowed by a filter: W000 to W009.
    {
        TfrmPelmoraDaten &w = start();
        windows->frmImExport().setFileDialogs(answer);
        QLineEdit *edit = grid().filterEdit(colBezeichner);
        QTest::keyClicks(edit, QStringLiteral("W00*"));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid().model()->rowCount() == 10; }, kWaitMs));
        runInExchangeWindow(w, "btnABSExport");
        ASSERT_TRUE(QFile::exists(exchangeFile));
        // The list is given back as it was.
        EXPECT_EQ(grid().model()->rowCount(), 10);
        EXPECT_TRUE(grid().view()->updatesEnabled());
        EXPECT_TRUE(app.UpdatesEnabled);
        w.close();
        windows.reset();
    }

    // Another installation with five later runs imports the ten.
    QTemporaryDir other;
    AppState second;
    installWithRuns(second, other.path(), 5, 100);
    TfrmPelmoraDaten &w = start(second);
    windows->frmImExport().setFileDialogs(answer);
    EXPECT_EQ(grid().model()->rowCount(), 5);
    runInExchangeWindow(w, "btnABSImport");
    EXPECT_EQ(windows->frmImExport().labRecords()->text(), QStringLiteral("10 : 10"));
    EXPECT_EQ(second.database.LoggerBase().scalar(QStringLiteral("SELECT COUNT(*) FROM Logger")).toInt(), 15);
    // Recounted and reopened: every run is listed, newest first, and the chart draws the first.
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 3, 3), QStringLiteral("15"));
    EXPECT_EQ(grid().model()->rowCount(), 15);
    EXPECT_EQ(rowName(0), runName(104));
    EXPECT_EQ(rowName(14), runName(0));
    EXPECT_EQ(chartRecord(), currentName());
    EXPECT_TRUE(second.UpdatesEnabled);
    EXPECT_FALSE(requests.isEmpty());
    w.close();
    windows.reset();
}

// Each print command of the main window prints through the report projects into a PDF.
TEST_F(ProgramTest, PrintCommandsPrintListAndChart)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    TfrmPelmoraDaten &w = start();
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    w.printing().RvSystem().setAllowSetup(false);
    w.printing().RvSystem().setPdfOutput(pdf);
    // Three rows marked with Ctrl (a plain click leaves no row marked): the list print has
    // something to print.
    clickCell(0, 4, Qt::ControlModifier);
    clickCell(1, 4, Qt::ControlModifier);
    clickCell(3, 4, Qt::ControlModifier);
    ASSERT_EQ(list().markedKeys().size(), 3);
    ASSERT_TRUE(w.button(QStringLiteral("btnGridPrint"))->isEnabled());

    const struct {
        const char *command;
        bool question; // the list print asks before printing
        QStringList names, absent;
    } cases[] = {
        {"btnGridPrint", true, {runName(239), runName(238), runName(236)}, {runName(237)}},
        {"mnuGridPrint", true, {runName(239), runName(238), runName(236)}, {runName(237)}},
        {"btnChartPrint", false, {runName(236)}, {runName(239)}},
        {"mnuChartPrint", false, {runName(236)}, {runName(239)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        QFile::remove(pdf);
        bool asked = false;
        if (c.question)
            whenModalShown([&](QWidget *modal) {
                asked = true;
                modal->findChild<QPushButton *>(QStringLiteral("btnJa"))->click();
            });
        const QString name = QLatin1String(c.command);
        if (name.startsWith(QLatin1String("btn")))
            QTest::mouseClick(w.button(name), Qt::LeftButton);
        else
            w.menuItem(name)->trigger();
        EXPECT_EQ(asked, c.question);
        ASSERT_TRUE(QFile::exists(pdf));
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(kWaitMs));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString &n : c.names)
            EXPECT_TRUE(text.contains(n)) << n.toStdString();
        for (const QString &n : c.absent)
            EXPECT_FALSE(text.contains(n)) << n.toStdString();
        // The list is given back: marks, cursor and the chart's record unchanged.
        EXPECT_EQ(list().markedKeys().size(), 3);
        EXPECT_EQ(currentName(), runName(236));
        EXPECT_EQ(chartRecord(), runName(236));
        EXPECT_TRUE(app.UpdatesEnabled);
        EXPECT_TRUE(grid().view()->updatesEnabled());
    }
    EXPECT_FALSE(QFile::exists(log));
}

// --- Commands on the marked rows, bulk edit, options and exports through the main window ----

// Answers the first question window shown with "Ja" or "Nein"; reports whether it was asked.
struct Answer {
    bool asked = false;
    QString question;
};
void answerQuestion(Answer &answer, bool yes)
{
    whenModalShown([&answer, yes](QWidget *modal) {
        auto *ask = qobject_cast<TfrmNachfrage *>(modal);
        if (!ask || answer.asked)
            return;
        answer.asked = true;
        answer.question = ask->labNachfrage()->text();
        (yes ? ask->btnJa() : ask->btnNein())->click();
    });
}

// When the bulk-edit window shows, types the comment and applies it; `applied` tells it did.
void applyCommentWhenEditShown(bool &applied, const QString &comment)
{
    whenModalShown([&applied, comment](QWidget *modal) {
        auto *edit = qobject_cast<TfrmEditieren *>(modal);
        if (!edit || applied)
            return;
        applied = true;
        QTest::keyClicks(edit->edtKommentar(), comment);
        edit->btnUebernahme()->click();
    });
}

QString fieldText(DataSet &ds, int i)
{
    platform::db::Field f = ds.fieldAt(i);
    if (f.isNull())
        return f.name() + QStringLiteral("=<null>");
    if (f.name() == fld::Messwerte)
        return f.name() + QLatin1Char('=') + QString::fromLatin1(f.asBytes().toHex());
    return f.name() + QLatin1Char('=') + f.asString();
}

// The stored fields of a record, read by its designation, as "name=value" texts.
QStringList storedRecord(AppState &app, const QString &name)
{
    DataSet ds(app.database.LoggerBase());
    ds.setSql(QStringLiteral("SELECT * FROM Logger WHERE Bezeichner = '%1'").arg(name));
    ds.open();
    QStringList values;
    if (!ds.isEmpty())
        for (int i = 0; i < ds.fieldCount(); ++i)
            values << fieldText(ds, i);
    ds.close();
    return values;
}

// The fields of a stored record after a fresh evaluation with the program's present flags and
// settings (not posted), as "name=value" texts.
QStringList evaluatedRecord(AppState &app, const QString &name)
{
    DataSet ds(app.database.LoggerBase());
    ds.setSql(QStringLiteral("SELECT * FROM Logger WHERE Bezeichner = '%1'").arg(name));
    ds.open();
    QStringList values;
    if (!ds.isEmpty()) {
        // The curve is what the evaluation reads, not what it writes: taken as stored.
        int curve = 0;
        while (curve < ds.fieldCount() && ds.fieldAt(curve).name() != fld::Messwerte)
            ++curve;
        const QString stored = curve < ds.fieldCount() ? fieldText(ds, curve) : QString();
        ds.edit();
        app.EvaluateRun(ds);
        for (int i = 0; i < ds.fieldCount(); ++i)
            values << (i == curve ? stored : fieldText(ds, i));
        ds.cancel();
    }
    ds.close();
    return values;
}

int selectedGridRows(LoggerGrid &grid)
{
    return int(grid.view()->selectionModel()->selectedRows().size());
}

TEST_F(ProgramTest, DeletingMarkedRowsAsksAndListCountsAndFileAgree)
{
    TfrmPelmoraDaten &w = start();
    // Comparison curves on rows 2 and 4; rows 0 and 2 are then marked with Ctrl.
    clickCell(2, colKurve);
    clickCell(4, colKurve);
    ASSERT_EQ(logic().comparisons().size(), 2u);
    clickCell(0, 4, Qt::ControlModifier);
    clickCell(2, 4, Qt::ControlModifier);
    ASSERT_EQ(list().markedKeys().size(), 2);
    ASSERT_TRUE(w.button(QStringLiteral("btnDelete"))->isEnabled());
    ASSERT_TRUE(w.menuItem(QStringLiteral("mnuDelete"))->isEnabled());
    const QString gone1 = runName(kRuns - 1), gone2 = runName(kRuns - 3), kept = runName(kRuns - 5);
    const int deleteCount = app.settings.IniOption.DeleteCount;

    // "Nein" leaves everything as it was; "Ja" deletes the two, through button and menu alike.
    const struct {
        const char *command;
        bool yes;
        int total;
    } cases[] = {
        {"btnDelete", false, kRuns},
        {"mnuDelete", false, kRuns},
        {"btnDelete", true, kRuns - 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.yes ? " yes" : " no"));
        Answer answer;
        answerQuestion(answer, c.yes);
        const QString name = QLatin1String(c.command);
        if (name.startsWith(QLatin1String("btn")))
            QTest::mouseClick(w.button(name), Qt::LeftButton);
        else
            w.menuItem(name)->trigger();
        EXPECT_TRUE(answer.asked);
        EXPECT_EQ(answer.question, QStringLiteral("Markierte Datensätze löschen?"));
        EXPECT_EQ(count(), c.total);
        EXPECT_EQ(grid().model()->rowCount(), c.total);
        EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 1, 1), QString::number(c.total));
        EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 3, 3), QString::number(c.total));
        EXPECT_FALSE(app.DeletingRecords);
        EXPECT_TRUE(app.UpdatesEnabled);
        EXPECT_TRUE(w.LoggerGrid()->updatesEnabled());
    }
    EXPECT_EQ(count(QStringLiteral(" WHERE Bezeichner IN ('%1', '%2')").arg(gone1, gone2)), 0);
    EXPECT_EQ(count(QStringLiteral(" WHERE Bezeichner = '%1'").arg(kept)), 1);
    EXPECT_EQ(app.settings.IniOption.DeleteCount, deleteCount + 2);
    // The list holds no deleted row; the marks went with them and the grid shows none.
    for (int row = 0; row < list().QueryLogger.recordCount(); ++row)
        EXPECT_NE(rowName(row), gone1) << row;
    EXPECT_EQ(list().markedKeys().size(), 0);
    EXPECT_EQ(selectedGridRows(grid()), 0);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 0, 0), QStringLiteral("0"));
    EXPECT_FALSE(w.button(QStringLiteral("btnDelete"))->isEnabled());
    // The deleted row's comparison curve went, the other stays and is counted in the footer.
    ASSERT_EQ(logic().comparisons().size(), 1u);
    EXPECT_EQ(grid().curveCount(), 1);
    EXPECT_EQ(count(QStringLiteral(" WHERE DiaMarke <> 0")), 1);
    EXPECT_EQ(count(QStringLiteral(" WHERE DiaMarke <> 0 AND Bezeichner = '%1'").arg(kept)), 1);
    // The chart draws the row the list stands on; the list has the focus.
    EXPECT_EQ(chartRecord(), currentName());
    ASSERT_NE(w.focusWidget(), nullptr);
    EXPECT_TRUE(w.LoggerGrid()->isAncestorOf(w.focusWidget()));
    EXPECT_FALSE(QFile::exists(log)) << "no error message";
    screenshot(QStringLiteral("pelmora_main_after_delete_de.png"));
    w.Dispatcher().setActiveLanguage(3);
    screenshot(QStringLiteral("pelmora_main_after_delete_ro.png"));
}

TEST_F(ProgramTest, DeletingTheLastComparisonCurveFreesTheDateLimit)
{
    TfrmPelmoraDaten &w = start();
    clickCell(3, colKurve);
    ASSERT_FALSE(w.boxAnfDatum()->isEnabled());
    clickCell(3, 4, Qt::ControlModifier);
    ASSERT_EQ(list().markedKeys().size(), 1);
    Answer answer;
    answerQuestion(answer, true);
    w.menuItem(QStringLiteral("mnuDelete"))->trigger();
    EXPECT_EQ(answer.question, QStringLiteral("Markierten Datensatz löschen?"));
    EXPECT_EQ(count(), kRuns - 1);
    EXPECT_TRUE(logic().comparisons().empty());
    EXPECT_EQ(grid().curveCount(), 0);
    EXPECT_TRUE(w.boxAnfDatum()->isEnabled());
}

TEST_F(ProgramTest, RefusedDeletionKeepsWhatWentReportsOnceAndLeavesTheProgramUsable)
{
    // The file refuses to delete W237.
    ASSERT_EQ(app.openDatabase(), StartupState::Normal);
    app.database.LoggerBase().exec(QStringLiteral(
        "CREATE TRIGGER keep_w237 BEFORE DELETE ON Logger WHEN old.Bezeichner = 'W237' "
        "BEGIN SELECT RAISE(ABORT, 'W237 is locked'); END"));
    app.database.LoggerBase().close();
    TfrmPelmoraDaten &w = start();
    const int deleteCount = app.settings.IniOption.DeleteCount;
    for (int row : {0, 2, 4})
        clickCell(row, 4, Qt::ControlModifier);
    ASSERT_EQ(list().markedKeys().size(), 3);
    Answer answer;
    answerQuestion(answer, true);
    QTest::mouseClick(w.button(QStringLiteral("btnDelete")), Qt::LeftButton);
    ASSERT_TRUE(answer.asked);

    // Last listed first: W235 went, W237 refused, W239 was not reached.
    EXPECT_EQ(count(), kRuns - 1);
    EXPECT_EQ(count(QStringLiteral(" WHERE Bezeichner = 'W235'")), 0);
    EXPECT_EQ(count(QStringLiteral(" WHERE Bezeichner IN ('W237', 'W239')")), 2);
    EXPECT_EQ(app.settings.IniOption.DeleteCount, deleteCount + 1);
    EXPECT_EQ(grid().model()->rowCount(), kRuns - 1);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 1, 1), QString::number(kRuns - 1));
    EXPECT_FALSE(app.DeletingRecords);
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_FALSE(windows->frmDelete().isVisible());
    EXPECT_TRUE(w.LoggerGrid()->updatesEnabled());
    // One message naming the reason.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString messages = QString::fromUtf8(file.readAll());
    EXPECT_EQ(messages.count(QStringLiteral("W237 is locked")), 1) << messages.toStdString();
    // The marks that stayed are shown, and the commands work on.
    EXPECT_EQ(list().markedKeys().size(), selectedGridRows(grid()));
    EXPECT_TRUE(w.button(QStringLiteral("btnOptionen"))->isEnabled());
    EXPECT_EQ(chartRecord(), currentName());
}

TEST_F(ProgramTest, MarkAllMarksTheListedRowsOnlyAndTheGridShowsThem)
{
    TfrmPelmoraDaten &w = start();
    // A date limit and a filter narrow the list: only the rows listed under both are marked.
    QComboBox *box = w.boxAnfDatum();
    ASSERT_GE(box->count(), 2);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    const int dated = grid().model()->rowCount();
    ASSERT_LT(dated, kRuns);
    QLineEdit *edit = grid().filterEdit(colBezeichner);
    QTest::keyClicks(edit, QStringLiteral("W2*"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.button(QStringLiteral("btnFilter"))->isEnabled(); }, kWaitMs));
    const int listed = grid().model()->rowCount();
    ASSERT_GT(listed, 0);
    ASSERT_LT(listed, dated);
    // One row was marked by hand; mark-all adds the rest of the listed ones.
    clickCell(listed - 1, 4, Qt::ControlModifier);

    w.menuItem(QStringLiteral("mnuMarkieren"))->trigger();
    EXPECT_EQ(list().markedKeys().size(), listed);
    for (int row = 0; row < listed; ++row)
        EXPECT_TRUE(rowName(row).startsWith(QLatin1String("W2"))) << row;
    EXPECT_EQ(selectedGridRows(grid()), listed);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 0, 0), QString::number(listed));
    for (const char *name : {"btnDelete", "btnEditieren", "btnGridPrint"})
        EXPECT_TRUE(w.button(QLatin1String(name))->isEnabled()) << name;
    for (const char *name : {"mnuDelete", "mnuKopieren", "mnuEditieren"})
        EXPECT_TRUE(w.menuItem(QLatin1String(name))->isEnabled()) << name;
    // The list stands on its first row and the chart draws it.
    EXPECT_EQ(list().QueryLogger.recNo(), 0);
    EXPECT_EQ(chartRecord(), rowName(0));
    // Rows outside the list are not marked in the file.
    EXPECT_EQ(list().markedKeys().size(), listed);
}

TEST_F(ProgramTest, CopyPutsTheMarkedRowsOnTheClipboardInTheActiveLanguage)
{
    TfrmPelmoraDaten &w = start();
    clickCell(3, 4, Qt::ControlModifier);
    clickCell(1, 4, Qt::ControlModifier);
    ASSERT_EQ(list().markedKeys().size(), 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("old contents"));

    const struct {
        int language;
        QString firstTitle;
    } cases[] = {{1, QStringLiteral("Bezeichner")}, {2, QStringLiteral("Identifier")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        w.Dispatcher().setActiveLanguage(c.language);
        w.menuItem(QStringLiteral("mnuKopieren"))->trigger();
        const QString text = QGuiApplication::clipboard()->text();
        QStringList lines = text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 4) << text.toStdString(); // header, two rows, empty after the last CR LF
        EXPECT_TRUE(lines[3].isEmpty());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(lines[i].endsWith(QLatin1Char('\t'))) << i;
        const QStringList header = lines[0].split(QLatin1Char('\t'));
        EXPECT_EQ(header[0], c.firstTitle);
        // In list order, with the texts the list shows.
        EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 0, 0), runName(kRuns - 2));
        EXPECT_EQ(lines[2].section(QLatin1Char('\t'), 0, 0), runName(kRuns - 4));
        EXPECT_EQ(lines[1].count(QLatin1Char('\t')), lines[0].count(QLatin1Char('\t')));
        EXPECT_EQ(lines[1].split(QLatin1Char('\t'))[int(colMaxwert) - int(colBezeichner)], list().cellText(1, colMaxwert));
        // The cursor ends on the last row copied.
        EXPECT_EQ(currentName(), runName(kRuns - 4));
    }
    EXPECT_TRUE(app.UpdatesEnabled);
}

TEST_F(ProgramTest, BulkEditOfTheCommentWritesTheMarkedRecordsAsAnEvaluationWould)
{
    TfrmPelmoraDaten &w = start();
    clickCell(0, 4, Qt::ControlModifier);
    clickCell(2, 4, Qt::ControlModifier);
    ASSERT_TRUE(w.button(QStringLiteral("btnEditieren"))->isEnabled());
    const QString untouched = runName(kRuns - 2);
    const QStringList untouchedBefore = storedRecord(app, untouched);

    bool applied = false;
    whenModalShown([&](QWidget *modal) {
        auto *edit = qobject_cast<TfrmEditieren *>(modal);
        if (!edit || applied)
            return;
        applied = true;
        QTest::keyClicks(edit->edtKommentar(), QStringLiteral("  Weiche 12 gepr"));
        QTest::sendKeyEvent(QTest::Click, edit->edtKommentar(), Qt::Key_Udiaeresis, QStringLiteral("ü"), Qt::NoModifier);
        QTest::keyClicks(edit->edtKommentar(), QStringLiteral("ft "));
        EXPECT_TRUE(edit->btnUebernahme()->isEnabled());
        if (edit->btnUebernahme()->isEnabled()) {
            EXPECT_TRUE(edit->grab().save(screenshotPath(QStringLiteral("pelmora_bulk_edit_de.png"))));
            windows->frmPelmoraDaten().Dispatcher().setActiveLanguage(3);
            QCoreApplication::processEvents();
            EXPECT_TRUE(edit->grab().save(screenshotPath(QStringLiteral("pelmora_bulk_edit_ro.png"))));
            edit->btnUebernahme()->click();
        } else {
            edit->btnAbbrechen()->click();
        }
    });
    QTest::mouseClick(w.button(QStringLiteral("btnEditieren")), Qt::LeftButton);
    ASSERT_TRUE(applied);
    EXPECT_FALSE(windows->frmEditieren().isVisible());

    for (const QString &name : {runName(kRuns - 1), runName(kRuns - 3)}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(app.database.LoggerBase()
                      .scalar(QStringLiteral("SELECT Kommentar FROM Logger WHERE Bezeichner = ?"), {name})
                      .toString(),
                  QStringLiteral("Weiche 12 geprüft"));
        EXPECT_EQ(storedRecord(app, name).join(QLatin1Char('\n')).toStdString(),
                  evaluatedRecord(app, name).join(QLatin1Char('\n')).toStdString());
    }
    EXPECT_EQ(storedRecord(app, untouched), untouchedBefore) << untouched.toStdString();
    // The list shows the new comments, the marks stay and the program is usable again.
    EXPECT_EQ(list().markedKeys().size(), 2);
    EXPECT_EQ(selectedGridRows(grid()), 2);
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_TRUE(w.button(QStringLiteral("btnEditieren"))->isEnabled());
    EXPECT_EQ(chartRecord(), currentName());
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(ProgramTest, OptionsWindowChangesReachEvaluationCaptionAndLanguage)
{
    TfrmPelmoraDaten &w = start();
    TfrmOptionen &options = windows->frmOptionen();
    ASSERT_FALSE(app.MessartFlags[0].Festhaltung);
    bool done = false, hintsBefore = false, hintsAfter = true;
    QStringList captions;
    whenModalShown([&](QWidget *modal) {
        if (modal != &options || done)
            return;
        done = true;
        // The company line retitles the main window at every keystroke.
        options.pageOptionen()->setCurrentWidget(options.page(options::OptionsLogic::tabBetreiber));
        options.ediFirma()->clear();
        for (const QString &key : {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("u")}) {
            QTest::keyClicks(options.ediFirma(), key);
            captions << w.windowTitle();
        }
        EXPECT_TRUE(options.grab().save(screenshotPath(QStringLiteral("pelmora_options_de.png"))));
        // Hints off: the main window's controls show none from now on.
        options.pageOptionen()->setCurrentWidget(options.page(options::OptionsLogic::tabVorgaben));
        QCoreApplication::processEvents();
        hintsBefore = w.hintsShown();
        options.chkToolTips()->click();
        hintsAfter = w.hintsShown();
        // "F" of type 0 (Stellkraft) is switched on in the measurement-type grid.
        options.pageOptionen()->setCurrentWidget(options.page(options::OptionsLogic::tabMessarten));
        QCoreApplication::processEvents();
        options::MasterDataModel *model = options.messartModel();
        model->setData(model->index(0, 3), Qt::Checked, Qt::CheckStateRole);
        EXPECT_TRUE(options.grab().save(screenshotPath(QStringLiteral("pelmora_options_messart_de.png"))));
        // The language box switches the whole program.
        options.pageOptionen()->setCurrentWidget(options.page(options::OptionsLogic::tabSprache));
        options.comboSprache()->setCurrentIndex(2);
        emit options.comboSprache()->activated(2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(options.grab().save(screenshotPath(QStringLiteral("pelmora_options_ro.png"))));
        options.pageOptionen()->setCurrentWidget(options.page(options::OptionsLogic::tabMessarten));
        QCoreApplication::processEvents();
        EXPECT_TRUE(options.grab().save(screenshotPath(QStringLiteral("pelmora_options_messart_ro.png"))));
        options.btnClose()->click();
    });
    QTest::mouseClick(w.button(QStringLiteral("btnOptionen")), Qt::LeftButton);
    ASSERT_TRUE(done);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Pelmora: B"), QStringLiteral("Pelmora: Ba"),
                                     QStringLiteral("Pelmora: Bau")}));
    EXPECT_EQ(app.settings.IniOption.Firma, QStringLiteral("Bau"));
    EXPECT_TRUE(hintsBefore);
    EXPECT_FALSE(hintsAfter);
    EXPECT_FALSE(w.hintsShown());
    EXPECT_FALSE(app.settings.IniOption.ToolTips);

    // The main window speaks Romanian: buttons, menus and the list's titles.
    EXPECT_EQ(w.Dispatcher().activeLanguage(), 3);
    EXPECT_EQ(w.button(QStringLiteral("btnOptionen"))->text(), QStringLiteral("Optiuni"));
    EXPECT_EQ(w.menuItem(QStringLiteral("mnuKopieren"))->text(), QStringLiteral("Copiere set date"));
    EXPECT_EQ(grid().model()->headerData(colBezeichner, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Identificator"));
    EXPECT_EQ(w.helpFile(), QStringLiteral("Pelmora_rom.html"));

    // The flag is stored and loaded; the next evaluation of a type-0 run treats it as a
    // holding force: no mean or residual force, the throwing time is the whole run.
    EXPECT_EQ(app.database.LoggerBase()
                  .scalar(QStringLiteral("SELECT Festhaltung FROM Messart WHERE Messart = '0'"))
                  .toBool(),
              true);
    EXPECT_TRUE(app.MessartFlags[0].Festhaltung);
    clickCell(2, 4, Qt::ControlModifier);
    const QString name = currentName();
    ASSERT_EQ(name, runName(kRuns - 3));
    const auto stored = [&](const QString &field) {
        return app.database.LoggerBase().scalar(QStringLiteral("SELECT %1 FROM Logger WHERE Bezeichner = ?").arg(field),
                                                {name});
    };
    // Evaluated as a throwing force before.
    ASSERT_FALSE(stored(fld::Restwert).isNull());
    ASSERT_NE(stored(fld::Stellzeit).toDouble(), stored(fld::Dauer).toDouble());
    bool applied = false;
    applyCommentWhenEditShown(applied, QStringLiteral("neu"));
    w.menuItem(QStringLiteral("mnuEditieren"))->trigger();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(stored(fld::Restwert).isNull());
    EXPECT_TRUE(stored(fld::Mittelwert).isNull());
    EXPECT_EQ(stored(fld::Stellzeit).toDouble(), stored(fld::Dauer).toDouble());
    EXPECT_EQ(storedRecord(app, name).join(QLatin1Char('\n')).toStdString(),
                  evaluatedRecord(app, name).join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(ProgramTest, CsvAndWorksheetExportsThroughTheExchangeWindowWriteTheListedRows)
{
    TfrmPelmoraDaten &w = start();
    QString target;
    windows->frmImExport().setFileDialogs([&](QWidget *, const FileDialogRequest &r) {
        EXPECT_TRUE(r.save);
        target = dir.filePath(QStringLiteral("liste.") + r.defaultSuffix);
        return target;
    });
    QLineEdit *edit = grid().filterEdit(colBezeichner);
    QTest::keyClicks(edit, QStringLiteral("W01*"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().model()->rowCount() == 10; }, kWaitMs));
    // The rows in list order, W019 newest first.
    QStringList expected;
    for (int i = 19; i >= 10; --i)
        expected << runName(i);

    // CSV: one line per listed row after the header, the curve's samples at the end.
    EXPECT_TRUE(runInExchangeWindow(w, "btnCSVExport")) << "export buttons enabled with a non-empty list";
    ASSERT_TRUE(target.endsWith(QLatin1String(".csv")));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_EQ(lines.size(), 12); // header, ten rows, nothing after the last CR LF
        EXPECT_TRUE(lines.last().isEmpty());
        EXPECT_TRUE(lines[0].startsWith("Bezeichner;"));
        EXPECT_TRUE(lines[0].endsWith("Messwerte;\r"));
        QStringList names;
        for (int i = 1; i <= 10; ++i) {
            EXPECT_TRUE(lines[i].endsWith(" \r")) << i; // samples each followed by a blank
            names << QString::fromLatin1(lines[i].left(lines[i].indexOf(';')));
        }
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(grid().model()->rowCount(), 10);
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_TRUE(grid().view()->updatesEnabled());

    // Worksheet: the workbook when the spreadsheet layer connects, else the own .xls file.
    target.clear();
    EXPECT_TRUE(runInExchangeWindow(w, "btnXLSExport"));
    ASSERT_FALSE(target.isEmpty());
    QFile sheet(target);
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QByteArray bytes = sheet.readAll();
    if (target.endsWith(QLatin1String(".xlsx"))) {
        EXPECT_TRUE(bytes.startsWith("PK"));
        if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), target});
            ASSERT_TRUE(unzip.waitForFinished(kWaitMs));
            const QByteArray xml = unzip.readAllStandardOutput();
            for (const QString &n : expected)
                EXPECT_TRUE(xml.contains(n.toLatin1())) << n.toStdString();
            EXPECT_FALSE(xml.contains(runName(20).toLatin1()));
        }
    } else {
        ASSERT_TRUE(target.endsWith(QLatin1String(".xls")));
        EXPECT_TRUE(bytes.startsWith(QByteArray("\x09\x08", 2)));
        for (const QString &n : expected)
            EXPECT_TRUE(bytes.contains(n.toLatin1())) << n.toStdString();
        EXPECT_FALSE(bytes.contains(runName(20).toLatin1()));
    }
    EXPECT_EQ(grid().model()->rowCount(), 10);
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_TRUE(grid().view()->updatesEnabled());
    EXPECT_FALSE(QFile::exists(log));
}

// A database with values of every kind (beyond every range, infinite, texts and blobs in number
// fields, a text as key) starts, lists, sorts, filters, draws, compares, prints, exports and ends
// like any other; dates the program cannot show stay empty and leave the date limits alone.
TEST_F(ProgramTest, HostileStoredValuesNeverCrashTheListChartPrintingOrExports)
{
    {
        ASSERT_EQ(app.openDatabase(), StartupState::Normal);
        hostile::addHostileRecords(app.database.LoggerBase(), runName(0));
        app.database.LoggerBase().close();
    }
    int listed = kRuns;
    for (const hostile::HostileRecord &r : hostile::kRecords)
        listed += r.listed ? 1 : 0;

    TfrmPelmoraDaten &w = start();
    EXPECT_EQ(grid().model()->rowCount(), listed);
    EXPECT_EQ(w.labRecords()->text().section(QStringLiteral(" : "), 1, 1).toInt(), listed);
    // The date limits come from the showable dates: quarter starts of 2024 only.
    QComboBox *box = w.boxAnfDatum();
    ASSERT_GE(box->count(), 1);
    EXPECT_LE(box->count(), 3);
    for (int i = 0; i < box->count(); ++i)
        EXPECT_TRUE(box->itemText(i).contains(QStringLiteral("2024"))) << box->itemText(i).toStdString();

    // Every row: its cells and hints, and the chart drawn for it with a bounded number of points.
    auto visitAll = [&] {
        const int rows = grid().model()->rowCount();
        for (int r = 0; r < rows; ++r) {
            clickCell(r, colBezeichner);
            for (int c = 0; c < kListColumnCount; ++c) {
                const QModelIndex index = grid().model()->index(r, c);
                grid().model()->data(index, Qt::DisplayRole);
                grid().model()->data(index, Qt::ToolTipRole);
            }
            EXPECT_LE(chart().plot()->graph(0)->data()->size(), 4 * chart::kMaxCurvePoint);
        }
    };
    visitAll();
    // Dates the program cannot show are empty cells.
    for (int r = 0; r < grid().model()->rowCount(); ++r) {
        const QString name = rowName(r);
        const QString date = grid().model()->data(grid().model()->index(r, colDatum), Qt::DisplayRole).toString();
        if (name == QLatin1String("X01") || name == QLatin1String("X03") || name == QLatin1String("X04")) {
            EXPECT_TRUE(date.isEmpty()) << name.toStdString() << ": " << date.toStdString();
        }
    }

    // Comparison curves of the worst markers (2e7 s first: it sets the curves' offset, then 1e30 s
    // and -2e7 s) and a sound one.
    for (const QString &name : {QStringLiteral("X07"), QStringLiteral("X06"), QStringLiteral("X14"), runName(5)}) {
        int row = -1;
        for (int r = 0; r < grid().model()->rowCount() && row < 0; ++r)
            if (rowName(r) == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        clickCell(row, colKurve);
    }
    EXPECT_EQ(logic().seriesCount(), 5);
    for (int g = 0; g < chart().plot()->graphCount(); ++g)
        EXPECT_LE(chart().plot()->graph(g)->data()->size(), 4 * chart::kMaxCurvePoint);
    QTest::mouseClick(w.button(QStringLiteral("btnUrsprung")), Qt::LeftButton);
    w.menuItem(QStringLiteral("mnuMessung"))->trigger();

    // Printing of the chart with its comparison curves, then of marked rows, hostile ones among
    // them.
    const QString pdf = dir.filePath(QStringLiteral("hostile.pdf"));
    w.printing().RvSystem().setAllowSetup(false);
    w.printing().RvSystem().setPdfOutput(pdf);
    ASSERT_TRUE(w.menuItem(QStringLiteral("mnuChartPrint"))->isEnabled());
    w.menuItem(QStringLiteral("mnuChartPrint"))->trigger();
    EXPECT_TRUE(QFile::exists(pdf));
    QFile::remove(pdf);
    visitAll();
    for (int r = 0; r < 8; ++r)
        clickCell(r, colBezeichner, Qt::ControlModifier);
    whenModalShown([](QWidget *modal) {
        if (auto *yes = modal->findChild<QPushButton *>(QStringLiteral("btnJa")))
            yes->click();
    });
    QTest::mouseClick(w.button(QStringLiteral("btnGridPrint")), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(pdf));
    clickCell(0, colBezeichner);

    // Sorting by every column, and filters on every column.
    QHeaderView *header = grid().view()->horizontalHeader();
    for (int c = colBezeichner; c < kListColumnCount; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int x = header->sectionViewportPosition(c) + header->sectionSize(c) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, FilterHeader::kTitleHeight / 2));
        QCoreApplication::processEvents();
        EXPECT_EQ(grid().model()->rowCount(), listed);
        clickCell(0, colBezeichner);
    }
    for (int c = colBezeichner; c < kListColumnCount; ++c)
        for (const QString &text : {QStringLiteral(">1"), QStringLiteral("<1"), QStringLiteral("*1*")}) {
            QStringList texts(kListColumnCount, QString());
            texts[c] = text;
            list().LoggerGridFilterChanged(texts);
            EXPECT_LE(grid().model()->rowCount(), listed);
        }
    list().FilterLoeschen();
    EXPECT_EQ(grid().model()->rowCount(), listed);

    // Exchange, CSV and worksheet exports of the whole list.
    QString target;
    windows->frmImExport().setFileDialogs([&](QWidget *, const FileDialogRequest &r) {
        target = dir.filePath(QStringLiteral("hostile.") + r.defaultSuffix);
        return target;
    });
    for (const char *button : {"btnABSExport", "btnCSVExport", "btnXLSExport"}) {
        target.clear();
        runInExchangeWindow(w, button);
        EXPECT_TRUE(QFile::exists(target)) << button;
        EXPECT_EQ(grid().model()->rowCount(), listed) << button;
    }
    EXPECT_TRUE(app.UpdatesEnabled);

    // The program ends in order: comparison marks cleared, settings written.
    w.close();
    windows.reset();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/Pelmora.ini"))));
    const QString messages = QString::fromUtf8(readBytes(log));
    EXPECT_FALSE(messages.contains(QLatin1String("critical"))) << messages.toStdString();
}

// Records of hostile values can be edited in bulk and deleted like any other: the bulk edit
// stores or refuses each record whole and reports a refusal once, the deletion takes them all.
TEST_F(ProgramTest, HostileRecordsAreEditedInBulkAndDeleted)
{
    {
        ASSERT_EQ(app.openDatabase(), StartupState::Normal);
        hostile::addHostileRecords(app.database.LoggerBase(), runName(0));
        app.database.LoggerBase().close();
    }
    TfrmPelmoraDaten &w = start();
    const int rows = grid().model()->rowCount();
    int hostileRows = 0;
    for (int r = 0; r < rows; ++r)
        if (!rowName(r).startsWith(u'W')) {
            clickCell(r, colBezeichner, Qt::ControlModifier);
            ++hostileRows;
        }
    ASSERT_EQ(int(list().markedKeys().size()), hostileRows);

    bool applied = false;
    applyCommentWhenEditShown(applied, QStringLiteral("geprueft"));
    QTest::mouseClick(w.button(QStringLiteral("btnEditieren")), Qt::LeftButton);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_EQ(grid().model()->rowCount(), rows);

    Answer answer;
    answerQuestion(answer, true);
    QTest::mouseClick(w.button(QStringLiteral("btnDelete")), Qt::LeftButton);
    EXPECT_TRUE(answer.asked);
    EXPECT_EQ(grid().model()->rowCount(), rows - hostileRows);
    EXPECT_EQ(count(QStringLiteral(" WHERE Bezeichner LIKE 'W%'")), kRuns);
    EXPECT_TRUE(app.UpdatesEnabled);
    w.close();
    windows.reset();
}

// The data folder is shared with another real user, who swaps every private folder the program
// makes there, and in a temporary folder he owns, for a link to a folder of ours the moment it
// is opened. The chart picture, the exchange export, the workbook, the CSV file and the settings
// at the end are written, and an exchange file is imported, through the folders the program made; the
// folder behind the link keeps everything, and what the program made is cleaned up.
TEST_F(ProgramTest, AnotherUserSwappingPrivateFoldersReachesNothingOutside)
{
    SKIP_WITHOUT_OTHER_USER();
    const PrivateFolderHookGuard unhook;
    SharedScene scene;
    OtherUser other;
    QByteArray tempName = QFile::encodeName(QDir::temp().filePath(QStringLiteral("pelmora-othertmp-XXXXXX")));
    ASSERT_TRUE(::mkdtemp(tempName.data()));
    const QString otherTemp = QFile::decodeName(tempName);
    ASSERT_EQ(::chown(tempName.constData(), kOtherUid, kOtherUid), 0);
    ASSERT_EQ(::chmod(tempName.constData(), 0755), 0);
    int swaps = 0;
    scene.swapPrivateFolders(other, true, &swaps, {otherTemp});

    AppState shared;
    installWithRuns(shared, scene.shared(), 20, 500);
    const QString exchangeFile = scene.sharedPath(QStringLiteral("backup.abs"));
    {
        TfrmPelmoraDaten &w = start(shared);
        windows->frmImExport().setFileDialogs([&](QWidget *, const FileDialogRequest &r) {
            return r.defaultSuffix == QLatin1String("abs") ? exchangeFile
                                                            : scene.sharedPath(QStringLiteral("liste.") + r.defaultSuffix);
        });
        EXPECT_TRUE(chart().mnuChartCopyClick());
        EXPECT_FALSE(QApplication::clipboard()->image().isNull());
        runInExchangeWindow(w, "btnABSExport");
        EXPECT_TRUE(QFileInfo(exchangeFile).isFile());
        runInExchangeWindow(w, "btnXLSExport");
        EXPECT_TRUE(QFileInfo(scene.sharedPath(QStringLiteral("liste.xlsx"))).isFile()
                    || QFileInfo(scene.sharedPath(QStringLiteral("liste.xls"))).isFile());
        runInExchangeWindow(w, "btnCSVExport");
        EXPECT_TRUE(QFileInfo(scene.sharedPath(QStringLiteral("liste.csv"))).isFile());
        w.close();
        windows.reset();
    }
    EXPECT_TRUE(QFileInfo(scene.sharedPath(QStringLiteral("Pelmora.ini"))).isFile());
    EXPECT_GE(swaps, 5);

    // The exchange file is copied into a private folder of the temporary folder and read there.
    const int before = swaps;
    qputenv("TMPDIR", tempName);
    {
        TfrmPelmoraDaten &w = start();
        windows->frmImExport().setFileDialogs([&](QWidget *, const FileDialogRequest &) { return exchangeFile; });
        runInExchangeWindow(w, "btnABSImport");
        EXPECT_EQ(windows->frmImExport().labRecords()->text(), QStringLiteral("20 : 20"));
        EXPECT_EQ(count(), kRuns + 20);
        w.close();
        windows.reset();
    }
    qunsetenv("TMPDIR");
    platform::setPrivateFolderHookForTesting({});
    EXPECT_GT(swaps, before);
    EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
    EXPECT_FALSE(QFile::exists(log)) << readBytes(log).toStdString();
    // Every folder the program made is empty wherever the other user moved it.
    for (const QString &folder : {scene.shared(), otherTemp}) {
        const QDir d(folder);
        for (const QString &name : d.entryList({QStringLiteral("*.aside")}, QDir::Dirs | QDir::Hidden))
            EXPECT_TRUE(QDir(d.filePath(name)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                << name.toStdString();
    }
    QDir(otherTemp).removeRecursively();
}

} // namespace

namespace {

// What stands at a name, without following a link.
struct NameKind {
    bool exists = false;
    mode_t type = 0;
    nlink_t links = 0;
};
NameKind nameKind(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, mode_t(st.st_mode & S_IFMT), st.st_nlink};
}

TEST_F(ProgramTest, ASettingsFileThatIsNotReadIsToldOnceAndReplacedAtClose)
{
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString ini = data + QStringLiteral("/Pelmora.ini");
    const QString machineConfig = dir.filePath(QStringLiteral("machine.conf"));
    install::writeMachineConfig(machineConfig, data);
    qputenv(platform::kMachineConfigVariable, machineConfig.toUtf8());
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("fremd.ini"));
    const QByteArray foreign("[Betreiber]\r\nFirma=Fremd\r\n");
    writeBytes(target, foreign);
    const QString fifo = elsewhere.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const char *const link = "der Name ist ein Verweis (Link) auf eine andere Datei";
    const char *const notRegular = "keine gewöhnliche Datei, sondern ein Ordner, eine Pipe oder ein Gerät";
    struct Case {
        const char *name;
        std::function<void()> put;
        const char *reason;
        bool replaced; // a folder cannot be replaced by a file: its write fails at close
    };
    const Case cases[] = {
        {"larger than 16 MB",
         [&] {
             QFile f(ini);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(foreign);
             ASSERT_TRUE(f.resize(platform::IniFile::kMaxFileSize + 1)); // sparse
         },
         "die Datei ist größer als 16 MB", true},
        {"link to a file", [&] { ASSERT_TRUE(QFile::link(target, ini)); }, link, true},
        {"link to a pipe", [&] { ASSERT_TRUE(QFile::link(fifo, ini)); }, link, true},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0); }, notRegular, true},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(ini + QStringLiteral("/inner"))); }, notRegular, false},
        {"hard link to a file",
         [&] { ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(ini).constData()), 0); },
         "die Datei hat mehr als einen Namen (harter Link)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (nameKind(ini).type == S_IFDIR)
            QDir(ini).removeRecursively();
        else
            QFile::remove(ini);
        c.put();
        QFile::remove(log);

        AppState state;
        state.settings = loadSettings(QStringLiteral(PELMORA_BINARY_DIR "/apps/pelmora"));
        EXPECT_EQ(state.settings.IniOption.Firma, QStringLiteral("Zelvo Industrietechnik GmbH, Quellbrink"));
        TfrmPelmoraDaten &w = start(state);
        const QString told = QStringLiteral("warning\tPelmora-Daten\tDie Einstellungs-Datei \"%1\" wird nicht gelesen: "
                                            "%2. Es gelten die Voreinstellungen.\n")
                                 .arg(ini, QString::fromUtf8(c.reason));
        EXPECT_EQ(readBytes(log).toStdString(), told.toStdString());
        // The program started normally on the defaults.
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.startupFailed());
        EXPECT_EQ(list().QueryLogger.recordCount(), kRuns);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelmora: Zelvo Industrietechnik GmbH, Quellbrink"));
        w.close();
        windows.reset();

        if (c.replaced) {
            EXPECT_EQ(readBytes(log).toStdString(), told.toStdString()); // nothing more to tell
            const NameKind now = nameKind(ini);
            EXPECT_EQ(now.type, mode_t(S_IFREG));
            EXPECT_EQ(now.links, nlink_t(1));
            EXPECT_TRUE(readBytes(ini).startsWith("[Betreiber]\r\nFirma=Zelvo Industrietechnik GmbH, Quellbrink\r\n"));
            EXPECT_LT(readBytes(ini).size(), 1024);
        } else {
            EXPECT_EQ(QString::fromUtf8(readBytes(log)).section(u'\n', 1).toStdString(),
                      (QStringLiteral("critical\tPelmora-Daten\t") + settingsWriteErrorMessage(ini) + u'\n').toStdString());
            EXPECT_TRUE(QDir(ini + QStringLiteral("/inner")).exists());
        }
        // Nothing was written through a link.
        EXPECT_EQ(readBytes(target), foreign);
        EXPECT_EQ(nameKind(fifo).type, mode_t(S_IFIFO));
    }
}

} // namespace
