#pragma once
// LoggerChart: the curve chart of the main window over QCustomPlot. It shows the current record
// of the list it is given (series 0), up to six comparison curves, the six marker annotations,
// the value read-out and the chart's pop-up menu, and forwards the mouse to the chart logic,
// which decides everything the chart shows. The record list calls the public hooks
// (QueryLoggerAfterScroll, QueryLoggerBeforeDelete, LoggerGridCellClick, ...); the main window
// places labChartValue and btnUrsprung where it wants them and binds the border commands with
// attachBorder.
#include "workspace/chart/chart_logic.h"

#include <QWidget>

#include <array>

class QAction;
class QCPAxisRect;
class QCPGraph;
class QCPItemLine;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemTracer;
class QCustomPlot;
class QLabel;
class QLayout;
class QMenu;
class QPushButton;
class QSplitter;

namespace platform::db {
class DataSet;
}

namespace workspace {

struct AppState;

class LoggerChartPlot;

class LoggerChart : public QWidget {
    Q_OBJECT
public:
    explicit LoggerChart(AppState &app, QWidget *parent = nullptr);
    ~LoggerChart() override;

    // The list query the chart draws from (QueryLogger); may be null while none is open.
    void setDataSet(platform::db::DataSet *queryLogger);
    platform::db::DataSet *dataSet() const { return m_ds; }

    void setLanguage(int language);

    chart::ChartLogic &logic() { return m_logic; }
    chart::ChartBorder &border() { return m_border; }

    // --- Hooks for the record list
    void ShowRecordCurve();
    void QueryLoggerBeforeScroll();
    void QueryLoggerAfterScroll(bool shiftHeld = false);
    void QueryLoggerBeforeDelete();
    void LoggerGridCellClick(int column);
    // The main window closes: every comparison curve goes.
    void clearComparisonCurves();

    // --- Chart commands
    void btnUrsprungClick();
    void mnuMessungClick();
    void mnuDiaLegendClick();
    // The chart as a 630 x 495 Windows bitmap DataPath + "Pelmora.bmp", put on the clipboard
    // as an image and deleted again. Returns false after reporting a failure.
    bool mnuChartCopyClick();
    // Draws the chart into a Windows bitmap file of the given size (also used by printing).
    // `drawn`, when given, receives the picture as written, read back before it is moved into
    // place (what stands at `path` afterwards is in a shared folder and may be another's).
    bool saveChartBitmap(const QString &path, int width = 630, int height = 495, QImage *drawn = nullptr);

    // Binds the border commands to the splitter between the list (first widget) and the chart.
    void attachBorder(QSplitter *splitGridChart, QWidget *loggerGrid);
    void mnuDiaMaxClick();
    void mnuDiaMinClick();
    void splitGridChartMoved();
    // The main window's resize: the list's greatest height follows its client height.
    void FormResize(int clientHeight);

    // --- Parts of the widget
    QCustomPlot *plot() const;
    QLabel *labChartValue() const { return m_value; }
    // The bar above the chart holding btnUrsprung and labChartValue; the main window may move
    // both into its own bar and hide this one.
    QWidget *panChartTop() const { return m_bar; }
    QPushButton *btnUrsprung() const { return m_btnUrsprung; }
    QMenu *PopupChart() const { return m_popup; }
    QAction *mnuUrsprung() const { return m_mnuUrsprung; }
    QAction *mnuMessung() const { return m_mnuMessung; }
    QAction *mnuChartCopy() const { return m_mnuChartCopy; }
    QAction *mnuDiaMax() const { return m_mnuDiaMax; }
    QAction *mnuDiaMin() const { return m_mnuDiaMin; }
    QAction *mnuDiaLegend() const { return m_mnuDiaLegend; }
    // Pixel of a point index on the chart's horizontal axis, in plot coordinates.
    double pixelOfPoint(double point) const;

    // The main window's own bar, read-out, "Ursprung" button and chart menu take the places of
    // the chart's: the chart's bar and menu go, the window's controls are bound to the chart's
    // commands and show its states. Their texts stay with the window's translator.
    void useFrameControls(QWidget *panChartTop, QLabel *labChartValue, QPushButton *btnUrsprung,
                          QMenu *popupChart);

    // Brings the drawn chart in line with the logic; replots now when `immediate`.
    void render(bool immediate = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // btnChartPrint / mnuChartPrint follow this.
    void chartPrintEnabledChanged(bool enabled);

private:
    friend class LoggerChartPlot;
    void buildPlot();
    void buildMenu();
    void syncRangeFromPlot();
    void runGuarded(const std::function<void()> &action);
    void report(const QString &text);
    chart::ChartLogic::Geometry geometry() const;

    void plotMousePress(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x);
    void plotMouseMove(Qt::KeyboardModifiers mods, int x, int y);
    void plotMouseRelease(Qt::MouseButton button);
    void plotZoomed();
    void plotLeft();

    AppState &m_app;
    chart::ChartLogic m_logic;
    chart::ChartBorder m_border;
    platform::db::DataSet *m_ds = nullptr;
    int m_language = 1;

    LoggerChartPlot *m_plot = nullptr;
    QCPGraph *m_series0 = nullptr;
    std::vector<QCPGraph *> m_compGraphs;
    struct MarkerItems {
        QCPItemTracer *anchor = nullptr;
        QCPItemLine *line = nullptr;
        QCPItemRect *rect = nullptr;
    };
    std::array<MarkerItems, chart::kMarkerCount> m_markers;
    QCPItemStraightLine *m_crossV = nullptr;
    QCPItemStraightLine *m_crossH = nullptr;

    QWidget *m_bar = nullptr;
    QLabel *m_value = nullptr;
    QPushButton *m_btnUrsprung = nullptr;
    QMenu *m_popup = nullptr;
    QAction *m_mnuUrsprung = nullptr;
    QAction *m_mnuMessung = nullptr;
    QAction *m_mnuChartCopy = nullptr;
    QAction *m_mnuDiaMax = nullptr;
    QAction *m_mnuDiaMin = nullptr;
    QAction *m_mnuDiaLegend = nullptr;

    QLayout *m_plotMargins = nullptr;
    bool m_frameControls = false;

    QSplitter *m_splitter = nullptr;
    QWidget *m_grid = nullptr;

    quint64 m_series0Rev = ~0ull;
    quint64 m_compRev = ~0ull;
    bool m_rendering = false;
    bool m_lastChartPrint = true;
};

} // namespace workspace
