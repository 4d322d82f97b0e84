#pragma once
// Exchange export of the record list into an exchange database file, and import of an exchange
// file into the measurement database. Plain logic: the exchange window binds its progress bar,
// its counter label and its buttons to the state and hooks here, tests drive it directly.
#include "platform/db/batch_move.h"
#include "platform/db/database.h"

#include <QString>

#include <functional>

namespace workspace {

struct AppState;
class ExchangeHost;

inline const QString kExchangeDatabaseName = QStringLiteral("ImExportBase");
inline const QString kExchangeDefaultFileName = QStringLiteral("Pelmora-ImExp.abs");
inline const QString kLabRecordsIdle = QStringLiteral("... : ...");

struct ExchangeOutcome {
    bool moved = false;      // the batch move ran to its end
    bool moveFailed = false; // an error ended the batch move ("Fehler bei BatchMove!")
    platform::db::BatchMoveResult result;
    QString message; // to be shown once, in the window's language; empty when nothing to say
    bool isError = false;
};

class ExchangeTransfer {
public:
    ExchangeTransfer(AppState &app, ExchangeHost *host);
    void setHost(ExchangeHost *host) { m_host = host; }
    ExchangeHost *host() const { return m_host; }

    // Counters of the last batch move.
    int ImportSourceCount = 0;
    int ImportStartCount = 0;

    // What the window shows.
    QString labRecords = kLabRecordsIdle;
    bool labRecordsVisible = false;
    int barTabelle = 0;

    // The window's EnableButtons; the logic calls it at the start and end of each batch.
    std::function<void(bool enable)> enableButtons;
    // Called after each change of the display state; the window repaints and, during the
    // progress step, lets pending window messages run.
    std::function<void()> displayChanged;

    // Imports an exchange file: appends every record whose key the measurement database does
    // not hold yet. A copy of the chosen file in a private folder is read: the file and its
    // folder stay byte for byte as they were, and no link beside it is followed.
    ExchangeOutcome importFile(const QString &path, int language);
    // Writes the rows of the list into a new exchange file at `path`, built in a private folder
    // beside it; an existing file (or a link) at `path` is replaced only when the new one is
    // complete.
    ExchangeOutcome exportList(const QString &path, int language);

    // The batch-move events as the window shows them.
    void TableBeforeBatchMove(int sourceCount, int startCount);
    void TableBatchMoveProgress(int percentDone, int appended);
    void TableAfterBatchMove(int appended);

    // True when `path` names the live measurement database (compared as canonical paths).
    bool isLiveDatabase(const QString &path) const;
    // The export buttons are offered only with rows in the list.
    static bool exportButtonsEnabled(bool enable, int listCount) { return enable && listCount > 0; }

    platform::db::Database &ImExportBase() { return m_base; }

private:
    // Opens (a copy of) the chosen file read-only; returns why it cannot be imported, or empty.
    QString openExchangeFile(int language);
    void setEnabled(bool enable);
    void changed();
    QString labText(int appended) const;

    AppState &m_app;
    ExchangeHost *m_host;
    platform::db::Database m_base{kExchangeDatabaseName};
};

} // namespace workspace
