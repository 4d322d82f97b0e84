#pragma once
// A serial port as the logger link needs it: fixed line settings, a receive queue of our own,
// and notifications for received characters and for a received CR on the thread that owns the
// port (the user-interface thread).
//
// The port opens the device itself instead of through QSerialPort: QSerialPort takes a
// QLockFile at the port's lock name in the shared lock folder and reads an existing one with an
// open that waits, so a pipe another user puts there would hold the thread for good. Here the
// device is opened without waiting and held exclusively (TIOCEXCL, flock), and the lock name is
// looked at and taken as PortLock does.
#include "platform/serial/serial_error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include <termios.h>

class QSocketNotifier;

namespace platform {

class PortLock;

class SerialPort : public QObject {
    Q_OBJECT
public:
    // The logger's line: 57600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
    static constexpr qint32 kBaudRate = 57600;
    static constexpr char kEventChar = '\r';
    // Bytes the receive queue holds at most; later bytes are dropped until it is read. The
    // logger's longest reply is 560 bytes, so this keeps a wide margin over one block while a
    // line that never stops sending cannot fill the memory.
    static constexpr qsizetype kReceiveQueueLimit = 4096;
    // Bytes waiting for the driver at most; a write beyond is refused (a stalled line).
    // The logger link writes three bytes at a time and waits for the answer.
    static constexpr qsizetype kSendQueueLimit = 64 * 1024;

    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    // The device to open: a name such as "ttyUSB0" or a full path such as "/dev/pts/3".
    // deviceName() gives it back as it was set.
    void setDeviceName(const QString &name);
    QString deviceName() const;
    // The folders the lock file of the port ("LCK..ttyUSB0") may lie in, in the order they are
    // looked at (see PortLock::acquire); empty, the default: the system's usual lock folders.
    // setLockFolder names a single folder (empty: the default). Takes effect at the next open().
    void setLockFolders(const QStringList &folders) { lockFolders_ = folders; }
    void setLockFolder(const QString &folder) { lockFolders_ = folder.isEmpty() ? QStringList() : QStringList{folder}; }

    // Opens the device with the logger's settings and switches DTR and RTS off.
    // Throws SerialOpenError when the device is missing, busy or cannot be set up; the port is
    // closed then. Opening an open port reopens it.
    void open();
    // Closes the port and gives the device back its line settings from before the open;
    // nothing happens when it is closed already. Bytes the driver takes at once still go.
    void close();
    bool isOpen() const;

    // Drops everything received so far, in the driver and in our queue.
    void purgeReceive();

    // Writes bytes; they are handed to the driver at once, so they leave even while the
    // calling thread is blocked afterwards. Returns whether the bytes were taken; never throws.
    // False, with nothing written: the port is not open, the output queue is full (a stalled
    // line: the port stays open), or the device refused them (it went away: the port is
    // closed and deviceLost follows).
    bool write(const QByteArray &bytes);
    bool writeByte(char byte);

    // Number of received bytes waiting to be read.
    qint64 waitingCount() const;
    // Takes up to count bytes from the receive queue (fewer when fewer are waiting).
    QByteArray read(qint64 count);
    // Takes everything waiting.
    QByteArray readAll();

    // Blocks the calling thread for msecs, still taking received bytes into the queue. The
    // notifications for bytes received meanwhile are delivered afterwards from the event loop,
    // where their handlers find the queue as it is by then.
    void pause(int msecs);

signals:
    // Bytes arrived; count is the number of bytes waiting in the queue (dropped bytes are not
    // counted).
    void charactersReceived(int count);
    // A CR arrived; always emitted after charactersReceived for the same bytes.
    void crReceived();
    // The device went away under an open port (cable pulled, link lost, far end hung up): the
    // port has been closed, once, and later writes fail. Delivered from the event loop, never
    // from inside a read or write of the port.
    void deviceLost();

private:
    // Appends bytes from the driver to the queue (up to its bound) and tells about them.
    void takeReceived(QByteArray fresh);
    void deliverPending();
    // The device went away: closes the port and tells it once, from the event loop.
    void lose();
    // Closes the device; the caller has dealt with what was still to be written.
    void closeDevice();
    void readAvailable();
    void writePending();

    int fd_ = -1;
    termios savedLine_ {}; // the device's line settings before our open, given back at the close
    QSocketNotifier *readNotifier_ = nullptr; // children of the port
    QSocketNotifier *writeNotifier_ = nullptr;
    QByteArray outgoing_; // written by us, not yet taken by the driver
    std::unique_ptr<PortLock> lock_;
    QStringList lockFolders_;
    QString deviceName_;
    QByteArray queue_;
    bool deferNotifications_ = false;
    bool pendingChars_ = false;
    bool pendingCr_ = false;
    bool deliveryScheduled_ = false;
    bool closing_ = false;  // errors while we close the port ourselves are no lost device
    quint64 openCount_ = 0; // a loss is told only while the port it happened to is current
};

} // namespace platform
