#include "logger/logger_logic.h"

#include <algorithm>

namespace logger {

using Button = LoggerView::Button;

TfrmLoggerLogic::TfrmLoggerLogic(platform::SerialPort &LoggerPort, LoggerView &view,
                                 QObject *parent)
    : QObject(parent), port_(LoggerPort), view_(view)
{
    connect(&port_, &platform::SerialPort::charactersReceived, this,
            &TfrmLoggerLogic::LoggerPortRxChar);
    connect(&port_, &platform::SerialPort::crReceived, this, &TfrmLoggerLogic::LoggerPortRxFlag);
}

void TfrmLoggerLogic::setBlockHandler(std::function<void()> ProcessBlock)
{
    processBlock_ = std::move(ProcessBlock);
}

bool TfrmLoggerLogic::SendCommand(char letter)
{
    port_.purgeReceive();
    if (!port_.write(commandFrame(letter))) {
        // Nothing the logger sends afterwards is taken for a reply to this frame.
        state_.LastCommand = 0;
        return false;
    }
    state_.LastCommand = letter;
    switch (letter) {
    case CmdSetClock:
    case CmdClearMemory:
        state_.RxFlagActive = true;
        break;
    case CmdReadInfo:
    case CmdSendRuns:
    case CmdVersion:
        state_.RxFlagActive = false;
        break;
    default:
        break;
    }
    return true;
}

void TfrmLoggerLogic::SendDateTime()
{
    // One reading of the clock: reading date and time separately could combine the date before
    // midnight with the time after it.
    SendDateTime(QDateTime::currentDateTime());
}

void TfrmLoggerLogic::SendDateTime(const QDateTime &local)
{
    state_.DateTimeBCD = encodeClockBytes(local);
    SendCommand(CmdSetClock);
}

void TfrmLoggerLogic::LoggerPortRxChar(int Count)
{
    if (state_.LastCommand == CmdReadInfo && Count == InfoReplySize) {
        const QByteArray reply = port_.read(InfoReplySize);
        std::copy(reply.begin(), reply.end(), state_.RxBuffer.begin());
        state_.RxFlagActive = true;
        state_.LoggerSerial = serialFromInfoReply(state_.RxBuffer.data());
        view_.setCaption(QString::asprintf("Logger SN:%4d", int(state_.LoggerSerial)));
        emit infoReplyHandled();
    } else if (state_.LastCommand == CmdSendRuns && Count == BlockSize) {
        const QByteArray block = port_.read(BlockSize);
        std::copy(block.begin(), block.end(), state_.RxBuffer.begin());
        if (processBlock_)
            processBlock_();
    }
    // Anything else stays waiting: more bytes may complete it, a CR reply takes it, or the
    // next command discards it.
}

void TfrmLoggerLogic::LoggerPortRxFlag()
{
    if (!state_.RxFlagActive)
        return;
    QByteArray text = port_.readAll();
    if (!text.isEmpty())
        text.chop(1); // the CR

    if (text == BusyNotice) {
        // Only the first busy notice keeps the states: a second one would otherwise store the
        // disabled states and the free notice could never give the buttons back.
        if (!savedStates_)
            savedStates_ = SavedStates{view_.isButtonEnabled(Button::Lesen),
                                       view_.isButtonEnabled(Button::Loeschen)};
        view_.setButtonEnabled(Button::Lesen, false);
        view_.setButtonEnabled(Button::Loeschen, false);
    }
    if (text == FreeNotice && savedStates_) {
        // A free notice without a busy notice before it has nothing to give back.
        view_.setButtonEnabled(Button::Lesen, savedStates_->lesen);
        view_.setButtonEnabled(Button::Loeschen, savedStates_->loeschen);
        savedStates_.reset();
    }
    if (state_.LastCommand == CmdSetClock) {
        if (text == ReplyClockRequest)
            port_.write(QByteArray(reinterpret_cast<const char *>(state_.DateTimeBCD.data()),
                                   int(state_.DateTimeBCD.size())));
        else if (text == ReplyClockSet)
            SendCommand(CmdReadInfo);
    } else if (state_.LastCommand == CmdClearMemory && text == ReplyMemoryCleared) {
        view_.setButtonEnabled(Button::Lesen, true);
        view_.setButtonEnabled(Button::Loeschen, false);
    }
}

} // namespace logger
