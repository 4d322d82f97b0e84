#pragma once
// The transfer of the logger's stored runs into table Logger: "Lesen" asks for the runs, every
// 512-byte block is handled and answered with DC1, a stored run is skipped with ESC, a new run is
// appended to the main window's list query, its curve streamed into Messwerte, evaluated and
// posted after its last data block. The transfer ends 1.5 s after the last block while a header
// is awaited, when no data block arrives for 5 s, or when the logger vanishes; whatever ends it,
// the buttons, the list and the flags are given back and nothing half-received stays stored.
#include "logger/logger_logic.h"
#include "logger/run_blocks.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace platform::db {
class BlobWriteStream;
class DataSet;
} // namespace platform::db

namespace workspace {
struct AppState;
}

namespace logger {

// What the transfer needs of the main window: its list query and what happens around a batch.
class TransferHost {
public:
    virtual ~TransferHost() = default;
    // The live list query over table Logger; new runs are appended to it.
    virtual platform::db::DataSet &QueryLogger() = 0;
    // Recounts the list after records were added.
    virtual void UpdateCounts() = 0;
    // Moves the list to its first row; the chart follows through the list's scroll events.
    virtual void moveListToFirstRow() = 0;
    // Detaches (false) or re-attaches (true) the list's controls: grid, chart and filter bar do
    // not follow while records are added.
    virtual void setListControlsEnabled(bool enabled) = 0;
};

// What the transfer changes on the logger window besides "Lesen" and "Löschen" (LoggerView).
class TransferView {
public:
    virtual ~TransferView() = default;
    virtual void setCloseEnabled(bool enabled) = 0;
    virtual void setLoggerRecsText(const QString &text) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual int progressPosition() const = 0;
    // Shown once at the end of a transfer that lost runs or the link.
    virtual void showTransferMessage(const QString &text) = 0;
};

// Texts of the transfer's closing message, in the active language.
struct TransferTexts {
    QString linkLost;      // followed by the number of runs stored
    QString runsNotStored; // heading of the list of runs not stored
    QString badBlockNumber;
    QString undecodableHeader;
};
TransferTexts transferTexts(int language);

class RunTransfer : public QObject {
    Q_OBJECT
public:
    // No block for this long while a header is awaited ends the transfer normally.
    static constexpr int kEndWaitMs = 1500;
    // No block for this long while a run's data blocks arrive: the link is taken as lost.
    static constexpr int kDataWaitMs = 5000;

    // Installs itself as the protocol's block handler and listens for the port going away.
    RunTransfer(workspace::AppState &app, TfrmLoggerLogic &protocol, LoggerView &buttons,
                TransferView &view, QObject *parent = nullptr);
    ~RunTransfer() override;

    void setHost(TransferHost *host) { host_ = host; }
    TransferHost *host() const { return host_; }
    void setLanguage(int language) { language_ = language; }

    // Starts a transfer. Without a host or an open database nothing starts.
    void btnLesenClick();
    // Handles the block in the first 512 bytes of the protocol's RxBuffer.
    void ProcessBlock();
    // Ends the transfer: CR, buttons, list and counts given back.
    void timTransferTimer();

    bool running() const { return running_; }
    int RunsPresent() const { return RunsPresent_; }
    int RunsRead() const { return RunsRead_; }
    // Runs not stored by the last transfer: designation, date and reason, one per line.
    const QStringList &runsNotStored() const { return notStored_; }
    bool linkLost() const { return linkLost_; }
    bool timerActive() const { return timTransfer_.isActive(); }
    // The wait for the next header: its timeout ends a transfer normally.
    const QTimer &endWait() const { return timTransfer_; }
    // Nanoseconds from the frame of S to the last acknowledgement (DC1) of the last transfer.
    qint64 lastAckNanoseconds() const { return lastAckNs_; }

signals:
    // The transfer has ended and everything is given back.
    void transferEnded();

private:
    void ProcessHeaderBlock(const BlockWords &words);
    void ProcessDataBlock(const BlockWords &words);
    void appendRun(const RunHeader &header);
    void finishRun();
    // Cancels the run being received; reason goes into the closing message.
    void dropRun(const QString &reason);
    void onDataTimeout();
    void onDeviceLost();
    void endTransfer();
    bool keyStored(const RunHeader &header);
    void writeControl(char byte);
    QString runLabel(const QString &designation, double dateTime) const;

    workspace::AppState &app_;
    TfrmLoggerLogic &protocol_;
    LoggerView &buttons_;
    TransferView &view_;
    TransferHost *host_ = nullptr;
    int language_ = 1;

    QElapsedTimer clock_;
    qint64 lastAckNs_ = 0;
    QTimer timTransfer_;
    QTimer timData_;
    bool running_ = false;
    bool linkLost_ = false;

    int PrevEndBlock = -1;
    int EndBlock = 0;
    int CurBlock = 0;
    int RunsPresent_ = 0;
    int RunsRead_ = 0;

    // The run being received.
    bool receiving_ = false;
    QString runLabel_;
    double runMBE_ = 0;
    std::unique_ptr<platform::db::BlobWriteStream> BlobStream;
    QByteArray chunk_; // readings of one block, handed to the stream at once
    QStringList notStored_;
    QString endReason_;
};

} // namespace logger
