#pragma once
// A host for the list commands: the record list and the chart logic over an installed
// measurement database (real SQLCipher file) opened through the application state, with the
// question, the progress window and the focus replaced by recorders.
#include "../chart/chart_fixture.h"

#include "workspace/chart/chart_logic.h"
#include "workspace/deletion/list_commands.h"
#include "workspace/list/record_list.h"

#include <QLocale>

namespace commandstest {

using charttest::throwCurve;
using platform::db::DataSet;
namespace fld = evaluation::fld;

inline double at(int y, int m, int d, int hh = 0, int mm = 0)
{
    return platform::toDateTimeValue(QDate(y, m, d), QTime(hh, mm, 0));
}

class CommandsTest : public ::testing::Test {
protected:
    charttest::ChartDatabase db;
    workspace::AppState &app = db.app;
    std::unique_ptr<workspace::chart::ChartLogic> chart;
    std::unique_ptr<workspace::RecordList> list;
    std::unique_ptr<workspace::ListCommandHost> host;
    QStringList questions;
    bool answer = true;
    int barMaximum = -1;
    std::vector<int> bar;
    int focusCount = 0;

    void SetUp() override { chart = std::make_unique<workspace::chart::ChartLogic>(app); }

    // Adds a run of a switch at a time; evaluated as the transfer would.
    void add(const QString &name, double when, const QString &sensor = QStringLiteral("A"),
             const QString &messart = QStringLiteral("0"), const QString &kommentar = {})
    {
        db.addRun(name, 0, sensor, messart, throwCurve(600, 150, 400),
                  {{fld::DatumZeit, when}, {fld::Kommentar, kommentar}});
    }

    // The main window's start: counts, the list sorted by date (newest first), the buttons.
    void start()
    {
        list = std::make_unique<workspace::RecordList>(app.database.LoggerBase(), app.settings.IniOption,
                                                       app.UpdatesEnabled, app.DeletingRecords);
        list->setLocale(QLocale(QLocale::German, QLocale::Germany));
        list->setSensorUnits(&app.sensorUnits);
        list->chartSeriesCount = [this] { return chart->seriesCount(); };
        list->UpdateCounts();
        list->InitSorting();
        list->ToggleMenueButtons();
        host = std::make_unique<workspace::ListCommandHost>(app, *list, chart.get());
        host->ask = [this](const QString &q) {
            questions << q;
            return answer;
        };
        host->runInWindow = [this](int maximum, const workspace::DeleteWork &work) {
            barMaximum = maximum;
            work([this](int p) { bar.push_back(p); });
        };
        host->focusGrid = [this] { ++focusCount; };
    }

    // Runs W1 to W6 on 1 to 6 May 2024 at 10:00 (sensor A, Messart alternately 1 and 0,
    // comment "alt"), then the start.
    void startWithSixRuns()
    {
        for (int i = 1; i <= 6; ++i)
            add(QStringLiteral("W%1").arg(i), at(2024, 5, i, 10), QStringLiteral("A"), QString::number(i % 2),
                QStringLiteral("alt"));
        start();
    }

    DataSet &q() { return list->QueryLogger; }

    // Designations of the listed rows, in list order.
    QStringList listed()
    {
        QStringList names;
        for (int p = 0; p < q().recordCount(); ++p) {
            platform::db::RowScope row(q(), p);
            names << q().field(fld::Bezeichner).asString();
        }
        return names;
    }

    // Designations in the file, sorted.
    QStringList stored()
    {
        DataSet rd(app.database.LoggerBase());
        rd.setSql(QStringLiteral("SELECT Bezeichner FROM Logger ORDER BY Bezeichner"));
        rd.open();
        QStringList names;
        for (rd.first(); !rd.eof(); rd.next())
            names << rd.field(fld::Bezeichner).asString();
        return names;
    }

    // A field of a stored record.
    QVariant stored(const QString &name, const QString &field) { return db.stored(name, field); }

    void mark(const QStringList &names)
    {
        for (int p = 0; p < q().recordCount(); ++p)
            if (names.contains(list->keyAt(p).Bezeichner))
                list->setMarked(p, true);
        list->ToggleMenueButtons();
    }

    QString current() { return q().recNo() < 0 ? QString() : q().field(fld::Bezeichner).asString(); }

    void filterColumn(int column, const QString &text)
    {
        QStringList texts(workspace::kListColumnCount, QString());
        texts[column] = text;
        list->LoggerGridFilterChanged(texts);
    }
};

} // namespace commandstest
