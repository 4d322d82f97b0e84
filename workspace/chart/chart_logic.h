#pragma once
// LoggerChart's logic: what the chart shows for the current record of the list (series 0, its
// labels, markers, view and scale), the comparison curves laid over it, the mouse work on the
// chart (read-out, pan and zoom limits, marker drag and drop) and the enabled states of the
// chart commands. The widget only renders this state and forwards its mouse events; tests
// drive it without a display.
#include "workspace/chart/chart_math.h"
#include "workspace/chart/curve_colors.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace platform::db {
class DataSet;
}

namespace workspace {
struct AppState;
}

namespace workspace::chart {

enum Marker { MarkeA = 0, MarkeB, MarkeC, MarkeD, MarkeE, MarkeF, kMarkerCount };

// One of the six marker annotations of series 0.
struct Annotation {
    int point = 0;
    bool visible = false;
};

// A comparison curve: a series of its own, aligned on CurveOffset.
struct ComparisonSeries {
    int id = 0;
    QColor color;
    bool drawn = false; // not drawn while its record is the current one
    std::vector<double> values;
    QString legend;
};

// What the chart needs of the record list and the main window around it. Every hook may be
// left empty.
struct ChartHooks {
    std::function<void()> UpdateCounts;
    std::function<void()> FilterLoeschen;
    std::function<bool()> filterSet;                  // btnFilter enabled
    std::function<void()> focusList;                  // LoggerGrid gets the input focus
    std::function<void()> ResetSelection;             // plain click clears the list's selection
    std::function<void(int curves)> curveFooter;      // footer of column "Kurve"
    std::function<void(bool noCurves)> comparisonsChanged; // boxAnfDatum / btnEditieren
    std::function<void(const QString &text)> reportError;
};

// Mouse cursor the chart shows.
enum class ChartCursor { Default, SizeWE };

class ChartLogic {
public:
    explicit ChartLogic(AppState &app);

    ChartHooks hooks;
    // Called whenever the shown state changed; the widget replots.
    std::function<void()> redraw;

    void setLanguage(int language);
    int language() const { return m_language; }

    // --- Drawing the current record
    void ShowRecordCurve(platform::db::DataSet &ds);
    void ApplyOriginRange();
    void ScaleYAxis();
    void btnUrsprungClick();
    void mnuMessungClick();
    void mnuDiaLegendClick();

    // --- Comparison curves and the list's events
    void LoggerGridCellClick(platform::db::DataSet &ds, int column);
    void QueryLoggerBeforeScroll(platform::db::DataSet &ds);
    void QueryLoggerAfterScroll(platform::db::DataSet &ds, bool shiftHeld = false);
    void QueryLoggerBeforeDelete(platform::db::DataSet &ds);
    // Creates the comparison series of the current record; returns its colour.
    QColor AddComparisonCurve(platform::db::DataSet &ds);
    // Removes every comparison curve (the main window closes; the marks in the database are
    // cleared by the close sequence).
    void clearComparisonCurves();

    // --- Mouse on the chart
    struct Geometry {
        double leftEdge = 0.0;       // pixel of the drawing area's left edge
        double pixelsPerPoint = 1.0; // horizontal scale
        std::function<double(int point)> pixelOfPoint;
    };
    void LoggerChartMouseDown(Qt::MouseButton button, bool shift, int x, bool listEmpty);
    void LoggerChartMouseMove(bool shift, int x, const Geometry &g, bool listEmpty);
    void LoggerChartMouseUp(Qt::MouseButton button, platform::db::DataSet &ds);
    void LoggerChartXScaleZoom();
    void panChartTopMouseEnter();

    // --- State the widget renders
    const std::vector<double> &series0() const { return m_points.values; }
    int shift() const { return m_points.s; }
    QColor series0Color() const { return m_currentColor; }
    const QString &series0Legend() const { return m_legend; }
    const std::vector<ComparisonSeries> &comparisons() const { return m_series; }
    const ComparisonSeries *seriesById(int id) const;
    int seriesCount() const { return 1 + int(m_series.size()); }
    int CurveOffset() const { return m_curveOffset; }
    const CurveColors &curveColors() const { return m_colors; }
    const AxisLabeler &labeler() const { return m_labeler; }
    const std::array<Annotation, kMarkerCount> &annotations() const { return m_ann; }
    QString xTitle() const;
    QString yTitle() const;
    YScale yScale() const { return m_y; }
    ViewState &view() { return m_view; }
    const ViewState &view() const { return m_view; }
    const QString &readout() const { return m_readout; }
    ChartCursor cursor() const { return m_cursor; }
    bool paneVisible() const { return m_paneVisible; }
    bool hasRecord() const { return m_hasRecord; }
    bool markerDragging() const { return m_markerDragging; }
    bool markerHot() const { return m_markerHot; }
    int hotMarker() const { return m_hotMarker; }

    // Enabled states of the chart commands.
    bool ursprungEnabled() const { return m_ursprung; }
    bool messungEnabled() const { return m_messung; }
    bool chartPrintEnabled() const { return m_chartPrint; }
    bool legendShown() const { return m_legend_on; }

    // Bumped when series 0 or the comparison series got new points.
    quint64 series0Revision() const { return m_series0Rev; }
    quint64 comparisonRevision() const { return m_compRev; }

    // Value of series 0 at a point index; 0 where it has none.
    double valueAt(int point) const;
    // Read-out text at a point index with the user's locale.
    QString readoutAt(int point, const QLocale &locale = QLocale::system()) const;

    // The text the read-out shows when reset.
    static QString resetReadout() { return QStringLiteral("..|..|.."); }

private:
    enum class YTitle { Force, Travel, Pressure };
    enum class XTitle { Time, TimeAllLanguages, Travel };

    ComparisonSeries *findSeries(int id);
    void removeSeries(int id);
    void colourCurrent(const QColor &c) { m_currentColor = c; }
    void afterCurveCountChanged();
    void dropMarkers(platform::db::DataSet &ds);
    void report(const QString &text);
    void notify();
    double highestPoint() const;

    AppState &m_app;
    int m_language = 1;

    // Last drawing.
    bool m_hasRecord = false;
    CurvePoints m_points;
    AxisLabeler m_labeler;
    QString m_legend;
    QColor m_currentColor = kCurrentCurveColor;
    std::array<Annotation, kMarkerCount> m_ann{};
    bool m_markersPlaced = false;
    YTitle m_yTitle = YTitle::Force;
    XTitle m_xTitle = XTitle::TimeAllLanguages;
    YScale m_y{0.0, 12.0};
    // What the read-out and the drop need of the record drawn.
    int m_sensorUnit = 0;
    bool m_sensorH = false;
    double m_dauer = 0.0, m_markeA = 0.0, m_markeB = 0.0, m_markeC = 0.0, m_markeF = 0.0;
    double m_minwert = 0.0, m_maxwert = 0.0, m_stellweg = 0.0;
    qint64 m_keyLoggerID = 0;
    QString m_keyBezeichner;
    double m_keyDatumZeit = 0.0;

    // Comparison curves.
    std::vector<ComparisonSeries> m_series;
    CurveColors m_colors;
    SeriesIds m_ids;
    int m_curveOffset = 0;

    // View and commands.
    ViewState m_view;
    bool m_ursprung = false;
    bool m_messung = false;
    bool m_chartPrint = true;
    bool m_legend_on = false;
    bool m_paneVisible = true;

    // Mouse.
    bool m_leftButtonDown = false;
    int m_mouseDownX = 0;
    bool m_markerHot = false;
    int m_hotMarker = -1;
    bool m_markerDragging = false;
    ChartCursor m_cursor = ChartCursor::Default;
    QString m_readout = QStringLiteral("...|...|...");

    quint64 m_series0Rev = 0;
    quint64 m_compRev = 0;
};

// The border between list and chart: the list's least and greatest height and the two menu
// items that move the border to either end.
class ChartBorder {
public:
    static constexpr int kLeastListHeight = 150;
    static constexpr int kSplitterMinSize = 135;

    // The greatest height follows the window's client height while updates are on.
    void FormResize(int clientHeight, bool updatesEnabled);
    int greatestHeight() const { return m_greatest; }
    void setGreatestHeight(int h) { m_greatest = h; }

    // Each returns the list's new height.
    int mnuDiaMaxClick();
    int mnuDiaMinClick();
    void splitGridChartMoved(int listHeight);

    bool diaMaxEnabled() const { return m_diaMax; }
    bool diaMinEnabled() const { return m_diaMin; }

private:
    int m_greatest = kLeastListHeight;
    bool m_diaMax = false;
    bool m_diaMin = true;
};

} // namespace workspace::chart
