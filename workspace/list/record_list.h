#pragma once
// The record list of the main window without its widgets: the live query QueryLogger over table
// Logger (date limit, sort order, column filters), the four counts, the offered date limits,
// the enabled states of the list commands and the marked rows. A window binds its controls to
// the values and signals of this class; tests drive it without a display.
#include "platform/db/data_set.h"
#include "workspace/list/display_text.h"
#include "workspace/list/grid_filter.h"
#include "workspace/settings/ini_option.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace workspace {

class SensorUnits;

// The record key (LoggerID, Bezeichner, DatumZeit).
struct RecordKey {
    qint64 LoggerID = 0;
    QString Bezeichner;
    double DatumZeit = 0;
    bool operator==(const RecordKey &o) const
    {
        return LoggerID == o.LoggerID && DatumZeit == o.DatumZeit && Bezeichner == o.Bezeichner;
    }
};
size_t qHash(const RecordKey &key, size_t seed = 0);

// Shift state of the grid's last key or mouse-button event.
enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};

enum class SortType { stNone, stAscending, stDescending };

struct ColumnTitleState {
    SortType sort = SortType::stNone;
    bool blue = false; // title font blue (the sort column) or black
};

// Enabled states of the list commands and the text of labRecords.
struct ListCommands {
    bool btnDelete = false, mnuDelete = false, mnuKopieren = false;
    bool btnEditieren = false, mnuEditieren = false;
    bool btnGridPrint = false, mnuGridPrint = false;
    bool btnImExport = true;
    QString labRecords = QStringLiteral("... : ... : ... : ...");
};

// The items of boxAnfDatum and the selected one.
struct DateLimitItems {
    QStringList items;
    int itemIndex = -1;
};

struct FilterControls {
    bool btnFilter = false;
    bool mnuFilter = false;
    bool boxAnfDatum = true;
};

// Date-limit arithmetic on date-time values (days since 1899-12-30).
namespace datelimit {
// 1 January 1995: the lower bound of the total count and the limit of an empty table.
inline constexpr double BaseDate = 34700.0;
// Midnight of the first day of the quarter holding the value.
double quarterStart(double value);
// Midnight of the last day of the month before the value's month.
double lastDayOfPreviousMonth(double value);
// The items from the oldest quarter start on, one per quarter, and the selected item; adjusts
// minDateTime as the list demands.
DateLimitItems fillDateLimits(double anfDateTime, double endDateTime, double &minDateTime,
                              const QLocale &locale);
QString dateItemText(double value, const QLocale &locale);
std::optional<double> parseDateItem(const QString &text, const QLocale &locale);
} // namespace datelimit

class RecordList : public QObject {
    Q_OBJECT
public:
    // The list works on the program's settings record and batch flags, which outlive it.
    RecordList(platform::db::Database &db, IniOptionTyp &iniOption, bool &updatesEnabled,
               bool &deletingRecords, QObject *parent = nullptr);
    ~RecordList() override;

    void setSensorUnits(const SensorUnits *units) { m_ctx.units = units; }
    void setLocale(const QLocale &locale) { m_ctx.locale = locale; }
    const DisplayContext &displayContext() const { return m_ctx; }
    // Number of series in the chart pane (1 without comparison curves); the chart sets it.
    std::function<int()> chartSeriesCount;

    platform::db::DataSet QueryLogger;
    platform::db::DataSet QueryFooter;

    int SortColumn = 0;
    QString SortFieldName;
    bool SortAscending = false;
    int CountMarked = 0;
    int CountFiltered = 0;
    int CountAboveLimit = 0;
    int CountTotal = 0;
    unsigned GridShiftState = 0;

    void UpdateCounts();
    void FillDateLimits();
    void OpenRecordQuery();
    void InitSorting();
    void ToggleMenueButtons();
    void LoggerGridTitleClick(int column);
    void boxAnfDatumChange(int itemIndex);
    void ComboBoxCloseUp();

    void LoggerGridKeyDown(unsigned shift);
    void LoggerGridKeyUp(unsigned shift);
    void LoggerGridMouseUp(unsigned shift);
    // Left click in a data cell, after the button-release event of the same click.
    void LoggerGridCellClick(int column);
    void LoggerGridChangeSelection();

    // Filter bar.
    void LoggerGridFilterChanged(const QStringList &texts);
    void QueryLoggerFilterRecord(platform::db::DataSet &ds, bool &accept);
    bool MatchesGridFilter(platform::db::DataSet &ds) const;
    void FilterLoeschen();
    void btnFilterClick() { FilterLoeschen(); }
    const GridFilter &gridFilter() const { return m_filter; }

    // Marks: kept with the records of QueryLogger (a re-sort, a filter or a post that moves a
    // row keeps its mark), so marking, unmarking, counting and a post touch only the rows
    // concerned.
    RecordKey keyAt(int position);
    void setMarked(int position, bool marked);
    // Positions first to last.
    void setMarkedRange(int first, int last, bool marked);
    bool isMarked(int position);
    void unmarkAll();
    bool hasMarks() const { return QueryLogger.markedCount() > 0; }
    // The keys of the marked records.
    QSet<RecordKey> markedKeys();
    // Whether the record with this key is marked (for results read apart from the list).
    bool isMarkedKey(const RecordKey &key);
    // Visible positions of the marked rows, in list order.
    std::vector<int> markedPositions();

    // Display of a row at a visible position, without moving the cursor.
    QString cellText(int position, int column);
    QString cellHint(int position, int column, const QString &cellText, int language);
    RestwertMark cellMark(int position);
    bool diaMarkeAt(int position);
    int diaNummerAt(int position);

    const ListCommands &commands() const { return m_commands; }
    const DateLimitItems &dateLimits() const { return m_dateLimits; }
    const FilterControls &filterControls() const { return m_filterControls; }
    const std::vector<ColumnTitleState> &columnTitles() const { return m_titles; }

signals:
    void commandsChanged(const workspace::ListCommands &commands);
    void dateLimitsChanged(const workspace::DateLimitItems &limits);
    void filterControlsChanged(const workspace::FilterControls &controls);
    void filterTextsChanged(const QStringList &texts);
    void titlesChanged();
    void marksCleared();
    void focusGridRequested();
    // The cursor of QueryLogger moved to another record, while UpdatesEnabled is set and no
    // deletion runs: the chart follows it.
    void currentRecordChanged();
    // The cell click, after the unmark rule: the chart's part of it.
    void cellClicked(int column);

private:
    // Oldest and newest showable date, when the footer's MIN or MAX is not one.
    void showableDateRange();
    const LoggerFields &fields();
    void setFilterControls(const FilterControls &c);
    // The records at or after `limit`, counted in the file.
    int countFrom(double limit);

    // Kept counts. Temporary triggers of this connection add the date of every record it
    // inserts, deletes or re-dates in table Logger to two running sums (records at or after
    // BaseDate and at or after the limit), in the statement that writes the record: so a sum
    // takes the date the file holds at that moment, and a rollback takes the sums back with
    // the records. Counts are kept as the last count plus what the sums gained since; the file
    // is counted again when another connection wrote (PRAGMA data_version), a transaction was
    // rolled back, the triggers are gone, or the limit moved. The data sets and the batch move
    // write single rows OR FAIL, so a batch of them in one transaction does not make the engine
    // keep a statement journal for the triggers (encrypted, page by page, for every record).
    struct KeptSums {
        qint64 total = 0;
        qint64 aboveLimit = 0;
        double limit = 0;
        qint64 generation = 0; // grows whenever the limit of the sums is set
    };
    std::optional<KeptSums> keptSums();
    // Creates the sums and their triggers on this connection.
    void installKeptSums(double limit);
    // Makes the sums count from a new limit.
    void setKeptSumsLimit(double limit);
    qint64 dataVersion();

    // What the last count found and the sums at that moment.
    struct CountsBasis {
        bool known = false;
        int total = 0;
        int aboveLimit = 0;
        double limit = 0;
        KeptSums sums;
        qint64 dataVersion = 0; // other connections' commits (PRAGMA data_version)
        quint64 rollbacks = 0;
        const void *connection = nullptr;
    } m_counted;

    platform::db::Database &m_db;
    IniOptionTyp &IniOption;
    bool &UpdatesEnabled;
    bool &DeletingRecords;
    DisplayContext m_ctx;
    GridFilter m_filter;
    std::optional<LoggerFields> m_fields;
    std::optional<MasterTextLookup> m_lookup;
    QSet<RecordKey> m_markedKeys; // built from the marks when asked for
    quint64 m_markedKeysGeneration = ~quint64(0);
    ListCommands m_commands;
    DateLimitItems m_dateLimits;
    FilterControls m_filterControls;
    std::vector<ColumnTitleState> m_titles;
    int m_scrollHandler = 0;
    int m_deleteHandler = 0;
};

} // namespace workspace
