// The port through QSerialPort, where no other user's file stands at a lock name (Windows).
#include "platform/serial/serial_port.h"

#include <QDeadlineTimer>
#include <QThread>

namespace platform {

SerialPort::SerialPort(QObject *parent) : QObject(parent), port_(this)
{
    connect(&port_, &QSerialPort::readyRead, this, [this] { takeReceived(port_.readAll()); });
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    // A vanished device shows as a read error, an end of file, a hang-up or a resource error.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError
        && error != QSerialPort::WriteError)
        return;
    lose();
}

void SerialPort::closeDevice()
{
    port_.close();
}

void SerialPort::open()
{
    close();
    port_.setPortName(deviceName_);
    port_.setBaudRate(kBaudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(kReceiveQueueLimit);
    ++openCount_;
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString reason = port_.errorString();
        port_.clearError();
        throw SerialOpenError("Serial port " + deviceName_.toStdString()
                              + " cannot be opened: " + reason.toStdString());
    }
    // The logger must see both modem lines off. Devices without modem lines (some virtual
    // ports) refuse the request; that is no reason to refuse the port.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    queue_.clear();
    port_.clear(QSerialPort::Input);
}

void SerialPort::close()
{
    if (port_.isOpen()) {
        closing_ = true;
        port_.flush();
        port_.close();
        closing_ = false;
    }
    port_.clearError();
}

bool SerialPort::isOpen() const
{
    return port_.isOpen();
}

void SerialPort::purgeReceive()
{
    if (port_.isOpen()) {
        port_.clear(QSerialPort::Input);
        port_.readAll();
    }
    queue_.clear();
}

bool SerialPort::write(const QByteArray &bytes)
{
    if (!port_.isOpen())
        return false;
    if (port_.bytesToWrite() + bytes.size() > kSendQueueLimit)
        throw SerialWriteError("Writing to serial port " + deviceName_.toStdString()
                               + " failed: the output queue is full");
    const qint64 written = port_.write(bytes);
    if (written != bytes.size()) {
        const QString reason = port_.errorString();
        port_.clearError();
        throw SerialWriteError("Writing to serial port " + deviceName_.toStdString()
                               + " failed: " + reason.toStdString());
    }
    // Hand the bytes to the driver now rather than on the next event-loop turn, so that they
    // are on their way while the caller waits for an answer. A device that vanished shows up
    // here as a closed port: the bytes did not leave.
    port_.flush();
    return port_.isOpen();
}

void SerialPort::pause(int msecs)
{
    const bool outer = !deferNotifications_;
    deferNotifications_ = true;
    QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        const qint64 remaining = deadline.remainingTime();
        if (!port_.isOpen() || !port_.waitForReadyRead(static_cast<int>(remaining))) {
            // Timed out, or no port to wait on: sleep what is left of the pause.
            if (!deadline.hasExpired())
                QThread::msleep(static_cast<unsigned long>(deadline.remainingTime()));
            break;
        }
    }
    if (port_.isOpen() && port_.error() == QSerialPort::TimeoutError)
        port_.clearError();
    if (outer)
        deferNotifications_ = false;
}

} // namespace platform
