// The list exports against plain loops that do the same work without our layers:
// - CSV with 3 000-sample curves (the 100 000-row case needs about 5 GB in the temp folder) against a loop that reads the same rows with sqlite3 and writes
//   the same text with snprintf and fwrite (argument: number of records);
// - the workbook against a loop that writes the same cells straight through libxlsxwriter;
// - the program's own worksheet file against a loop that writes the same records with fwrite.
// Counters: rows per second and the process's peak resident memory (VmHWM).
#include "bench/support/bench_support.h"
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "platform/excel/excel_export.h"
#include "tools/install/initial_database.h"
#include "workspace/exports/csv_export.h"
#include "workspace/exports/workbook_export.h"
#include "workspace/exports/xls_export.h"
#include "workspace/master_data/sensor_units.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

using namespace platform::db;

namespace {

using pelmora_bench::currentRssMb;
using pelmora_bench::peakRssMb;
using pelmora_bench::resetPeak;
using pelmora_bench::tempDir;

// A measurement database with `count` records whose curves have `samples` values.
QString databaseFile(int count, int samples)
{
    // Files already built in this process, keyed by (records, samples), so the benchmarks that
    // share a size fill the file only once; a new process starts with an empty map and builds the
    // file again under the same name.
    static std::map<std::pair<int, int>, QString> made;
    if (auto it = made.find({count, samples}); it != made.end())
        return it->second;
    // The name carries both numbers: 1000 records with 3000 samples gives "m-1000-3000.abs" in the
    // temporary folder.
    const QString path = tempDir().filePath(QStringLiteral("m-%1-%2.abs").arg(count).arg(samples));
    Database db;
    db.setFileName(path);
    db.createDatabase();
    install::createMeasurementSchema(db);
    // One curve buffer is reused for every record: samples floats of 4 bytes, so 3000 samples take
    // 12 000 bytes; with samples 0 it stays empty and every record gets an empty curve.
    QByteArray curve(samples * 4, Qt::Uninitialized);
    // The thirteen placeholders follow the column list in order, and the binds below fill them
    // with k running from 1 to 13.
    sqlite3_stmt *stmt = db.prepare(QStringLiteral(
        "INSERT INTO Logger (Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, "
        "Stellzeit, LoggerID, Temperatur, Kommentar, Messwerte) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // All inserts run in one transaction, committed after the statement is finalized; at 100 000
    // records of 12 000 bytes this writes about 1.2 GB of curves.
    db.begin();
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < samples; ++s) {
            // Samples follow ((i*7+s) mod 100000) * 0.0137, e.g. record 1, sample 2 gives 9 *
            // 0.0137 = 0.1233; memcpy stores the float's bytes as they lie in memory.
            const float v = float((i * 7 + s) % 100000) * 0.0137f;
            std::memcpy(curve.data() + 4 * s, &v, 4);
        }
        // The name's QByteArray dies at the end of each pass, so it is bound with SQLITE_TRANSIENT
        // and SQLite keeps its own copy.
        const QByteArray name = QStringLiteral("W%1").arg(i).toUtf8();
        int k = 1;
        sqlite3_bind_text(stmt, k++, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // Dates are day numbers as dateText reads them, 0.01 day (864 s) apart: record 1 is
        // 40000.01, which dateText prints as 06.07.2009 00:14:24.
        sqlite3_bind_double(stmt, k++, 40000.0 + i * 0.01);
        // The peak grows by a third per record: record 3 gets 2.0, record 300 gets 101.0.
        sqlite3_bind_double(stmt, k++, 1.0 + i / 3.0);
        sqlite3_bind_double(stmt, k++, 2.5);
        sqlite3_bind_double(stmt, k++, 0.25);
        sqlite3_bind_text(stmt, k++, "1", 1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, k++, "A", 1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, k++, 150.0);
        sqlite3_bind_double(stmt, k++, 3.5);
        // Logger ids cycle through 100 to 106.
        sqlite3_bind_int(stmt, k++, 100 + i % 7);
        sqlite3_bind_double(stmt, k++, 12.5);
        sqlite3_bind_text(stmt, k++, "Kommentar", -1, SQLITE_STATIC);
        // The curve is bound with SQLITE_STATIC: step reads the buffer right away, and the buffer
        // is rewritten only after reset and before the next bind.
        sqlite3_bind_blob(stmt, k++, curve.constData(), int(curve.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    db.commit();
    // The path is recorded only after the commit, so a later call never reuses a half-written
    // file.
    made[{count, samples}] = path;
    return path;
}

// The program's list over one file. db is declared first because list is built from it; the
// constructor opens the file, loads the sensor units, then opens the list over every record in
// insertion order.
struct Opened {
    Database db;
    workspace::SensorUnits units;
    DataSet list{db};
    explicit Opened(const QString &path)
    {
        db.setFileName(path);
        db.open();
        units.LoadSensorUnits(db);
        list.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY rowid"));
        list.open();
    }
    // Each call builds a fresh context whose units pointer points into this Opened, so a context
    // is good only while its Opened lives.
    workspace::DisplayContext context()
    {
        workspace::DisplayContext c;
        c.units = &units;
        c.locale = QLocale(QLocale::German, QLocale::Germany);
        return c;
    }
};

// The list as the program holds it when an export starts: open, its rows read.
Opened &openList(const QString &path)
{
    // One opened list per file for the whole process, so the export benchmarks time the export
    // alone and not the opening; the unique_ptr keeps Opened from ever being copied or moved.
    static std::map<QString, std::unique_ptr<Opened>> lists;
    auto &slot = lists[path];
    if (!slot)
        slot = std::make_unique<Opened>(path);
    return *slot;
}

// A date-time value as "dd.mm.yyyy hh:mm:ss", the way a plain C loop would write it.
int dateText(char *buf, size_t size, double value)
{
    // The integer part is the day and the fraction the time, rounded to whole seconds: 40000.5
    // gives day 40000 and 43200 s, i.e. 12:00:00.
    const long long day = static_cast<long long>(std::floor(value));
    long long secs = std::llround((value - double(day)) * 86400.0);
    // Days since 1899-12-30 to a civil date (days since 1970-01-01 is day - 25569).
    long long z = day - 25569 + 719468;
    // Adding 719468 counts days from 0000-03-01, so each shifted year ends with its leap day; an
    // era is a 400-year block of 146097 days, rounded down for negative z. For day 40000: z =
    // 733899, era 5, doe 3414.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Year of era and day of the shifted year, for doe 3414: yoe = 3412/365 = 9, doy = 3414 - 3287
    // = 127.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March: mp = 637/153 = 4, d = 127 - 122 + 1 = 6, and m = 4 + 3 = 7,
    // July.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 belong to the next calendar year. Here y = 9 + 2000 + 0 = 2009, so 40000.5
    // prints as "06.07.2009 12:00:00"; callers use the returned count as the text length.
    const long long y = (long long)yoe + era * 400 + (m <= 2);
    return std::snprintf(buf, size, "%02u.%02u.%04lld %02lld:%02lld:%02lld", d, m, y, secs / 3600, secs / 60 % 60,
                         secs % 60);
}

void finish(benchmark::State &state, int rows)
{
    // rows times iterations marked as a rate, so the library divides it by the elapsed seconds.
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakRssMb();
}

// ----- CSV --------------------------------------------------------------------------------

void BM_CsvExport(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = databaseFile(rows, 3000);
    const QString out = tempDir().filePath(QStringLiteral("out.csv"));
    Opened &o = openList(path);
    // start is the value resetPeak returns before the export; added_peak_MB below is the peak
    // reading after the export minus it.
    const double start = resetPeak();
    for (auto _ : state) {
        workspace::ExportCsvFile(o.list, out, 12, o.context());
    }
    finish(state, rows);
    state.counters["added_peak_MB"] = peakRssMb() - start;
}

// The same rows read with sqlite3, the same kind of text written with snprintf and fwrite.
void BM_CsvRawLoop(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = databaseFile(rows, 3000);
    const QByteArray out = tempDir().filePath(QStringLiteral("raw.csv")).toLocal8Bit();
    for (auto _ : state) {
        // The file is opened inside the timed loop, so the raw figure includes opening and reading
        // every row, while BM_CsvExport's list was opened before the clock started.
        Database db;
        db.setFileName(path);
        db.open();
        sqlite3_stmt *s = db.prepare(QStringLiteral(
            "SELECT Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, Stellzeit, "
            "LoggerID, Temperatur, Kommentar, Messwerte FROM Logger ORDER BY rowid"));
        FILE *f = std::fopen(out.constData(), "wb");
        // The header names the thirteen columns in select order, each followed by ';', and ends
        // with CRLF.
        std::fputs("Bezeichner;DatumZeit;Maxwert;Mittelwert;Restwert;Messart;Sensor;Stellweg;Stellzeit;LoggerID;"
                   "Temperatur;Kommentar;Messwerte;\r\n",
                   f);
        char buf[256];
        while (sqlite3_step(s) == SQLITE_ROW) {
            char date[40];
            dateText(date, sizeof date, sqlite3_column_double(s, 1));
            // The fixed fields go into buf first and n is the length snprintf reports; the curve
            // is written after them.
            const int n = std::snprintf(buf, sizeof buf, "%s;%s;%.2f kN;%.2f kN;%.2f kN;%s;%s;%.0f mm;%.1f s;%d;%.1f C;%s;",
                                        reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                        date, sqlite3_column_double(s, 2),
                                        sqlite3_column_double(s, 3), sqlite3_column_double(s, 4),
                                        reinterpret_cast<const char *>(sqlite3_column_text(s, 5)),
                                        reinterpret_cast<const char *>(sqlite3_column_text(s, 6)),
                                        sqlite3_column_double(s, 7), sqlite3_column_double(s, 8),
                                        sqlite3_column_int(s, 9), sqlite3_column_double(s, 10),
                                        reinterpret_cast<const char *>(sqlite3_column_text(s, 11)));
            std::fwrite(buf, 1, size_t(n), f);
            const char *blob = static_cast<const char *>(sqlite3_column_blob(s, 12));
            // A 12 000-byte blob gives 3000 samples; an empty curve gives 0 and the row ends
            // straight after the comment.
            const int count = sqlite3_column_bytes(s, 12) / 4;
            for (int i = 0; i < count; ++i) {
                float v;
                std::memcpy(&v, blob + 4 * i, 4);
                // Each sample is written with two decimals and a trailing space, e.g. 0.1233
                // becomes "0.12 ".
                const int m = std::snprintf(buf, sizeof buf, "%.2f ", double(v));
                std::fwrite(buf, 1, size_t(m), f);
            }
            std::fwrite("\r\n", 1, 2, f);
        }
        std::fclose(f);
        sqlite3_finalize(s);
    }
    finish(state, rows);
}

// ----- Workbook ---------------------------------------------------------------------------

void BM_Workbook(benchmark::State &state)
{
    const int rows = int(state.range(0));
    // Samples 0: the workbook files hold no curves.
    const QString path = databaseFile(rows, 0);
    const QString out = tempDir().filePath(QStringLiteral("out.xlsx"));
    Opened &o = openList(path);
    for (auto _ : state) {
        // A new exporter per pass, so each timed pass includes connect, the table build, saveAs
        // and disconnect.
        platform::excel::XlsxExcelExport excel;
        excel.connect();
        excel.exportTable(workspace::workbookTable(o.list, 11, o.context()));
        excel.saveAs(out, platform::excel::kFormatOpenXml);
        excel.disconnect();
    }
    finish(state, rows);
}

// The same cells (texts, a date, a number) straight through libxlsxwriter from sqlite3.
void BM_WorkbookRawLoop(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = databaseFile(rows, 0);
    const QByteArray out = tempDir().filePath(QStringLiteral("raw.xlsx")).toLocal8Bit();
    for (auto _ : state) {
        Database db;
        db.setFileName(path);
        db.open();
        sqlite3_stmt *s = db.prepare(QStringLiteral(
            "SELECT Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, Stellzeit, "
            "LoggerID, Temperatur, Kommentar FROM Logger ORDER BY rowid"));
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter writes each row out once a later row starts, so
        // cells must come row by row in order, which the loops below keep.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(out.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Pelmora-Daten");
        lxw_format *text = workbook_add_format(book);
        format_set_font_name(text, "Tahoma");
        lxw_format *date = workbook_add_format(book);
        format_set_font_name(date, "Tahoma");
        format_set_num_format(date, "dd.mm.yyyy hh:mm:ss");
        // Row 0 holds these twelve titles in column order; records start at row 1.
        const char *titles[] = {"Bezeichner", "Datum", "Spitzenwert", "Rutschkraft", "Restkraft", "Messart",
                                "Sensor", "Stellweg", "Stellzeit", "Logger", "Temperatur", "Kommentar"};
        for (int c = 0; c < 12; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], text);
        char buf[64];
        lxw_row_t row = 1;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < 12; ++c) {
                switch (c) {
                // The date goes in as its day number with the date format, so the sheet shows a
                // date and not text.
                case 1: worksheet_write_number(sheet, row, 1, sqlite3_column_double(s, 1), date); break;
                case 9: worksheet_write_number(sheet, row, 9, sqlite3_column_int(s, 9), text); break;
                // Columns 2, 3, 4, 7, 8 and 10 become text with two decimals and " kN", e.g. 2.5
                // gives "2.50 kN".
                case 2: case 3: case 4: case 7: case 8: case 10:
                    std::snprintf(buf, sizeof buf, "%.2f kN", sqlite3_column_double(s, c));
                    worksheet_write_string(sheet, row, lxw_col_t(c), buf, text);
                    break;
                default:
                    worksheet_write_string(sheet, row, lxw_col_t(c),
                                           reinterpret_cast<const char *>(sqlite3_column_text(s, c)), text);
                }
            }
            // row counts records plus the title row, so the last record lands on row number equal
            // to the record count.
            ++row;
        }
        // workbook_close writes the file and frees the workbook with its sheet and formats.
        workbook_close(book);
        sqlite3_finalize(s);
    }
    finish(state, rows);
}

// ----- Own worksheet file -----------------------------------------------------------------

void BM_OwnWorksheet(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = databaseFile(rows, 0);
    const QString out = tempDir().filePath(QStringLiteral("out.xls"));
    Opened &o = openList(path);
    for (auto _ : state) {
        workspace::ExportXlsFile(o.list, out, 11, o.context());
    }
    finish(state, rows);
}

// Writes one label: six 2-byte header fields taken from memory as they lie, then n text bytes with
// no terminator. The second field is the bytes after the first two fields, four fields (8) plus n:
// "Sensor" gives 14.
void putLabel(FILE *f, int row, int col, const char *text, int n)
{
    // row and col are cut to 16 bits; 65535 records plus the title row end at row 65535, the
    // largest value that still fits.
    const unsigned short head[6] = {0x0204, static_cast<unsigned short>(8 + n), static_cast<unsigned short>(row),
                                    static_cast<unsigned short>(col), 0, static_cast<unsigned short>(n)};
    std::fwrite(head, 2, 6, f);
    std::fwrite(text, 1, size_t(n), f);
}

// The same records with fwrite, texts from sqlite3 and snprintf.
void BM_OwnWorksheetRawLoop(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = databaseFile(rows, 0);
    const QByteArray out = tempDir().filePath(QStringLiteral("raw.xls")).toLocal8Bit();
    for (auto _ : state) {
        Database db;
        db.setFileName(path);
        db.open();
        sqlite3_stmt *s = db.prepare(QStringLiteral(
            "SELECT Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, Stellweg, Stellzeit, "
            "LoggerID, Temperatur, Kommentar FROM Logger ORDER BY rowid"));
        FILE *f = std::fopen(out.constData(), "wb");
        // This fixed 12-byte block is written first, before any label.
        static const char bof[12] = {0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::fwrite(bof, 1, 12, f);
        const char *names[] = {"Bezeichner", "DatumZeit", "Maxwert", "Mittelwert", "Restwert", "Messart",
                               "Sensor", "Stellweg", "Stellzeit", "LoggerID", "Temperatur", "Kommentar"};
        // Row 0 takes the column names as labels, each sized by strlen.
        for (int c = 0; c < 12; ++c)
            putLabel(f, 0, c, names[c], int(std::strlen(names[c])));
        char buf[64];
        int row = 1;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < 12; ++c) {
                int n;
                // Columns 0, 5, 6 and 11 are stored texts, written as they come from SQLite with
                // their length in bytes.
                if (c == 0 || c == 5 || c == 6 || c == 11) {
                    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                    putLabel(f, row, c, t, sqlite3_column_bytes(s, c));
                    continue;
                }
                // The date goes through dateText, the logger id as a plain integer, and every
                // other column as two decimals with " kN".
                if (c == 1)
                    n = dateText(buf, sizeof buf, sqlite3_column_double(s, c));
                else if (c == 9)
                    n = std::snprintf(buf, sizeof buf, "%d", sqlite3_column_int(s, c));
                else
                    n = std::snprintf(buf, sizeof buf, "%.2f kN", sqlite3_column_double(s, c));
                putLabel(f, row, c, buf, n);
            }
            ++row;
        }
        // A fixed 4-byte record closes the file after the last row.
        std::fwrite("\x0a\x00\x00\x00", 1, 4, f);
        std::fclose(f);
        sqlite3_finalize(s);
    }
    finish(state, rows);
}

// Opening the list alone: the program holds it open already when an export starts.
void BM_OpenList(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = databaseFile(rows, 0);
    for (auto _ : state) {
        // Opened is built and destroyed in each pass, so the time covers opening the file, loading
        // the units and reading every row.
        Opened o(path);
        benchmark::DoNotOptimize(o.list.recordCount());
    }
    finish(state, rows);
}

} // namespace

// Each case runs one timed pass per argument; finish turns that pass into rows per second.
BENCHMARK(BM_OpenList)->Arg(65535)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvExport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvRawLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Workbook)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WorkbookRawLoop)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OwnWorksheet)->Arg(65535)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OwnWorksheetRawLoop)->Arg(65535)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
