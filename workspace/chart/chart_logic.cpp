/*
 * Holds the chart's state for the current record and its comparison curves without drawing
 * anything itself. Every change ends in notify(), which calls the redraw callback; error reports
 * and list actions go out through hooks. ShowRecordCurve reads one record, builds series 0, places
 * markers A to F and recomputes the visible range and vertical scale. Comparison curves live in
 * m_series, each tied to its record through the DiaMarke and DiaNummer fields. List events add,
 * remove and recolour series, while mouse events pan, show readouts and drag markers A and B,
 * which dropMarkers stores and re-evaluates.
 */
#include "workspace/chart/chart_logic.h"

#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "platform/translation/language_text.h"
#include "workspace/app/app_state.h"
#include "workspace/settings/date_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace workspace::chart {

namespace fld = evaluation::fld;
using platform::db::DataSet;

namespace {

using Tr = platform::translation::LanguageTexts;
using platform::translation::textIn;

// Axis titles in German, English and Romanian, picked by textIn with m_language.
const Tr IDS_5{"Kraft [kN]", "Throwing force [kN]", "Forta de actionare [kN]"};
const Tr IDS_11{"Zeit [sec]", "Throwing time [sec]", "timpul de actionare [sec]"};
const Tr IDS_17{"Weg [mm]", "Throwing distance [mm]", "Cursa [mm]"};
// Reported with the evaluator's message when moved markers cannot be stored.
const Tr kReevaluateFailed{"Die verschobenen Marken konnten nicht ausgewertet werden. Der Datensatz "
                           "bleibt unverändert.\n",
                           "The moved markers could not be evaluated. The record stays unchanged.\n",
                           "Marcajele mutate nu au putut fi evaluate. Setul de date ramane "
                           "neschimbat.\n"};
// Reported with the drawn record's name when dropMarkers cannot find that record any more.
const Tr kRecordGone{"Der Datensatz des Diagramms ist nicht mehr in der Liste: ",
                     "The record of the diagram is no longer in the list: ",
                     "Setul de date al diagramei nu mai este in lista: "};

// The type digit of Messart, or -1 when it holds no single digit.
int messartDigit(const QString &text)
{
    // Only a single digit character counts: "5" gives 5, while "12" and "" give -1.
    if (text.size() != 1 || !text.at(0).isDigit())
        return -1;
    const int d = text.at(0).digitValue();
    // Digits at or past kMessartCount also give -1, which keeps the result a valid flags index.
    return d >= 0 && d < evaluation::kMessartCount ? d : -1;
}

} // namespace

ChartLogic::ChartLogic(AppState &app) : m_app(app)
{
    // Before any record is shown, the view spans points 0 to 20 with a highest point of 0.
    m_view.setVisibleRange(0, 20, 0);
}

void ChartLogic::setLanguage(int language)
{
    // Values outside 1 to 3 fall back to 1; notify redraws the titles in the new language.
    m_language = (language >= 1 && language <= 3) ? language : 1;
    notify();
}

QString ChartLogic::yTitle() const
{
    // The travel and pressure titles are fixed texts; only the force title follows m_language.
    switch (m_yTitle) {
    case YTitle::Travel: return QStringLiteral("Weg [mm]");
    case YTitle::Pressure: return QStringLiteral("Druck [bar]");
    default: return textIn(IDS_5, m_language);
    }
}

QString ChartLogic::xTitle() const
{
    // TimeAllLanguages shows the same time text in every language, while Time and Travel are
    // translated.
    switch (m_xTitle) {
    case XTitle::Time: return textIn(IDS_11, m_language);
    case XTitle::Travel: return textIn(IDS_17, m_language);
    default: return QStringLiteral("Zeit [sec]");
    }
}

void ChartLogic::notify()
{
    if (redraw)
        redraw();
}

void ChartLogic::report(const QString &text)
{
    if (hooks.reportError)
        hooks.reportError(text);
}

double ChartLogic::highestPoint() const
{
    // The highest point index over series 0 and every comparison. With 100 values in series 0 and
    // 120 in one comparison the result is 119; with no values at all it is -1.
    double h = double(m_points.values.size()) - 1;
    for (const ComparisonSeries &s : m_series)
        h = std::max(h, double(s.values.size()) - 1);
    return h;
}

double ChartLogic::valueAt(int point) const
{
    // Points outside series 0 read as 0.0 rather than failing.
    if (point < 0 || size_t(point) >= m_points.values.size())
        return 0.0;
    return m_points.values[size_t(point)];
}

QString ChartLogic::readoutAt(int point, const QLocale &locale) const
{
    // Collects the state the readout depends on, so readoutText formats a point without access to
    // the chart.
    ReadoutInput in;
    in.sensorUnit = m_sensorUnit;
    in.markeC = m_markeC;
    in.Stellweg = m_stellweg;
    in.markersPlaced = m_markersPlaced;
    in.A = m_ann[MarkeA].point;
    in.B = m_ann[MarkeB].point;
    in.oneSeries = seriesCount() == 1;
    in.curveOffset = m_curveOffset;
    return readoutText(in, point, valueAt(point), locale);
}

void ChartLogic::ShowRecordCurve(DataSet &ds)
{
    const QString sensor = ds.field(fld::Sensor).asString();
    const int unit = m_app.sensorUnits.SensorUnit(sensor);
    const int digit = messartDigit(ds.field(fld::Messart).asString());
    // A type that is no digit draws as a type without flags.
    const bool festhaltung = digit >= 0 && m_app.MessartFlags[size_t(digit)].Festhaltung;

    m_sensorUnit = unit;
    m_sensorH = sensor == QLatin1String("H");
    // Null numbers read as 0.
    m_dauer = ds.field(fld::Dauer).asFloat();
    m_stellweg = ds.field(fld::Stellweg).asFloat();
    m_minwert = ds.field(fld::Minwert).asFloat();
    m_maxwert = ds.field(fld::Maxwert).asFloat();
    m_markeA = ds.field(fld::Marke_A).asFloat();
    m_markeB = ds.field(fld::Marke_B).asFloat();
    m_markeC = ds.field(fld::Marke_C).asFloat();
    const double markeD = ds.field(fld::Marke_D).asFloat();
    const double markeE = ds.field(fld::Marke_E).asFloat();
    m_markeF = ds.field(fld::Marke_F).asFloat();
    // The key of the drawn record is kept so that dropMarkers can find it again after the list
    // cursor has moved.
    m_keyLoggerID = ds.field(fld::LoggerID).asInteger();
    m_keyBezeichner = ds.field(fld::Bezeichner).asString();
    m_keyDatumZeit = ds.field(fld::DatumZeit).asDateTime();

    // 1. Vertical axis title.
    m_yTitle = unit == 1 ? YTitle::Travel : unit == 2 ? YTitle::Pressure : YTitle::Force;

    // 2.-6. Points of series 0.
    const bool comparisons = seriesCount() >= 2;
    // With comparisons present, series 0 is built against m_curveOffset and its A marker so that
    // it lines up with the other curves.
    m_points = buildCurvePoints(ds.field(fld::Messwerte).asBytes(), m_sensorH, comparisons,
                                m_curveOffset, m_markeA, m_colors.MaxCurvePoints());
    // A fresh labeler ensures no setting of the previous record carries over.
    m_labeler = AxisLabeler();
    // Holding runs carry no travel between markers: their labels are seconds like their title.
    m_labeler.seconds = unit == 1 || unit == 2 || m_markeC > 0 || festhaltung;
    // A and B are shifted by m_points.s from buildCurvePoints, so they refer to points of the
    // built series 0.
    m_labeler.A = markerPoint(m_markeA) + m_points.s;
    m_labeler.B = markerPoint(m_markeB) + m_points.s;
    m_labeler.Stellweg = m_stellweg;
    m_labeler.oneSeries = !comparisons;
    m_labeler.curveOffset = m_curveOffset;

    // 7.-9. Colour, legend, annotations hidden.
    colourCurrent(kCurrentCurveColor);
    m_legend = m_keyBezeichner + QLatin1Char(' ')
               + dateTimeText(m_keyDatumZeit, QLocale::system());
    // Hides every annotation; place() below shows only those whose markers are set.
    for (Annotation &a : m_ann)
        a.visible = false;

    // 10. Horizontal title and markers.
    if (m_markeC > 0)
        m_xTitle = XTitle::Time;
    else if (unit == 1 || unit == 2 || festhaltung)
        m_xTitle = XTitle::TimeAllLanguages;
    else
        m_xTitle = XTitle::Travel;

    // Points are placed in every case, but they are shown only when no comparison curve exists.
    const bool show = seriesCount() == 1;
    auto place = [&](Marker m, int point) {
        m_ann[m].point = point;
        m_ann[m].visible = show;
    };
    m_markersPlaced = false;
    // A and B are placed when C or A is set; C and D only when both are set; E and F only without
    // C and with both set. With C=0, A=2.5, E=1 and F=3, markers A, B, E and F are placed.
    if (m_markeC > 0 || m_markeA > 0) {
        place(MarkeA, m_labeler.A);
        place(MarkeB, m_labeler.B);
        m_markersPlaced = true;
    }
    if (m_markeC > 0) {
        if (markeD > 0) {
            place(MarkeC, markerPoint(m_markeC));
            place(MarkeD, markerPoint(markeD));
        }
    } else if (markeE > 0 && m_markeF > 0) {
        place(MarkeE, markerPoint(markeE));
        place(MarkeF, markerPoint(m_markeF));
    }

    m_hasRecord = true;
    // Changing the revision tells observers that series 0 has new points.
    ++m_series0Rev;
    // 11. View and scale.
    ApplyOriginRange();
    ScaleYAxis();
}

void ChartLogic::ApplyOriginRange()
{
    const OriginRange r = computeOriginRange(m_dauer, m_markeA, m_markeB, m_markeF,
                                             seriesCount() >= 2, m_curveOffset);
    m_view.setVisibleRange(r.from, r.to, highestPoint());
    m_view.setOptions(true, true);
    // The origin button is off because the view now stands at the origin; the measurement item
    // follows computeOriginRange.
    m_ursprung = false;
    m_messung = r.messungEnabled;
    notify();
    // The focus returns to the list only while updates are enabled, so a running batch is not
    // interrupted.
    if (m_app.UpdatesEnabled && hooks.focusList)
        hooks.focusList();
}

void ChartLogic::ScaleYAxis()
{
    m_y = computeYScale(m_sensorH, m_minwert, m_maxwert);
    notify();
}

void ChartLogic::btnUrsprungClick()
{
    ApplyOriginRange();
    m_ursprung = false;
    // After the button, the measurement item is enabled only for units 0 and 1, overriding what
    // ApplyOriginRange set.
    m_messung = m_sensorUnit == 0 || m_sensorUnit == 1;
    notify();
}

void ChartLogic::mnuMessungClick()
{
    // Shows every point and enables the origin button to return to the origin range.
    m_view.rangeFrom = 0;
    m_view.rangeTo = m_view.rangeMax;
    m_ursprung = true;
    m_messung = false;
    notify();
}

void ChartLogic::mnuDiaLegendClick()
{
    m_legend_on = !m_legend_on;
    notify();
}

// --- Comparison curves ----------------------------------------------------------------------

ComparisonSeries *ChartLogic::findSeries(int id)
{
    for (ComparisonSeries &s : m_series)
        if (s.id == id)
            return &s;
    return nullptr;
}

const ComparisonSeries *ChartLogic::seriesById(int id) const
{
    for (const ComparisonSeries &s : m_series)
        if (s.id == id)
            return &s;
    return nullptr;
}

void ChartLogic::removeSeries(int id)
{
    auto it = std::find_if(m_series.begin(), m_series.end(),
                           [id](const ComparisonSeries &s) { return s.id == id; });
    if (it == m_series.end())
        return;
    // Returns the colour and id to their pools. When the last comparison goes, the offset resets
    // so that the next first comparison sets it anew.
    m_colors.ReleaseCurveColor(it->color);
    m_ids.release(id);
    m_series.erase(it);
    if (m_series.empty())
        m_curveOffset = 0;
    ++m_compRev;
}

// Every comparison is shifted so that its A marker lands on m_curveOffset, which the first
// comparison sets from its own A marker. With d = offset - a, offset 50 and a 30 give 20 leading
// zeros, while a 70 drops the first 20 samples.
QColor ChartLogic::AddComparisonCurve(DataSet &ds)
{
    ComparisonSeries s;
    s.id = m_ids.take();
    s.color = m_colors.TakeCurveColor();
    s.drawn = false; // its record is the current one
    s.legend = ds.field(fld::Bezeichner).asString() + QLatin1Char(' ')
               + dateTimeText(ds.field(fld::DatumZeit).asDateTime(), QLocale::system());
    const double markeA = ds.field(fld::Marke_A).asFloat();
    const int a = markerPoint(markeA);
    if (m_series.empty())
        m_curveOffset = comparisonOffset(markeA);
    const int d = m_curveOffset - a;
    const QByteArray blob = ds.field(fld::Messwerte).asBytes();
    const bool sensorH = ds.field(fld::Sensor).asString() == QLatin1String("H");
    const qsizetype n = sampleCount(blob);
    s.values.reserve(size_t(std::max<qsizetype>(0, n + d)));
    if (d > 0)
        s.values.assign(size_t(d), 0.0);
    for (qsizetype r = d < 0 ? qsizetype(-d) : 0; r < n; ++r) {
        float v;
        // memcpy reads each 4-byte float without depending on the blob's alignment.
        std::memcpy(&v, blob.constData() + r * 4, 4);
        s.values.push_back(sensorH ? double(invertedH(v)) : double(v));
    }
    // The colour pool gets the record's raw sample count, not the shifted length.
    m_colors.SetCurvePoints(s.color, qint32(n));
    const QColor color = s.color;
    m_series.push_back(std::move(s));
    ++m_compRev;
    return color;
}

void ChartLogic::clearComparisonCurves()
{
    // Removing through removeSeries releases every colour and id before the list is empty.
    while (!m_series.empty())
        removeSeries(m_series.front().id);
    m_chartPrint = true;
    notify();
}

void ChartLogic::afterCurveCountChanged()
{
    if (hooks.curveFooter)
        hooks.curveFooter(seriesCount() - 1);
    if (hooks.comparisonsChanged)
        hooks.comparisonsChanged(seriesCount() < 2);
}

// A click in column 0 toggles the record's comparison curve. A marked record loses its series and
// mark; an unmarked one gains a series, within kMaxComparisonCurves, and a stored mark. Other
// columns and an empty list only reset the readout.
void ChartLogic::LoggerGridCellClick(DataSet &ds, int column)
{
    if (hooks.ResetSelection)
        hooks.ResetSelection();
    m_readout = resetReadout();
    if (column != 0 || !ds.isOpen() || ds.isEmpty()) {
        notify();
        return;
    }
    {
        if (ds.field(fld::DiaMarke).asBoolean()) {
            const int id = int(ds.field(fld::DiaNummer).asInteger());
            const bool known = findSeries(id) != nullptr;
            if (known)
                removeSeries(id);
            // A mark naming no series of this run of the program is cleared as well, so that
            // it cannot stay stuck.
            ds.edit();
            ds.field(fld::DiaMarke).setBoolean(false);
            // -1 marks the record as belonging to no series.
            ds.field(fld::DiaNummer).setInteger(-1);
            ds.post();
            if (known) {
                if (seriesCount() == 1) {
                    // After the post the record may have left a filtered list; when the list is
                    // empty, the filter is cleared if one is set.
                    if (!ds.isEmpty())
                        ShowRecordCurve(ds);
                    else if (hooks.filterSet && hooks.filterSet() && hooks.FilterLoeschen)
                        hooks.FilterLoeschen();
                } else {
                    // With comparisons remaining, series 0 goes back to the current-curve colour.
                    colourCurrent(kCurrentCurveColor);
                    m_chartPrint = false;
                }
            }
        } else if (seriesCount() <= kMaxComparisonCurves) {
            const QColor c = AddComparisonCurve(ds);
            const int id = m_series.back().id;
            try {
                // The mark is stored after the series is added. On failure the series is removed
                // again and the error is raised after the hooks have seen the restored count.
                ds.edit();
                ds.field(fld::DiaMarke).setBoolean(true);
                ds.field(fld::DiaNummer).setInteger(id);
                ds.post();
            } catch (...) {
                // The mark could not be stored: no curve without its mark.
                if (ds.state() == DataSet::State::Edit)
                    ds.cancel();
                removeSeries(id);
                afterCurveCountChanged();
                notify();
                throw;
            }
            // With the first comparison, series 0 is rebuilt against the new offset and its
            // markers are hidden.
            if (seriesCount() == 2)
                ShowRecordCurve(ds);
            colourCurrent(c);
            m_chartPrint = true;
        }
    }
    afterCurveCountChanged();
    notify();
}

// The record being left becomes a drawn comparison curve when it is marked. All of this is skipped
// while records are being deleted.
void ChartLogic::QueryLoggerBeforeScroll(DataSet &ds)
{
    if (m_app.DeletingRecords || !ds.isOpen() || ds.isEmpty())
        return;
    if (ds.field(fld::DiaMarke).asBoolean())
        if (ComparisonSeries *s = findSeries(int(ds.field(fld::DiaNummer).asInteger())))
            s->drawn = true;
}

void ChartLogic::QueryLoggerAfterScroll(DataSet &ds, bool shiftHeld)
{
    // A Shift-scroll leaves the chart on the record it shows, which dropMarkers relies on.
    if (m_app.DeletingRecords || shiftHeld)
        return;
    m_readout = resetReadout();
    m_paneVisible = ds.isOpen() && !ds.isEmpty();
    // With updates off or an empty list, only the readout and pane visibility change.
    if (!m_app.UpdatesEnabled || !m_paneVisible) {
        notify();
        return;
    }
    ShowRecordCurve(ds);
    // Every comparison curve but the current record's is drawn; the list's before-scroll
    // event is not needed for that.
    const bool marked = ds.field(fld::DiaMarke).asBoolean();
    const int id = marked ? int(ds.field(fld::DiaNummer).asInteger()) : -1;
    for (ComparisonSeries &s : m_series)
        s.drawn = s.id != id;
    // A marked current record colours series 0 in its comparison colour; an unmarked one among
    // comparisons switches chart print off.
    if (marked) {
        if (const ComparisonSeries *s = findSeries(id))
            colourCurrent(s->color);
        m_chartPrint = true;
    } else if (seriesCount() >= 2) {
        m_chartPrint = false;
    }
    notify();
}

void ChartLogic::QueryLoggerBeforeDelete(DataSet &ds)
{
    // Runs before the row goes, while its mark can still be read, and drops the series that
    // belongs to it.
    if (!ds.isOpen() || ds.isEmpty() || !ds.field(fld::DiaMarke).asBoolean())
        return;
    const int id = int(ds.field(fld::DiaNummer).asInteger());
    if (!findSeries(id))
        return;
    removeSeries(id);
    if (hooks.curveFooter)
        hooks.curveFooter(seriesCount() - 1);
    notify();
}

// --- Mouse ---------------------------------------------------------------------------------

void ChartLogic::LoggerChartMouseDown(Qt::MouseButton button, bool shift, int x, bool listEmpty)
{
    if (button == Qt::LeftButton) {
        m_leftButtonDown = true;
        m_mouseDownX = x;
        // A drag starts only with Shift held over a marker found by the move handler; view options
        // are off until the button is released.
        if (shift && m_markerHot && !listEmpty) {
            m_markerDragging = true;
            m_view.setOptions(false, false);
        }
    } else if (button == Qt::RightButton) {
        m_view.setOptions(false, false);
    }
    notify();
}

void ChartLogic::LoggerChartMouseMove(bool shift, int x, const Geometry &g, bool listEmpty)
{
    // Nothing moves or reads out without a drawn record or with an empty list.
    if (listEmpty || !m_hasRecord)
        return;
    const int idx = pointIndexAt(x, g.leftEdge, g.pixelsPerPoint, m_view.rangeFrom, m_view.rangeTo);
    if (m_markerDragging) {
        if (m_hotMarker >= 0) {
            MarkerPair m{m_ann[MarkeA].point, m_ann[MarkeB].point};
            // dragMarker moves the hot marker within the point index of the floored rangeMax.
            m = dragMarker(m, m_hotMarker, idx, pointIndexOf(std::floor(m_view.rangeMax)));
            m_ann[MarkeA].point = m.A;
            m_ann[MarkeB].point = m.B;
        }
    } else {
        // Without a drag, a held left button pans from the mouse-down position and enables the
        // origin button.
        if (m_leftButtonDown) {
            clampPan(m_view, x, m_mouseDownX);
            m_ursprung = true;
        }
        m_cursor = ChartCursor::Default;
        m_markerHot = false;
        m_hotMarker = -1;
        if (shift) {
            // Only markers A and B are hit-tested, and only when they are visible inside the
            // range. Pixel positions come from pixelOfPoint when given, otherwise linearly from
            // the left edge.
            for (int marker : {int(MarkeA), int(MarkeB)}) {
                const Annotation &a = m_ann[size_t(marker)];
                const double pos = a.point - m_view.rangeFrom;
                if (!a.visible || pos < 0 || pos >= m_view.rangeTo - m_view.rangeFrom)
                    continue;
                const double px = g.pixelOfPoint ? g.pixelOfPoint(a.point)
                                                 : g.leftEdge + pos * g.pixelsPerPoint;
                if (withinReach(x, px)) {
                    m_cursor = ChartCursor::SizeWE;
                    m_markerHot = true;
                    m_hotMarker = marker; // B, tested last, wins
                }
            }
        }
    }
    // The readout follows only points from rangeFrom on.
    if (idx >= m_view.rangeFrom)
        m_readout = readoutAt(idx);
    notify();
}

void ChartLogic::LoggerChartMouseUp(Qt::MouseButton button, DataSet &ds)
{
    if (button == Qt::LeftButton) {
        m_leftButtonDown = false;
        if (m_markerDragging) {
            m_markerHot = false;
            m_markerDragging = false;
            m_cursor = ChartCursor::Default;
            restoreOptionsAfterButtonUp(m_view);
            // The view options are restored before the markers are stored, so a failed store still
            // leaves the chart usable.
            dropMarkers(ds);
            notify();
            return;
        }
    }
    restoreOptionsAfterButtonUp(m_view);
    notify();
}

void ChartLogic::dropMarkers(DataSet &ds)
{
    // Point positions are read before any record check, because ShowRecordCurve may replace them.
    const int A = m_ann[MarkeA].point;
    const int B = m_ann[MarkeB].point;
    if (!ds.isOpen() || ds.isEmpty())
        return;
    // The markers belong to the record drawn, which need not be the one the list's cursor
    // stands on (a Shift-click moves the cursor without redrawing).
    const QVariantList key{m_keyLoggerID, m_keyBezeichner, m_keyDatumZeit};
    const bool onDrawn = ds.field(fld::LoggerID).asInteger() == m_keyLoggerID
                         && ds.field(fld::Bezeichner).asString() == m_keyBezeichner
                         && ds.field(fld::DatumZeit).asDateTime() == m_keyDatumZeit;
    // If the cursor stands on another record, the drawn one is located by key. If it has gone, the
    // error is reported and the cursor's record is drawn without storing anything.
    if (!onDrawn && !ds.locate(evaluation::keyFields(), key)) {
        report(textIn(kRecordGone, m_language) + m_keyBezeichner);
        ShowRecordCurve(ds);
        return;
    }
    try {
        ds.edit();
        // The moved markers are stored and re-evaluated in one edit, so the results match the
        // markers that are posted.
        ds.field(fld::Marke_A).setFloat(storedMarker(A));
        ds.field(fld::Marke_B).setFloat(storedMarker(B));
        m_app.evaluator.ReevaluateMarkers(ds, m_app.MessartFlags,
                                          m_app.settings.IniOption.RutschZeit);
        ds.post();
    } catch (const std::exception &e) {
        // The record keeps its stored markers; the next scroll must not post a half edit.
        if (ds.state() == DataSet::State::Edit)
            ds.cancel();
        report(textIn(kReevaluateFailed, m_language) + QString::fromUtf8(e.what()));
        if (!ds.isEmpty())
            ShowRecordCurve(ds);
        return;
    }
    // A data set at eof after the post means the record left the filtered list; the filter is then
    // cleared when one is set.
    if (!ds.eof()) {
        if (hooks.UpdateCounts)
            hooks.UpdateCounts();
        ShowRecordCurve(ds);
    } else if (hooks.filterSet && hooks.filterSet() && hooks.FilterLoeschen) {
        hooks.FilterLoeschen();
    }
}

void ChartLogic::LoggerChartXScaleZoom()
{
    clampZoom(m_view);
    notify();
}

void ChartLogic::panChartTopMouseEnter()
{
    m_readout = resetReadout();
    notify();
}

// --- Border between list and chart ------------------------------------------------------------

void ChartBorder::FormResize(int clientHeight, bool updatesEnabled)
{
    // The greatest list height is updated only while updates are enabled, and never falls below
    // kLeastListHeight.
    if (updatesEnabled)
        m_greatest = std::max(greatestListHeight(clientHeight), kLeastListHeight);
}

int ChartBorder::mnuDiaMaxClick()
{
    // Maximising the chart shrinks the list to its least height; mnuDiaMinClick returns the stored
    // greatest height.
    m_diaMin = true;
    m_diaMax = false;
    return kLeastListHeight;
}

int ChartBorder::mnuDiaMinClick()
{
    m_diaMin = false;
    m_diaMax = true;
    return m_greatest;
}

void ChartBorder::splitGridChartMoved(int listHeight)
{
    // Between the limits both items are enabled. With limits 100 and 400, a height of 250 enables
    // both, while a height of 100 leaves only the minimise item.
    m_diaMax = listHeight > kLeastListHeight;
    m_diaMin = listHeight < m_greatest;
}

} // namespace workspace::chart
