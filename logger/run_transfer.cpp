#include "logger/run_transfer.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "platform/serial/serial_error.h"
#include "workspace/app/app_state.h"
#include "workspace/master_data/messart_flags_loader.h"


#include <functional>

namespace logger {

using Button = LoggerView::Button;

TransferTexts transferTexts(int language)
{
    switch (language) {
    case 2:
        return {QStringLiteral("The connection to the logger was lost! Runs stored: "),
                QStringLiteral("Runs not stored:"),
                QStringLiteral("invalid block number"),
                QStringLiteral("header cannot be read")};
    case 3:
        return {QStringLiteral("Legatura cu Logger-ul a fost pierduta! Masurari salvate: "),
                QStringLiteral("Masurari nesalvate:"),
                QStringLiteral("numar de bloc invalid"),
                QStringLiteral("antetul nu poate fi citit")};
    default:
        return {QStringLiteral("Die Verbindung zum Logger ist abgebrochen! Gespeicherte Messungen: "),
                QStringLiteral("Nicht gespeicherte Messungen:"),
                QStringLiteral("ungültige Blocknummer"),
                QStringLiteral("Kopfblock nicht lesbar")};
    }
}

RunTransfer::RunTransfer(workspace::AppState &app, TfrmLoggerLogic &protocol,
                         LoggerView &buttons, TransferView &view, QObject *parent)
    : QObject(parent), app_(app), protocol_(protocol), buttons_(buttons), view_(view)
{
    // Precise timers: a coarse one may end the wait for the next header early.
    timTransfer_.setTimerType(Qt::PreciseTimer);
    timData_.setTimerType(Qt::PreciseTimer);
    timTransfer_.setSingleShot(true);
    timTransfer_.setInterval(kEndWaitMs);
    connect(&timTransfer_, &QTimer::timeout, this, &RunTransfer::timTransferTimer);
    timData_.setSingleShot(true);
    timData_.setInterval(kDataWaitMs);
    connect(&timData_, &QTimer::timeout, this, &RunTransfer::onDataTimeout);
    protocol_.setBlockHandler([this] { ProcessBlock(); });
    connect(&protocol_.port(), &platform::SerialPort::deviceLost, this, &RunTransfer::onDeviceLost);
}

RunTransfer::~RunTransfer()
{
    protocol_.setBlockHandler({});
    if (receiving_) {
        BlobStream.reset();
        if (host_)
            host_->QueryLogger().cancel();
    }
}

void RunTransfer::btnLesenClick()
{
    if (running_ || !host_)
        return;
    platform::db::Database &db = app_.database.LoggerBase();
    // Read afresh for every transfer: the options window may have changed them. A failure
    // leaves everything as it was and reaches the caller.
    platform::db::DataSet TableNote(db);
    TableNote.setTableName(QStringLiteral("Messart"));
    const evaluation::TMessartFlags flags = workspace::LoadMessartFlags(TableNote);

    app_.UpdatesEnabled = false;
    RunsPresent_ = 0;
    RunsRead_ = 0;
    app_.MessartFlags = flags;
    host_->setListControlsEnabled(false);
    PrevEndBlock = -1;
    EndBlock = 0;
    CurBlock = 0;
    notStored_.clear();
    endReason_.clear();
    linkLost_ = false;
    receiving_ = false;
    running_ = true;
    lastAckNs_ = 0;
    clock_.start();
    // A refused command: a device that went away ends the transfer with the lost link's
    // message (deviceLost); a stalled line ends it after its wait like an empty one.
    protocol_.SendCommand(CmdSendRuns);
    buttons_.setButtonEnabled(Button::Lesen, false);
    view_.setCloseEnabled(false);
    buttons_.setButtonEnabled(Button::Loeschen, false);
    timTransfer_.start();
}

void RunTransfer::ProcessBlock()
{
    // A block after the end (or before a start) belongs to no transfer.
    if (!running_)
        return;
    timTransfer_.stop();
    timData_.stop();
    const BlockWords words = ReadHeaderWords(protocol_.state().RxBuffer.data());
    if (CurBlock < EndBlock) {
        ProcessDataBlock(words);
        if (!running_)
            return;
        if (CurBlock == EndBlock)
            timTransfer_.start();
        else
            timData_.start();
    } else if (PrevEndBlock < EndBlock) {
        ProcessHeaderBlock(words);
    }
    // Otherwise nothing is awaited any more: the end follows.
}

QString RunTransfer::runLabel(const QString &designation, double dateTime) const
{
    QString text = designation.isEmpty() ? QStringLiteral("?") : designation;
    if (dateTime != 0) {
        const QDateTime dt = platform::fromDateTimeValue(dateTime);
        text += QStringLiteral(", ") + dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return text;
}

void RunTransfer::ProcessHeaderBlock(const BlockWords &words)
{
    const int number = EndBlock;
    PrevEndBlock = EndBlock;
    EndBlock = words[3];
    CurBlock = PrevEndBlock + 1;
    RunsPresent_ += 1;
    const TransferTexts texts = transferTexts(language_);

    if (EndBlock <= number) {
        // The logger's numbering went wrong: the next block could never be placed.
        endReason_ = runLabel(GetHeaderDesignation(words), 0) + QStringLiteral(": ")
                     + texts.badBlockNumber;
        notStored_ << endReason_;
        endTransfer();
        return;
    }

    RunHeader header;
    bool decoded = true;
    try {
        header = decodeHeader(words);
    } catch (const BlockDecodeError &) {
        decoded = false;
    }
    bool skip = !decoded;
    if (!decoded) {
        notStored_ << runLabel(GetHeaderDesignation(words), 0) + QStringLiteral(": ")
                          + texts.undecodableHeader;
    } else {
        try {
            skip = keyStored(header);
            if (!skip)
                appendRun(header);
        } catch (const std::exception &e) {
            // The run cannot be taken: its data blocks are acknowledged and dropped.
            const QString reason = QString::fromStdString(e.what());
            if (receiving_)
                dropRun(reason);
            else
                notStored_ << runLabel(header.designation, header.dateTime) + QStringLiteral(": ")
                                  + reason;
        }
    }

    if (skip) {
        writeControl(SkipRun);
        CurBlock = EndBlock;
    }
    if (receiving_ && CurBlock == EndBlock) {
        // A run without data blocks: its pre-run is its curve.
        finishRun();
    }
    if (CurBlock == EndBlock)
        timTransfer_.start();
    else
        timData_.start();
    writeControl(NextBlock);
    view_.setLoggerRecsText(QStringLiteral("%1 : %2").arg(RunsRead_).arg(RunsPresent_));
}

bool RunTransfer::keyStored(const RunHeader &header)
{
    // The index on the key answers this, whatever the list shows; text compares exactly.
    const QVariant hit = app_.database.LoggerBase().scalar(
        QStringLiteral("SELECT 1 FROM Logger WHERE LoggerID = ? AND Bezeichner = ? "
                       "AND DatumZeit = ? LIMIT 1"),
        {QVariant(qint64(evaluation::loggerIdFromSerial(protocol_.state().LoggerSerial))),
         QVariant(header.designation),
         QVariant(header.dateTime)});
    return hit.isValid();
}

void RunTransfer::appendRun(const RunHeader &header)
{
    platform::db::DataSet &q = host_->QueryLogger();
    runLabel_ = runLabel(header.designation, header.dateTime);
    q.append();
    receiving_ = true;
    RunsRead_ += 1;
    q.field(QStringLiteral("LoggerID"))
        .setInteger(evaluation::loggerIdFromSerial(protocol_.state().LoggerSerial));
    q.field(QStringLiteral("DatumZeit")).setDateTime(header.dateTime);
    q.field(QStringLiteral("Maxwert")).setFloat(header.peakValue);
    q.field(QStringLiteral("Temperatur")).setFloat(header.temperature);
    q.field(QStringLiteral("Bezeichner")).setString(header.designation);
    q.field(QStringLiteral("Sensor")).setString(header.SensorChar);
    q.field(QStringLiteral("MBA")).setFloat(header.RangeStart);
    q.field(QStringLiteral("MBE")).setFloat(header.RangeEnd);
    q.field(QStringLiteral("Schwelle")).setFloat(header.threshold);
    q.field(QStringLiteral("Vorlauf")).setFloat(header.preRunTime);
    q.field(QStringLiteral("DiaMarke")).setBoolean(false);
    q.field(QStringLiteral("DiaNummer")).setInteger(-1);
    switch (app_.sensorUnits.SensorUnit(q.field(QStringLiteral("Sensor")).asString())) {
    case 1: // travel: the run is its own travel
        q.field(QStringLiteral("Messart")).setString(header.MessartChar);
        q.field(QStringLiteral("Stellweg")).clear();
        break;
    case 2: // pressure: neither type nor travel
        q.field(QStringLiteral("Messart")).clear();
        q.field(QStringLiteral("Stellweg")).clear();
        break;
    default:
        q.field(QStringLiteral("Messart")).setString(header.MessartChar);
        q.field(QStringLiteral("Stellweg")).setFloat(app_.settings.IniOption.Stellweg);
        break;
    }
    runMBE_ = q.field(QStringLiteral("MBE")).asFloat();
    BlobStream = std::make_unique<platform::db::BlobWriteStream>(q.field(QStringLiteral("Messwerte")));
    chunk_.clear();
    appendPreRunSamples(ReadHeaderWords(protocol_.state().RxBuffer.data()), chunk_);
    BlobStream->write(chunk_);
    view_.setProgressMaximum(EndBlock - CurBlock);
    view_.setProgressPosition(0);
}

void RunTransfer::ProcessDataBlock(const BlockWords &words)
{
    bool last = false;
    if (receiving_) {
        try {
            chunk_.clear();
            AppendBlockSamples(words, runMBE_, chunk_);
            BlobStream->write(chunk_);
            view_.setProgressPosition(view_.progressPosition() + 1);
            last = CurBlock + 1 == EndBlock;
        } catch (const std::exception &e) {
            dropRun(QString::fromStdString(e.what()));
        }
    }
    CurBlock += 1;
    // The run's readings are all here: the logger may send the next header while the run is
    // evaluated and written to disk. Its bytes wait in the driver until this returns, and a run
    // that cannot be stored is reported whichever way round.
    writeControl(NextBlock);
    if (last)
        finishRun();
}

void RunTransfer::finishRun()
{
    platform::db::DataSet &q = host_->QueryLogger();
    try {
        q.field(QStringLiteral("Dauer")).setFloat(samplesToSeconds(BlobStream->size() / 4));
        BlobStream->close();
        BlobStream.reset();
        app_.EvaluateRun(q);
        q.post();
        receiving_ = false;
    } catch (const std::exception &e) {
        dropRun(QString::fromStdString(e.what()));
    }
}

void RunTransfer::dropRun(const QString &reason)
{
    BlobStream.reset();
    if (receiving_) {
        receiving_ = false;
        RunsRead_ -= 1;
        if (host_)
            host_->QueryLogger().cancel();
        notStored_ << runLabel_ + QStringLiteral(": ") + reason;
    }
}

void RunTransfer::onDataTimeout()
{
    if (!running_)
        return;
    linkLost_ = true;
    dropRun(transferTexts(language_).linkLost.trimmed());
    endTransfer();
}

void RunTransfer::onDeviceLost()
{
    if (!running_)
        return;
    linkLost_ = true;
    dropRun(transferTexts(language_).linkLost.trimmed());
    endTransfer();
}

void RunTransfer::timTransferTimer()
{
    if (!running_)
        return;
    endTransfer();
}

void RunTransfer::writeControl(char byte)
{
    // A refused byte: a device that went away ends the transfer with the lost link's message
    // (deviceLost); on a stalled line the wait for what follows ends it.
    if (protocol_.port().writeByte(byte) && byte == NextBlock)
        lastAckNs_ = clock_.nsecsElapsed();
}

void RunTransfer::endTransfer()
{
    // A run still in the making at the end is not stored.
    if (receiving_)
        dropRun(transferTexts(language_).linkLost.trimmed());
    running_ = false;
    writeControl(EndTransfer);
    view_.setProgressPosition(0);
    timTransfer_.stop();
    timData_.stop();
    // Reading again makes sense only while the logger is still there.
    buttons_.setButtonEnabled(Button::Lesen, protocol_.port().isOpen());
    view_.setCloseEnabled(true);
    buttons_.setButtonEnabled(Button::Loeschen, RunsPresent_ > 0 && protocol_.port().isOpen());
    protocol_.state().RxFlagActive = true;

    // Each step is given its chance, whatever the one before it did.
    QString failure;
    const auto step = [&failure](const std::function<void()> &f) {
        try {
            f();
        } catch (const std::exception &e) {
            if (failure.isEmpty())
                failure = QString::fromStdString(e.what());
        }
    };
    if (host_) {
        step([this] { host_->setListControlsEnabled(true); });
        step([this] { host_->UpdateCounts(); });
    }
    if (RunsPresent_ > 0)
        view_.setLoggerRecsText(QStringLiteral("%1 : %2").arg(RunsRead_).arg(RunsPresent_));
    app_.UpdatesEnabled = true;
    if (host_)
        step([this] { host_->moveListToFirstRow(); });

    const TransferTexts texts = transferTexts(language_);
    QStringList lines;
    if (linkLost_)
        lines << texts.linkLost + QString::number(RunsRead_);
    if (!notStored_.isEmpty()) {
        lines << texts.runsNotStored;
        lines << notStored_;
    }
    if (!failure.isEmpty())
        lines << failure;
    if (!lines.isEmpty())
        view_.showTransferMessage(lines.join(u'\n'));
    emit transferEnded();
}

} // namespace logger
