#pragma once
// The logger's side of the serial protocol on the master side of a pseudo-terminal: version,
// clock, information block, clearing, the transfer of stored runs with its acknowledgements,
// busy and free notices, and misbehaviour on request. Lives in one thread's event loop.
#include "tools/logger_sim/pseudo_terminal.h"
#include "tools/logger_sim/sim_config.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace logger_sim {

class LoggerSimulator : public QObject {
    Q_OBJECT
public:
    // Opens the pseudo-terminal at once, so deviceName() is known before start().
    explicit LoggerSimulator(SimConfig config, QObject *parent = nullptr);
    ~LoggerSimulator() override;

    QString deviceName() const { return pty_.deviceName(); }
    int storedRuns() const { return static_cast<int>(config_.runs.size()); }

public slots:
    // Starts listening; call in the thread the simulator lives in.
    void start();
    void sendBusy();
    void sendFree();
    // Bytes sent as they are, paced like every reply.
    void sendRaw(const QByteArray &bytes);
    void sendGarbage(int count);
    // Pulls the cable: bytes still queued are lost and the pseudo-terminal is closed, so the
    // program's port sees a hang-up.
    void dropLink();

signals:
    // A complete command frame arrived.
    void commandReceived(char letter);
    // The reply to a command (with any garbage after it) is queued: this many bytes, 0 for none.
    void replyQueued(char letter, int bytes);
    // The clock bytes that the program sent after "?D".
    void clockSet(const QByteArray &bytes);
    // One transfer block left, with its index in the transfer.
    void blockSent(int index, bool header);
    // The program ended the transfer with CR; blocks sent and runs skipped.
    void transferEnded(int blocksSent, int runsSkipped);
    void memoryCleared();
    // The link was dropped (on request or by the misbehaviour settings).
    void linkDropped();

private:
    enum class Mode { Idle, AwaitClock, Transfer, Dead };

    void onReadable();
    void handleByte(char byte);
    void handleCommand(char letter);
    void handleTransferByte(char byte);
    void sendBlock();
    void send(const QByteArray &bytes);
    void pump();
    // When all queued bytes have left: drops the link if that was asked for, else stops
    // pacing and waiting for room. Returns whether the queue was empty.
    bool settleIfDrained();
    void schedulePacing();
    QByteArray garbage(int count);
    void appendGarbageFor(char letter);

    SimConfig config_;
    PseudoTerminal pty_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer pacer_;
    QElapsedTimer burstClock_;
    qint64 burstSent_ = 0;
    QByteArray outQueue_;
    qint64 queuedTotal_ = 0; // bytes ever queued for sending
    bool dropWhenSent_ = false; // close the link once the queued bytes are out

    Mode mode_ = Mode::Idle;
    QByteArray frame_;
    QByteArray clockBytes_;
    QElapsedTimer clockWait_;

    std::vector<SimBlock> blocks_;
    size_t cursor_ = 0;
    bool skipPending_ = false;
    int blocksSent_ = 0;
    int runsSkipped_ = 0;
    quint32 garbageSeed_ = 12345;
};

} // namespace logger_sim
