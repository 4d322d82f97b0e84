#include "workspace/list/record_list.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/core/numeric.h"
#include "workspace/settings/date_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace workspace {

namespace fld = evaluation::fld;
using platform::db::DataSet;

size_t qHash(const RecordKey &key, size_t seed)
{
    return qHashMulti(seed, key.LoggerID, key.Bezeichner, key.DatumZeit);
}

// ---- date limits ----------------------------------------------------------------------------

namespace datelimit {

namespace {
int dayOf(double v) { return platform::dateOf(v).day(); }
int monthOf(double v) { return platform::dateOf(v).month(); }
int daysInMonthOf(double v) { return platform::dateOf(v).daysInMonth(); }
} // namespace

double quarterStart(double value)
{
    // Back to the last day of the previous month, then month by month to the end of a quarter.
    double a = value - dayOf(value);
    while (monthOf(a) % 3 != 0)
        a -= daysInMonthOf(a);
    return std::trunc(a) + 1;
}

double lastDayOfPreviousMonth(double value)
{
    return std::trunc(value) - dayOf(value);
}

QString dateItemText(double value, const QLocale &locale)
{
    return locale.toString(platform::dateOf(value), dateFormat4(locale));
}

std::optional<double> parseDateItem(const QString &text, const QLocale &locale)
{
    const QDate date = locale.toDate(text, dateFormat4(locale));
    if (!date.isValid())
        return std::nullopt;
    return platform::toDateTimeValue(date);
}

DateLimitItems fillDateLimits(double anfDateTime, double endDateTime, double &minDateTime,
                              const QLocale &locale)
{
    // Whole months counted as days / 30.4375, so the list may end one quarter beyond the newest.
    const int months = platform::truncClamped(std::fabs(static_cast<long double>(endDateTime) - anfDateTime) / 30.4375L);
    // Never more items than the showable dates hold quarters.
    constexpr int kMostQuarters =
        int((platform::kEndShowableDateTime - platform::kFirstShowableDateTime) / 90.0) + 1;
    const int quarters = std::min(platform::roundClamped(months / 3.0), kMostQuarters);
    DateLimitItems result;
    double d = anfDateTime;
    for (int i = 0; i <= quarters; ++i) {
        result.items << dateItemText(d, locale);
        for (int k = 0; k < 3; ++k)
            d += daysInMonthOf(d);
    }
    if (minDateTime <= anfDateTime)
        minDateTime = anfDateTime;
    result.itemIndex = int(result.items.indexOf(dateItemText(minDateTime, locale)));
    if (result.itemIndex < 0) {
        result.itemIndex = 0;
        minDateTime = parseDateItem(result.items[0], locale).value_or(anfDateTime);
    }
    return result;
}

} // namespace datelimit

// ---- RecordList -----------------------------------------------------------------------------

RecordList::RecordList(platform::db::Database &db, IniOptionTyp &iniOption, bool &updatesEnabled,
                       bool &deletingRecords, QObject *parent)
    : QObject(parent), QueryLogger(db), QueryFooter(db), m_db(db), IniOption(iniOption),
      UpdatesEnabled(updatesEnabled), DeletingRecords(deletingRecords),
      m_titles(size_t(kListColumnCount))
{
    chartSeriesCount = [] { return 1; };
    // Oldest and newest date and whether there is any record: three look-ups in the date index,
    // none reads the records between.
    QueryFooter.setSql(QStringLiteral(
        "SELECT (SELECT MIN(DatumZeit) FROM Logger WHERE DatumZeit >= :DatumZeit) AS AnfDateTime, "
        "(SELECT MAX(DatumZeit) FROM Logger WHERE DatumZeit >= :DatumZeit) AS EndDateTime, "
        "EXISTS (SELECT 1 FROM Logger WHERE DatumZeit >= :DatumZeit) AS AnyRecord"));
    QueryFooter.setReadOnly(true);
    // The list holds the fields of its index; the others are read for the record asked for.
    QStringList deferred;
    const QStringList listed = evaluation::listIndexDef().fields;
    for (const platform::db::FieldDef &f : evaluation::loggerFieldDefs())
        if (f.type != platform::db::FieldType::Blob && !listed.contains(f.name))
            deferred << f.name;
    QueryLogger.setDeferredFields(deferred);
    QueryLogger.setFilterCallback([this](DataSet &ds) {
        bool accept = true;
        QueryLoggerFilterRecord(ds, accept);
        return accept;
    });
    m_scrollHandler = QueryLogger.addHandler(DataSet::Event::AfterScroll, [this](DataSet &) {
        if (UpdatesEnabled && !DeletingRecords)
            emit currentRecordChanged();
    });
    // A deleted record's mark goes with it.
    m_deleteHandler = QueryLogger.addHandler(DataSet::Event::BeforeDelete, [](DataSet &ds) {
        if (ds.recNo() >= 0 && ds.isMarked(ds.recNo()))
            ds.setMarked(ds.recNo(), false);
    });
}

RecordList::~RecordList()
{
    QueryLogger.removeHandler(m_scrollHandler);
    QueryLogger.removeHandler(m_deleteHandler);
}

const LoggerFields &RecordList::fields()
{
    if (!m_fields)
        m_fields.emplace(QueryLogger);
    return *m_fields;
}

void RecordList::UpdateCounts()
{
    QueryFooter.close();
    QueryFooter.setParam(QStringLiteral("DatumZeit"), datelimit::BaseDate);
    QueryFooter.open();
    if (QueryFooter.field(QStringLiteral("AnyRecord")).asInteger() != 0) {
        const platform::db::Field anf = QueryFooter.field(QStringLiteral("AnfDateTime"));
        const platform::db::Field end = QueryFooter.field(QStringLiteral("EndDateTime"));
        IniOption.AnfDateTime = anf.asFloat();
        IniOption.EndDateTime = end.asFloat();
        // A text reads as Null: no date.
        if (anf.isNull() || end.isNull() || !platform::isShowableDateTime(IniOption.AnfDateTime)
            || !platform::isShowableDateTime(IniOption.EndDateTime))
            showableDateRange();
    } else {
        IniOption.AnfDateTime = IniOption.EndDateTime = IniOption.MinDateTime = datelimit::BaseDate;
    }
    IniOption.AnfDateTime = datelimit::quarterStart(IniOption.AnfDateTime);
    IniOption.EndDateTime = datelimit::lastDayOfPreviousMonth(IniOption.EndDateTime);
    QueryFooter.close();
    FillDateLimits();

    const double limit = IniOption.MinDateTime;
    // Read before anything is counted: a commit of another connection during the count shows
    // as a change at the next one.
    const qint64 version = dataVersion();
    std::optional<KeptSums> sums = keptSums();
    const bool kept = m_counted.known && sums && m_counted.connection == m_db.handle()
                      && m_counted.dataVersion == version && m_counted.rollbacks == m_db.rollbackCount();
    if (kept && sums->generation == m_counted.sums.generation) {
        CountTotal = int(m_counted.total + (sums->total - m_counted.sums.total));
        if (limit == m_counted.limit) {
            CountAboveLimit = int(m_counted.aboveLimit + (sums->aboveLimit - m_counted.sums.aboveLimit));
        } else {
            setKeptSumsLimit(limit);
            sums = keptSums();
            CountAboveLimit = countFrom(limit);
        }
    } else {
        if (!sums)
            installKeptSums(limit);
        else if (sums->limit != limit)
            setKeptSumsLimit(limit);
        sums = keptSums();
        if (limit >= datelimit::BaseDate) {
            // Both counts in one pass over the date index.
            const QString sql = QStringLiteral(
                "SELECT COUNT(*), COUNT(CASE WHEN DatumZeit >= ? THEN 1 END) FROM Logger WHERE DatumZeit >= ?");
            sqlite3_stmt *stmt = m_db.prepare(sql);
            sqlite3_bind_double(stmt, 1, limit);
            sqlite3_bind_double(stmt, 2, datelimit::BaseDate);
            const int rc = sqlite3_step(stmt);
            CountTotal = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
            CountAboveLimit = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 1) : 0;
            sqlite3_finalize(stmt);
            if (rc != SQLITE_ROW)
                m_db.raise(rc, sql);
        } else {
            CountTotal = countFrom(datelimit::BaseDate);
            CountAboveLimit = countFrom(limit);
        }
    }
    // Without sums every count is a fresh one.
    m_counted.known = sums.has_value();
    m_counted.total = CountTotal;
    m_counted.aboveLimit = CountAboveLimit;
    m_counted.limit = limit;
    m_counted.sums = sums.value_or(KeptSums{});
    m_counted.dataVersion = version;
    m_counted.rollbacks = m_db.rollbackCount();
    m_counted.connection = m_db.handle();
    if (QueryLogger.isOpen()) {
        CountFiltered = QueryLogger.recordCount();
        ToggleMenueButtons();
    }
}

int RecordList::countFrom(double limit)
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Logger WHERE DatumZeit >= ?"), {limit}).toInt();
}

qint64 RecordList::dataVersion()
{
    return m_db.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

namespace {
// The sums and their triggers live in the connection's temporary schema: they see every write
// of this connection and none of another's. A date compares in the triggers as in the count
// (Null never, a text or blob above every number).
const char *const kKeptSumsObjects =
    "SELECT COUNT(*) FROM sqlite_temp_master WHERE (type = 'table' AND name = 'ListCountSums') "
    "OR (type = 'trigger' AND tbl_name = 'Logger' AND name IN "
    "('ListCountSumsInsert', 'ListCountSumsDelete', 'ListCountSumsUpdate'))";
const char *const kKeptSumsSql =
    "CREATE TEMP TABLE IF NOT EXISTS ListCountSums (base REAL, lim REAL, total INTEGER, above INTEGER, "
    "generation INTEGER);"
    "DELETE FROM temp.ListCountSums;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ListCountSumsInsert AFTER INSERT ON main.Logger BEGIN "
    "UPDATE ListCountSums SET total = total + IFNULL(NEW.DatumZeit >= base, 0), "
    "above = above + IFNULL(NEW.DatumZeit >= lim, 0); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ListCountSumsDelete AFTER DELETE ON main.Logger BEGIN "
    "UPDATE ListCountSums SET total = total - IFNULL(OLD.DatumZeit >= base, 0), "
    "above = above - IFNULL(OLD.DatumZeit >= lim, 0); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ListCountSumsUpdate AFTER UPDATE OF DatumZeit ON main.Logger "
    "WHEN OLD.DatumZeit IS NOT NEW.DatumZeit BEGIN "
    "UPDATE ListCountSums SET total = total + IFNULL(NEW.DatumZeit >= base, 0) - IFNULL(OLD.DatumZeit >= base, 0), "
    "above = above + IFNULL(NEW.DatumZeit >= lim, 0) - IFNULL(OLD.DatumZeit >= lim, 0); END;";
} // namespace

namespace {
// Every setting of the sums' limit gets a number of its own in the process, so a list whose
// count began under another setting (made by another list on the connection) sees it.
qint64 nextSumsGeneration()
{
    static qint64 generation = 0;
    return ++generation;
}
} // namespace

std::optional<RecordList::KeptSums> RecordList::keptSums()
{
    if (m_db.scalar(QString::fromLatin1(kKeptSumsObjects)).toInt() != 4)
        return std::nullopt;
    sqlite3_stmt *stmt = m_db.prepare(QStringLiteral("SELECT total, above, lim, generation FROM temp.ListCountSums"));
    std::optional<KeptSums> sums;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER
        && sqlite3_column_type(stmt, 1) == SQLITE_INTEGER && sqlite3_column_type(stmt, 2) == SQLITE_FLOAT)
        sums = KeptSums{sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1),
                        sqlite3_column_double(stmt, 2), sqlite3_column_int64(stmt, 3)};
    sqlite3_finalize(stmt);
    return sums;
}

void RecordList::installKeptSums(double limit)
{
    // The sums only spare counting: where the engine refuses them, the list counts every time.
    try {
        m_db.exec(QString::fromLatin1(kKeptSumsSql));
        m_db.exec(QStringLiteral("INSERT INTO temp.ListCountSums VALUES (?, ?, 0, 0, ?)"),
                  {datelimit::BaseDate, limit, nextSumsGeneration()});
    } catch (const platform::db::DbError &) {
    }
}

void RecordList::setKeptSumsLimit(double limit)
{
    // From here on the sum above the limit counts from the new one; it is read again before use.
    m_db.exec(QStringLiteral("UPDATE temp.ListCountSums SET lim = ?, generation = ?"), {limit, nextSumsGeneration()});
}

void RecordList::showableDateRange()
{
    // Dates the program cannot show (another tool's garbage, texts) never move the limits: the
    // oldest and newest come from the records with showable dates, and without any the table
    // counts as empty. Two index look-ups, run only when such a record is the oldest or newest.
    const QVariantList range{datelimit::BaseDate, platform::kEndShowableDateTime};
    const QVariant oldest = m_db.scalar(
        QStringLiteral("SELECT MIN(DatumZeit) FROM Logger WHERE DatumZeit >= ? AND DatumZeit < ?"), range);
    const QVariant newest = m_db.scalar(
        QStringLiteral("SELECT MAX(DatumZeit) FROM Logger WHERE DatumZeit >= ? AND DatumZeit < ?"), range);
    if (oldest.isValid() && !oldest.isNull() && newest.isValid() && !newest.isNull()) {
        IniOption.AnfDateTime = oldest.toDouble();
        IniOption.EndDateTime = newest.toDouble();
    } else {
        IniOption.AnfDateTime = IniOption.EndDateTime = IniOption.MinDateTime = datelimit::BaseDate;
    }
}

void RecordList::FillDateLimits()
{
    m_dateLimits = datelimit::fillDateLimits(IniOption.AnfDateTime, IniOption.EndDateTime,
                                             IniOption.MinDateTime, m_ctx.locale);
    emit dateLimitsChanged(m_dateLimits);
}

void RecordList::OpenRecordQuery()
{
    const QString direction = SortAscending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    m_titles[size_t(SortColumn)].sort = SortAscending ? SortType::stAscending : SortType::stDescending;
    emit titlesChanged();
    // Ties are ordered by the key in the same direction, so the same list always opens the
    // same way; sorted by date this is the order of the list index, read without sorting.
    QString order = SortFieldName + direction;
    QList<std::pair<QString, bool>> keys{{SortFieldName, SortAscending}};
    for (const QString &k : {fld::LoggerID, fld::Bezeichner, fld::DatumZeit})
        if (k.compare(SortFieldName, Qt::CaseInsensitive) != 0) {
            order += QStringLiteral(", ") + k + direction;
            keys.append({k, SortAscending});
        }
    const QString sql = QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY ") + order;
    // The rows in memory are those the query would read when neither the date limit nor the
    // file changed since: then they are only put in the new order.
    const QVariant limit = QueryLogger.param(QStringLiteral("DatumZeit"));
    if (QueryLogger.isOpen() && limit.isValid() && limit.toDouble() == IniOption.MinDateTime &&
        QueryLogger.reorder(sql, keys)) {
        CountFiltered = QueryLogger.recordCount();
        return;
    }
    QueryLogger.close();
    QueryLogger.setSql(sql);
    QueryLogger.setParam(QStringLiteral("DatumZeit"), IniOption.MinDateTime);
    QueryLogger.setExpectedRows(CountAboveLimit); // the rows at or after the limit, as last counted
    QueryLogger.open();
    QueryLogger.first();
    CountFiltered = QueryLogger.recordCount();
}

void RecordList::InitSorting()
{
    if (SortColumn != colDatum)
        m_titles[size_t(SortColumn)] = ColumnTitleState{};
    SortColumn = colDatum;
    SortAscending = false;
    SortFieldName = listColumnField(colDatum);
    m_titles[size_t(colDatum)].blue = true;
    UpdatesEnabled = true;
    OpenRecordQuery();
}

void RecordList::LoggerGridTitleClick(int column)
{
    if (column < 0 || column >= kListColumnCount)
        return;
    if (column == SortColumn) {
        SortAscending = !SortAscending;
    } else {
        m_titles[size_t(SortColumn)] = ColumnTitleState{};
        SortColumn = column;
        SortFieldName = listColumnField(column);
        m_titles[size_t(column)].blue = true;
    }
    OpenRecordQuery();
}

void RecordList::boxAnfDatumChange(int itemIndex)
{
    QueryLogger.close();
    if (itemIndex >= 0 && itemIndex < m_dateLimits.items.size())
        if (const auto v = datelimit::parseDateItem(m_dateLimits.items[itemIndex], m_ctx.locale))
            IniOption.MinDateTime = *v;
    QueryLogger.setParam(QStringLiteral("DatumZeit"), IniOption.MinDateTime);
    UpdateCounts();
    // With no column condition the record filter accepts every row.
    QueryLogger.setFiltered(true);
    OpenRecordQuery();
    CountFiltered = QueryLogger.recordCount();
    ToggleMenueButtons();
}

void RecordList::ComboBoxCloseUp()
{
    unmarkAll();
    emit focusGridRequested();
    ToggleMenueButtons();
}

void RecordList::ToggleMenueButtons()
{
    CountMarked = QueryLogger.markedCount();
    const bool marked = CountMarked > 0;
    const bool noComparison = !chartSeriesCount || chartSeriesCount() <= 1;
    ListCommands c;
    c.btnDelete = c.mnuDelete = c.mnuKopieren = marked;
    c.btnEditieren = c.mnuEditieren = marked && noComparison;
    c.btnGridPrint = c.mnuGridPrint = marked;
    c.btnImExport = !marked;
    c.labRecords = QStringLiteral("%1 : %2 : %3 : %4").arg(CountMarked).arg(CountFiltered).arg(CountAboveLimit).arg(CountTotal);
    m_commands = c;
    emit commandsChanged(m_commands);
}

void RecordList::LoggerGridKeyDown(unsigned shift)
{
    GridShiftState = shift;
    if (hasMarks() && !(shift & (ssShift | ssCtrl | ssAlt))) {
        unmarkAll();
        ToggleMenueButtons();
    }
}

void RecordList::LoggerGridKeyUp(unsigned shift)
{
    GridShiftState = shift;
    ToggleMenueButtons();
}

void RecordList::LoggerGridMouseUp(unsigned shift)
{
    GridShiftState = shift;
    ToggleMenueButtons();
}

void RecordList::LoggerGridCellClick(int column)
{
    // Alt does not keep the marks; only Ctrl and Shift do.
    if (hasMarks() && !(GridShiftState & (ssCtrl | ssShift))) {
        unmarkAll();
        ToggleMenueButtons();
    }
    emit cellClicked(column);
}

void RecordList::LoggerGridChangeSelection()
{
    ToggleMenueButtons();
}

// ---- filter ---------------------------------------------------------------------------------

void RecordList::setFilterControls(const FilterControls &c)
{
    m_filterControls = c;
    emit filterControlsChanged(c);
}

void RecordList::LoggerGridFilterChanged(const QStringList &texts)
{
    QueryLogger.setFiltered(false);
    QStringList normalized = texts;
    while (normalized.size() < kListColumnCount)
        normalized << QString();
    const bool any = normalizeFilterTexts(normalized);
    m_filter.setTexts(normalized);
    emit filterTextsChanged(normalized);
    if (any)
        unmarkAll();
    if (any)
        QueryLogger.setFiltered(true);
    FilterControls c;
    c.btnFilter = c.mnuFilter = any;
    c.boxAnfDatum = !any && (!chartSeriesCount || chartSeriesCount() <= 1);
    setFilterControls(c);
    CountFiltered = QueryLogger.recordCount();
    ToggleMenueButtons();
    emit focusGridRequested();
}

void RecordList::QueryLoggerFilterRecord(DataSet &ds, bool &accept)
{
    if (DeletingRecords) {
        accept = true;
        return;
    }
    if (&ds == &QueryLogger) {
        accept = m_filter.MatchesGridFilter(fields(), m_ctx);
        return;
    }
    accept = m_filter.MatchesGridFilter(ds, m_ctx);
}

bool RecordList::MatchesGridFilter(DataSet &ds) const
{
    return m_filter.MatchesGridFilter(ds, m_ctx);
}

void RecordList::FilterLoeschen()
{
    LoggerGridFilterChanged(QStringList(kListColumnCount, QString()));
    unmarkAll();
    FilterControls c;
    c.btnFilter = c.mnuFilter = false;
    c.boxAnfDatum = !chartSeriesCount || chartSeriesCount() <= 1;
    setFilterControls(c);
    ToggleMenueButtons();
    emit focusGridRequested();
}

// ---- marks and cells ------------------------------------------------------------------------

RecordKey RecordList::keyAt(int position)
{
    platform::db::RowScope row(QueryLogger, position);
    const LoggerFields &f = fields();
    return {f.LoggerID.asInteger(), f.Bezeichner.asString(), f.DatumZeit.asFloat()};
}

void RecordList::setMarked(int position, bool marked)
{
    QueryLogger.setMarked(position, marked);
}

void RecordList::setMarkedRange(int first, int last, bool marked)
{
    QueryLogger.setMarkedRange(first, last, marked);
}

bool RecordList::isMarked(int position)
{
    return QueryLogger.isMarked(position);
}

void RecordList::unmarkAll()
{
    if (!hasMarks())
        return;
    QueryLogger.clearMarks();
    emit marksCleared();
}

QSet<RecordKey> RecordList::markedKeys()
{
    if (m_markedKeysGeneration != QueryLogger.marksGeneration()) {
        m_markedKeys.clear();
        m_markedKeys.reserve(QueryLogger.markedCount());
        QueryLogger.forEachMarked([this](DataSet &) {
            const LoggerFields &f = fields();
            m_markedKeys.insert({f.LoggerID.asInteger(), f.Bezeichner.asString(), f.DatumZeit.asFloat()});
        });
        m_markedKeysGeneration = QueryLogger.marksGeneration();
    }
    return m_markedKeys;
}

bool RecordList::isMarkedKey(const RecordKey &key)
{
    return hasMarks() && markedKeys().contains(key);
}

std::vector<int> RecordList::markedPositions()
{
    return QueryLogger.markedPositions();
}

QString RecordList::cellText(int position, int column)
{
    platform::db::RowScope row(QueryLogger, position);
    return displayText(fields(), column, m_ctx);
}

QString RecordList::cellHint(int position, int column, const QString &text, int language)
{
    platform::db::RowScope row(QueryLogger, position);
    if (!m_lookup)
        m_lookup.emplace(m_db);
    return LoggerGridCellHint(column, text, fields(), &*m_lookup, language);
}

RestwertMark RecordList::cellMark(int position)
{
    platform::db::RowScope row(QueryLogger, position);
    return restwertMark(fields().Marke_E.asFloat(), fields().Marke_F.asFloat());
}

bool RecordList::diaMarkeAt(int position)
{
    platform::db::RowScope row(QueryLogger, position);
    return fields().DiaMarke.asBoolean();
}

int RecordList::diaNummerAt(int position)
{
    platform::db::RowScope row(QueryLogger, position);
    return int(fields().DiaNummer.asInteger());
}

} // namespace workspace
