#pragma once
// The logger window's port search in a test waits for the simulated logger's replies, not for
// the program's fixed times.
#include "logger/logger_window_logic.h"
#include "logger/protocol.h"
#include "tools/logger_sim/simulator_host.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace logger_test {

inline constexpr int kProbeReplyWaitMs = 15000;

// The port search's pauses for a test. After the version command the program waits a fixed
// time and takes what has arrived by then; on a loaded machine the simulated logger may not
// have run in that time. Here that pause lasts until the simulator's whole reply to the
// command is in the port's queue (the reply, not the clock, ends the wait); the other pauses,
// and the one on a port without the simulator, stay as the program has them.
inline void waitForSimulatorReplies(logger::LoggerWindowLogic &logic,
                                    std::function<logger_sim::SimulatorThread *()> simulator)
{
    logic.setPauseFunction([&logic, simulator = std::move(simulator)](int msecs) {
        logger_sim::SimulatorThread *sim = simulator();
        platform::SerialPort &port = logic.LoggerPort();
        if (msecs != logger::LoggerWindowLogic::kProbeWaitMs || !sim || !port.isOpen()
            || port.deviceName() != sim->deviceName()) {
            QTest::qWait(msecs);
            return;
        }
        // The simulator's signals reach this thread only through the event loop, so its reply
        // to the version command just sent is the first one the spy sees.
        QSignalSpy replies(sim, &logger_sim::SimulatorThread::replyQueued);
        const auto versionReply = [&]() -> const QList<QVariant> * {
            for (const QList<QVariant> &args : replies)
                if (args.at(0).value<char>() == logger::CmdVersion)
                    return &args;
            return nullptr;
        };
        if (!QTest::qWaitFor([&] { return versionReply() != nullptr; }, kProbeReplyWaitMs))
            return;
        const int bytes = versionReply()->at(1).toInt();
        // The program then reads the queue and judges the reply itself.
        static_cast<void>(QTest::qWaitFor(
            [&] { return !port.isOpen() || port.waitingCount() >= bytes; }, kProbeReplyWaitMs));
    });
}

} // namespace logger_test
