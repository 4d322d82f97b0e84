// The chart's logic on a real measurement database: drawing evaluated runs, comparison curves
// and their marks in the records, and the marker drag with its re-evaluation.
#include "chart_fixture.h"

#include "workspace/chart/chart_logic.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace workspace::chart;
using namespace charttest;

namespace {

// The chart drawn at one pixel per point from the left edge of the view.
ChartLogic::Geometry unitGeometry(const ChartLogic &chart)
{
    // With one pixel per point and the left edge at 0, a point's pixel is its offset from
    // rangeFrom; e.g. rangeFrom 100 puts point 150 at pixel 50, the same value xOf gives.
    ChartLogic::Geometry g;
    g.leftEdge = 0;
    g.pixelsPerPoint = 1.0;
    const double from = chart.view().rangeFrom;
    g.pixelOfPoint = [from](int point) { return point - from; };
    return g;
}

float sampleAt(DataSet &q, int i)
{
    // Reads the i-th 4-byte float of the current record's curve; callers keep i below the sample
    // count.
    float v;
    std::memcpy(&v, q.field(fld::Messwerte).asBytes().constData() + i * 4, 4);
    return v;
}

int xOf(const ChartLogic &chart, int point)
{
    return int(point - chart.view().rangeFrom);
}

// Each test gets a fresh database and a ChartLogic on its application state; the hooks count
// updates, keep the last curve count given to the footer and collect error texts.
class ChartLogicTest : public testing::Test {
protected:
    ChartDatabase db;
    ChartLogic chart{db.app};
    int updateCounts = 0;
    int curveFooter = -1;
    QStringList errors;

    void SetUp() override
    {
        chart.hooks.UpdateCounts = [this] { ++updateCounts; };
        chart.hooks.curveFooter = [this](int n) { curveFooter = n; };
        chart.hooks.reportError = [this](const QString &t) { errors << t; };
    }

    void show(DataSet &q, const QString &name)
    {
        ASSERT_TRUE(ChartDatabase::moveTo(q, name));
        chart.QueryLoggerAfterScroll(q);
    }

    // Drags marker 0 (A) or 1 (B) with Shift held to point `to` and drops it.
    void drag(DataSet &q, int marker, int to)
    {
        // Mirrors the mouse path: a Shift hover must first make the marker hot, only then does a
        // left press start a drag, and the release with the data set stores the drop.
        const auto g = unitGeometry(chart);
        const int from = chart.annotations()[size_t(marker)].point;
        chart.LoggerChartMouseMove(true, xOf(chart, from), g, false);
        ASSERT_TRUE(chart.markerHot());
        ASSERT_EQ(chart.hotMarker(), marker);
        chart.LoggerChartMouseDown(Qt::LeftButton, true, xOf(chart, from), false);
        ASSERT_TRUE(chart.markerDragging());
        chart.LoggerChartMouseMove(true, xOf(chart, to), g, false);
        chart.LoggerChartMouseUp(Qt::LeftButton, q);
    }
};

struct DrawCase {
    const char *name;
    const char *sensor;
    QVariant messart;
    std::map<QString, QVariant> extra;
    const char *yTitle;
    const char *xTitle;
    bool secondsLabels;
    bool markersAB;
};

TEST_F(ChartLogicTest, TitlesLabelsAndMarkersByKindOfRun)
{
    // One 800-sample curve serves every run (rise at 150, fall at 450), so only sensor, type and
    // extra fields decide titles, labels and markers.
    const QByteArray curve = throwCurve(800, 150, 450);
    const DrawCase cases[] = {
        {"force", "A", QStringLiteral("0"), {}, "Kraft [kN]", "Weg [mm]", false, true},
        {"sliding", "A", QStringLiteral("1"), {}, "Kraft [kN]", "Zeit [sec]", true, true},
        {"holding", "A", QStringLiteral("2"), {}, "Kraft [kN]", "Zeit [sec]", true, false},
        {"pressure", "E", QVariant(), {}, "Druck [bar]", "Zeit [sec]", true, false},
        {"travel", "G", QStringLiteral("0"), {}, "Weg [mm]", "Zeit [sec]", true, true},
        // Imported records may hold a type that is no digit or Null markers: drawn as unset.
        {"odd_type", "A", QStringLiteral("X"),
         {{fld::Marke_A, 1.5}, {fld::Marke_B, 4.5}}, "Kraft [kN]", "Weg [mm]", false, true},
        {"null_markers", "A", QStringLiteral("0"),
         {{fld::Marke_A, QVariant()}, {fld::Marke_B, QVariant()}}, "Kraft [kN]", "Weg [mm]", false, false},
    };
    // Each run gets its own minute so the list's time order is fixed; odd_type is left
    // unevaluated, so its stored markers are exactly the extra values.
    int minute = 0;
    for (const DrawCase &c : cases)
        db.addRun(QString::fromLatin1(c.name), minute++, QString::fromLatin1(c.sensor), c.messart,
                  curve, c.extra, QString::fromLatin1(c.name) != QLatin1String("odd_type"));
    auto q = db.openList();
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(c.name);
        show(*q, QString::fromLatin1(c.name));
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(chart.yTitle(), QString::fromUtf8(c.yTitle));
        EXPECT_EQ(chart.xTitle(), QString::fromUtf8(c.xTitle));
        EXPECT_EQ(chart.labeler().seconds, c.secondsLabels);
        ASSERT_EQ(chart.series0().size(), 800u);
        // Samples before the rise, in it, on the plateau and the last one show that series 0 holds
        // the stored samples unchanged for these sensors.
        for (int i : {0, 170, 200, 799})
            EXPECT_EQ(chart.series0()[size_t(i)], double(sampleAt(*q, i))) << i;
        EXPECT_EQ(chart.annotations()[MarkeA].visible, c.markersAB);
        EXPECT_EQ(chart.annotations()[MarkeB].visible, c.markersAB);
        if (c.markersAB) {
            EXPECT_EQ(chart.annotations()[MarkeA].point, markerPoint(q->field(fld::Marke_A).asFloat()));
            EXPECT_EQ(chart.annotations()[MarkeB].point, markerPoint(q->field(fld::Marke_B).asFloat()));
        }
        // The expected stretch is recomputed from the stored duration and markers with no
        // comparison curves, so it follows whatever the evaluation stored.
        const OriginRange r = computeOriginRange(
            q->field(fld::Dauer).asFloat(), q->field(fld::Marke_A).asFloat(),
            q->field(fld::Marke_B).asFloat(), q->field(fld::Marke_F).asFloat(), false, 0);
        EXPECT_EQ(chart.view().rangeFrom, r.from);
        EXPECT_EQ(chart.view().rangeTo, r.to);
        // rangeMax is never below 799, the last index of the 800-point series.
        EXPECT_EQ(chart.view().rangeMax, std::max(r.to, 799));
        EXPECT_EQ(chart.messungEnabled(), q->field(fld::Marke_A).asFloat() > 0);
        EXPECT_FALSE(chart.ursprungEnabled());
    }

    // The sliding-force run shows its window C to D; the force run E and F.
    show(*q, QStringLiteral("sliding"));
    EXPECT_TRUE(chart.annotations()[MarkeC].visible);
    EXPECT_TRUE(chart.annotations()[MarkeD].visible);
    EXPECT_FALSE(chart.annotations()[MarkeE].visible);
    // Language 2 and 3 switch the axis titles, and the force run shown afterwards shows the choice
    // also holds for later runs.
    chart.setLanguage(2);
    EXPECT_EQ(chart.xTitle(), QStringLiteral("Throwing time [sec]"));
    EXPECT_EQ(chart.yTitle(), QStringLiteral("Throwing force [kN]"));
    chart.setLanguage(3);
    EXPECT_EQ(chart.xTitle(), QStringLiteral("timpul de actionare [sec]"));
    show(*q, QStringLiteral("force"));
    EXPECT_EQ(chart.xTitle(), QStringLiteral("Cursa [mm]"));
    EXPECT_EQ(chart.yTitle(), QStringLiteral("Forta de actionare [kN]"));
    // Vertical scale from the record's peak and minimum.
    EXPECT_NEAR(chart.yScale().Maximum, 5.5, 1e-6);
}

TEST_F(ChartLogicTest, SensorHIsDrawnInverted)
{
    db.addRun(QStringLiteral("H1"), 1, QStringLiteral("H"), QStringLiteral("0"),
              throwCurve(400, 100, 250, 3.0f, 0.5f, 0.5f));
    auto q = db.openList();
    show(*q, QStringLiteral("H1"));
    for (int i : {10, 120, 200, 399})
        EXPECT_EQ(chart.series0()[size_t(i)], double(invertedH(sampleAt(*q, i)))) << i;
    // Inverted H: the rest value 0.5 is drawn as 4 - 0.5 = 3.5.
    EXPECT_EQ(chart.series0()[10], 3.5);
    const YScale y = chart.yScale();
    const double minwert = q->field(fld::Minwert).asFloat();
    // Both bounds use (v - 4) * -1.1, so the peak gives the lower bound: (3.0 - 4) * -1.1 = 1.1,
    // and the stored minimum the upper one.
    EXPECT_NEAR(y.Minimum, (3.0 - 4) * -1.1, 1e-6);
    EXPECT_NEAR(y.Maximum, (minwert - 4) * -1.1, 1e-6);
}

TEST_F(ChartLogicTest, ComparisonCurvesAreMarkedColouredAndFreed)
{
    // Marker A of each run as the evaluation would store it.
    const double markerA[] = {2.5, 0.8, 1.234, 3.5, 1.0, 1.1, 1.2, 1.3};
    // Curves grow by 100 samples per run, from 600 to 1300, and each run stores its own marker A
    // through the extra field, written after evaluation.
    for (int i = 0; i < 8; ++i)
        db.addRun(QStringLiteral("C%1").arg(i + 1), i, QStringLiteral("A"), QStringLiteral("0"),
                  throwCurve(600 + 100 * i, 150, 400), {{fld::Marke_A, markerA[i]}});
    auto q = db.openList();

    // Shows a run and clicks its column 0, which toggles it as a comparison curve.
    auto mark = [&](int i) {
        show(*q, QStringLiteral("C%1").arg(i));
        chart.LoggerGridCellClick(*q, 0);
    };
    mark(1);
    EXPECT_EQ(chart.CurveOffset(), 200); // Round(2.5) = 2 (half to even) x 100
    ASSERT_EQ(chart.seriesCount(), 2);
    const ComparisonSeries first = chart.comparisons()[0];
    EXPECT_EQ(first.color, QColor(255, 0, 0));
    EXPECT_EQ(first.values.size(), 600u - 50u); // d = 200 - 250: 50 samples skipped
    EXPECT_FALSE(first.drawn);                    // the current record draws in series 0
    EXPECT_EQ(chart.series0Color(), QColor(255, 0, 0));
    // The shift is CurveOffset minus marker A in points, 200 - 250 = -50, the same value that cut
    // the stored series short.
    EXPECT_EQ(chart.shift(), -50);
    EXPECT_TRUE(chart.chartPrintEnabled());
    // Marking writes DiaMarke true and the series identifier into DiaNummer, so the mark is kept
    // in the record itself.
    EXPECT_EQ(db.stored(QStringLiteral("C1"), fld::DiaMarke), QVariant(true));
    EXPECT_EQ(db.stored(QStringLiteral("C1"), fld::DiaNummer).toInt(), first.id);
    EXPECT_EQ(curveFooter, 1);

    mark(2);
    const ComparisonSeries &second = chart.comparisons()[1];
    EXPECT_EQ(second.color, QColor(0, 128, 0));
    ASSERT_GE(second.values.size(), 121u);
    EXPECT_EQ(second.values[119], 0.0); // 120 zero points: marker A 0.8 s lands on 200
    // 700 samples plus 120 leading zeros for the positive shift 200 - 80.
    EXPECT_EQ(second.values.size(), 700u + 120u);
    // Once C2 is the current record, C1 leaves series 0 and is drawn as its own comparison series.
    EXPECT_TRUE(chart.comparisons()[0].drawn);
    mark(3);
    EXPECT_EQ(chart.comparisons()[2].color, QColor(128, 0, 0));
    // MaxCurvePoints is the longest curve among the three marked ones: C3 with 800 samples.
    EXPECT_EQ(chart.curveColors().MaxCurvePoints(), 800);
    // Series 0 of C3 (800 samples, shifted by 200 - 123.4 -> 77) is longer than any curve.
    EXPECT_EQ(chart.shift(), 77);
    EXPECT_EQ(chart.series0().size(), 877u);
    // A shorter current record is filled with zero points up to the longest curve.
    show(*q, QStringLiteral("C1"));
    // Returning to C1 gives its own shift again, taken from its stored marker A and not from the
    // record shown before.
    EXPECT_EQ(chart.shift(), -50);
    EXPECT_EQ(chart.series0().size(), 801u + 0u);
    EXPECT_EQ(chart.series0().back(), 0.0);

    // Remove the red one and mark another: it takes red again, under a new identifier.
    mark(1);
    // A second click on a marked record unmarks it: DiaMarke false and DiaNummer -1, the values
    // addRun writes for an unmarked run.
    EXPECT_EQ(db.stored(QStringLiteral("C1"), fld::DiaMarke), QVariant(false));
    EXPECT_EQ(db.stored(QStringLiteral("C1"), fld::DiaNummer).toInt(), -1);
    EXPECT_EQ(chart.series0Color(), kCurrentCurveColor);
    EXPECT_FALSE(chart.chartPrintEnabled());
    EXPECT_EQ(chart.CurveOffset(), 200); // stays while curves remain
    mark(4);
    // Red is free again and taken first, but the identifier differs because released identifiers
    // are not handed out again.
    EXPECT_EQ(chart.comparisons().back().color, QColor(255, 0, 0));
    EXPECT_NE(chart.comparisons().back().id, first.id);

    // Moving between marked records: the one left is drawn, the one reached is series 0.
    show(*q, QStringLiteral("C2"));
    // Green belongs to C2, now series 0, so it is the only comparison series not drawn on its own.
    for (const ComparisonSeries &s : chart.comparisons())
        EXPECT_EQ(s.drawn, s.color != QColor(0, 128, 0));
    EXPECT_EQ(chart.series0Color(), QColor(0, 128, 0));
    show(*q, QStringLiteral("C1"));
    EXPECT_FALSE(chart.chartPrintEnabled());
    EXPECT_EQ(chart.series0Color(), kCurrentCurveColor);

    // Six curves: a seventh click changes nothing.
    mark(5);
    mark(6);
    mark(7);
    // Series 0 plus six comparison curves make seven; six is the number of curve colours
    // CurveColors hands out.
    ASSERT_EQ(chart.seriesCount(), 7);
    mark(8);
    EXPECT_EQ(chart.seriesCount(), 7);
    // After the refused click the footer still reports six curves, and C8 never receives a mark.
    EXPECT_EQ(curveFooter, 6);
    EXPECT_EQ(db.stored(QStringLiteral("C8"), fld::DiaMarke), QVariant(false));

    // Closing: marks cleared in the database, curves gone, offset back to 0.
    chart.clearComparisonCurves();
    // Chart curves and database marks are cleared by separate calls; the loop then checks that
    // every record lost its mark.
    db.app.database.clearComparisonMarks();
    EXPECT_EQ(chart.seriesCount(), 1);
    EXPECT_EQ(chart.CurveOffset(), 0);
    EXPECT_EQ(chart.curveColors().usedCount(), 0);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(db.stored(QStringLiteral("C%1").arg(i), fld::DiaMarke), QVariant(false)) << i;
}

TEST_F(ChartLogicTest, RemovingTheLastCurveRedrawsUnshifted)
{
    // Marker A 3.62 s gives offset 400 (Round(3.62) = 4, times 100) and shift 400 - 362 = 38.
    db.addRun(QStringLiteral("R1"), 1, QStringLiteral("A"), QStringLiteral("0"),
              throwCurve(600, 150, 400), {{fld::Marke_A, 3.62}});
    auto q = db.openList();
    show(*q, QStringLiteral("R1"));
    chart.LoggerGridCellClick(*q, 0);
    EXPECT_EQ(chart.CurveOffset(), 400);
    EXPECT_EQ(chart.shift(), 38);
    EXPECT_FALSE(chart.annotations()[MarkeA].visible); // hidden beside comparison curves
    // A second click removes the only curve; with none left the offset and shift fall back to 0
    // and series 0 is drawn unshifted at all 600 points.
    chart.LoggerGridCellClick(*q, 0);
    EXPECT_EQ(chart.CurveOffset(), 0);
    EXPECT_EQ(chart.shift(), 0);
    EXPECT_EQ(chart.series0().size(), 600u);
    EXPECT_EQ(chart.series0Color(), kCurrentCurveColor);
    EXPECT_TRUE(chart.annotations()[MarkeA].visible);
    // A click in another column only resets the read-out.
    chart.LoggerGridCellClick(*q, 3);
    EXPECT_EQ(chart.seriesCount(), 1);
    EXPECT_EQ(chart.readout(), ChartLogic::resetReadout());
}

TEST_F(ChartLogicTest, AMarkNamingNoSeriesIsClearedByAClick)
{
    // The record claims a mark with identifier 999, which names no series in this chart.
    db.addRun(QStringLiteral("S1"), 1, QStringLiteral("A"), QStringLiteral("0"),
              throwCurve(600, 150, 400), {{fld::DiaMarke, true}, {fld::DiaNummer, 999}});
    auto q = db.openList();
    show(*q, QStringLiteral("S1"));
    // The print item follows the stored mark, while series 0 keeps the current-record colour since
    // no curve carries that identifier.
    EXPECT_TRUE(chart.chartPrintEnabled());
    EXPECT_EQ(chart.series0Color(), kCurrentCurveColor);
    // The first click only clears the unmatched mark in the record; no series is added.
    chart.LoggerGridCellClick(*q, 0);
    EXPECT_EQ(chart.seriesCount(), 1);
    EXPECT_EQ(db.stored(QStringLiteral("S1"), fld::DiaMarke), QVariant(false));
    EXPECT_EQ(db.stored(QStringLiteral("S1"), fld::DiaNummer).toInt(), -1);
    // The next click marks it as a new curve.
    chart.LoggerGridCellClick(*q, 0);
    EXPECT_EQ(chart.seriesCount(), 2);
}

TEST_F(ChartLogicTest, DeletingAMarkedRecordFreesItsCurve)
{
    for (int i = 1; i <= 2; ++i)
        db.addRun(QStringLiteral("D%1").arg(i), i, QStringLiteral("A"), QStringLiteral("0"),
                  throwCurve(600, 150, 400));
    auto q = db.openList();
    for (int i = 1; i <= 2; ++i) {
        show(*q, QStringLiteral("D%1").arg(i));
        chart.LoggerGridCellClick(*q, 0);
    }
    ASSERT_EQ(chart.seriesCount(), 3);
    // Called before remove, while the cursor still stands on the record to delete, so the chart
    // can release that record's curve.
    chart.QueryLoggerBeforeDelete(*q);
    q->remove();
    EXPECT_EQ(chart.seriesCount(), 2);
    EXPECT_EQ(curveFooter, 1);
    // One curve remains, so the offset stays; deleting the other record frees the last colour and
    // resets the offset.
    EXPECT_NE(chart.CurveOffset(), 0);
    ASSERT_TRUE(ChartDatabase::moveTo(*q, QStringLiteral("D1")));
    chart.QueryLoggerBeforeDelete(*q);
    q->remove();
    EXPECT_EQ(chart.seriesCount(), 1);
    EXPECT_EQ(chart.CurveOffset(), 0);
    EXPECT_EQ(chart.curveColors().usedCount(), 0);
}

struct DropCase {
    const char *name;
    int marker;
    int offset; // from the marker's position
};

TEST_F(ChartLogicTest, DroppedMarkerIsStoredAndReevaluated)
{
    // Each case moves one marker in one direction; with B0 - A0 above 100, moves of at most 60
    // points stay inside the limits dragMarker applies.
    const DropCase cases[] = {{"B_later", 1, 60}, {"B_earlier", 1, -40}, {"A_earlier", 0, -30},
                              {"A_later", 0, 25}};
    int minute = 0;
    for (const DropCase &c : cases)
        db.addRun(QString::fromLatin1(c.name), minute++, QStringLiteral("A"), QStringLiteral("0"),
                  throwCurve(1000, 150, 500));
    auto q = db.openList();
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        show(*q, name);
        const int A0 = chart.annotations()[MarkeA].point;
        const int B0 = chart.annotations()[MarkeB].point;
        ASSERT_GT(B0 - A0, 100);
        const int before = updateCounts;
        drag(*q, c.marker, (c.marker == 0 ? A0 : B0) + c.offset);
        // Only the dragged marker moves by the offset; the other keeps its drawn point.
        const int A = c.marker == 0 ? A0 + c.offset : A0;
        const int B = c.marker == 1 ? B0 + c.offset : B0;
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(q->state(), DataSet::State::Browse);
        // storedMarker turns a point into the 4-byte float seconds value written to the record, so
        // exact comparison works; Stellzeit from re-evaluation is B minus A.
        EXPECT_EQ(db.stored(name, fld::Marke_A).toDouble(), storedMarker(A));
        EXPECT_EQ(db.stored(name, fld::Marke_B).toDouble(), storedMarker(B));
        EXPECT_NEAR(db.stored(name, fld::Stellzeit).toDouble(), storedMarker(B) - storedMarker(A), 1e-9);
        // Each successful drop calls the UpdateCounts hook exactly once.
        EXPECT_EQ(updateCounts, before + 1);
        // Redrawn from the stored record.
        EXPECT_EQ(chart.annotations()[MarkeA].point, A);
        EXPECT_EQ(chart.annotations()[MarkeB].point, B);
        EXPECT_FALSE(chart.markerDragging());
    }
}

TEST_F(ChartLogicTest, DropGoesToTheDrawnRecordNotTheCursor)
{
    db.addRun(QStringLiteral("K1"), 1, QStringLiteral("A"), QStringLiteral("0"), throwCurve(1000, 150, 500));
    db.addRun(QStringLiteral("K2"), 2, QStringLiteral("A"), QStringLiteral("0"), throwCurve(1000, 150, 500));
    auto q = db.openList();
    show(*q, QStringLiteral("K1"));
    const QVariant k2B = db.stored(QStringLiteral("K2"), fld::Marke_B);
    // Shift-click in the list: the cursor moves, the chart stays.
    ASSERT_TRUE(ChartDatabase::moveTo(*q, QStringLiteral("K2")));
    // Passing Shift moves the cursor to K2 while the chart keeps K1 drawn, so the drop must be
    // written to K1.
    chart.QueryLoggerAfterScroll(*q, true);
    const int B0 = chart.annotations()[MarkeB].point;
    drag(*q, 1, B0 + 70);
    EXPECT_EQ(db.stored(QStringLiteral("K1"), fld::Marke_B).toDouble(), storedMarker(B0 + 70));
    EXPECT_EQ(db.stored(QStringLiteral("K2"), fld::Marke_B), k2B);
}

TEST_F(ChartLogicTest, FailedReevaluationKeepsTheStoredMarkers)
{
    // Type X with evaluation skipped; markers 1.5 s and 5.0 s come from the extra fields, so B is
    // drawn at point 500.
    db.addRun(QStringLiteral("X1"), 1, QStringLiteral("A"), QStringLiteral("X"), throwCurve(1000, 150, 500),
              {{fld::Marke_A, 1.5}, {fld::Marke_B, 5.0}}, false);
    auto q = db.openList();
    show(*q, QStringLiteral("X1"));
    drag(*q, 1, 560);
    // Re-evaluating the odd type fails: one error is reported, the data set is back in Browse, B
    // keeps 5.0 and UpdateCounts is not called.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(q->state(), DataSet::State::Browse);
    EXPECT_EQ(db.stored(QStringLiteral("X1"), fld::Marke_B).toDouble(), 5.0);
    EXPECT_EQ(chart.annotations()[MarkeB].point, 500); // redrawn from the record
    EXPECT_EQ(updateCounts, 0);
    // The next scroll finds nothing to post.
    chart.QueryLoggerAfterScroll(*q);
    EXPECT_EQ(db.stored(QStringLiteral("X1"), fld::Marke_B).toDouble(), 5.0);
}

TEST_F(ChartLogicTest, HoverNeedsShiftAVisibleMarkerAndReach)
{
    db.addRun(QStringLiteral("V1"), 1, QStringLiteral("A"), QStringLiteral("0"), throwCurve(1000, 150, 500));
    auto q = db.openList();
    show(*q, QStringLiteral("V1"));
    const auto g = unitGeometry(chart);
    const int xb = xOf(chart, chart.annotations()[MarkeB].point);
    // Reach is two pixels on either side of the marker's pixel and needs Shift; only then is the
    // marker hot and the cursor SizeWE.
    const struct { bool shift; int dx; bool hot; } cases[] = {
        {true, -3, false}, {true, -2, true}, {true, 0, true}, {true, 2, true}, {true, 3, false},
        {false, 0, false},
    };
    for (const auto &c : cases) {
        chart.LoggerChartMouseMove(c.shift, xb + c.dx, g, false);
        EXPECT_EQ(chart.markerHot(), c.hot) << c.dx;
        EXPECT_EQ(chart.cursor() == ChartCursor::SizeWE, c.hot) << c.dx;
    }
    // No drag starts while the list is empty.
    chart.LoggerChartMouseMove(true, xb, g, false);
    // The last argument says the list is empty, so no drag starts even with the marker hot.
    chart.LoggerChartMouseDown(Qt::LeftButton, true, xb, true);
    EXPECT_FALSE(chart.markerDragging());
    chart.LoggerChartMouseUp(Qt::LeftButton, *q);
    // Right button: no pan or zoom until the view is partial again.
    chart.mnuMessungClick();
    // After mnuMessungClick pan and zoom are off, so the right-button press and release leave the
    // view unchanged until btnUrsprungClick brings them back.
    chart.LoggerChartMouseDown(Qt::RightButton, false, 10, false);
    chart.LoggerChartMouseUp(Qt::RightButton, *q);
    EXPECT_TRUE(chart.view().optionsEmpty());
    chart.btnUrsprungClick();
    EXPECT_FALSE(chart.view().optionsEmpty());
    EXPECT_TRUE(chart.messungEnabled());
}

TEST(ChartBorderTest, MenuItemsAndSplitter)
{
    // A height of 600 sets the greatest list height to 600 div 3 x 2 = 400; with false as second
    // argument the resize is ignored.
    ChartBorder border;
    EXPECT_FALSE(border.diaMaxEnabled());
    EXPECT_TRUE(border.diaMinEnabled());
    border.FormResize(600, true);
    EXPECT_EQ(border.greatestHeight(), 400);
    border.FormResize(900, false); // batch running: left as it was
    EXPECT_EQ(border.greatestHeight(), 400);
    // Each menu click returns the list height to apply, 400 for Min and 150 for Max, and the two
    // items enable each other in turn.
    EXPECT_EQ(border.mnuDiaMinClick(), 400);
    EXPECT_TRUE(border.diaMaxEnabled());
    EXPECT_FALSE(border.diaMinEnabled());
    EXPECT_EQ(border.mnuDiaMaxClick(), 150);
    EXPECT_FALSE(border.diaMaxEnabled());
    EXPECT_TRUE(border.diaMinEnabled());
    // A splitter position between the two heights enables both items; reaching 400 disables Min
    // again.
    border.splitGridChartMoved(250);
    EXPECT_TRUE(border.diaMaxEnabled());
    EXPECT_TRUE(border.diaMinEnabled());
    border.splitGridChartMoved(400);
    EXPECT_FALSE(border.diaMinEnabled());
}

} // namespace

namespace {

TEST_F(ChartLogicTest, ChartFollowsTheListOnlyWhenAllowed)
{
    db.addRun(QStringLiteral("F1"), 1, QStringLiteral("A"), QStringLiteral("0"), throwCurve(600, 150, 400));
    db.addRun(QStringLiteral("F2"), 2, QStringLiteral("G"), QStringLiteral("0"), throwCurve(700, 150, 400));
    auto q = db.openList();
    show(*q, QStringLiteral("F1"));
    ASSERT_EQ(chart.series0().size(), 600u);
    // Only with updates enabled, no deletion running and Shift released does series 0 follow the
    // cursor to F2's 700 points; otherwise F1's 600 stay.
    const struct { const char *name; bool updates, deleting, shift, follows; } cases[] = {
        {"batch_running", false, false, false, false},
        {"deleting", true, true, false, false},
        {"shift_held", true, false, true, false},
        {"plain", true, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with F1 drawn, and the flags are reset after it so the next case starts
        // from the defaults.
        show(*q, QStringLiteral("F1"));
        db.app.UpdatesEnabled = c.updates;
        db.app.DeletingRecords = c.deleting;
        ASSERT_TRUE(ChartDatabase::moveTo(*q, QStringLiteral("F2")));
        chart.QueryLoggerAfterScroll(*q, c.shift);
        EXPECT_EQ(chart.series0().size(), c.follows ? 700u : 600u);
        db.app.UpdatesEnabled = true;
        db.app.DeletingRecords = false;
    }
    // A travel record's view: "Ursprung" offers the whole run for mm, not for bar.
    chart.btnUrsprungClick();
    EXPECT_TRUE(chart.messungEnabled());
}

TEST_F(ChartLogicTest, HiddenMarkersNeverBecomeHot)
{
    db.addRun(QStringLiteral("M1"), 1, QStringLiteral("A"), QStringLiteral("0"), throwCurve(1000, 150, 500));
    auto q = db.openList();
    show(*q, QStringLiteral("M1"));
    const int B = chart.annotations()[MarkeB].point;
    // Marking the record as a comparison curve hides its markers, so hovering right on B stays
    // cold; the second click unmarks it again.
    chart.LoggerGridCellClick(*q, 0); // comparison curve: markers hidden
    ASSERT_FALSE(chart.annotations()[MarkeB].visible);
    chart.LoggerChartMouseMove(true, xOf(chart, B), unitGeometry(chart), false);
    EXPECT_FALSE(chart.markerHot());
    chart.LoggerGridCellClick(*q, 0);
    // Out of the visible range.
    chart.view().rangeFrom = B + 10;
    chart.view().rangeTo = B + 300;
    // The marker's pixel lies left of the drawing area; the mouse right on it.
    chart.LoggerChartMouseMove(true, -10, unitGeometry(chart), false);
    EXPECT_FALSE(chart.markerHot());
}

} // namespace
