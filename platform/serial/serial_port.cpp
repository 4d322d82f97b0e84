#include "platform/serial/serial_port.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace platform {

SerialPort::SerialPort(QObject *parent) : QObject(parent), port_(this)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::takeReceived);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    // A vanished device (unplugged adapter, dropped Bluetooth link, far end of a pseudo-terminal
    // closed) shows as a read error, an end of file, a hang-up or a resource error, and it
    // repeats on every turn of the event loop while the port stays open. Closing the port at the
    // first one stops that and makes later writes report "not accepted".
    if (!port_.isOpen() || closing_)
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError
        && error != QSerialPort::WriteError)
        return;
    port_.close();
    queue_.clear();
    pendingChars_ = pendingCr_ = false;
    QMetaObject::invokeMethod(
        this,
        [this, opened = openCount_] {
            if (opened == openCount_)
                emit deviceLost();
        },
        Qt::QueuedConnection);
}

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::setDeviceName(const QString &name)
{
    deviceName_ = name;
    port_.setPortName(name);
}

QString SerialPort::deviceName() const
{
    // As given: the driver shortens "/dev/pts/3" to "pts/3", which names no device.
    return deviceName_;
}

void SerialPort::open()
{
    close();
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
        throw SerialOpenError("Serial port " + port_.portName().toStdString()
                              + " cannot be opened: " + reason.toStdString());
    }
    // The logger must see both modem lines off. Devices without modem lines (pseudo-terminals,
    // some virtual ports) refuse the request; that is no reason to refuse the port.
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
    const qint64 written = port_.write(bytes);
    if (written != bytes.size()) {
        const QString reason = port_.errorString();
        port_.clearError();
        throw SerialWriteError("Writing to serial port " + port_.portName().toStdString()
                               + " failed: " + reason.toStdString());
    }
    // Hand the bytes to the driver now rather than on the next event-loop turn, so that they
    // are on their way while the caller waits for an answer. A device that vanished shows up
    // here as a closed port: the bytes did not leave.
    port_.flush();
    return port_.isOpen();
}

bool SerialPort::writeByte(char byte)
{
    return write(QByteArray(1, byte));
}

qint64 SerialPort::waitingCount() const
{
    return queue_.size();
}

QByteArray SerialPort::read(qint64 count)
{
    if (count <= 0)
        return {};
    const QByteArray head = queue_.left(count);
    queue_.remove(0, head.size());
    return head;
}

QByteArray SerialPort::readAll()
{
    QByteArray all;
    all.swap(queue_);
    return all;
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

void SerialPort::takeReceived()
{
    QByteArray fresh = port_.readAll();
    const qsizetype room = kReceiveQueueLimit - queue_.size();
    if (fresh.size() > room)
        fresh.truncate(room > 0 ? room : 0); // past the bound: dropped
    if (fresh.isEmpty())
        return;
    queue_.append(fresh);
    const bool cr = fresh.contains(kEventChar);
    if (deferNotifications_) {
        pendingChars_ = true;
        pendingCr_ = pendingCr_ || cr;
        if (!deliveryScheduled_) {
            deliveryScheduled_ = true;
            QTimer::singleShot(0, this, &SerialPort::deliverPending);
        }
        return;
    }
    emit charactersReceived(static_cast<int>(queue_.size()));
    if (cr)
        emit crReceived();
}

void SerialPort::deliverPending()
{
    deliveryScheduled_ = false;
    if (deferNotifications_) { // still inside a pause: try again afterwards
        deliveryScheduled_ = true;
        QTimer::singleShot(0, this, &SerialPort::deliverPending);
        return;
    }
    const bool chars = pendingChars_;
    const bool cr = pendingCr_;
    pendingChars_ = pendingCr_ = false;
    if (chars)
        emit charactersReceived(static_cast<int>(queue_.size()));
    if (cr)
        emit crReceived();
}

} // namespace platform
