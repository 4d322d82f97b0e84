/*
 * Builds a vertical splitter with a list widget above a LoggerChart, both driven by one data set
 * owned outside the harness. Moving the data set fires its AfterScroll handler, which passes the
 * Shift state to the chart so it can redraw or keep its drawing. Selecting a list row moves the
 * data set, so list clicks reach the chart through that same handler. The list text is read from
 * the data set at construction and again on each fillList call.
 */
#pragma once
// A small window like the main window's lower part: a record list above a splitter and the
// chart below, with the list query driving the chart as the main window does.
#include "platform/db/data_set.h"
#include "workspace/windows/logger_chart.h"
#include "workspace/settings/date_text.h"

#include <QApplication>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

namespace charttest {

class ChartHarness : public QWidget {
public:
    ChartHarness(workspace::AppState &app, platform::db::DataSet &queryLogger)
        : m_q(queryLogger)
    {
        setObjectName(QStringLiteral("frmPelmoraDaten"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        split = new QSplitter(Qt::Vertical, this);
        split->setObjectName(QStringLiteral("splitGridChart"));
        list = new QListWidget(split);
        list->setObjectName(QStringLiteral("LoggerGrid"));
        chart = new workspace::LoggerChart(app, split);
        split->addWidget(list);
        split->addWidget(chart);
        split->setChildrenCollapsible(false);
        layout->addWidget(split);
        // The chart reads from the same data set the list walks, so its redraws follow the list's
        // cursor.
        chart->setDataSet(&m_q);
        chart->attachBorder(split, list);
        m_q.setHandler(platform::db::DataSet::Event::AfterScroll, [this](platform::db::DataSet &) {
            chart->QueryLoggerAfterScroll(QApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
        fillList();
        // Moving only when the row differs from recNo avoids a second scroll to the record the
        // cursor already holds.
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) {
            if (row >= 0 && row != m_q.recNo())
                m_q.moveTo(row);
        });
        resize(900, 620);
        split->setSizes({200, 420});
    }
    // The handler captures this, and the data set outlives the harness, so it is cleared before
    // the chart is destroyed.
    ~ChartHarness() override { m_q.setHandler(platform::db::DataSet::Event::AfterScroll, nullptr); }

    void fillList()
    {
        list->clear();
        // Walking every record fires AfterScroll on each move; the saved position is restored
        // afterwards, and -1 means there was no current record to return to.
        const int keep = m_q.recNo();
        for (int i = 0; i < m_q.recordCount(); ++i) {
            m_q.moveTo(i);
            list->addItem(m_q.field(QStringLiteral("Bezeichner")).asString() + QStringLiteral("  ")
                          + workspace::dateTimeText(m_q.field(QStringLiteral("DatumZeit")).asDateTime(),
                                                    QLocale::system()));
        }
        if (keep >= 0)
            m_q.moveTo(keep);
    }

    // A click in column "Kurve" of a row.
    void clickCurveColumn(int row)
    {
        // Selecting the row moves the data set first, so the column-0 click below acts on that
        // row's record.
        list->setCurrentRow(row);
        chart->LoggerGridCellClick(0);
    }

    QSplitter *split = nullptr;
    QListWidget *list = nullptr;
    workspace::LoggerChart *chart = nullptr;

private:
    platform::db::DataSet &m_q;
};

} // namespace charttest
