#include "tools/logger_sim/logger_simulator.h"

#include <QThread>

namespace logger_sim {

namespace {
constexpr qint64 kBytesPerSecond = 57600 / 10; // 8N1: ten bit times per byte
constexpr int kClockWaitMs = 2000;             // clock bytes after "?D" must come within this
constexpr char kDc1 = 0x11;
constexpr char kEsc = 0x1B;
constexpr char kCr = 0x0D;
// Bytes waiting to be sent at most; more are dropped, as a logger's own buffer would overflow.
constexpr qsizetype kSendQueueLimit = 64 * 1024;
} // namespace

LoggerSimulator::LoggerSimulator(SimConfig config, QObject *parent)
    : QObject(parent), config_(std::move(config)), pacer_(this)
{
    // pacer_ is a child so that it moves along when the simulator is moved to its thread.
    pacer_.setTimerType(Qt::PreciseTimer);
    pacer_.setSingleShot(true);
    connect(&pacer_, &QTimer::timeout, this, &LoggerSimulator::pump);
}

LoggerSimulator::~LoggerSimulator() = default;

void LoggerSimulator::start()
{
    readNotifier_ = std::make_unique<QSocketNotifier>(pty_.masterFd(), QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &LoggerSimulator::onReadable);
    writeNotifier_ = std::make_unique<QSocketNotifier>(pty_.masterFd(), QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &LoggerSimulator::pump);
}

void LoggerSimulator::sendBusy()
{
    send(QByteArrayLiteral("#B\r"));
}

void LoggerSimulator::sendFree()
{
    send(QByteArrayLiteral("#F\r"));
}

void LoggerSimulator::sendRaw(const QByteArray &bytes)
{
    send(bytes);
}

void LoggerSimulator::sendGarbage(int count)
{
    send(garbage(count));
}

void LoggerSimulator::dropLink()
{
    if (mode_ == Mode::Dead)
        return;
    mode_ = Mode::Dead;
    outQueue_.clear();
    dropWhenSent_ = false;
    pacer_.stop();
    readNotifier_.reset();
    writeNotifier_.reset();
    pty_.hangUp();
    emit linkDropped();
}

void LoggerSimulator::onReadable()
{
    const QByteArray bytes = pty_.readAvailable();
    for (const char b : bytes)
        handleByte(b);
}

void LoggerSimulator::handleByte(char byte)
{
    switch (mode_) {
    case Mode::Dead:
        return;
    case Mode::Transfer:
        handleTransferByte(byte);
        return;
    case Mode::AwaitClock:
        if (clockWait_.elapsed() <= kClockWaitMs) {
            clockBytes_.append(byte);
            if (clockBytes_.size() == 7) {
                mode_ = Mode::Idle;
                emit clockSet(clockBytes_);
                send(QByteArrayLiteral("&D\r"));
            }
            return;
        }
        mode_ = Mode::Idle; // the clock bytes never came: back to listening for commands
        break;
    case Mode::Idle:
        break;
    }
    // Command frames: "#", letter, CR. Anything else between frames is ignored.
    if (frame_.isEmpty()) {
        if (byte == '#')
            frame_.append(byte);
    } else if (frame_.size() == 1) {
        frame_.append(byte);
    } else {
        const char letter = frame_.at(1);
        frame_.clear();
        if (byte == kCr)
            handleCommand(letter);
        else if (byte == '#')
            frame_.append(byte);
    }
}

void LoggerSimulator::handleCommand(char letter)
{
    emit commandReceived(letter);
    const qint64 queuedBefore = queuedTotal_;
    const Misbehaviour &mb = config_.misbehave;
    switch (letter) {
    case 'V': {
        QByteArray reply = config_.version.left(7).leftJustified(7, ' ');
        reply.append('\0');
        send(reply.leftJustified(mb.versionLength, '\0', true));
        break;
    }
    case 'D':
        send(QByteArrayLiteral("?D\r"));
        mode_ = Mode::AwaitClock;
        clockBytes_.clear();
        clockWait_.start();
        break;
    case 'R': {
        // The program reads only the serial number; the rest holds the version and bytes that
        // must not be taken for a reply's end (CR).
        QByteArray info(560, '\0');
        info.replace(0, 4, "INFO");
        info[4] = static_cast<char>(config_.serial & 0xFF);
        info[5] = static_cast<char>(config_.serial >> 8);
        info.replace(6, 7, config_.version.left(7).leftJustified(7, ' '));
        for (int i = 16; i < 560; ++i)
            info[i] = static_cast<char>(i % 7 == 0 ? kCr : i & 0xFF);
        send(info.leftJustified(mb.infoLength, '\0', true));
        break;
    }
    case 'L':
        config_.runs.clear();
        send(QByteArrayLiteral("&L\r"));
        emit memoryCleared();
        break;
    case 'S':
        blocks_ = encodeRuns(config_.runs);
        cursor_ = 0;
        skipPending_ = false;
        blocksSent_ = 0;
        runsSkipped_ = 0;
        mode_ = Mode::Transfer;
        sendBlock();
        break;
    default:
        break;
    }
    appendGarbageFor(letter);
    emit replyQueued(letter, static_cast<int>(queuedTotal_ - queuedBefore));
}

void LoggerSimulator::handleTransferByte(char byte)
{
    if (byte == kEsc) {
        skipPending_ = true;
    } else if (byte == kDc1) {
        if (cursor_ >= blocks_.size())
            return;
        const bool skip = skipPending_ && blocks_[cursor_].header;
        skipPending_ = false;
        const int run = blocks_[cursor_].run;
        ++cursor_;
        if (skip) {
            // A stored run's data blocks are left out; the next header keeps its number.
            while (cursor_ < blocks_.size() && !blocks_[cursor_].header && blocks_[cursor_].run == run)
                ++cursor_;
            ++runsSkipped_;
        }
        sendBlock();
    } else if (byte == kCr) {
        mode_ = Mode::Idle;
        frame_.clear();
        emit transferEnded(blocksSent_, runsSkipped_);
    }
}

void LoggerSimulator::sendBlock()
{
    if (cursor_ >= blocks_.size())
        return; // all runs sent: the program ends the transfer with CR after its time-out
    const Misbehaviour &mb = config_.misbehave;
    if (mb.stallAfterBlocks >= 0 && blocksSent_ >= mb.stallAfterBlocks)
        return; // the logger hangs: the link stays, nothing more comes
    QByteArray bytes = blocks_[cursor_].bytes;
    if (mb.dropAfterBlocks >= 0 && blocksSent_ >= mb.dropAfterBlocks) {
        // The cable goes, possibly in the middle of this block.
        if (mb.dropAfterBytes <= 0) {
            dropLink();
        } else {
            send(bytes.left(mb.dropAfterBytes));
            dropWhenSent_ = true;
            pump();
        }
        return;
    }
    if (blocksSent_ == mb.shortBlock)
        bytes.truncate(mb.shortBlockLength);
    const int index = blocksSent_++;
    send(bytes);
    emit blockSent(index, blocks_[cursor_].header);
}

void LoggerSimulator::appendGarbageFor(char letter)
{
    const Misbehaviour &mb = config_.misbehave;
    if (mb.garbageBytes > 0 && mb.garbageAfter.contains(letter))
        send(garbage(mb.garbageBytes));
}

QByteArray LoggerSimulator::garbage(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        char b = static_cast<char>((garbageSeed_ >> 16) & 0xFF);
        if (b == kCr)
            b = 0x7F; // garbage ends no reply by accident
        bytes.append(b);
    }
    return bytes;
}

void LoggerSimulator::send(const QByteArray &bytes)
{
    if (mode_ == Mode::Dead || bytes.isEmpty() || dropWhenSent_)
        return;
    if (outQueue_.isEmpty()) {
        burstClock_.start();
        burstSent_ = 0;
    }
    const QByteArray taken = bytes.left(std::max<qsizetype>(0, kSendQueueLimit - outQueue_.size()));
    outQueue_.append(taken);
    queuedTotal_ += taken.size();
    pump();
}

void LoggerSimulator::schedulePacing()
{
    // Wake when the next bytes are due on the line. A timer is good to a millisecond; the last
    // stretch is slept exactly, so a block ends when the line would end it, not a tick later.
    const qint64 next = burstSent_ + std::min<qint64>(outQueue_.size(), 64);
    const qint64 dueNs = (next - 1) * 1000000000LL / kBytesPerSecond;
    const qint64 waitNs = dueNs - burstClock_.nsecsElapsed();
    if (waitNs < 1500000) {
        if (waitNs > 0)
            QThread::usleep(static_cast<unsigned long>(waitNs / 1000 + 1));
        QMetaObject::invokeMethod(this, &LoggerSimulator::pump, Qt::QueuedConnection);
    } else {
        pacer_.start(static_cast<int>(waitNs / 1000000));
    }
}

bool LoggerSimulator::settleIfDrained()
{
    if (!outQueue_.isEmpty())
        return false;
    if (dropWhenSent_) {
        dropLink();
        return true;
    }
    pacer_.stop();
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
    return true;
}

void LoggerSimulator::pump()
{
    if (mode_ == Mode::Dead || settleIfDrained())
        return;
    qint64 allowed = outQueue_.size();
    if (config_.pacing) {
        // Bytes leave no faster than the line would carry them.
        const qint64 due = burstClock_.nsecsElapsed() * kBytesPerSecond / 1000000000LL + 1;
        allowed = std::min<qint64>(allowed, due - burstSent_);
    }
    const qint64 written = allowed > 0 ? pty_.writeSome(outQueue_.constData(), allowed) : 0;
    outQueue_.remove(0, written);
    burstSent_ += written;
    if (settleIfDrained())
        return;
    if (config_.pacing && written == allowed) {
        schedulePacing();
    } else if (writeNotifier_) {
        writeNotifier_->setEnabled(true); // the driver is full: go on when it has room
    }
}

} // namespace logger_sim
