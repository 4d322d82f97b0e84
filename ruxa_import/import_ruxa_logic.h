#pragma once
// The import tool's flow behind its window: finding the Ruxa database, the two modes, the list
// of CSV files, and the run that writes a new exchange file from the database or the files.
// The exchange file is built under a temporary name in the chosen folder and renamed over the
// chosen name when the run ends (after an error too, so stored records stay); if it cannot be
// created, or an error ends the run before any record is stored, an earlier file of that name
// is left as it was.
#include "ruxa_import/exchange_file.h"
#include "ruxa_import/import_ruxa_view.h"
#include "ruxa_import/ruxa_source_factory.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace ruxa {

// An error that ends a run; its text names the file and line, or the row, and the reason.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

inline const QString kWindowTitle = QStringLiteral("Import ruxa-Dateien");
inline const QString kNoCounts = QStringLiteral("... : ...");
inline const QString kPostErrorText = QStringLiteral("Fehlerhafter Datensatz! (Post)");
inline const QString kSkippedText = QStringLiteral(" doppelte bzw. unvollständige Datensätze!");
inline const QString kNoCsvFilesText = QStringLiteral("Keine ruxa-CSV-Dateien!");
inline const QString kListPrefix = QStringLiteral("...\\");

class ImportRuxaLogic {
public:
    enum Mode { DatabaseMode = 0, CsvMode = 1 };

    ImportRuxaLogic(ImportRuxaView &view, RuxaSourceFactory sourceFactory);

    // Program-wide state of the tool.
    QString RuxaDatabasePath;
    bool RuxaDatabaseFound = false;
    QStringList ImportFiles;
    int mode() const { return m_mode; }
    bool running() const { return m_running; }

    // Window handlers.
    void FormCreate();
    void grpDateienClick(int item);
    void btnSammelnClick();
    void btnLoeschenClick();
    void boxDateienClick(); // also after a key press in the list
    void btnUebernahmeClick();
    bool FormCloseQuery() const;
    void FormClose();

    // Called once the new exchange file has its table, before records are written (tests use
    // it to make the engine refuse records, or to act while a run is in progress).
    std::function<void(platform::db::Database &)> onTableReady;

private:
    void ImportFromDatabase(ImportTable &table);
    void ImportFromCsvFiles(ImportTable &table);
    [[noreturn]] void ImportTablePostError();
    void runInto(const QString &target);
    QString refusalOf(const QString &target) const;
    void setListControls(); // the end of collecting or removing files
    void restoreControls();
    void paint(qint64 records, qint64 total, qint64 position, bool force);

    ImportRuxaView &m_view;
    RuxaSourceFactory m_sourceFactory;
    int m_mode = CsvMode;
    bool m_running = false;
    QElapsedTimer m_paintClock;
    QString m_counts;            // the counter text of the run as it stands
    bool m_countsShown = true;   // whether labRecords shows it (repaints are held back)
};

} // namespace ruxa
