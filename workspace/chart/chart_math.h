#pragma once
// The arithmetic of the curve chart, free of any widget: the points of the current curve with
// its shift and filler, the horizontal-axis labels, the default visible stretch, the vertical
// scale, the point under the mouse, the pan and zoom limits, the marker drag limits, the
// read-out text and the marker values a drop stores. The chart widget only asks these.
#include <QByteArray>
#include <QLocale>
#include <QString>

#include <vector>

namespace workspace::chart {

// Point indexes of the chart stay within +-kMaxCurvePoint (about 2.9 hours of samples): a
// stored marker, duration or curve of any size (another tool's garbage included) is clamped
// to it, so that the arithmetic on point indexes never overflows and a drawing never asks
// for more than a few tens of megabytes. Samples beyond it are not drawn.
inline constexpr int kMaxCurvePoint = 1 << 20;

// A point index computed in floating point, to the nearest integer with halves to even and
// clamped to +-kMaxCurvePoint; NaN gives 0.
int pointIndexOf(long double v);

// Point index of a marker value m in seconds: m x 100 in double precision, to the nearest
// integer with halves to even (0.125 gives 12, 0.375 gives 38); clamped as pointIndexOf.
int markerPoint(double m);

// CurveOffset of the first comparison curve: its marker A rounded to whole seconds, times 100.
int comparisonOffset(double markeA);

// Number of whole 4-byte values in a sample curve that the chart draws; a trailing incomplete
// value is ignored, and at most kMaxCurvePoint values count.
qsizetype sampleCount(const QByteArray &blob);

// A sample of sensor "H" as drawn: 4 minus the stored value, kept as a 4-byte float.
float invertedH(float value);

// The values of series 0 for one drawing.
struct CurvePoints {
    std::vector<double> values; // point k holds values[k]
    int s = 0;                  // shift: point index = sample index + s
    int q = 0;                  // samples skipped at the start
};

// Series 0 of a record: with comparison curves the curve is shifted so that its marker A lies
// on curveOffset (s = Round(curveOffset - markeA x 100)); leading zero points fill a positive
// shift, a negative one skips samples; zero points extend it up to point maxCurvePoints.
CurvePoints buildCurvePoints(const QByteArray &blob, bool sensorH, bool comparisons,
                             int curveOffset, double markeA, int maxCurvePoints);

// Horizontal-axis labels of one drawing. A label is seconds from the alignment point, or, for a
// force run, the travel in mm counted from marker A.
struct AxisLabeler {
    bool seconds = true;   // sensor unit mm/bar, Marke_C > 0, or a holding type
    int A = 0, B = 0;      // P(Marke_A) + s, P(Marke_B) + s
    double Stellweg = 0.0;
    bool oneSeries = true; // no comparison curves
    int curveOffset = 0;

    // i is the point index minus CurveOffset; formatted without decimals.
    QString XAxisLabel(int i) const;
    // Label of a point index as the axis shows it.
    QString labelAtPoint(int point) const { return XAxisLabel(point - curveOffset); }
};

// Whole-number text as "%.0f" gives it; a value that rounds to zero shows as "0".
QString wholeNumberText(double v);

// Default visible stretch from marker A to marker F (or B), widened by a fifth on each side.
struct OriginRange {
    int from = 0;
    int to = 0;
    bool messungEnabled = false; // "Vollständige Messung" offered: Marke_A > 0
};
OriginRange computeOriginRange(double Dauer, double markeA, double markeB, double markeF,
                               bool comparisons, int curveOffset);

// Vertical range shared by every series, from the current record's peak and minimum.
struct YScale {
    double Minimum = 0.0;
    double Maximum = 0.0;
};
YScale computeYScale(bool sensorH, double Minwert, double Maxwert);

// Point index under the mouse at pixel x; clamped to 0 .. rangeTo.
int pointIndexAt(double x, double leftEdge, double pixelsPerPoint, double rangeFrom,
                 double rangeTo);

// The view of the chart: visible range, range maximum and the pane's mouse actions.
struct ViewState {
    double rangeFrom = 0.0;
    double rangeTo = 20.0;
    double rangeMax = 20.0;
    bool horzScroll = true; // drag the view sideways
    bool horzScale = true;  // zoom the horizontal axis

    bool optionsEmpty() const { return !horzScroll && !horzScale; }
    void setOptions(bool scroll, bool scale) { horzScroll = scroll; horzScale = scale; }
    // Sets the visible range; the range maximum becomes the larger of `to` and highestPoint.
    void setVisibleRange(double from, double to, double highestPoint);
};

// Pan limit while the left button is held without a marker drag. Returns true when the range
// was set (the chart must be redrawn).
bool clampPan(ViewState &view, int x, int mouseDownX);

// Zoom limit after the chart zoomed its horizontal axis by itself.
void clampZoom(ViewState &view);

// After any button release: a partial view gets panning and zooming back.
void restoreOptionsAfterButtonUp(ViewState &view);

// Marker positions while one is dragged.
struct MarkerPair {
    int A = 0;
    int B = 0;
};
// Moves marker 0 (A) or 1 (B) toward idx within its limits: A at least 10 and at most B - 50
// (and never moved when B - 50 is below 10); B only when idx > A + 50, at most max - 10.
MarkerPair dragMarker(MarkerPair m, int marker, int idx, int rangeMax);

// Whether pixel x is within reach (at most 2 px) of a marker drawn at pixel px.
inline bool withinReach(double x, double px) { return px - 3 < x && x < px + 3; }

// A dropped marker as stored: point / 100 held as a 4-byte float, then widened to the field.
double storedMarker(int point);

// "%f" text: two decimals, the locale's decimal separator, no group separator.
QString fixedText(double v, const QLocale &locale);

// What the read-out needs of the drawing.
struct ReadoutInput {
    int sensorUnit = 0; // 0 kN, 1 mm, 2 bar, -1 none
    double markeC = 0.0;
    double Stellweg = 0.0;
    bool markersPlaced = false; // this drawing placed MarkeA and MarkeB
    int A = 0, B = 0;           // current point indexes of MarkeA and MarkeB
    bool oneSeries = true;
    int curveOffset = 0;
};
// "3,46 kN | 2,50 sec | 40,00 mm" and the like for point idx holding value.
QString readoutText(const ReadoutInput &in, int idx, double value, const QLocale &locale);

// Greatest height of the record list: two thirds of the client height, integer division first.
inline int greatestListHeight(int clientHeight) { return clientHeight / 3 * 2; }

} // namespace workspace::chart
