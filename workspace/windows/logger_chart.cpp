#include "workspace/windows/logger_chart.h"

#include "platform/core/file_layer.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"
#include "platform/db/data_set.h"
#include "platform/dialogs/message.h"
#include "platform/translation/language_text.h"
#include "workspace/app/app_state.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace workspace {

using chart::ChartLogic;

namespace {

using Tr = platform::translation::LanguageTexts;
using platform::translation::textIn;

const Tr kUrsprung{"Ursprung", "Origin", "Starea initiala"};
const Tr kUrsprungHint{"setzt das Diagramm in die ursprüngliche Darstellung",
                       "Returns diagram to original version", "Aduce diagrama in imaginea initiala"};
const Tr kMnuUrsprung{"Ursprung herstellen", "Produce original", "Restabilirea starii initiale"};
const Tr kMnuMessung{"Vollständige Messung", "Complete measurement", "Masuratoare completa"};
const Tr kMnuChartCopy{"Diagramm kopieren", "Copy diagram", "Copie diagrama"};
const Tr kMnuDiaMax{"Diagramm auf max. Höhe", "Diagram at max. height", "Diagrama pe inaltime maxima"};
const Tr kMnuDiaMin{"Diagramm auf min. Höhe", "Diagram at min. height", "Diagrama pe inaltime minima"};
const Tr kMnuDiaLegend{"Legende einblenden", "Show key", "Acceseaza legenda"};
const Tr kValueHint{"farblich zugeordnete Werte des Diagramms", "colour-matched values of the diagram",
                    "valorile diagramei, in culoarea curbei"};
const Tr kPictureFailed{"Das Diagrammbild konnte nicht geschrieben werden: ",
                        "The diagram picture could not be written: ",
                        "Imaginea diagramei nu a putut fi scrisa: "};
const Tr kPictureUnread{"Das Diagrammbild konnte nicht gelesen werden: ",
                        "The diagram picture could not be read: ",
                        "Imaginea diagramei nu a putut fi citita: "};
const Tr kPictureNotDeleted{"Das Diagrammbild konnte nicht gelöscht werden: ",
                            "The diagram picture could not be deleted: ",
                            "Imaginea diagramei nu a putut fi stearsa: "};
const Tr kFailed{"Fehler im Diagramm: ", "Error in the diagram: ", "Eroare in diagrama: "};

// Labels every hundredth point (whole seconds of samples); when that would crowd the axis, every
// 200th, 500th, 1000th ... point, so that the labels never overlap.
class PointLabelTicker : public QCPAxisTicker {
public:
    const chart::AxisLabeler *labeler = nullptr;

protected:
    double getTickStep(const QCPRange &range) override
    {
        const double wanted = range.size() / 12.0;
        double step = 100.0;
        static const double factors[] = {2.0, 2.5, 2.0};
        int k = 0;
        while (step < wanted)
            step *= factors[k++ % 3];
        return step;
    }
    int getSubTickCount(double) override { return 1; }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        return labeler ? labeler->labelAtPoint(chart::pointIndexOf(tick)) : QString();
    }
};

class ValueTicker : public QCPAxisTickerFixed {
protected:
    int getSubTickCount(double) override { return 1; }
};

QFont pxFont(const QString &family, int px, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

struct MarkerStyle {
    QColor color;
    bool rectangle;
    int arrow;
    int dy; // offset of the box from the curve point, in px
};
const MarkerStyle kMarkerStyles[chart::kMarkerCount] = {
    {QColor(255, 0, 0), false, 7, 0},      {QColor(51, 153, 102), false, 7, 0},
    {QColor(255, 102, 0), true, 10, 9},    {QColor(255, 102, 0), true, 10, 9},
    {QColor(255, 0, 255), true, 10, -12},  {QColor(255, 0, 255), true, 10, -12},
};

} // namespace

// The plot forwards its mouse to the chart: the chart component pans and zooms by itself first,
// then the chart's logic keeps the view within the record and handles the marker drag.
class LoggerChartPlot : public QCustomPlot {
public:
    LoggerChartPlot(LoggerChart *owner) : QCustomPlot(owner), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // Before the plot starts a pan, so that a marker drag can switch panning off.
        m_owner->plotMousePress(e->button(), e->modifiers(), int(e->position().x()));
        QCustomPlot::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        QCustomPlot::mouseMoveEvent(e);
        m_owner->plotMouseMove(e->modifiers(), int(e->position().x()), int(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QCustomPlot::mouseReleaseEvent(e);
        m_owner->plotMouseRelease(e->button());
    }
    void wheelEvent(QWheelEvent *e) override
    {
        const QCPRange before = xAxis->range();
        QCustomPlot::wheelEvent(e);
        if (xAxis->range() != before)
            m_owner->plotZoomed();
    }
    void leaveEvent(QEvent *e) override
    {
        QCustomPlot::leaveEvent(e);
        m_owner->plotLeft();
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        m_owner->m_popup->popup(e->globalPos());
    }

private:
    LoggerChart *m_owner;
};

LoggerChart::LoggerChart(AppState &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_logic(app)
{
    setObjectName(QStringLiteral("LoggerChart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("panChartTop"));
    m_bar->setFixedHeight(32);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    m_btnUrsprung = new QPushButton(m_bar);
    m_btnUrsprung->setObjectName(QStringLiteral("btnUrsprung"));
    m_btnUrsprung->setMinimumWidth(80);
    m_btnUrsprung->setEnabled(false);
    connect(m_btnUrsprung, &QPushButton::clicked, this, [this] { btnUrsprungClick(); });
    m_value = new QLabel(m_bar);
    m_value->setObjectName(QStringLiteral("labChartValue"));
    m_value->setMinimumWidth(195);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setFont(pxFont(QStringLiteral("Verdana"), 11));
    barLayout->addWidget(m_btnUrsprung);
    barLayout->addStretch(1);
    barLayout->addWidget(m_value);
    layout->addWidget(m_bar);
    // Entering the bar or the read-out resets the read-out.
    m_bar->installEventFilter(this);
    m_value->installEventFilter(this);

    buildPlot();
    auto *margins = new QHBoxLayout;
    margins->setContentsMargins(10, 0, 30, 5);
    margins->addWidget(m_plot);
    layout->addLayout(margins, 1);
    m_plotMargins = margins;
    buildMenu();

    m_logic.redraw = [this] { render(); };
    m_logic.hooks.reportError = [this](const QString &text) { report(text); };
    setLanguage(1);
    render();
}

bool LoggerChart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter && (watched == m_bar || watched == m_value))
        m_logic.panChartTopMouseEnter();
    return QWidget::eventFilter(watched, event);
}

LoggerChart::~LoggerChart()
{
    m_logic.redraw = nullptr;
}

QCustomPlot *LoggerChart::plot() const
{
    return m_plot;
}

void LoggerChart::buildPlot()
{
    m_plot = new LoggerChartPlot(this);
    m_plot->setObjectName(QStringLiteral("LoggerPane"));
    m_plot->setBackground(Qt::white);
    m_plot->setMinimumHeight(120);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    QCPAxisRect *rect = m_plot->axisRect();
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeZoomFactor(0.85, 1.0);
    rect->setMinimumMargins(QMargins(55, 6, 10, 40));

    auto ticker = QSharedPointer<PointLabelTicker>::create();
    ticker->labeler = &m_logic.labeler();
    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setLabelFont(pxFont(QStringLiteral("Verdana"), 11, true));
    m_plot->xAxis->setBasePen(Qt::NoPen);
    m_plot->xAxis->grid()->setSubGridVisible(true);
    QPen minor(QColor(153, 153, 153), 0, Qt::DotLine);
    m_plot->xAxis->grid()->setSubGridPen(minor);

    auto yTicker = QSharedPointer<ValueTicker>::create();
    yTicker->setTickStep(1.0);
    yTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    m_plot->yAxis->setTicker(yTicker);
    m_plot->yAxis->setLabelFont(pxFont(QStringLiteral("Verdana"), 11, true));
    m_plot->yAxis->grid()->setSubGridVisible(true);
    m_plot->yAxis->grid()->setSubGridPen(minor);
    m_plot->yAxis->setTickLengthIn(6);
    // Black border around the plot area.
    m_plot->xAxis2->setVisible(true);
    m_plot->yAxis2->setVisible(true);
    m_plot->xAxis2->setTicks(false);
    m_plot->yAxis2->setTicks(false);
    m_plot->xAxis2->setTickLabels(false);
    m_plot->yAxis2->setTickLabels(false);

    m_plot->legend->setFont(pxFont(QStringLiteral("Verdana"), 10));
    m_plot->legend->setVisible(false);

    m_series0 = m_plot->addGraph();
    m_series0->setName(QStringLiteral("Serie 0"));
    m_series0->setAdaptiveSampling(true);

    for (int m = 0; m < chart::kMarkerCount; ++m) {
        const MarkerStyle &st = kMarkerStyles[m];
        MarkerItems &items = m_markers[size_t(m)];
        items.anchor = new QCPItemTracer(m_plot);
        items.anchor->setGraph(nullptr); // follows series 0 once it holds a curve
        items.anchor->setInterpolating(false);
        items.anchor->setStyle(QCPItemTracer::tsNone);
        items.anchor->setPen(Qt::NoPen);
        items.line = new QCPItemLine(m_plot);
        items.line->setPen(QPen(st.color, 1));
        items.line->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, st.arrow, st.arrow));
        if (!st.rectangle) {
            // A line from the curve point up to the top of the plot, the arrow at the curve.
            items.line->end->setParentAnchor(items.anchor->position);
            items.line->end->setCoords(0, 0);
            items.line->start->setTypeX(QCPItemPosition::ptPlotCoords);
            items.line->start->setTypeY(QCPItemPosition::ptAxisRectRatio);
            items.line->start->setAxes(m_plot->xAxis, m_plot->yAxis);
        } else {
            items.rect = new QCPItemRect(m_plot);
            items.rect->setPen(QPen(st.color));
            items.rect->setBrush(st.color);
            const int top = st.dy > 0 ? st.dy + 8 : st.dy - 8;
            items.rect->topLeft->setParentAnchor(items.anchor->position);
            items.rect->bottomRight->setParentAnchor(items.anchor->position);
            items.rect->topLeft->setCoords(-4, std::min(top, top + 8));
            items.rect->bottomRight->setCoords(4, std::min(top, top + 8) + 8);
            items.line->end->setParentAnchor(items.anchor->position);
            items.line->end->setCoords(0, 0);
            items.line->start->setParentAnchor(items.anchor->position);
            items.line->start->setCoords(0, st.dy > 0 ? top : top + 8);
        }
    }
    m_crossV = new QCPItemStraightLine(m_plot);
    m_crossH = new QCPItemStraightLine(m_plot);
    for (QCPItemStraightLine *l : {m_crossV, m_crossH}) {
        l->setVisible(false);
        l->setSelectable(false);
        l->point1->setType(QCPItemPosition::ptAbsolute);
        l->point2->setType(QCPItemPosition::ptAbsolute);
    }

    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &) { syncRangeFromPlot(); });
}

void LoggerChart::buildMenu()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupChart"));
    auto add = [this](const char *name, auto slot) {
        QAction *a = m_popup->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, slot] { runGuarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    m_mnuUrsprung = add("mnuUrsprung", &LoggerChart::btnUrsprungClick);
    m_mnuMessung = add("mnuMessung", &LoggerChart::mnuMessungClick);
    m_mnuChartCopy = m_popup->addAction(QString());
    m_mnuChartCopy->setObjectName(QStringLiteral("mnuChartCopy"));
    connect(m_mnuChartCopy, &QAction::triggered, this, [this] { mnuChartCopyClick(); });
    m_mnuDiaMax = add("mnuDiaMax", &LoggerChart::mnuDiaMaxClick);
    m_mnuDiaMin = add("mnuDiaMin", &LoggerChart::mnuDiaMinClick);
    m_mnuDiaLegend = add("mnuDiaLegend", &LoggerChart::mnuDiaLegendClick);
    m_mnuDiaLegend->setCheckable(true);
}

void LoggerChart::setLanguage(int language)
{
    m_language = (language >= 1 && language <= 3) ? language : 1;
    if (m_frameControls) {
        m_logic.setLanguage(m_language);
        return;
    }
    m_btnUrsprung->setText(textIn(kUrsprung, m_language));
    m_btnUrsprung->setMinimumWidth(
        std::max(80, m_btnUrsprung->fontMetrics().horizontalAdvance(m_btnUrsprung->text()) + 24));
    m_btnUrsprung->setToolTip(textIn(kUrsprungHint, m_language));
    m_value->setToolTip(textIn(kValueHint, m_language));
    m_mnuUrsprung->setText(textIn(kMnuUrsprung, m_language));
    m_mnuMessung->setText(textIn(kMnuMessung, m_language));
    m_mnuChartCopy->setText(textIn(kMnuChartCopy, m_language));
    m_mnuDiaMax->setText(textIn(kMnuDiaMax, m_language));
    m_mnuDiaMin->setText(textIn(kMnuDiaMin, m_language));
    m_mnuDiaLegend->setText(textIn(kMnuDiaLegend, m_language));
    m_logic.setLanguage(m_language);
}

void LoggerChart::useFrameControls(QWidget *panChartTop, QLabel *labChartValue, QPushButton *btnUrsprung,
                                   QMenu *popupChart)
{
    m_frameControls = true;
    // The window's margins around the chart replace the chart's own.
    m_plotMargins->setContentsMargins(0, 0, 0, 0);
    delete m_bar;
    m_bar = panChartTop;
    m_value = labChartValue;
    m_value->setStyleSheet(QString()); // the read-out takes the colour of the current curve
    m_btnUrsprung = btnUrsprung;
    connect(m_btnUrsprung, &QPushButton::clicked, this, [this] { runGuarded([this] { btnUrsprungClick(); }); });
    m_bar->installEventFilter(this);
    m_value->installEventFilter(this);

    delete m_popup;
    m_popup = popupChart;
    const auto bind = [this](const char *name, auto slot) {
        QAction *a = m_popup->findChild<QAction *>(QString::fromLatin1(name));
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, [this, slot] { runGuarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    m_mnuUrsprung = bind("mnuUrsprung", &LoggerChart::btnUrsprungClick);
    m_mnuMessung = bind("mnuMessung", &LoggerChart::mnuMessungClick);
    m_mnuChartCopy = m_popup->findChild<QAction *>(QStringLiteral("mnuChartCopy"));
    connect(m_mnuChartCopy, &QAction::triggered, this, [this] { mnuChartCopyClick(); });
    m_mnuDiaMax = bind("mnuDiaMax", &LoggerChart::mnuDiaMaxClick);
    m_mnuDiaMin = bind("mnuDiaMin", &LoggerChart::mnuDiaMinClick);
    m_mnuDiaLegend = bind("mnuDiaLegend", &LoggerChart::mnuDiaLegendClick);
    m_mnuDiaLegend->setCheckable(true);
    m_logic.setLanguage(m_language);
    render();
}

void LoggerChart::setDataSet(platform::db::DataSet *queryLogger)
{
    m_ds = queryLogger;
}

void LoggerChart::report(const QString &text)
{
    platform::dialogs::showMessage(this, QStringLiteral("Pelmora"), text,
                                   platform::dialogs::MessageKind::Warning);
}

void LoggerChart::runGuarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        report(textIn(kFailed, m_language) + QString::fromUtf8(e.what()));
        render();
    } catch (...) {
        report(textIn(kFailed, m_language));
        render();
    }
}

// --- Hooks --------------------------------------------------------------------------------------

void LoggerChart::ShowRecordCurve()
{
    if (m_ds && m_ds->isOpen() && !m_ds->isEmpty())
        runGuarded([this] { m_logic.ShowRecordCurve(*m_ds); });
}

void LoggerChart::QueryLoggerBeforeScroll()
{
    if (m_ds)
        runGuarded([this] { m_logic.QueryLoggerBeforeScroll(*m_ds); });
}

void LoggerChart::QueryLoggerAfterScroll(bool shiftHeld)
{
    if (m_ds)
        runGuarded([this, shiftHeld] { m_logic.QueryLoggerAfterScroll(*m_ds, shiftHeld); });
}

void LoggerChart::QueryLoggerBeforeDelete()
{
    if (m_ds)
        runGuarded([this] { m_logic.QueryLoggerBeforeDelete(*m_ds); });
}

void LoggerChart::LoggerGridCellClick(int column)
{
    if (m_ds)
        runGuarded([this, column] { m_logic.LoggerGridCellClick(*m_ds, column); });
}

void LoggerChart::clearComparisonCurves()
{
    m_logic.clearComparisonCurves();
}

void LoggerChart::btnUrsprungClick()
{
    m_logic.btnUrsprungClick();
}

void LoggerChart::mnuMessungClick()
{
    m_logic.mnuMessungClick();
}

void LoggerChart::mnuDiaLegendClick()
{
    m_logic.mnuDiaLegendClick();
}

bool LoggerChart::saveChartBitmap(const QString &path, int width, int height, QImage *drawn)
{
    // Drawn in a folder of our own and renamed into place: the name lies in the shared data
    // folder, and a link put there is replaced, never written through.
    try {
        const QFileInfo info(path);
        const platform::PrivateFolder folder(info.absolutePath(), info.fileName());
        if (!m_plot->saveBmp(folder.filePath(info.fileName()), width, height))
            return false;
        if (drawn)
            *drawn = QImage(folder.filePath(info.fileName()), "BMP");
        folder.moveOut(info.fileName(), path);
        return true;
    } catch (const platform::FileError &) {
        return false;
    }
}

bool LoggerChart::mnuChartCopyClick()
{
    const QString path = m_app.settings.DataPath + QStringLiteral("Pelmora.bmp");
    QImage image;
    if (!saveChartBitmap(path, 630, 495, &image)) {
        platform::removeFile(path);
        report(textIn(kPictureFailed, m_language) + path);
        return false;
    }
    if (image.isNull()) {
        platform::removeFile(path);
        report(textIn(kPictureUnread, m_language) + path);
        return false;
    }
    QApplication::clipboard()->setImage(image);
    if (!platform::removeFile(path)) {
        report(textIn(kPictureNotDeleted, m_language) + path);
        return false;
    }
    return true;
}

// --- Border between list and chart -----------------------------------------------------------

void LoggerChart::attachBorder(QSplitter *splitGridChart, QWidget *loggerGrid)
{
    m_splitter = splitGridChart;
    m_grid = loggerGrid;
    if (m_splitter)
        connect(m_splitter, &QSplitter::splitterMoved, this, [this] { splitGridChartMoved(); });
    render();
}

namespace {
void setListHeight(QSplitter *split, int height)
{
    if (!split || split->count() < 2)
        return;
    QList<int> sizes = split->sizes();
    int total = 0;
    for (int s : sizes)
        total += s;
    sizes[0] = height;
    sizes[1] = std::max(0, total - height);
    for (int i = 2; i < sizes.size(); ++i)
        sizes[i] = 0;
    split->setSizes(sizes);
}
} // namespace

void LoggerChart::mnuDiaMaxClick()
{
    setListHeight(m_splitter, m_border.mnuDiaMaxClick());
    render();
}

void LoggerChart::mnuDiaMinClick()
{
    setListHeight(m_splitter, m_border.mnuDiaMinClick());
    render();
}

void LoggerChart::splitGridChartMoved()
{
    if (m_grid)
        m_border.splitGridChartMoved(m_grid->height());
    render();
}

void LoggerChart::FormResize(int clientHeight)
{
    m_border.FormResize(clientHeight, m_app.UpdatesEnabled);
    if (m_grid)
        m_grid->setMaximumHeight(m_border.greatestHeight());
}

// --- Mouse --------------------------------------------------------------------------------------

double LoggerChart::pixelOfPoint(double point) const
{
    return m_plot->xAxis->coordToPixel(point);
}

ChartLogic::Geometry LoggerChart::geometry() const
{
    ChartLogic::Geometry g;
    const QCPRange r = m_plot->xAxis->range();
    g.leftEdge = m_plot->axisRect()->left();
    g.pixelsPerPoint = r.size() > 0 ? m_plot->axisRect()->width() / r.size() : 1.0;
    g.pixelOfPoint = [this](int point) { return pixelOfPoint(point); };
    return g;
}

void LoggerChart::syncRangeFromPlot()
{
    if (m_rendering)
        return;
    const QCPRange r = m_plot->xAxis->range();
    m_logic.view().rangeFrom = r.lower;
    m_logic.view().rangeTo = r.upper;
}

void LoggerChart::plotMousePress(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x)
{
    const bool empty = !m_ds || !m_ds->isOpen() || m_ds->isEmpty();
    runGuarded([&] { m_logic.LoggerChartMouseDown(button, mods & Qt::ShiftModifier, x, empty); });
}

void LoggerChart::plotMouseMove(Qt::KeyboardModifiers mods, int x, int y)
{
    const bool empty = !m_ds || !m_ds->isOpen() || m_ds->isEmpty();
    const bool inside = m_plot->axisRect()->rect().contains(x, y);
    m_crossV->setVisible(inside);
    m_crossH->setVisible(inside);
    if (inside) {
        m_crossV->point1->setCoords(x, 0);
        m_crossV->point2->setCoords(x, 1);
        m_crossH->point1->setCoords(0, y);
        m_crossH->point2->setCoords(1, y);
    }
    runGuarded([&] { m_logic.LoggerChartMouseMove(mods & Qt::ShiftModifier, x, geometry(), empty); });
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void LoggerChart::plotMouseRelease(Qt::MouseButton button)
{
    if (!m_ds) {
        return;
    }
    runGuarded([&] { m_logic.LoggerChartMouseUp(button, *m_ds); });
}

void LoggerChart::plotZoomed()
{
    syncRangeFromPlot();
    runGuarded([this] { m_logic.LoggerChartXScaleZoom(); });
}

void LoggerChart::plotLeft()
{
    m_crossV->setVisible(false);
    m_crossH->setVisible(false);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// --- Rendering ----------------------------------------------------------------------------------

void LoggerChart::render(bool immediate)
{
    m_rendering = true;
    const ChartLogic &L = m_logic;

    if (L.series0Revision() != m_series0Rev) {
        m_series0Rev = L.series0Revision();
        const std::vector<double> &v = L.series0();
        QVector<QCPGraphData> data(qsizetype(v.size()));
        for (size_t i = 0; i < v.size(); ++i)
            data[qsizetype(i)] = QCPGraphData(double(i), v[i]);
        m_series0->data()->set(data, true);
    }
    if (L.comparisonRevision() != m_compRev) {
        m_compRev = L.comparisonRevision();
        for (QCPGraph *g : m_compGraphs)
            m_plot->removeGraph(g);
        m_compGraphs.clear();
        for (const chart::ComparisonSeries &s : L.comparisons()) {
            QCPGraph *g = m_plot->addGraph();
            g->setAdaptiveSampling(true);
            QVector<QCPGraphData> data(qsizetype(s.values.size()));
            for (size_t i = 0; i < s.values.size(); ++i)
                data[qsizetype(i)] = QCPGraphData(double(i), s.values[i]);
            g->data()->set(data, true);
            m_compGraphs.push_back(g);
        }
    }
    const QColor current = L.series0Color();
    m_series0->setPen(QPen(current, 1));
    m_series0->setName(L.hasRecord() ? L.series0Legend() : QStringLiteral("Serie 0"));
    for (size_t i = 0; i < m_compGraphs.size() && i < L.comparisons().size(); ++i) {
        const chart::ComparisonSeries &s = L.comparisons()[i];
        m_compGraphs[i]->setPen(QPen(s.color, 1));
        m_compGraphs[i]->setName(s.legend);
        m_compGraphs[i]->setLineStyle(s.drawn ? QCPGraph::lsLine : QCPGraph::lsNone);
    }
    m_plot->xAxis->setLabel(L.xTitle());
    m_plot->yAxis->setLabel(L.yTitle());
    const chart::YScale y = L.yScale();
    m_plot->yAxis->setRange(y.Minimum, y.Maximum > y.Minimum ? y.Maximum : y.Minimum + 1.0);
    // A record whose marker B lies before marker A gives an empty or reversed stretch; the
    // plot still needs a range of some width.
    double from = std::min(L.view().rangeFrom, L.view().rangeTo);
    double to = std::max(L.view().rangeFrom, L.view().rangeTo);
    if (to - from < 1.0)
        to = from + 1.0;
    m_plot->xAxis->setRange(from, to);
    QCP::Interactions inter;
    if (L.view().horzScroll)
        inter |= QCP::iRangeDrag;
    if (L.view().horzScale)
        inter |= QCP::iRangeZoom;
    m_plot->setInteractions(inter);

    for (int m = 0; m < chart::kMarkerCount; ++m) {
        const chart::Annotation &a = L.annotations()[size_t(m)];
        MarkerItems &items = m_markers[size_t(m)];
        // A tracer on an empty graph complains at every replot; without a curve it follows
        // no graph (its marker is hidden then anyway).
        const bool hasCurve = !m_series0->data()->isEmpty();
        items.anchor->setGraph(hasCurve ? m_series0 : nullptr);
        items.anchor->setGraphKey(a.point);
        if (hasCurve)
            items.anchor->updatePosition();
        if (!kMarkerStyles[m].rectangle)
            items.line->start->setCoords(a.point, 0.0);
        items.line->setVisible(a.visible);
        if (items.rect)
            items.rect->setVisible(a.visible);
    }
    for (QCPItemStraightLine *l : {m_crossV, m_crossH})
        l->setPen(QPen(current, 1));

    m_plot->legend->setVisible(L.legendShown());
    m_plot->setVisible(L.paneVisible());
    m_plot->setCursor(L.cursor() == chart::ChartCursor::SizeWE ? Qt::SizeHorCursor : Qt::ArrowCursor);

    m_value->setText(L.readout());
    QPalette pal = m_value->palette();
    pal.setColor(QPalette::WindowText, current);
    m_value->setPalette(pal);

    m_btnUrsprung->setEnabled(L.ursprungEnabled());
    m_mnuUrsprung->setEnabled(L.ursprungEnabled());
    m_mnuMessung->setEnabled(L.messungEnabled());
    m_mnuDiaLegend->setChecked(L.legendShown());
    m_mnuDiaMax->setEnabled(m_border.diaMaxEnabled());
    m_mnuDiaMin->setEnabled(m_border.diaMinEnabled());
    if (L.chartPrintEnabled() != m_lastChartPrint) {
        m_lastChartPrint = L.chartPrintEnabled();
        emit chartPrintEnabledChanged(m_lastChartPrint);
    }
    m_rendering = false;
    m_plot->replot(immediate ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedReplot);
}

} // namespace workspace
