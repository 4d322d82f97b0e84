// The chart's arithmetic without a widget: points, labels, stretches, scales, limits, read-out.
#include "workspace/chart/chart_math.h"
#include "workspace/chart/curve_colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstring>
#include <vector>

using namespace workspace::chart;

namespace {

// Packs n 4-byte floats start, start + step, ...; the defaults give 1, 2, 3, ..., so each value is
// its sample index plus one.
QByteArray samples(int n, float start = 1.0f, float step = 1.0f)
{
    QByteArray b(n * 4, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        const float v = start + step * float(i);
        std::memcpy(b.data() + i * 4, &v, 4);
    }
    return b;
}

TEST(ChartMathTest, MarkerPointRoundsHalvesToEven)
{
    // Markers are seconds times 100, rounded half to even: 0.125 gives 12.5 and then 12, 0.375
    // gives 38, and -0.005 gives -0.5, which rounds to zero.
    const struct { double m; int p; } cases[] = {
        {0.125, 12}, {0.375, 38}, {2.47, 247}, {1.5, 150}, {0.29, 29}, {0.0, 0}, {-0.005, -0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(markerPoint(c.m), c.p) << c.m;
}

struct PointsCase {
    const char *name;
    int n;           // samples; the curve holds 1, 2, 3, ...
    int extraBytes;  // trailing bytes of an incomplete value
    bool comparisons;
    int curveOffset;
    double markeA;
    int maxCurvePoints;
    int s, q;
    int points;          // number of points
    int firstSamplePoint; // point index of the first drawn sample, -1 when none is drawn
    float firstSample;    // its value
};

class CurvePointsTest : public testing::TestWithParam<PointsCase> {};

TEST_P(CurvePointsTest, ShiftSkipAndFiller)
{
    const PointsCase &c = GetParam();
    QByteArray blob = samples(c.n);
    // Bytes short of a whole float are appended to check they add no sample.
    blob.append(QByteArray(c.extraBytes, '\x7f'));
    const CurvePoints p = buildCurvePoints(blob, false, c.comparisons, c.curveOffset, c.markeA,
                                           c.maxCurvePoints);
    EXPECT_EQ(p.s, c.s);
    EXPECT_EQ(p.q, c.q);
    ASSERT_EQ(int(p.values.size()), c.points);
    for (int k = 0; k < c.points; ++k) {
        // s is the point where sample 0 lands; points before it, samples inside the q skipped ones
        // and points past the curve's end must be zero filler.
        const int r = k - p.s; // sample index of point k
        const bool sample = c.firstSamplePoint >= 0 && r >= c.q && r < c.n;
        EXPECT_EQ(p.values[size_t(k)], sample ? double(r + 1) : 0.0) << "point " << k;
    }
    if (c.firstSamplePoint >= 0) {
        EXPECT_EQ(p.values[size_t(c.firstSamplePoint)], double(c.firstSample));
    }
}

// shift_53: offset 300 minus marker 2.47 s as 247 points gives s = 53, so 653 points;
// shift_minus_62 skips q = 62 samples, so its first point holds 63; 2.125 s rounds 212.5 to 212
// and gives 88; skipping 50 of 40 samples leaves only filler up to 300 plus one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurvePointsTest,
    testing::Values(
        PointsCase{"plain", 500, 0, false, 0, 1.5, 0, 0, 0, 500, 0, 1.0f},
        PointsCase{"trailing_bytes_ignored", 10, 2, false, 0, 0, 0, 0, 0, 10, 0, 1.0f},
        PointsCase{"empty_curve_one_zero_point", 0, 0, false, 0, 0, 0, 0, 0, 1, -1, 0.0f},
        PointsCase{"shift_53", 600, 0, true, 300, 2.47, 0, 53, 0, 653, 53, 1.0f},
        PointsCase{"shift_minus_62", 600, 0, true, 300, 3.62, 0, -62, 62, 538, 0, 63.0f},
        PointsCase{"half_shift_to_even", 600, 0, true, 300, 2.125, 0, 88, 0, 688, 88, 1.0f},
        PointsCase{"filler_to_max_points", 600, 0, true, 300, 2.47, 1000, 53, 0, 1001, 53, 1.0f},
        PointsCase{"skipped_part_longer_than_curve", 40, 0, true, 0, 0.5, 300, -50, 50, 301, -1, 0.0f}),
    [](const testing::TestParamInfo<PointsCase> &i) { return std::string(i.param.name); });

TEST(ChartMathTest, SensorHIsDrawnAsFourMinusTheValue)
{
    const QByteArray blob = samples(3, 1.5f, 1.0f); // 1.5, 2.5, 3.5
    const CurvePoints p = buildCurvePoints(blob, true, false, 0, 0, 0);
    ASSERT_EQ(p.values.size(), 3u);
    EXPECT_EQ(p.values[0], 2.5);
    EXPECT_EQ(p.values[1], 1.5);
    EXPECT_EQ(p.values[2], 0.5);
    // 4 - 0.1 in float arithmetic gives the float nearest 3.9, equal to the literal 3.9f.
    EXPECT_EQ(invertedH(0.1f), 3.9f); // rounded once to a 4-byte float
}

TEST(ChartMathTest, AxisLabels)
{
    AxisLabeler travel;
    travel.seconds = false;
    travel.A = 150;
    travel.B = 450;
    travel.Stellweg = 120;
    AxisLabeler noMarkers = travel;
    noMarkers.A = noMarkers.B = 0;
    AxisLabeler seconds;
    AxisLabeler secondsShifted;
    secondsShifted.curveOffset = 300;
    secondsShifted.oneSeries = false;
    AxisLabeler travelShifted = travel;
    travelShifted.oneSeries = false;
    travelShifted.curveOffset = 300;

    // Travel labels scale A..B to Stellweg, so 100 gives -20 and 600 gives 180, and without
    // markers the label is empty; seconds labels are point / 100, counted from 300 once an offset
    // is set.
    const struct { const AxisLabeler *l; int point; const char *text; } cases[] = {
        {&travel, 150, "0"},   {&travel, 450, "120"},  {&travel, 100, "-20"}, {&travel, 600, "180"},
        {&travel, 149, "0"},   {&noMarkers, 300, ""},  {&seconds, 300, "3"},  {&seconds, 1200, "12"},
        {&secondsShifted, 300, "0"}, {&secondsShifted, 200, "-1"},
        {&travelShifted, 400, "40"}, // i x f with i counted from CurveOffset
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.l->labelAtPoint(c.point), QString::fromLatin1(c.text)) << c.point;
}

TEST(ChartMathTest, DefaultStretch)
{
    const struct {
        double dauer, a, b, f;
        bool comparisons;
        int offset;
        int from, to;
        bool messung;
    } cases[] = {
        {6.0, 1.5, 4.0, 0, false, 0, 100, 450, true},
        {10.0, 1.0, 3.0, 9.0, false, 0, 0, 1000, true},          // start raised, end capped
        {3.0, 2.0, 5.0, 0, true, 300, 240, 660, true},            // not capped with curves
        {10.0, 0.29, 1.29, 0, false, 0, 8, 149, true},            // 0.29 s cuts to 28
        {5.0, 0.0, 4.9, 0, false, 0, 0, 500, false},              // no marker A
        {2.0, 1.0, 0.5, 0, false, 0, 110, 40, true},              // B before A: narrowed
    };
    // First row: A 1.5 s is point 150 and B 4.0 s is point 400, and the view runs 50 points past
    // each, from 100 to 450.
    for (const auto &c : cases) {
        const OriginRange r = computeOriginRange(c.dauer, c.a, c.b, c.f, c.comparisons, c.offset);
        EXPECT_EQ(r.from, c.from) << c.a << " " << c.b;
        EXPECT_EQ(r.to, c.to) << c.a << " " << c.b;
        EXPECT_EQ(r.messungEnabled, c.messung);
    }
}

TEST(ChartMathTest, VerticalScale)
{
    // For H both bounds use (v - 4) * -1.1, so max 3.0 gives the lower 1.1 and min 0.5 the upper
    // 3.85; otherwise the values are scaled by 1.1 and a maximum of 1.0 or less is drawn to 1.05.
    const struct { bool h; double min, max, lo, hi; } cases[] = {
        {false, -0.2, 5.0, -0.22, 5.5},
        {false, 0.0, 0.8, 0.0, 1.05},
        {false, 0.0, 1.0 / 1.1, 0.0, 1.05}, // exactly 1.0 is not above 1.0
        {true, 0.5, 3.0, 1.1, 3.85},
        {true, 3.6, 3.9, 0.11, 0.6},
    };
    for (const auto &c : cases) {
        const YScale y = computeYScale(c.h, c.min, c.max);
        EXPECT_NEAR(y.Minimum, c.lo, 1e-12) << c.max;
        EXPECT_NEAR(y.Maximum, c.hi, 1e-12) << c.max;
    }
}

TEST(ChartMathTest, PointUnderTheMouse)
{
    // 2 px per point, drawing area from pixel 60, view 100 ... 400.
    const struct { double x; int idx; } cases[] = {
        {60, 100}, {61, 100}, {63, 102}, {62, 101}, {0, 70}, {1000, 400}, {-200, 0},
    };
    // Index is rangeFrom + (x - 60) / 2, rounded half to even and kept between 0 and 400: 61 gives
    // 100.5 and then 100, 63 gives 102, 0 gives 70 and -200 gives -30, then 0.
    for (const auto &c : cases)
        EXPECT_EQ(pointIndexAt(c.x, 60, 2.0, 100, 400), c.idx) << c.x;
    EXPECT_EQ(pointIndexAt(10, 60, 2.0, 0, 400), 0); // below 0 becomes 0
}

TEST(ChartMathTest, MarkerDragLimits)
{
    // A is kept between 10 and B - 50 and stays put when that band is empty; B moves only beyond A
    // + 50 (150 leaves it, 151 is taken) and is capped at max - 10, so 995 becomes 989.
    const struct { int A, B, marker, idx, max, newA, newB; } cases[] = {
        {100, 400, 0, 5, 999, 10, 400},    {100, 400, 0, 380, 999, 350, 400},
        {100, 400, 0, 350, 999, 350, 400}, {100, 400, 0, 349, 999, 349, 400},
        {100, 400, 1, 150, 999, 100, 400}, {100, 400, 1, 151, 999, 100, 151},
        {100, 400, 1, 995, 999, 100, 989}, {100, 140, 0, 95, 999, 90, 140},
        {100, 140, 0, 500, 999, 90, 140},  {100, 140, 0, 20, 999, 20, 140},
        {20, 55, 0, 30, 999, 20, 55},      // B - 50 below 10: A stays
        {20, 55, 0, 3, 999, 20, 55},
    };
    for (const auto &c : cases) {
        const MarkerPair m = dragMarker({c.A, c.B}, c.marker, c.idx, c.max);
        EXPECT_EQ(m.A, c.newA) << c.marker << " to " << c.idx;
        EXPECT_EQ(m.B, c.newB) << c.marker << " to " << c.idx;
    }
}

TEST(ChartMathTest, DroppedMarkersAreFourByteFloats)
{
    // Point / 100 is stored as a 4-byte float and read back as double, so 123 yields the float
    // nearest 1.23.
    EXPECT_EQ(storedMarker(123), 1.2300000190734863);
    EXPECT_EQ(storedMarker(456), 4.559999942779541);
    EXPECT_EQ(storedMarker(100), 1.0);
}

TEST(ChartMathTest, HoverReach)
{
    // Reach spans two pixels each side of the marker: 198 to 202 for a marker at 200.
    for (int x = 195; x <= 205; ++x)
        EXPECT_EQ(withinReach(x, 200), x >= 198 && x <= 202) << x;
}

TEST(ChartMathTest, ReadoutTexts)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    ReadoutInput force;
    force.Stellweg = 120;
    force.markersPlaced = true;
    force.A = 150;
    force.B = 449;
    ReadoutInput bar = force;
    bar.sensorUnit = 2;
    ReadoutInput sliding = force;
    sliding.markeC = 1.5;
    ReadoutInput shifted = force;
    shifted.oneSeries = false;
    shifted.curveOffset = 300;
    ReadoutInput reversed = force;
    reversed.A = 449;
    reversed.B = 150;
    ReadoutInput unplaced = force;
    unplaced.markersPlaced = false;
    ReadoutInput travel = force;
    travel.sensorUnit = 1;
    ReadoutInput noUnit = force;
    noUnit.sensorUnit = -1;

    // The time part is point / 100 seconds, counted from the offset when shifted; the mm part
    // needs placed, ordered force markers with no markeC, so bar, travel, sliding, reversed and
    // unplaced inputs drop it, and the locale sets the decimal sign.
    const struct { const ReadoutInput *in; const QLocale *l; int idx; double v; const char *text; } cases[] = {
        {&force, &de, 250, 3.456, "3,46 kN | 2,50 sec | 40,00 mm"},
        {&force, &en, 250, 3.456, "3.46 kN | 2.50 sec | 40.00 mm"},
        {&bar, &de, 1234, 12.5, "12,50 bar | 12,34 sec"},
        {&travel, &de, 100, 80.0, "80,00 mm | 1,00 sec"},
        {&sliding, &de, 250, 3.456, "3,46 kN | 2,50 sec"},
        {&shifted, &de, 250, 1.0, "1,00 kN | -0,50 sec | -20,00 mm"},
        {&reversed, &de, 250, 1.0, "1,00 kN | 2,50 sec"},
        {&unplaced, &de, 250, 1.0, "1,00 kN | 2,50 sec"},
        {&noUnit, &en, 1150, 1234.5, "1234.50 kN | 11.50 sec | 400.00 mm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readoutText(*c.in, c.idx, c.v, *c.l), QString::fromUtf8(c.text));
}

TEST(ChartMathTest, PanLimits)
{
    struct Case {
        const char *name;
        ViewState before;
        int x, downX;
        double from, to;
        bool scroll, scale, redraw;
    };
    auto v = [](double f, double t, double m, bool sc, bool sz) {
        ViewState s;
        s.rangeFrom = f; s.rangeTo = t; s.rangeMax = m; s.horzScroll = sc; s.horzScale = sz;
        return s;
    };
    // A range starting at -20 is moved to 0..300 and one ending past 999 to 689..999, both keeping
    // their width and asking for a redraw; with options off, only a move left of the press point
    // turns horzScale back on.
    const Case cases[] = {
        {"pinned_at_start", v(-20, 280, 999, true, true), 120, 100, 0, 300, false, false, true},
        {"pinned_at_end", v(700, 1010, 999, true, true), 80, 100, 689, 999, false, true, true},
        {"free_pan", v(100, 400, 999, true, true), 120, 100, 100, 400, true, true, false},
        {"left_with_options_off", v(0, 300, 999, false, false), 90, 100, 0, 300, false, true, false},
        {"right_with_options_off", v(0, 300, 999, false, false), 110, 100, 0, 300, false, false, false},
    };
    for (const Case &c : cases) {
        ViewState s = c.before;
        EXPECT_EQ(clampPan(s, c.x, c.downX), c.redraw) << c.name;
        EXPECT_EQ(s.rangeFrom, c.from) << c.name;
        EXPECT_EQ(s.rangeTo, c.to) << c.name;
        EXPECT_EQ(s.horzScroll, c.scroll) << c.name;
        EXPECT_EQ(s.horzScale, c.scale) << c.name;
    }
}

TEST(ChartMathTest, ZoomLimitsAndButtonUp)
{
    ViewState whole;
    whole.rangeFrom = -50; whole.rangeTo = 1200; whole.rangeMax = 999;
    // clampZoom limits the range to 0..rangeMax; when that covers the whole curve both options go
    // off, and button up leaves them off.
    clampZoom(whole);
    EXPECT_EQ(whole.rangeFrom, 0);
    EXPECT_EQ(whole.rangeTo, 999);
    EXPECT_TRUE(whole.optionsEmpty()); // the whole curve in view: no pan, no zoom
    restoreOptionsAfterButtonUp(whole);
    EXPECT_TRUE(whole.optionsEmpty());

    ViewState end;
    end.rangeFrom = 300; end.rangeTo = 1100; end.rangeMax = 999;
    // A range running past the end is cut to 999 and keeps both options, since part of the curve
    // is still out of view.
    clampZoom(end);
    EXPECT_EQ(end.rangeFrom, 300);
    EXPECT_EQ(end.rangeTo, 999);
    EXPECT_TRUE(end.horzScroll && end.horzScale);

    ViewState partial;
    partial.rangeFrom = 0; partial.rangeTo = 300; partial.rangeMax = 999;
    partial.setOptions(false, false);
    // A partial view gets pan and zoom back when the button is released.
    restoreOptionsAfterButtonUp(partial);
    EXPECT_TRUE(partial.horzScroll && partial.horzScale);

    ViewState range;
    // setVisibleRange raises rangeMax to the range end when that end exceeds the given maximum,
    // here 1000 over 599.
    range.setVisibleRange(100, 450, 599);
    EXPECT_EQ(range.rangeMax, 599);
    range.setVisibleRange(0, 1000, 599);
    EXPECT_EQ(range.rangeMax, 1000);
}

TEST(ChartMathTest, ListHeightIsTwoThirdsAfterIntegerDivision)
{
    EXPECT_EQ(greatestListHeight(500), 332); // 500 div 3 = 166, x 2
    // 501 div 3 = 167, times 2 = 334.
    EXPECT_EQ(greatestListHeight(501), 334);
}

TEST(CurveColorsTest, ColoursAreTakenLowestFirstAndFreed)
{
    CurveColors colors;
    EXPECT_EQ(colors.MaxCurvePoints(), 0);
    const QColor red = colors.TakeCurveColor();
    const QColor green = colors.TakeCurveColor();
    const QColor maroon = colors.TakeCurveColor();
    EXPECT_EQ(red, QColor(255, 0, 0));
    EXPECT_EQ(green, QColor(0, 128, 0));
    EXPECT_EQ(maroon, QColor(128, 0, 0));
    // MaxCurvePoints is the largest count among colours in use; releasing red's 900 leaves
    // maroon's 700.
    colors.SetCurvePoints(red, 900);
    colors.SetCurvePoints(green, 600);
    colors.SetCurvePoints(maroon, 700);
    EXPECT_EQ(colors.MaxCurvePoints(), 900);
    colors.ReleaseCurveColor(red);
    EXPECT_EQ(colors.MaxCurvePoints(), 700);
    // The freed red is the lowest free colour, so it is handed out before the remaining three.
    EXPECT_EQ(colors.TakeCurveColor(), red);
    EXPECT_EQ(colors.TakeCurveColor(), QColor(128, 128, 128));
    EXPECT_EQ(colors.TakeCurveColor(), QColor(255, 0, 255));
    EXPECT_EQ(colors.TakeCurveColor(), QColor(0, 0, 0));
    EXPECT_FALSE(colors.TakeCurveColor().isValid()); // all six in use
    EXPECT_EQ(colors.usedCount(), 6);
}

TEST(CurveColorsTest, SeriesIdentifiersAreNotReused)
{
    SeriesIds ids;
    // Identifiers are counted up, and releasing one does not put it back in line.
    const int a = ids.take();
    const int b = ids.take();
    ids.release(a);
    const int c = ids.take();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);

    // After the 16-bit range the counter starts again, skipping identifiers still in use.
    SeriesIds wrap;
    // setNext places the counter; after kLargest the next take wraps and skips 1, still in use,
    // returning 2.
    wrap.setNext(1);
    const int first = wrap.take(); // 1, kept in use
    wrap.setNext(SeriesIds::kLargest);
    EXPECT_EQ(wrap.take(), SeriesIds::kLargest);
    const int next = wrap.take();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(next, 2);
    EXPECT_GE(next, 0);
    EXPECT_LE(next, SeriesIds::kLargest);
}

// Stored markers, durations and offsets of any size give point indexes within the chart's
// limit, and a drawing never holds more points than that limit allows.
TEST(ChartMathTest, HostileMarkersAndDurationsStayWithinThePointLimit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const struct {
        double m;
        int point;
    } markers[] = {{1e30, kMaxCurvePoint}, {-1e30, -kMaxCurvePoint}, {2e7, kMaxCurvePoint}, {inf, kMaxCurvePoint},
                   {-inf, -kMaxCurvePoint}, {nan, 0}, {1.5, 150}};
    // Markers far out of range, infinite or NaN map to plus or minus kMaxCurvePoint or to 0, and
    // the derived offset stays within the limit too.
    for (const auto &c : markers) {
        EXPECT_EQ(markerPoint(c.m), c.point) << c.m;
        // The curve offset of a first comparison curve: whole seconds times 100, clamped.
        EXPECT_LE(std::abs(comparisonOffset(c.m)), kMaxCurvePoint) << c.m;
    }
    // 2.47 s rounds to 2 whole seconds, times 100 gives 200.
    EXPECT_EQ(comparisonOffset(2.47), 200);

    const double hostile[] = {1e300, -1e300, inf, -inf, nan, 2e7, 0.0};
    for (double dauer : hostile)
        for (double a : hostile) {
            // Any mix of extreme durations and markers keeps from at 0 or above and to within
            // three times the limit; with curves at the largest offset, to stays within four times
            // it.
            const OriginRange r = computeOriginRange(dauer, a, a * 3, a, false, 0);
            EXPECT_GE(r.from, 0);
            EXPECT_LE(r.to, 3 * kMaxCurvePoint);
            const OriginRange c = computeOriginRange(dauer, a, 1e300, -1e300, true, kMaxCurvePoint);
            EXPECT_LE(std::abs(c.to), 4 * kMaxCurvePoint);
        }

    // A marker A of 2e7 s against a comparison offset of 0: the shift is clamped, the points
    // are bounded (not the 2e9 zeros a plain conversion would ask for).
    const QByteArray curve(400, '\0');
    for (double a : {2e7, -2e7, 1e300, nan}) {
        // For each extreme marker A on a 100-sample curve, the drawing holds at most three times
        // the limit plus one points and the shift stays within the limit.
        const CurvePoints p = buildCurvePoints(curve, false, true, 0, a, kMaxCurvePoint);
        EXPECT_LE(p.values.size(), size_t(3 * kMaxCurvePoint) + 1) << a;
        EXPECT_LE(std::abs(p.s), kMaxCurvePoint) << a;
    }
    // More samples than the limit: only the limit is drawn.
    EXPECT_EQ(sampleCount(QByteArray(4 * (kMaxCurvePoint + 5), '\0')), kMaxCurvePoint);
    // A huge x over a tiny pixel width still stops at the limit, and a NaN position maps to index
    // 0.
    EXPECT_EQ(pointIndexAt(1e300, 0, 1e-300, 0, 1e300), kMaxCurvePoint);
    EXPECT_EQ(pointIndexAt(nan, 0, 1, 0, 100), 0);
}

} // namespace
