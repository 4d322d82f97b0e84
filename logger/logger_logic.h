#pragma once
// The logger window's protocol logic: the command writer, the clock writer and the two receive
// handlers, with the protocol state they share. The window binds its buttons and caption
// through LoggerView; the transfer plugs in through setBlockHandler and reads the state.
#include "logger/logger_view.h"
#include "logger/protocol.h"
#include "platform/serial/serial_port.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace logger {

// Protocol state; one instance lives as long as the program, so LoggerSerial survives
// connections and window showings.
struct LoggerProtocolState {
    char LastCommand = 0;       // letter of the last frame the port accepted, 0 otherwise
    bool RxFlagActive = false;  // CR-terminated replies are handled only while set
    std::array<std::uint8_t, InfoReplySize> RxBuffer{}; // information reply or one block
    std::uint16_t LoggerSerial = 0;
    ClockBytes DateTimeBCD{};
};

class TfrmLoggerLogic : public QObject {
    Q_OBJECT
public:
    // Connects the port's notifications to LoggerPortRxChar and LoggerPortRxFlag.
    TfrmLoggerLogic(platform::SerialPort &LoggerPort, LoggerView &view,
                    QObject *parent = nullptr);

    LoggerProtocolState &state() { return state_; }
    const LoggerProtocolState &state() const { return state_; }
    platform::SerialPort &port() { return port_; }

    // Called with each 512-byte block (held in the first 512 bytes of RxBuffer) while the
    // logger sends its runs.
    void setBlockHandler(std::function<void()> ProcessBlock);

    // Purges the receive queue and writes "#", letter, CR. Returns whether the port took the
    // frame (false when it is not open, its line is stalled or the device refused it).
    bool SendCommand(char letter);
    // Sets the logger's clock from the computer's local date and time, read in one call.
    void SendDateTime();
    void SendDateTime(const QDateTime &local);

    void LoggerPortRxChar(int Count);
    void LoggerPortRxFlag();

    // Whether a busy notice waits for its free notice.
    bool busyPending() const { return savedStates_.has_value(); }

signals:
    // An information reply was handled: LoggerSerial and the caption show this logger.
    void infoReplyHandled();

private:
    struct SavedStates {
        bool lesen;
        bool loeschen;
    };

    platform::SerialPort &port_;
    LoggerView &view_;
    LoggerProtocolState state_;
    std::function<void()> processBlock_;
    std::optional<SavedStates> savedStates_;
};

} // namespace logger
