#pragma once
// A pseudo-terminal pair: the simulator plays the logger on the master side, the program opens
// the slave side's device as its serial port.
#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace logger_sim {

class PseudoTerminalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PseudoTerminal {
public:
    // Opens a pair in raw mode; the master side does not block. Throws PseudoTerminalError.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Device path of the slave side, such as /dev/pts/4.
    QString deviceName() const { return deviceName_; }
    int masterFd() const { return master_; }

    // Writes to the master side as far as the driver takes the bytes now; returns how many.
    qint64 writeSome(const char *data, qint64 size);
    // Writes all bytes, waiting for room as needed (up to timeoutMs). Returns whether all went.
    bool writeAll(const QByteArray &bytes, int timeoutMs = 5000);
    // Reads what the slave side has written so far, without waiting.
    QByteArray readAvailable();
    // Closes both sides as a pulled cable would: the program's open port sees a hang-up.
    // Reads and writes afterwards do nothing.
    void hangUp();
    bool isOpen() const { return master_ >= 0; }
    // Reads until count bytes came or timeoutMs passed; returns what came.
    QByteArray readExactly(int count, int timeoutMs);

private:
    int master_ = -1;
    // The simulator keeps the slave side open itself, so the master never sees a hang-up while
    // the program closes and reopens its port.
    int slave_ = -1;
    QString deviceName_;
};

} // namespace logger_sim
