#include "tools/logger_sim/pseudo_terminal.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace logger_sim {

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw PseudoTerminalError(std::string("openpty failed: ") + std::strerror(errno));
    deviceName_ = QString::fromLocal8Bit(name);

    // Raw line: no echo, no line editing, no CR/LF translation, 8 bits through.
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void PseudoTerminal::hangUp()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

qint64 PseudoTerminal::writeSome(const char *data, qint64 size)
{
    if (size <= 0 || master_ < 0)
        return 0;
    const ssize_t n = ::write(master_, data, static_cast<size_t>(size));
    if (n < 0)
        return 0; // no room now (EAGAIN) or the line is gone; the caller retries later
    return n;
}

bool PseudoTerminal::writeAll(const QByteArray &bytes, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    qint64 done = 0;
    while (done < bytes.size()) {
        done += writeSome(bytes.constData() + done, bytes.size() - done);
        if (done >= bytes.size())
            break;
        if (deadline.hasExpired())
            return false;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    return true;
}

QByteArray PseudoTerminal::readAvailable()
{
    QByteArray result;
    if (master_ < 0)
        return result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, static_cast<qsizetype>(n));
    }
    return result;
}

QByteArray PseudoTerminal::readExactly(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray result;
    while (master_ >= 0 && result.size() < count) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer,
                                 std::min<size_t>(sizeof buffer, size_t(count - result.size())));
        if (n > 0) {
            result.append(buffer, static_cast<qsizetype>(n));
            continue;
        }
        if (deadline.hasExpired())
            break;
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
    }
    return result;
}

} // namespace logger_sim
