#pragma once
// The measurement database Pelmora.abs in the data folder: opened with its fixed password when
// the main window is shown, brought up to date by adding missing columns, its master data
// loaded; closed again, compacted after many deletions and the settings written at exit.
#include "evaluation/record_codes.h"
#include "platform/db/database.h"
#include "workspace/database/startup_messages.h"

#include <functional>

namespace workspace {

class SensorUnits;
struct Settings;

inline const QString kMeasurementDatabaseName = QStringLiteral("PelmoraBase");
inline const QString kMeasurementFileName = QStringLiteral("Pelmora.abs");
// Deletions since the last compaction that make the close sequence compact the file.
inline constexpr int kCompactAfterDeletions = 500;

// What the opening needs of the rest of the main window, in the order it calls them.
struct OpenSteps {
    std::function<void()> UpdateCounts;       // counts and date limits
    std::function<void()> InitSorting;        // list sorted by date, newest first
    std::function<void()> ToggleMenueButtons; // menu and button states
    std::function<void()> focusList;          // the record list gets the focus
};

// What the close sequence needs of the rest of the program.
struct CloseSteps {
    std::function<void()> beforeClose; // UpdatesEnabled := false, list display stopped, footer reset
    // Shows the compaction window, which compacts the closed file at `path` and closes itself.
    std::function<void(const QString &path)> compact;
    // Reports a failure of the close (marks not cleared, compaction failed, settings file not
    // written), once each; the close goes on after it.
    std::function<void(const QString &message)> showError;
};

class MeasurementDatabase {
public:
    MeasurementDatabase();

    // LoggerBase: the database component every window reaches as "PelmoraBase".
    platform::db::Database &LoggerBase() { return m_base; }
    StartupState startupState() const { return m_state; }
    // Why the last open failed (kind None after a normal start).
    const StartupFailureInfo &startupFailure() const { return m_failure; }
    // The one message that reports the failed start, in an interface language; names the file
    // and the reason. Empty after a normal start.
    QString startupFailureText(int language) const;

    // Opens DataPath + "Pelmora.abs" and records the outcome. After a normal start the tables
    // are up to date, comparison marks left behind are cleared, the master data are loaded into
    // `flags` and `units`, and the open steps have run. In state 1 the database stays open (the
    // caller closes it before the message); in states 2 and 3 it is closed. Nothing is written
    // to a file that fails: its structure is checked before any upgrade, and a file without
    // table Logger is never given tables. A file locked by another program is waited for
    // (kBusyWaitMs), then reported as in use. No database error escapes.
    StartupState open(const QString &dataPath, evaluation::TMessartFlags &flags, SensorUnits &units,
                      const OpenSteps &steps = {});

    // Adds Marke_E, Marke_F and Minwert to an older table Logger (default 0).
    void upgradeLoggerTable();
    // Adds Festhaltung to Messart (default false) and Einheit to Sensor (default "kN").
    void UpdateTableStructure();
    // Clears every comparison mark: DiaMarke false and DiaNummer -1 for each marked record.
    void clearComparisonMarks();

    // The close sequence at program end: marks cleared, database closed; after a normal start
    // the file is compacted when DeleteCount reached 500 (then DeleteCount := 0) and the
    // settings file is written. Each failure is reported once through steps.showError and the
    // close goes on: a failed compaction keeps DeleteCount, a failed settings write reports
    // "Schreib-Fehler bei: " and the file's full path. Returns the messages reported, in order.
    QStringList closeSequence(Settings &settings, const CloseSteps &steps);

private:
    // Checks that the tables and fields the program reads but never creates exist.
    bool checkStructure();
    StartupState fail(StartupFailure kind, const QString &detail = {});

    platform::db::Database m_base;
    StartupState m_state = StartupState::Normal;
    StartupFailureInfo m_failure;
};

} // namespace workspace
