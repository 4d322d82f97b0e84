#include "workspace/chart/chart_math.h"

#include "platform/core/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace workspace::chart {

int pointIndexOf(long double v)
{
    return platform::clampToRange<int>(std::nearbyint(v), -kMaxCurvePoint, kMaxCurvePoint);
}

int markerPoint(double m)
{
    const double product = m * 100.0; // double precision, as the chart's own conversion
    return pointIndexOf(product);
}

int comparisonOffset(double markeA)
{
    return pointIndexOf(std::nearbyint(static_cast<long double>(markeA)) * 100.0L);
}

qsizetype sampleCount(const QByteArray &blob)
{
    return std::min<qsizetype>(blob.size() / 4, kMaxCurvePoint);
}

float invertedH(float value)
{
    return static_cast<float>((static_cast<long double>(value) - 4.0L) * -1.0L);
}

CurvePoints buildCurvePoints(const QByteArray &blob, bool sensorH, bool comparisons,
                             int curveOffset, double markeA, int maxCurvePoints)
{
    CurvePoints out;
    if (comparisons) {
        const double shift = static_cast<double>(curveOffset) - markeA * 100.0;
        out.s = pointIndexOf(shift);
    }
    const qsizetype n = sampleCount(blob);
    if (out.s < 0)
        out.q = -out.s;
    const qsizetype rEnd = out.q >= n ? qsizetype(out.q) : n;
    const qsizetype fillerTo = qsizetype(std::min(maxCurvePoints, kMaxCurvePoint)) - out.s; // inclusive
    qsizetype total = std::max<qsizetype>(out.s, 0) + std::max<qsizetype>(n - out.q, 0);
    if (fillerTo >= rEnd)
        total += fillerTo - rEnd + 1;
    out.values.reserve(size_t(total));

    if (out.s > 0)
        out.values.assign(size_t(out.s), 0.0);
    const char *data = blob.constData();
    for (qsizetype r = out.q; r < n; ++r) {
        float v;
        std::memcpy(&v, data + r * 4, 4);
        if (sensorH)
            v = invertedH(v);
        out.values.push_back(static_cast<double>(v));
    }
    for (qsizetype r = rEnd; r <= fillerTo; ++r)
        out.values.push_back(0.0);
    return out;
}

QString wholeNumberText(double v)
{
    if (!std::isfinite(v))
        return QString();
    QString text = QString::number(v, 'f', 0);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString AxisLabeler::XAxisLabel(int i) const
{
    if (seconds)
        return wholeNumberText(static_cast<double>(static_cast<long double>(i) / 100.0L));
    if (B - A <= 0)
        return QString();
    const double f = Stellweg / static_cast<double>(B - A);
    const long double pos = oneSeries ? static_cast<long double>(i) - A : static_cast<long double>(i);
    return wholeNumberText(static_cast<double>(pos * f));
}

OriginRange computeOriginRange(double Dauer, double markeA, double markeB, double markeF,
                               bool comparisons, int curveOffset)
{
    // Products in extended precision, cut toward zero: 0.29 s gives 28, not 29.
    auto cut = [](double seconds) -> long long {
        return platform::clampToRange<long long>(std::trunc(static_cast<long double>(seconds) * 100.0L),
                                                 -kMaxCurvePoint, kMaxCurvePoint);
    };
    curveOffset = std::clamp(curveOffset, -kMaxCurvePoint, kMaxCurvePoint);
    const long long v = cut(Dauer);
    long long a = cut(markeA);
    long long e = markeF > 0 ? cut(markeF) : cut(markeB);
    if (comparisons) {
        e = curveOffset + e - a;
        a = curveOffset;
    }
    const long long d = (e - a) / 5; // C++ division cuts toward zero
    a -= d;
    e += d;
    if (a < 0)
        a = 0;
    if (!comparisons && e > v)
        e = v;
    OriginRange r;
    r.from = static_cast<int>(a);
    r.to = static_cast<int>(e);
    r.messungEnabled = markeA > 0;
    return r;
}

YScale computeYScale(bool sensorH, double Minwert, double Maxwert)
{
    YScale y;
    if (sensorH) {
        y.Minimum = static_cast<double>((static_cast<long double>(Maxwert) - 4.0L) * -1.1L);
        y.Maximum = static_cast<double>((static_cast<long double>(Minwert) - 4.0L) * -1.1L);
        if (!(y.Maximum > 0.5))
            y.Maximum = 0.6;
    } else {
        y.Minimum = static_cast<double>(static_cast<long double>(Minwert) * 1.1L);
        y.Maximum = static_cast<double>(static_cast<long double>(Maxwert) * 1.1L);
        if (!(y.Maximum > 1.0))
            y.Maximum = 1.05;
    }
    return y;
}

int pointIndexAt(double x, double leftEdge, double pixelsPerPoint, double rangeFrom,
                 double rangeTo)
{
    if (!(pixelsPerPoint > 0))
        return 0;
    const double idx = std::nearbyint((x - leftEdge) / pixelsPerPoint + rangeFrom);
    if (!(idx >= 0)) // NaN included
        return 0;
    if (idx > rangeTo)
        return pointIndexOf(std::floor(rangeTo));
    return pointIndexOf(idx);
}

void ViewState::setVisibleRange(double from, double to, double highestPoint)
{
    rangeFrom = from;
    rangeTo = to;
    rangeMax = std::max(to, highestPoint);
}

bool clampPan(ViewState &view, int x, int mouseDownX)
{
    bool redraw = false;
    const double width = view.rangeTo - view.rangeFrom;
    if (view.horzScroll) {
        if (x > mouseDownX && view.rangeFrom <= 0) {
            view.setOptions(false, false);
            view.rangeFrom = 0;
            view.rangeTo = width;
            redraw = true;
        } else if (x < mouseDownX && view.rangeTo >= view.rangeMax) {
            view.setOptions(false, false);
            view.rangeFrom = view.rangeMax - width;
            view.rangeTo = view.rangeMax;
            redraw = true;
        }
    }
    if (x < mouseDownX && view.optionsEmpty())
        view.setOptions(false, true);
    return redraw;
}

void clampZoom(ViewState &view)
{
    if (view.rangeFrom <= 0) {
        view.rangeFrom = 0;
        if (view.rangeTo >= view.rangeMax) {
            view.rangeTo = view.rangeMax;
            view.setOptions(false, false);
        }
    } else if (view.rangeTo >= view.rangeMax) {
        view.rangeTo = view.rangeMax;
    }
}

void restoreOptionsAfterButtonUp(ViewState &view)
{
    if (view.rangeFrom > 0 || view.rangeTo < view.rangeMax)
        view.setOptions(true, true);
}

MarkerPair dragMarker(MarkerPair m, int marker, int idx, int rangeMax)
{
    if (marker == 0) {
        // Too short a curve for both limits: marker A stays where it is rather than going
        // below the first samples.
        if (m.B - 50 < 10)
            return m;
        if (idx >= m.B - 50)
            m.A = m.B - 50;
        else if (idx < 10)
            m.A = 10;
        else
            m.A = idx;
    } else if (marker == 1) {
        if (idx > m.A + 50)
            m.B = std::min(idx, rangeMax - 10);
    }
    return m;
}

double storedMarker(int point)
{
    const float seconds = static_cast<float>(static_cast<long double>(point) / 100.0L);
    return static_cast<double>(seconds);
}

QString fixedText(double v, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', 2);
}

QString readoutText(const ReadoutInput &in, int idx, double value, const QLocale &locale)
{
    const double t = static_cast<double>(
        (static_cast<long double>(idx) - in.curveOffset) / 100.0L);
    const QString sep = QStringLiteral(" | ");
    QString unit;
    switch (in.sensorUnit) {
    case 1: unit = QStringLiteral(" mm"); break;
    case 2: unit = QStringLiteral(" bar"); break;
    default: unit = QStringLiteral(" kN");
    }
    QString text = fixedText(value, locale) + unit + sep + fixedText(t, locale) + QStringLiteral(" sec");
    if ((in.sensorUnit == 0 || in.sensorUnit == -1) && in.markeC == 0.0 && in.markersPlaced) {
        const int divisor = in.B - in.A + 1;
        if (divisor > 0) {
            const long double from = in.oneSeries ? in.A : in.curveOffset;
            const long double w = static_cast<long double>(in.Stellweg) / divisor
                                  * (static_cast<long double>(idx) - from);
            text += sep + fixedText(static_cast<double>(w), locale) + QStringLiteral(" mm");
        }
    }
    return text;
}

} // namespace workspace::chart
