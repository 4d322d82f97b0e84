// List printing of many marked records into a PDF (pages a second, against a plain QPdfWriter
// loop drawing the same texts in the same places), the copy into the print data set (against a
// raw sqlite3 loop over the twelve columns), the peak memory of a list print, and the print
// query of a chart print over a list of a million records. Runs on the offscreen platform.
#include "bench/support/bench_support.h"
#include "bench/support/widgets_main.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "platform/report/report_project.h"
#include "platform/report/report_renderer.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"
#include "workspace/print/print_data_set.h"
#include "workspace/print/report_printing.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <map>
#include <memory>

namespace {

using pelmora_bench::peakRssMb;
using pelmora_bench::resetPeak;

namespace fld = evaluation::fld;
using platform::db::DataSet;

// The list query's parameter is bound to 0.0 in Setup, and every inserted DatumZeit is at least
// 40000, so the query lists all records, newest first.
const QString kListSql = QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC");

// A database of `records` runs without samples, the list query over all of them.
struct Setup {
    // The temporary folder holds the database and the PDFs written by the benchmarks; it lasts as
    // long as its Setup, which the static map in setup() keeps until the program ends.
    QTemporaryDir dir;
    workspace::AppState app;
    std::unique_ptr<DataSet> list;

    explicit Setup(int records)
    {
        // The database is made in the temporary folder first, and DataPath then points
        // openDatabase at that folder.
        install::createMeasurementDatabase(dir.path());
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        // BM_PlainPdfLoop loads the report project Pelmora_deu.rav from this folder.
        app.settings.ProgramPath = QStringLiteral(PELMORA_BINARY_DIR "/apps/pelmora/");
        app.settings.IniOption.Firma = QStringLiteral("Gleisbau Nord");
        app.settings.IniOption.Abteilung = QStringLiteral("Weichenmessung");
        app.openDatabase();
        app.UpdatesEnabled = true;
        platform::db::Database &db = app.database.LoggerBase();
        // All inserts share one transaction, committed after the loop, so a million rows cost one
        // commit rather than one per row.
        platform::db::Transaction tx(db);
        sqlite3_stmt *st = db.prepare(QStringLiteral(
            "INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, "
            "Stellweg, Stellzeit, Temperatur, Kommentar, DiaMarke, DiaNummer) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Worked example for r = 1441: LoggerID 2, Bezeichner W1441, DatumZeit 40000 + 1441/1440 ≈
        // 40001.0007, Maxwert 3.0 + 13·0.1 = 4.3, Mittelwert 1.21, Messart "1", Sensor "A" (only
        // multiples of 7 get "H"), comment ending in 83.
        for (int r = 0; r < records; ++r) {
            const QByteArray name = QStringLiteral("W%1").arg(r % 5000).toUtf8();
            const QByteArray comment = QByteArrayLiteral("Zunge links, Stellprobe ") + QByteArray::number(r % 97);
            sqlite3_bind_int64(st, 1, 1 + r % 3);
            // SQLITE_TRANSIENT makes sqlite copy the text, because `name` and `comment` are
            // rebuilt on every pass.
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, 40000.0 + r / 1440.0);
            sqlite3_bind_double(st, 4, 3.0 + (r % 17) * 0.1);
            sqlite3_bind_double(st, 5, 1.2 + (r % 5) * 0.01);
            sqlite3_bind_double(st, 6, 0.6);
            // The one-character literals live for the whole program, so SQLITE_STATIC lets sqlite
            // use them without a copy.
            sqlite3_bind_text(st, 7, r % 2 ? "1" : "0", 1, SQLITE_STATIC);
            sqlite3_bind_text(st, 8, r % 7 ? "A" : "H", 1, SQLITE_STATIC);
            sqlite3_bind_double(st, 9, 160);
            sqlite3_bind_double(st, 10, 3.5);
            sqlite3_bind_double(st, 11, 12.5);
            sqlite3_bind_text(st, 12, comment.constData(), int(comment.size()), SQLITE_TRANSIENT);
            // DiaMarke 0 and DiaNummer -1 leave every record unmarked for charts;
            // BM_ChartPrintQuerySixCurves sets marks and restores these values when it ends.
            sqlite3_bind_int(st, 13, 0);
            sqlite3_bind_int(st, 14, -1);
            sqlite3_step(st);
            // Resetting the statement reuses one prepared statement for all rows; every parameter
            // is bound again on each pass.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        tx.commit();
        // The list is opened only after the commit, over the finished table.
        list = std::make_unique<DataSet>(db);
        list->setSql(kListSql);
        list->setParam(QStringLiteral("DatumZeit"), 0.0);
        list->open();
    }
};

// Each record count is built once and then shared. The 10000-record database serves four
// benchmarks and the million-record one serves both chart-print queries, so changes a benchmark
// makes to the list or table carry over to the next.
Setup &setup(int records)
{
    static std::map<int, std::unique_ptr<Setup>> setups;
    // operator[] inserts an empty pointer the first time a count is asked for, and the check below
    // then builds that Setup.
    auto &s = setups[records];
    if (!s)
        s = std::make_unique<Setup>(records);
    return *s;
}

// The predicate ignores its arguments and counts every record as marked, so prints and copies
// cover the whole list.
workspace::print::MarkedPredicate everyRecord()
{
    return [](qint64, const QString &, double) { return true; };
}

// The list print button handler is driven directly, with questions answered yes and errors
// recorded. Pages are summed over all iterations, and kIsRate divides them by the elapsed time to
// give pages per second.
void BM_ListPrintToPdf(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    workspace::print::ReportPrinting printing(s.app, *s.list);
    printing.hooks.isMarked = everyRecord();
    printing.hooks.ask = [](const QString &) { return true; };
    QString failure;
    printing.hooks.reportError = [&](const QString &m) { failure = m; };
    const QString pdf = s.dir.filePath(QStringLiteral("list.pdf"));
    printing.RvSystem().setPdfOutput(pdf);
    qint64 pages = 0;
    double peak = 0;
    for (auto _ : state) {
        // The peak is reset before each print, so the rise of peakRssMb afterwards belongs to that
        // print alone; the largest rise over the iterations is reported.
        resetPeak();
        const double before = peakRssMb();
        printing.btnGridPrintClick();
        peak = std::max(peak, peakRssMb() - before);
        pages += printing.RvSystem().pageCount();
    }
    // An error is only reported once all iterations are done, and it marks the whole run as
    // failed.
    if (!failure.isEmpty())
        state.SkipWithError(failure.toStdString().c_str());
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ListPrintToPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same texts in the same places with QPdfWriter and QPainter alone.
void BM_PlainPdfLoop(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    // The records are copied once, outside the timing loop, so only the drawing is measured;
    // `cols` maps each row field to its column in the copy.
    const auto data = workspace::print::copyMarkedRecords(s.app.database.LoggerBase(), *s.list, everyRecord());
    platform::report::ReportProject project;
    project.setProjectFile(s.app.settings.ProgramPath + QStringLiteral("Pelmora_deu.rav"));
    project.open();
    const platform::report::Page &page = *project.findPage(QStringLiteral("Datenliste.MainPage"));
    const platform::report::Band &rows = page.bands[0];
    const platform::report::Band &legend = page.bands[1];
    const QLocale locale = QLocale::system();
    std::vector<int> cols;
    for (const auto &f : rows.fields)
        cols.push_back(data.columnIndex(f.column));
    const QString pdf = s.dir.filePath(QStringLiteral("plain.pdf"));
    qint64 pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 1200 dpi, cm is 1200 / 2.54 ≈ 472.4 device units. Component rects are multiplied by
        // it, so a left edge of 2.0 lands at about 944.9.
        writer.setResolution(1200);
        QPainter p(&writer);
        const double cm = writer.resolution() / 2.54;
        auto draw = [&](const platform::report::Component &c, double top, const QString &t) {
            QFont f(c.fontFamily);
            f.setPointSizeF(c.fontSize);
            f.setBold(c.bold);
            f.setStyleStrategy(QFont::PreferNoShaping);
            p.setFont(f);
            p.drawText(QRectF(c.rect.left() * cm, (top + c.rect.top()) * cm, c.rect.width() * cm, c.rect.height() * cm),
                       int(c.align) | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine, t);
        };
        // `row` runs over the copied records across pages. The do-while writes at least one page
        // even with no records, and only pages after the first call newPage.
        int row = 0;
        do {
            if (row > 0)
                writer.newPage();
            ++pages;
            // The page's fixed texts are drawn again on every page.
            for (const auto &c : page.components)
                if (c.kind == platform::report::Component::Kind::Text)
                    draw(c, 0, c.text);
            // Each page takes up to rows.rows records, each drawn rows.rowHeight below the one
            // before. With 30 rows a page, for example, 10000 records fill 334 pages.
            for (int r = 0; r < rows.rows && row < data.rowCount(); ++r, ++row)
                for (size_t i = 0; i < cols.size(); ++i)
                    draw(rows.fields[qsizetype(i)], rows.top + r * rows.rowHeight,
                         platform::report::valueText(data.value(row, cols[i]), rows.fields[qsizetype(i)].format,
                                                     locale));
            // Four legend lines with a fixed text close every page.
            for (int r = 0; r < 4; ++r)
                for (const auto &f : legend.fields)
                    draw(f, legend.top + r * legend.rowHeight, QStringLiteral("A = Kraftsensor A"));
        } while (row < data.rowCount());
        // Ending the painter finishes the document before the writer is destroyed at the end of
        // the pass.
        p.end();
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainPdfLoop)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyIntoPrintDataSet(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    for (auto _ : state) {
        const auto data = workspace::print::copyMarkedRecords(s.app.database.LoggerBase(), *s.list, everyRecord());
        // Using the row count keeps the compiler from discarding the copy.
        benchmark::DoNotOptimize(data.rowCount());
    }
}
BENCHMARK(BM_CopyIntoPrintDataSet)->Arg(10000)->Unit(benchmark::kMillisecond);

// A raw sqlite3 loop reading the twelve columns of the same rows.
void BM_RawSqliteTwelveColumns(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    platform::db::Database &db = s.app.database.LoggerBase();
    for (auto _ : state) {
        // The statement is prepared inside the loop, so preparing it is timed along with the
        // reads.
        sqlite3_stmt *st = db.prepare(QStringLiteral(
            "SELECT Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, Stellzeit, "
            "LoggerID, Temperatur, Kommentar FROM Logger WHERE DatumZeit >= ? ORDER BY DatumZeit DESC"));
        sqlite3_bind_double(st, 1, 0.0);
        double sum = 0;
        // Text columns add their byte length and other columns their numeric value, so every one
        // of the twelve columns is read and the sum stays in use.
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 12; ++c)
                sum += sqlite3_column_type(st, c) == SQLITE_TEXT ? sqlite3_column_bytes(st, c)
                                                                 : sqlite3_column_double(st, c);
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawSqliteTwelveColumns)->Arg(10000)->Unit(benchmark::kMillisecond);

// The print query of a single-record chart print over a list of a million records.
void BM_ChartPrintQueryOneRecord(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    // The list's current record, in the middle of the list, is the one the chart print looks for;
    // the shared Setup keeps this position for later benchmarks.
    s.list->moveTo(s.list->recordCount() / 2);
    workspace::print::ReportPrinting printing(s.app, *s.list);
    printing.hooks.chartSeriesCount = [] { return 1; };
    for (auto _ : state) {
        printing.OpenQueryPrint();
        if (printing.RvDiaCustomOpen() != 12)
            state.SkipWithError("the current record was not found");
        printing.CloseQueryPrint();
    }
}
BENCHMARK(BM_ChartPrintQueryOneRecord)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The print query of a chart print with six comparison curves over a list of a million records:
// SQL finds the marked records, the list is not read.
void BM_ChartPrintQuerySixCurves(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    platform::db::Database &db = s.app.database.LoggerBase();
    // With rowids running from 1 to 1 000 000, rowids 7, 170007, 340007, 510007, 680007 and 850007
    // match, which gives six marked records, each with its own DiaNummer.
    db.exec(QStringLiteral("UPDATE Logger SET DiaMarke = 1, DiaNummer = rowid WHERE rowid % 170000 = 7"));
    workspace::print::ReportPrinting printing(s.app, *s.list);
    printing.hooks.chartSeriesCount = [] { return 7; };
    for (auto _ : state) {
        printing.OpenQueryPrint();
        if (printing.RvDiaCustomOpen() != 24)
            state.SkipWithError("the marked records were not found");
        printing.CloseQueryPrint();
    }
    // The marks are cleared so the shared database is back to the values Setup wrote.
    db.exec(QStringLiteral("UPDATE Logger SET DiaMarke = 0, DiaNummer = -1 WHERE DiaMarke <> 0"));
}
BENCHMARK(BM_ChartPrintQuerySixCurves)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // All three benches start through the same runWidgetBenchmarks entry.
    return pelmora_bench::runWidgetBenchmarks(argc, argv);
}
