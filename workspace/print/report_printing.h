#pragma once
// List and chart printing of the main window, without widgets: the handlers the main window's
// print commands call, the three data connections of the report projects, the print query of
// the chart report and its texts. The window passes in what only it has (the question window,
// the list's controls and marks, the chart picture) through PrintHooks.
#include "platform/db/data_set.h"
#include "platform/report/report_connections.h"
#include "platform/report/report_project.h"
#include "platform/report/report_system.h"
#include "workspace/print/print_data_set.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace workspace {
struct AppState;
namespace chart {
class ChartLogic;
}
} // namespace workspace

namespace workspace::print {

struct PrintHooks {
    // The yes/no question before a list print (TfrmNachfrage::Ask); no hook answers no.
    std::function<bool(const QString &question)> ask;
    // Freezes (true) or unfreezes (false) the list's controls around the copy.
    std::function<void(bool frozen)> freezeList;
    // Gives the keyboard focus back to the list.
    std::function<void()> focusList;
    // Whether a list record is marked (the list's marks by key).
    MarkedPredicate isMarked;
    // The list's filter bar (MatchesGridFilter) on the record QueryPrint is positioned on; no
    // hook accepts every record.
    std::function<bool(platform::db::DataSet &record)> gridFilter;
    // Writes the chart picture, 630 x 495 pixels, to this file and gives it as written in
    // `drawn` (the file lies in a shared folder: what stands there later may be another's);
    // false when it failed.
    std::function<bool(const QString &path, QImage &drawn)> writeChartPicture;
    // Number of series in the chart (1: no comparison curve).
    std::function<int()> chartSeriesCount;
    // Line colour of the chart series with this identifier; invalid when there is none.
    std::function<QColor(int seriesId)> seriesColor;
    // Reports a failed print once; shows a message box when empty.
    std::function<void(const QString &message)> reportError;
};

class ReportPrinting {
public:
    // `queryLogger` is the list query; printing reads its SQL, date limit and current record
    // but never moves it.
    ReportPrinting(AppState &app, platform::db::DataSet &queryLogger);
    ~ReportPrinting();

    PrintHooks hooks;
    // Takes the chart's series count and colours from the chart's logic.
    void bindChart(const chart::ChartLogic &chart);

    void setLanguage(int language);
    int language() const { return m_language; }
    void setLocale(const QLocale &locale);
    void setParentWidget(QWidget *parent);
    platform::report::ReportSystem &RvSystem() { return m_system; }

    // List printing (btnGridPrint, mnuGridPrint). True when a report was output.
    bool btnGridPrintClick();
    // Chart printing (btnChartPrint, mnuChartPrint). True when a report was output.
    bool mnuChartPrintClick();

    // Legend connection RvListCustom.
    int RvListCustomOpen();
    QList<platform::report::CustomColumn> RvListCustomGetCols();
    QStringList RvListCustomGetRow();

    // Value-table connection RvDiaCustom over QueryPrint's records.
    int RvDiaCustomOpen();
    QList<platform::report::CustomColumn> RvDiaCustomGetCols();
    QStringList RvDiaCustomGetRow();

    // The print query of the chart report: the list's records in list order, narrowed in SQL
    // to the current record's key (no comparison curve) or to the marked curves, then to the
    // list's filter bar.
    void OpenQueryPrint();
    void CloseQueryPrint();
    bool QueryPrintFilterRecord(platform::db::DataSet &ds);
    // Peak text of QueryPrint's current record.
    QString QueryPrintMaxwertGetText();
    // Display text of QueryPrint's field for a value-table column (1 .. 12).
    QString QueryPrintText(int column);

    platform::db::DataSet QueryPrint;
    platform::db::DataSet TableNote;
    // Row counter of both custom connections.
    qint32 ReportRow = 0;

    // The print data set while a list print runs (tests look at it from the question).
    const PrintDataSet *printDataSet() const { return m_printData.get(); }
    // The project file of the active language in ProgramPath.
    QString projectFilePath() const;

private:
    void prepareEngine(platform::report::ReportProject &project, const QString &printerName, bool option,
                       const QString &pageName);
    QString masterText(const QString &table, const QString &code);
    QString legendEntry();
    void openTableNote(const QString &table);
    void closeTableNote();
    void report(const QString &message);
    void reportException();
    void cleanUp();

    AppState &m_app;
    platform::db::DataSet &m_list;
    platform::report::ReportSystem m_system;
    std::unique_ptr<PrintDataSet> m_printData;
    int m_language = 1;
    QLocale m_locale = QLocale::system();
    QWidget *m_parent = nullptr;
    int m_queryPrintCount = 0;
    bool m_legendHasLanguage = false;
};

} // namespace workspace::print
