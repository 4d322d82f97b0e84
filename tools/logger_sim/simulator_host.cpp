/*
 * Runs the simulated logger for a test in one of two ways. SimulatorThread builds a
 * LoggerSimulator, takes its device name and moves it onto an owned QThread whose start signal
 * triggers LoggerSimulator::start. It forwards the simulator's signals and posts each control call
 * as a queued call, so the call runs on the simulator's thread. SimulatorProcess starts the built
 * program, waits for the line naming its device, writes control lines to its standard input and
 * stops it with a quit line.
 */
#include "tools/logger_sim/simulator_host.h"

#include "tools/logger_sim/logger_simulator.h"

#include <QDeadlineTimer>

#include <stdexcept>

namespace logger_sim {

SimulatorThread::SimulatorThread(SimConfig config, QObject *parent) : QObject(parent)
{
    simulator_ = new LoggerSimulator(std::move(config));
    // The name is read before the move, while the object still lives on this thread.
    deviceName_ = simulator_->deviceName();
    simulator_->moveToThread(&thread_);
    connect(&thread_, &QThread::started, simulator_, &LoggerSimulator::start);
    // The simulator is deleted on its own thread once the event loop ends. The destructor's quit
    // and wait make sure this happens before thread_ is destroyed.
    connect(&thread_, &QThread::finished, simulator_, &QObject::deleteLater);
    connect(simulator_, &LoggerSimulator::commandReceived, this, &SimulatorThread::commandReceived);
    connect(simulator_, &LoggerSimulator::replyQueued, this, &SimulatorThread::replyQueued);
    connect(simulator_, &LoggerSimulator::clockSet, this, &SimulatorThread::clockSet);
    connect(simulator_, &LoggerSimulator::blockSent, this, &SimulatorThread::blockSent);
    connect(simulator_, &LoggerSimulator::transferEnded, this, &SimulatorThread::transferEnded);
    connect(simulator_, &LoggerSimulator::memoryCleared, this, &SimulatorThread::memoryCleared);
    connect(simulator_, &LoggerSimulator::linkDropped, this, &SimulatorThread::linkDropped);
    thread_.start();
}

SimulatorThread::~SimulatorThread()
{
    thread_.quit();
    thread_.wait();
}

void SimulatorThread::sendBusy()
{
    QMetaObject::invokeMethod(simulator_, &LoggerSimulator::sendBusy, Qt::QueuedConnection);
}

void SimulatorThread::sendFree()
{
    QMetaObject::invokeMethod(simulator_, &LoggerSimulator::sendFree, Qt::QueuedConnection);
}

void SimulatorThread::sendRaw(const QByteArray &bytes)
{
    // The lambda holds its own copy of bytes, because the call runs later on the other thread.
    QMetaObject::invokeMethod(simulator_, [s = simulator_, bytes] { s->sendRaw(bytes); },
                              Qt::QueuedConnection);
}

void SimulatorThread::sendGarbage(int count)
{
    QMetaObject::invokeMethod(simulator_, [s = simulator_, count] { s->sendGarbage(count); },
                              Qt::QueuedConnection);
}

void SimulatorThread::dropLink()
{
    QMetaObject::invokeMethod(simulator_, &LoggerSimulator::dropLink, Qt::QueuedConnection);
}

SimulatorProcess::~SimulatorProcess()
{
    stop();
}

QString SimulatorProcess::programPath()
{
    return QStringLiteral(PELMORA_LOGGER_SIM_PATH);
}

// Any running program is stopped first, and standard error is passed through to this process.
// Standard output is scanned line by line for one starting with "DEVICE "; the trimmed rest of
// that line is the device name. If the program exits or the deadline passes first, it is killed
// and start throws.
void SimulatorProcess::start(const QStringList &arguments, int timeoutMs)
{
    stop();
    deviceName_.clear();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(programPath(), arguments);
    if (!process_.waitForStarted(timeoutMs))
        throw std::runtime_error("logger simulator did not start: "
                                 + process_.errorString().toStdString());
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("DEVICE ")) {
                deviceName_ = QString::fromLocal8Bit(line.mid(7));
                return;
            }
        }
        // Once the program has exited, no further line can arrive, so waiting on would only use up
        // the deadline.
        if (process_.state() != QProcess::Running)
            break;
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    process_.kill();
    process_.waitForFinished(2000);
    throw std::runtime_error("logger simulator named no device");
}

void SimulatorProcess::control(const QByteArray &line)
{
    process_.write(line + '\n');
    process_.waitForBytesWritten(2000);
}

void SimulatorProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The quit line comes before stdin is closed so the program reads it. If the program is still
    // running after five seconds, it is killed.
    control("quit");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

} // namespace logger_sim
