#pragma once
// Ways for a test to run the simulated logger: in its own thread of the test process, or as the
// pelmora_logger_sim program. Both give the device name to open as serial port.
#include "tools/logger_sim/sim_config.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace logger_sim {

class LoggerSimulator;

// The simulator on a thread of its own, so the program's thread may block (as a port probe
// does) while the logger still answers. Its signals are repeated here, in the creating thread.
class SimulatorThread : public QObject {
    Q_OBJECT
public:
    explicit SimulatorThread(SimConfig config, QObject *parent = nullptr);
    ~SimulatorThread() override;

    QString deviceName() const { return deviceName_; }

    void sendBusy();
    void sendFree();
    void sendRaw(const QByteArray &bytes);
    void sendGarbage(int count);
    void dropLink();

signals:
    void commandReceived(char letter);
    void replyQueued(char letter, int bytes);
    void clockSet(const QByteArray &bytes);
    void blockSent(int index, bool header);
    void transferEnded(int blocksSent, int runsSkipped);
    void memoryCleared();
    void linkDropped();

private:
    QThread thread_;
    LoggerSimulator *simulator_ = nullptr;
    QString deviceName_;
};

// The simulator program, started and stopped by a test. Throws std::runtime_error when the
// program does not start or names no device.
class SimulatorProcess {
public:
    SimulatorProcess() = default;
    ~SimulatorProcess();

    // Starts the program with the given options (see README.md) and waits for its device line.
    void start(const QStringList &arguments, int timeoutMs = 10000);
    QString deviceName() const { return deviceName_; }
    // One control line on the program's standard input: "busy", "free", "garbage N".
    void control(const QByteArray &line);
    // Asks the program to quit and waits; kills it when it does not.
    void stop();
    // Path of the program, as built.
    static QString programPath();

private:
    QProcess process_;
    QString deviceName_;
};

} // namespace logger_sim
