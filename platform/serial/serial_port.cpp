#include "platform/serial/serial_port.h"

#include <QTimer>

namespace platform {

void SerialPort::setDeviceName(const QString &name)
{
    deviceName_ = name;
}

QString SerialPort::deviceName() const
{
    // As given: the driver shortens "/dev/pts/3" to "pts/3", which names no device.
    return deviceName_;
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

void SerialPort::lose()
{
    // A vanished device (unplugged adapter, dropped Bluetooth link, far end of a pseudo-terminal
    // closed) keeps reporting itself on every turn of the event loop while the port stays open.
    // Closing the port at the first sign stops that and makes later writes report "not accepted".
    if (!isOpen() || closing_)
        return;
    closeDevice();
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

void SerialPort::takeReceived(QByteArray fresh)
{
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
