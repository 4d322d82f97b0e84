// The port: the device opened by us without waiting, held exclusively, set to the logger's
// line, read and written through socket notifiers on the thread that owns the port.
#include "platform/serial/serial_port.h"
#include "platform/core/system_calls.h"
#include "platform/serial/port_lock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using detail::retrying;

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Reads at most this many chunks per wake-up, so that a line that never stops sending cannot
// keep the event loop from other work.
constexpr int kChunksPerWakeUp = 16;

} // namespace

SerialPort::SerialPort(QObject *parent) : QObject(parent) {}

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::open()
{
    close();
    ++openCount_;
    // A bare name such as "ttyUSB0" is a device of /dev.
    const QString path = deviceName_.startsWith(QLatin1Char('/')) ? deviceName_ : QStringLiteral("/dev/") + deviceName_;
    const std::string shown = path.toStdString();
    const auto refuse = [&](const std::string &why) {
        throw SerialOpenError("Serial port " + shown + " cannot be opened: " + why);
    };
    if (deviceName_.isEmpty())
        refuse("no device named");

    std::unique_ptr<PortLock> lock;
    try {
        lock = PortLock::acquire(lockFolders_.isEmpty() ? PortLock::systemLockFolders() : lockFolders_, path);
    } catch (const PortLockRefused &e) {
        refuse(e.what());
    }

    // Without waiting (a pipe or a modem line that is not ready would), without becoming our
    // controlling terminal, and only a character device: anything else at the name is no port.
    const int fd = retrying([&] {
        return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0)
        refuse(errnoText(errno));
    const auto give_up = [&](const std::string &why) {
        ::close(fd);
        refuse(why);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        give_up(errnoText(errno));
    if (!S_ISCHR(st.st_mode))
        give_up("not a serial device");
    // No one else may open the line while we hold it (TIOCEXCL), and a program that locks
    // devices with flock finds it taken.
    if (::ioctl(fd, TIOCEXCL) != 0)
        give_up("not a terminal: " + errnoText(errno));
    if (retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        give_up(error == EWOULDBLOCK ? std::string("in use by another program") : errnoText(error));
    }
    termios saved {};
    if (::tcgetattr(fd, &saved) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        give_up(errnoText(error));
    }
    termios tio = saved;
    // Raw 8N1 at the logger's rate: no echo, no line editing, no translation of CR or LF, no
    // XON/XOFF and no hardware flow control; the modem lines are ignored (CLOCAL).
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_iflag |= IGNBRK;
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // One byte satisfies a read and none makes it wait: with O_NONBLOCK an empty line reads as
    // EAGAIN, so that 0 bytes stays the sign of a hang-up (VMIN 0 would read 0 for "nothing yet").
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    static_assert(kBaudRate == 57600, "the speed constant below must match");
    if (::cfsetispeed(&tio, B57600) != 0 || ::cfsetospeed(&tio, B57600) != 0
        || retrying([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        give_up("cannot set the line: " + errnoText(error));
    }
    // The logger must see both modem lines off. Devices without modem lines (pseudo-terminals,
    // some virtual ports) refuse the request; that is no reason to refuse the port.
    int lines = TIOCM_DTR | TIOCM_RTS;
    static_cast<void>(::ioctl(fd, TIOCMBIC, &lines));
    ::tcflush(fd, TCIFLUSH);

    fd_ = fd;
    savedLine_ = saved;
    lock_ = std::move(lock);
    queue_.clear();
    outgoing_.clear();
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SerialPort::readAvailable);
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &SerialPort::writePending);
}

void SerialPort::closeDevice()
{
    if (fd_ < 0)
        return;
    // A hang-up is found inside the read notifier's own signal: the notifiers stop watching
    // the descriptor now and go once that signal has returned.
    // (They are the port's children: a port destroyed first takes them along.)
    for (QSocketNotifier **notifier : {&readNotifier_, &writeNotifier_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    // The line as it was before our open, for whoever uses the device next. At once: waiting
    // for the driver's queue to drain could wait for good on a stalled line, and the logger
    // link writes nothing right before it closes. On a device that went away this fails, and
    // nothing is left to give back.
    static_cast<void>(retrying([&] { return ::tcsetattr(fd_, TCSANOW, &savedLine_); }));
    ::ioctl(fd_, TIOCNXCL);
    // Our lock file goes while the device is still held: once the descriptor is closed, the
    // device's name can be given to another line at once (pseudo-terminals, plugged adapters),
    // whose user would find our lock on it.
    lock_.reset();
    ::close(fd_); // the flock goes with the descriptor
    fd_ = -1;
    outgoing_.clear();
}

void SerialPort::close()
{
    if (fd_ >= 0) {
        closing_ = true;
        // What the driver takes now still leaves; the rest of a stalled line is dropped.
        writePending();
        closeDevice();
        closing_ = false;
    }
}

bool SerialPort::isOpen() const
{
    return fd_ >= 0;
}

void SerialPort::purgeReceive()
{
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
    queue_.clear();
}

bool SerialPort::write(const QByteArray &bytes)
{
    if (fd_ < 0)
        return false;
    if (outgoing_.size() + bytes.size() > kSendQueueLimit)
        return false; // the line is stalled: the bytes are not taken, the port stays open
    outgoing_.append(bytes);
    // Handed to the driver now rather than on the next event-loop turn, so that the bytes are
    // on their way while the caller waits for an answer. A device that vanished shows up here
    // as a closed port: the bytes did not leave.
    writePending();
    return fd_ >= 0;
}

void SerialPort::writePending()
{
    while (fd_ >= 0 && !outgoing_.isEmpty()) {
        const ssize_t n = ::write(fd_, outgoing_.constData(), size_t(outgoing_.size()));
        if (n > 0) {
            outgoing_.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true); // the rest when the driver has room
            return;
        }
        lose();
        return;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

void SerialPort::readAvailable()
{
    QByteArray fresh;
    bool gone = false;
    char chunk[4096];
    for (int i = 0; i < kChunksPerWakeUp && fd_ >= 0; ++i) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            // Past the queue's bound the bytes are read and dropped all the same, or the
            // notifier would wake us for them again and again.
            const qsizetype room = kReceiveQueueLimit - queue_.size() - fresh.size();
            if (room > 0)
                fresh.append(chunk, std::min<qsizetype>(room, qsizetype(n)));
            if (size_t(n) < sizeof chunk)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // No more for now; or the end of the line: a terminal that hung up reads as an end of
        // file, a pseudo-terminal whose far end closed as EIO.
        gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    takeReceived(std::move(fresh));
    if (gone)
        lose();
}

void SerialPort::pause(int msecs)
{
    const bool outer = !deferNotifications_;
    deferNotifications_ = true;
    QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        if (fd_ < 0) {
            // No port to wait on: sleep what is left of the pause.
            QThread::msleep(static_cast<unsigned long>(deadline.remainingTime()));
            break;
        }
        pollfd p{fd_, short(POLLIN | (outgoing_.isEmpty() ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (p.revents & POLLOUT)
            writePending();
        if (fd_ >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            readAvailable();
    }
    if (outer)
        deferNotifications_ = false;
}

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
