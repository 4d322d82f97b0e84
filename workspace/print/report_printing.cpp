/*
 * Runs list and chart printing through the member report system. A list print copies the marked
 * records into m_printData, registers it as "RvDataSet", asks the question and executes
 * "Datenliste". A chart print writes the chart picture, opens QueryPrint over the list's SQL, sets
 * the picture into the bitmap component and executes "Diagramm". The two custom connections feed
 * the legend and value table one row per call, share the ReportRow counter, and read master tables
 * through the single TableNote. Each print undoes its state through ScopeExit and reports any
 * exception once, returning false.
 */
#include "workspace/print/report_printing.h"

#include "evaluation/record.h"
#include "platform/core/file_layer.h"
#include "platform/dialogs/message.h"
#include "platform/report/report_error.h"
#include "workspace/app/app_state.h"
#include "workspace/chart/chart_logic.h"
#include "workspace/print/print_texts.h"
#include "workspace/settings/date_text.h"

#include <QFile>

namespace workspace::print {

namespace fld = evaluation::fld;
using platform::db::DataSet;
using platform::report::CustomColumn;
using platform::report::ReportError;
using platform::report::ReportProject;

namespace {

// Names that the report project files must contain. prepareEngine and mnuChartPrintClick throw
// NameMissing when a page or component named here is absent.
const QString kRvDataSet = QStringLiteral("RvDataSet");
const QString kRvListCustom = QStringLiteral("RvListCustom");
const QString kRvDiaCustom = QStringLiteral("RvDiaCustom");
const QString kTitelText = QStringLiteral("TitelText");
const QString kBmpDiagramm = QStringLiteral("bmpDiagramm");
// A legend row has six cells: a label or blank, then five master-table entries.
constexpr int kLegendColumns = 6;

// Runs `f` when the scope is left, also by an exception.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    // Exceptions from the cleanup are swallowed because a destructor that throws during unwinding
    // would terminate the program.
    ~ScopeExit()
    {
        try {
            m_f();
        } catch (...) {
        }
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    F m_f;
};

// Wraps a field name in double quotes for the generated select list.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// Both data sets use the logger database and are read-only. The custom connections capture this,
// which is safe here because m_system is a member and is destroyed with it.
ReportPrinting::ReportPrinting(AppState &app, DataSet &queryLogger)
    : QueryPrint(app.database.LoggerBase())
    , TableNote(app.database.LoggerBase())
    , m_app(app)
    , m_list(queryLogger)
{
    QueryPrint.setReadOnly(true);
    TableNote.setReadOnly(true);
    auto &custom = m_system.connections().custom;
    custom.insert(kRvListCustom, {[this] { return RvListCustomOpen(); }, [this] { return RvListCustomGetCols(); },
                                  [this] { return RvListCustomGetRow(); }});
    custom.insert(kRvDiaCustom, {[this] { return RvDiaCustomOpen(); }, [this] { return RvDiaCustomGetCols(); },
                                 [this] { return RvDiaCustomGetRow(); }});
}

ReportPrinting::~ReportPrinting() = default;

void ReportPrinting::bindChart(const chart::ChartLogic &chart)
{
    // Only a pointer to the chart is kept, so the chart must outlive every print that calls these
    // hooks.
    const chart::ChartLogic *c = &chart;
    hooks.chartSeriesCount = [c] { return c->seriesCount(); };
    hooks.seriesColor = [c](int id) {
        const chart::ComparisonSeries *s = c->seriesById(id);
        return s ? s->color : QColor();
    };
}

void ReportPrinting::setLanguage(int language)
{
    m_language = language;
    m_system.setLanguage(language);
}

void ReportPrinting::setLocale(const QLocale &locale)
{
    m_locale = locale;
    m_system.setLocale(locale);
}

void ReportPrinting::setParentWidget(QWidget *parent)
{
    m_parent = parent;
    m_system.setParentWidget(parent);
}

QString ReportPrinting::projectFilePath() const
{
    // The file name is appended to ProgramPath without a separator, so ProgramPath must already
    // end in one.
    return m_app.settings.ProgramPath + projectFileName(m_language);
}

// ---- messages -------------------------------------------------------------------------------

void ReportPrinting::report(const QString &message)
{
    // A set reportError hook replaces the message box entirely.
    if (hooks.reportError)
        hooks.reportError(message);
    else
        platform::dialogs::showMessage(m_parent, printMessageTitle(m_language), message,
                                       platform::dialogs::MessageKind::Critical);
}

// Rethrows the active exception, so it may only be called from inside a catch block. ReportError
// is caught first so it gets its specific message; anything else gets the generic failure text,
// with "?" when there is no what().
void ReportPrinting::reportException()
{
    try {
        throw;
    } catch (const ReportError &e) {
        report(printErrorMessage(e, m_language));
    } catch (const std::exception &e) {
        report(printFailedMessage(QString::fromUtf8(e.what()), m_language));
    } catch (...) {
        report(printFailedMessage(QStringLiteral("?"), m_language));
    }
}

// ---- the report engine ----------------------------------------------------------------------

void ReportPrinting::prepareEngine(ReportProject &project, const QString &printerName, bool option,
                                   const QString &pageName)
{
    // Selects the printer and its setup option before the project is opened. The missing-name
    // errors name the page or "page.TitelText" so the message says exactly what the project lacks.
    // The title becomes Firma, a space, then Abteilung.
    m_system.selectPrinter(printerName);
    m_system.setAllowSetup(option);
    project.setProjectFile(projectFilePath());
    project.open();
    platform::report::Page *page = project.findPage(pageName);
    if (!page)
        throw ReportError(ReportError::Kind::NameMissing, project.projectFile(), pageName);
    platform::report::Component *title = page->findComponent(kTitelText);
    if (!title)
        throw ReportError(ReportError::Kind::NameMissing, project.projectFile(), pageName + QLatin1Char('.') + kTitelText);
    const IniOptionTyp &o = m_app.settings.IniOption;
    title->setText(o.Firma + QLatin1Char(' ') + o.Abteilung);
}

// ---- list printing --------------------------------------------------------------------------

bool ReportPrinting::btnGridPrintClick()
{
    bool printed = false;
    // Unregisters "RvDataSet" before the data set is freed, so the report system never holds a
    // dangling pointer. This runs on success, on a "no" answer and on an exception.
    ScopeExit done([this] {
        m_system.connections().dataSets.remove(kRvDataSet);
        m_printData.reset();
        closeTableNote();
        if (hooks.focusList)
            hooks.focusList();
    });
    try {
        {
            if (hooks.freezeList)
                hooks.freezeList(true);
            m_app.UpdatesEnabled = false;
            // The inner block lets thaw unfreeze the list and re-enable updates as soon as the
            // copy ends or throws, before the question is shown.
            ScopeExit thaw([this] {
                if (hooks.freezeList)
                    hooks.freezeList(false);
                m_app.UpdatesEnabled = true;
            });
            m_printData = std::make_unique<PrintDataSet>(
                copyMarkedRecords(m_app.database.LoggerBase(), m_list, hooks.isMarked));
        }
        // The report system gets only a raw pointer; m_printData keeps ownership until the cleanup
        // above.
        m_system.connections().dataSets.insert(kRvDataSet, m_printData.get());
        const int n = m_printData->rowCount();
        // Without an ask hook, or on a "no" answer, nothing prints and the result stays false.
        if (hooks.ask && hooks.ask(printQuestion(n, m_language))) {
            ReportProject project;
            const IniOptionTyp &o = m_app.settings.IniOption;
            prepareEngine(project, o.ListePrinterName, o.ListePrinterOption, QStringLiteral("Datenliste.MainPage"));
            printed = m_system.execute(project, QStringLiteral("Datenliste"));
            project.close();
        }
    } catch (...) {
        reportException();
        printed = false;
    }
    return printed;
}

// ---- chart printing -------------------------------------------------------------------------

bool ReportPrinting::mnuChartPrintClick()
{
    bool printed = false;
    // The picture file is deleted by the cleanup whatever the outcome.
    const QString picture = m_app.settings.DataPath + QStringLiteral("Pelmora.bmp");
    ScopeExit done([this, picture] {
        CloseQueryPrint();
        closeTableNote();
        platform::removeFile(picture); // a failure to delete is of no concern
        if (hooks.focusList)
            hooks.focusList();
    });
    try {
        QImage drawn;
        // A missing or failing writer becomes a runtime_error carrying the path, which
        // reportException turns into printFailedMessage.
        if (!hooks.writeChartPicture || !hooks.writeChartPicture(picture, drawn))
            throw std::runtime_error(picture.toStdString());
        OpenQueryPrint();
        ReportProject project;
        const IniOptionTyp &o = m_app.settings.IniOption;
        const QString pageName = QStringLiteral("Diagramm.MainPage");
        prepareEngine(project, o.ChartPrinterName, o.ChartPrinterOption, pageName);
        // findPage cannot return null here, because prepareEngine already threw for a missing
        // page.
        platform::report::Component *bmp = project.findPage(pageName)->findComponent(kBmpDiagramm);
        if (!bmp || bmp->kind != platform::report::Component::Kind::Bitmap)
            throw ReportError(ReportError::Kind::NameMissing, project.projectFile(),
                              pageName + QLatin1Char('.') + kBmpDiagramm);
        if (drawn.isNull())
            throw ReportError(ReportError::Kind::PictureMissing, picture, bmp->name);
        // The in-memory image is used, not the file, so a change to the shared file after writing
        // cannot reach the print.
        bmp->picture = drawn;
        printed = m_system.execute(project, QStringLiteral("Diagramm"));
        project.close();
    } catch (...) {
        reportException();
        printed = false;
    }
    return printed;
}

// ---- QueryPrint -----------------------------------------------------------------------------

void ReportPrinting::OpenQueryPrint()
{
    // Closing first drops any earlier filter and parameters. Blob fields are excluded from the
    // select list.
    CloseQueryPrint();
    platform::db::Database &db = m_app.database.LoggerBase();
    QStringList cols;
    for (const platform::db::FieldDef &d : db.fieldDefs(evaluation::kLoggerTable))
        if (d.type != platform::db::FieldType::Blob)
            cols << quoted(d.name);
    QString listSql = m_list.sql();
    if (listSql.trimmed().isEmpty())
        listSql = QStringLiteral("SELECT * FROM Logger");
    // The ORDER BY is split off so it can follow the outer WHERE. For example, "SELECT * FROM
    // Logger WHERE X ORDER BY DatumZeit" becomes "SELECT <cols> FROM (SELECT * FROM Logger WHERE
    // X) AS Logger WHERE DiaMarke <> 0 ORDER BY DatumZeit".
    const SplitSql split = splitOrderBy(listSql);

    // A missing series-count hook counts as a single series, so the current record alone is
    // printed.
    const bool single = !hooks.chartSeriesCount || hooks.chartSeriesCount() <= 1;
    QString where;
    if (!single) {
        where = QStringLiteral("DiaMarke <> 0");
    } else if (m_list.isOpen() && m_list.recNo() >= 0) {
        // The current record by its typed key values: a quote in Bezeichner or a fraction of a
        // second in DatumZeit still matches exactly.
        where = QStringLiteral("LoggerID = :pLoggerID AND Bezeichner = :pBezeichner AND DatumZeit = :pDatumZeit");
        QueryPrint.setParam(QStringLiteral("pLoggerID"), m_list.field(fld::LoggerID).asInteger());
        QueryPrint.setParam(QStringLiteral("pBezeichner"), m_list.field(fld::Bezeichner).asString());
        QueryPrint.setParam(QStringLiteral("pDatumZeit"), m_list.field(fld::DatumZeit).asFloat());
    } else {
        where = QStringLiteral("0 = 1"); // no current record
    }
    QueryPrint.setSql(QStringLiteral("SELECT %1 FROM (%2) AS Logger WHERE %3 %4")
                          .arg(cols.join(QStringLiteral(", ")), split.body, where, split.orderBy));
    // Passes on the list's DatumZeit parameter, so the inner list SQL keeps its date limit.
    QueryPrint.setParam(QStringLiteral("DatumZeit"), m_list.param(QStringLiteral("DatumZeit")));
    // SQL narrows the rows first; this filter then applies the list's filter bar record by record.
    QueryPrint.setFilterCallback([this](DataSet &ds) { return QueryPrintFilterRecord(ds); });
    QueryPrint.setFiltered(true);
    QueryPrint.open();
    QueryPrint.first();
    m_queryPrintCount = QueryPrint.recordCount();
}

void ReportPrinting::CloseQueryPrint()
{
    // Unfiltering and dropping the callback before closing leaves no callback that captures this
    // on the data set.
    QueryPrint.setFiltered(false);
    QueryPrint.setFilterCallback({});
    QueryPrint.close();
    m_queryPrintCount = 0;
}

bool ReportPrinting::QueryPrintFilterRecord(DataSet &ds)
{
    // Without a gridFilter hook every record passes.
    return !hooks.gridFilter || hooks.gridFilter(ds);
}

QString ReportPrinting::QueryPrintMaxwertGetText()
{
    const QString sensor = QueryPrint.field(fld::Sensor).asString();
    // The unit is looked up by the record's sensor code, so the same Maxwert can print as mm, bar
    // or kN.
    return maxwertPrintText(QueryPrint.field(fld::Maxwert).asFloat(), sensor, m_app.sensorUnits.SensorUnit(sensor),
                            m_locale);
}

QString ReportPrinting::QueryPrintText(int column)
{
    const QString &name = valueColumnField(column);
    if (name.isEmpty())
        return {};
    const platform::db::Field f = QueryPrint.field(name);
    // Maxwert, Sensor and Messart are handled before the Null test, so a Null in them still goes
    // through their own formatting.
    if (name == fld::Maxwert)
        return QueryPrintMaxwertGetText();
    if (name == fld::Sensor || name == fld::Messart)
        return masterText(name, f.asString());
    if (f.isNull())
        return {};
    if (name == fld::DatumZeit)
        return dateTimeText(f.asFloat(), m_locale);
    if (name == fld::Mittelwert || name == fld::Restwert)
        return fixedText(f.asFloat(), 2, QStringLiteral("kN"), m_locale);
    if (name == fld::Stellweg)
        return fixedText(f.asFloat(), 0, QStringLiteral("mm"), m_locale);
    if (name == fld::Stellzeit)
        return fixedText(f.asFloat(), 1, QStringLiteral("s"), m_locale);
    if (name == fld::Temperatur)
        return fixedText(f.asFloat(), 1, QStringLiteral("°C"), m_locale);
    // Bezeichner, LoggerID and Kommentar fall through to their plain string value.
    return f.asString();
}

// ---- master tables through TableNote --------------------------------------------------------

void ReportPrinting::openTableNote(const QString &table)
{
    closeTableNote();
    TableNote.setTableName(table);
    TableNote.open();
    TableNote.first();
    // Records whether the table has a column for the current language. Without one, masterText
    // returns codes and legendEntry returns empty entries.
    m_legendHasLanguage = TableNote.findField(languageColumnName(m_language)).isValid();
}

void ReportPrinting::closeTableNote()
{
    TableNote.close();
}

QString ReportPrinting::masterText(const QString &table, const QString &code)
{
    // Reopens TableNote on this table and closes it again on every exit. The scan is linear, and
    // an unknown code gives an empty text.
    openTableNote(table);
    ScopeExit close([this] { closeTableNote(); });
    if (!m_legendHasLanguage)
        return code; // no column for the language: the code itself
    const platform::db::Field key = TableNote.field(table);
    const platform::db::Field text = TableNote.field(languageColumnName(m_language));
    for (TableNote.first(); !TableNote.eof(); TableNote.next())
        if (key.asString() == code)
            return text.asString();
    return {};
}

QString ReportPrinting::legendEntry()
{
    // Slots past the table's last row stay empty.
    if (!TableNote.isOpen() || TableNote.eof())
        return {};
    QString entry;
    if (m_legendHasLanguage) {
        const QString text = TableNote.field(languageColumnName(m_language)).asString();
        if (!text.isEmpty())
            entry = TableNote.field(TableNote.tableName()).asString() + QStringLiteral(" = ") + text;
    }
    TableNote.next();
    return entry;
}

// ---- legend connection ----------------------------------------------------------------------

int ReportPrinting::RvListCustomOpen()
{
    // Resets the counter and announces four legend rows: two for sensors, two for measurement
    // types.
    ReportRow = 1;
    return 4;
}

QList<CustomColumn> ReportPrinting::RvListCustomGetCols()
{
    QList<CustomColumn> cols;
    for (int i = 0; i < kLegendColumns; ++i)
        cols.append({QStringLiteral("Note%1").arg(i), 30});
    return cols;
}

QStringList ReportPrinting::RvListCustomGetRow()
{
    QStringList row;
    // Trace: row 1 holds "Sensor:" and the first five sensors; row 2 holds a blank label and the
    // next five, then closes TableNote. Rows 3 and 4 do the same for Messart. So each table shows
    // at most ten entries.
    switch (ReportRow) {
    case 1:
        row << QStringLiteral("Sensor:");
        openTableNote(QStringLiteral("Sensor"));
        break;
    case 2:
        row << QString();
        break;
    case 3:
        row << messartLegendText(m_language);
        openTableNote(QStringLiteral("Messart"));
        break;
    case 4:
        row << QString();
        break;
    default:
        break;
    }
    if (row.isEmpty()) {
        for (int i = 0; i < kLegendColumns; ++i)
            row << QString();
    } else {
        for (int i = 1; i < kLegendColumns; ++i)
            row << legendEntry();
    }
    if (ReportRow == 2)
        closeTableNote();
    if (ReportRow == 4) {
        closeTableNote();
        // Setting 0 here makes the increment below restart at 1, so a repeated report run begins
        // again with the sensor row.
        ReportRow = 0;
    }
    ++ReportRow;
    return row;
}

// ---- value-table connection -----------------------------------------------------------------

namespace {

// Value-table lines of each record: all twelve columns for one record, else 24 div n; none
// for an empty print query or more than 24 records.
int linesPerRecord(int n)
{
    // For example: 1 record gives 12 lines; 2 give 12 each; 3 give 8; 5 give 4; 25 give 0, so the
    // table stays empty.
    if (n <= 0)
        return 0;
    if (n == 1)
        return kValueColumnCount;
    return 24 / n;
}

} // namespace

int ReportPrinting::RvDiaCustomOpen()
{
    ReportRow = 1;
    // Every run of the report (the preview may run it again) starts at the first record.
    if (QueryPrint.isOpen())
        QueryPrint.first();
    const int n = QueryPrint.isOpen() ? QueryPrint.recordCount() : 0;
    // Total rows are records times lines per record, so 3 records give 24 rows.
    return n * linesPerRecord(n);
}

QList<CustomColumn> ReportPrinting::RvDiaCustomGetCols()
{
    return {{QStringLiteral("LineColor"), 10}, {QStringLiteral("EigenName"), 10}, {QStringLiteral("EigenWert"), 10}};
}

QStringList ReportPrinting::RvDiaCustomGetRow()
{
    // Lines per record are recomputed on every call from the current record count. No lines, or a
    // query past its end, gives three empty cells.
    const int n = QueryPrint.isOpen() ? QueryPrint.recordCount() : 0;
    const int per = linesPerRecord(n);
    if (per == 0 || QueryPrint.eof())
        return {QString(), QString(), QString()};
    QString lineColor;
    // A single series always prints blue. With comparison curves, the record's DiaNummer picks its
    // series colour, which is empty for a colour outside colorName's seven, or when no seriesColor
    // hook is set.
    if (!hooks.chartSeriesCount || hooks.chartSeriesCount() <= 1)
        lineColor = QStringLiteral("clBlue");
    else if (hooks.seriesColor)
        lineColor = colorName(hooks.seriesColor(int(QueryPrint.field(fld::DiaNummer).asInteger())));
    const QStringList row = {lineColor, valueColumnCaption(ReportRow, m_language) + QLatin1Char(':'),
                             QueryPrintText(ReportRow)};
    // ReportRow walks columns 1..per and then moves to the next record. With 3 records and 8 lines
    // each, columns 9..12 (Logger, Temp., Remark) are never shown.
    if (ReportRow % per == 0) {
        ReportRow = 1;
        QueryPrint.next();
    } else {
        ++ReportRow;
    }
    return row;
}

} // namespace workspace::print
