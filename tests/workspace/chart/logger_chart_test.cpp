// The chart widget on the offscreen platform with a real database: a Shift-drag of marker B
// with the mouse, the chart commands, the chart picture and screenshots of the chart.
#include "chart_fixture.h"
#include "chart_harness.h"
#include "tests/support/message_log.h"
#include "tests/support/screenshots.h"

#include "workspace/chart/chart_logic.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace charttest;
using workspace::chart::storedMarker;
namespace chart = workspace::chart;

namespace {

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    QMouseEvent ev(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &ev);
}

class LoggerChartTest : public testing::Test {
protected:
    void SetUp() override
    {
        db.addRun(QStringLiteral("Weiche 12"), 3, QStringLiteral("A"), QStringLiteral("0"),
                  throwCurve(1000, 180, 520));
        db.addRun(QStringLiteral("Weiche 14"), 2, QStringLiteral("A"), QStringLiteral("0"),
                  throwCurve(900, 120, 480, 4.2f));
        db.addRun(QStringLiteral("Weiche 15"), 1, QStringLiteral("A"), QStringLiteral("1"),
                  throwCurve(1100, 250, 650, 6.0f));
        db.addRun(QStringLiteral("Weiche 17"), 0, QStringLiteral("A"), QStringLiteral("0"),
                  throwCurve(800, 200, 450, 3.5f));
        q = db.openList();
        harness = std::make_unique<ChartHarness>(db.app, *q);
        harness->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.get()));
        harness->list->setCurrentRow(0);
        harness->chart->render(true);
    }

    QCustomPlot *plot() const { return harness->chart->plot(); }
    chart::ChartLogic &logic() const { return harness->chart->logic(); }

    QPoint pointPixel(int point) const
    {
        const int y = plot()->axisRect()->center().y();
        return QPoint(int(std::lround(harness->chart->pixelOfPoint(point))), y);
    }

    void screenshot(const QString &name)
    {
        harness->chart->render(true);
        EXPECT_TRUE(harness->grab().save(screenshotPath(name)));
    }

    ChartDatabase db;
    std::unique_ptr<DataSet> q;
    std::unique_ptr<ChartHarness> harness;
};

TEST_F(LoggerChartTest, ShiftDragOfMarkerBIsStoredAndReevaluated)
{
    ASSERT_EQ(q->field(fld::Bezeichner).asString(), QStringLiteral("Weiche 12"));
    const int A0 = logic().annotations()[chart::MarkeA].point;
    const int B0 = logic().annotations()[chart::MarkeB].point;
    ASSERT_TRUE(logic().annotations()[chart::MarkeB].visible);
    const QPoint atB = pointPixel(B0);
    const QPoint target = pointPixel(B0 + 60);
    QWidget *w = plot();

    sendMouse(w, QEvent::MouseMove, atB, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    ASSERT_TRUE(logic().markerHot());
    EXPECT_EQ(w->cursor().shape(), Qt::SizeHorCursor);
    sendMouse(w, QEvent::MouseButtonPress, atB, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(logic().markerDragging());
    const QCPRange viewBefore = plot()->xAxis->range();
    sendMouse(w, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(plot()->xAxis->range(), viewBefore); // the chart does not pan during a drag
    const int dragged = logic().annotations()[chart::MarkeB].point;
    EXPECT_NEAR(dragged, B0 + 60, 1);
    sendMouse(w, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);

    EXPECT_FALSE(logic().markerDragging());
    const QString name = QStringLiteral("Weiche 12");
    EXPECT_EQ(db.stored(name, fld::Marke_B).toDouble(), storedMarker(dragged));
    EXPECT_EQ(db.stored(name, fld::Marke_A).toDouble(), storedMarker(A0));
    EXPECT_NEAR(db.stored(name, fld::Stellzeit).toDouble(), storedMarker(dragged) - storedMarker(A0), 1e-9);
    EXPECT_EQ(logic().annotations()[chart::MarkeB].point, dragged);
    EXPECT_EQ(q->state(), DataSet::State::Browse);
}

TEST_F(LoggerChartTest, CommandsFollowTheView)
{
    workspace::LoggerChart *c = harness->chart;
    EXPECT_FALSE(c->btnUrsprung()->isEnabled());
    EXPECT_TRUE(c->mnuMessung()->isEnabled());
    c->mnuMessung()->trigger();
    EXPECT_EQ(plot()->xAxis->range().lower, 0.0);
    EXPECT_EQ(plot()->xAxis->range().upper, 999.0);
    EXPECT_TRUE(c->btnUrsprung()->isEnabled());
    EXPECT_FALSE(c->mnuMessung()->isEnabled());
    QTest::mouseClick(c->btnUrsprung(), Qt::LeftButton);
    EXPECT_GT(plot()->xAxis->range().lower, 0.0);
    EXPECT_FALSE(c->btnUrsprung()->isEnabled());

    EXPECT_FALSE(plot()->legend->visible());
    c->mnuDiaLegend()->trigger();
    EXPECT_TRUE(plot()->legend->visible());
    EXPECT_TRUE(c->mnuDiaLegend()->isChecked());

    // Border commands move the splitter between list and chart.
    c->FormResize(harness->height());
    c->mnuDiaMin()->trigger();
    EXPECT_EQ(harness->list->height(), harness->height() / 3 * 2);
    EXPECT_FALSE(c->mnuDiaMin()->isEnabled());
    c->mnuDiaMax()->trigger();
    EXPECT_EQ(harness->list->height(), 150);
    EXPECT_FALSE(c->mnuDiaMax()->isEnabled());
    EXPECT_TRUE(c->mnuDiaMin()->isEnabled());

    // Texts by language.
    c->setLanguage(3);
    EXPECT_EQ(c->mnuMessung()->text(), QStringLiteral("Masuratoare completa"));
    EXPECT_EQ(c->btnUrsprung()->text(), QStringLiteral("Starea initiala"));
    EXPECT_EQ(plot()->yAxis->label(), QStringLiteral("Forta de actionare [kN]"));
    c->setLanguage(7);
    EXPECT_EQ(c->mnuDiaMax()->text(), QStringLiteral("Diagramm auf max. Höhe"));
}

TEST_F(LoggerChartTest, ReadoutFollowsTheMouse)
{
    const int A = logic().annotations()[chart::MarkeA].point;
    sendMouse(plot(), QEvent::MouseMove, pointPixel(A), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    const QString text = harness->chart->labChartValue()->text();
    EXPECT_TRUE(text.contains(QStringLiteral(" kN | "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" mm"))) << text.toStdString();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(harness->chart->panChartTop(), &enter);
    EXPECT_EQ(harness->chart->labChartValue()->text(), QStringLiteral("..|..|.."));
}

TEST_F(LoggerChartTest, ChartPictureGoesToTheClipboard)
{
    const QString path = db.app.settings.DataPath + QStringLiteral("Pelmora.bmp");
    QApplication::clipboard()->clear();
    ASSERT_TRUE(harness->chart->mnuChartCopyClick());
    const QImage image = QApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(630, 495));
    EXPECT_FALSE(QFile::exists(path));

    // The same picture written as a Windows bitmap file.
    ASSERT_TRUE(harness->chart->saveChartBitmap(path));
    const QByteArray head = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.read(26); }();
    ASSERT_EQ(head.size(), 26);
    EXPECT_EQ(head.left(2), QByteArray("BM"));
    qint32 width, height;
    std::memcpy(&width, head.constData() + 18, 4);
    std::memcpy(&height, head.constData() + 22, 4);
    EXPECT_EQ(width, 630);
    EXPECT_EQ(std::abs(height), 495);
    QFile::remove(path);
}

// The picture lies under a fixed name in the shared data folder: a link put there is replaced,
// never written through, by the copy and by printing's picture alike.
TEST_F(LoggerChartTest, ChartPictureReplacesALinkAtItsNameWithoutFollowingIt)
{
    const QString path = db.app.settings.DataPath + QStringLiteral("Pelmora.bmp");
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString created = elsewhere.filePath(QStringLiteral("created"));
    for (const QString &target : {victim, created}) {
        SCOPED_TRACE(target.toStdString());
        const QStringList folderBefore = QDir(db.app.settings.DataPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_TRUE(QFile::link(target, path));
        QApplication::clipboard()->clear();
        ASSERT_TRUE(harness->chart->mnuChartCopyClick());
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(630, 495));
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()); // deleted after the copy

        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(harness->chart->saveChartBitmap(path));
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(QImage(path, "BMP").size() == QSize(630, 495));
        QFile::remove(path);

        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep me"));
        EXPECT_FALSE(QFileInfo::exists(created));
        // No private folder is left behind.
        EXPECT_EQ(QDir(db.app.settings.DataPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  folderBefore);
    }
}

TEST_F(LoggerChartTest, ChartPictureInAMissingFolderIsReported)
{
    QTemporaryDir work;
    MessageLog log;
    db.app.settings.DataPath = work.filePath(QStringLiteral("missing/"));
    EXPECT_FALSE(harness->chart->mnuChartCopyClick());
    ASSERT_TRUE(QFile::exists(log.path()));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("missing/Pelmora.bmp"))) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1); // reported once
}

TEST_F(LoggerChartTest, Screenshots)
{
    screenshot(QStringLiteral("pelmora_chart_force_de.png"));
    harness->chart->setLanguage(3);
    harness->clickCurveColumn(0);
    harness->clickCurveColumn(1);
    harness->clickCurveColumn(2);
    harness->list->setCurrentRow(3);
    ASSERT_EQ(logic().seriesCount(), 4);
    harness->chart->mnuDiaLegendClick();
    for (const chart::ComparisonSeries &s : logic().comparisons())
        EXPECT_TRUE(s.drawn);
    screenshot(QStringLiteral("pelmora_chart_compare_ro.png"));
}

} // namespace

namespace {

TEST_F(LoggerChartTest, PanningStopsAtTheStartAndZoomStopsAtTheWholeRun)
{
    const QCPRange start = plot()->xAxis->range();
    const double width = start.size();
    ASSERT_GT(start.lower, 0.0);
    QWidget *w = plot();
    const QPoint from = pointPixel(int(start.center()));
    // Drag far to the right: the view moves toward the start and stops at point 0.
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    for (int dx = 40; dx <= 600; dx += 40)
        sendMouse(w, QEvent::MouseMove, from + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(plot()->xAxis->range().lower, 0.0);
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().size(), width);
    EXPECT_FALSE(plot()->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_TRUE(harness->chart->btnUrsprung()->isEnabled());
    sendMouse(w, QEvent::MouseButtonRelease, from + QPoint(600, 0), Qt::LeftButton, Qt::NoButton,
              Qt::NoModifier);
    // A partial view: panning and zooming are back.
    EXPECT_TRUE(plot()->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_TRUE(plot()->interactions().testFlag(QCP::iRangeZoom));

    // Zooming far out is cut to the whole run and switches panning and zooming off.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(QPointF(from), w->mapToGlobal(QPointF(from)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    }
    EXPECT_EQ(plot()->xAxis->range().lower, 0.0);
    EXPECT_EQ(plot()->xAxis->range().upper, logic().view().rangeMax);
    EXPECT_EQ(plot()->interactions(), QCP::Interactions());
}

} // namespace

namespace {

TEST_F(LoggerChartTest, AxisLabelsComeFromTheRecordEveryHundredPoints)
{
    plot()->replot();
    const QVector<double> ticks = plot()->xAxis->tickVector();
    const QVector<QString> labels = plot()->xAxis->tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    ASSERT_EQ(ticks.size(), labels.size());
    for (int i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(std::fmod(ticks[i], 100.0), 0.0) << ticks[i];
        EXPECT_EQ(labels[i], logic().labeler().labelAtPoint(int(ticks[i])));
    }
    // Travel labels: 0 mm at marker A's point, Stellweg at marker B's.
    const int A = logic().annotations()[chart::MarkeA].point;
    const int B = logic().annotations()[chart::MarkeB].point;
    EXPECT_EQ(logic().labeler().labelAtPoint(A), QStringLiteral("0"));
    EXPECT_EQ(logic().labeler().labelAtPoint(B), QStringLiteral("160"));
    EXPECT_EQ(plot()->xAxis->label(), QStringLiteral("Weg [mm]"));
}

} // namespace
