#include "logger/logger_window_logic.h"

#include "logger/protocol.h"
#include "platform/serial/serial_error.h"
#include "workspace/app/app_state.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace logger {

using Button = LoggerView::Button;
using VersionColor = LoggerWindowView::VersionColor;

LoggerWindowLogic::LoggerWindowLogic(workspace::AppState &app, LoggerWindowView &view,
                                     QObject *parent)
    : QObject(parent), app_(app), view_(view), protocol_(port_, view),
      transfer_(app, protocol_, view, view)
{
    timShow_.setSingleShot(true);
    timShow_.setInterval(kShowDelayMs);
    connect(&timShow_, &QTimer::timeout, this, &LoggerWindowLogic::timShowTimer);
    // The transfer connected first, so a transfer has ended before the window reacts here.
    connect(&port_, &platform::SerialPort::deviceLost, this, &LoggerWindowLogic::onDeviceLost);
    connect(&protocol_, &TfrmLoggerLogic::infoReplyHandled, this, [this] {
        // Runs are stored under this serial number: reading starts only once it is this
        // logger's own.
        serialOfThisShowing_ = true;
        if (port_.isOpen() && !transfer_.running())
            view_.setButtonEnabled(Button::Lesen, true);
    });
    pause_ = [](int msecs) {
        // Window messages go on during the pause: the window repaints and stays responsive,
        // while its disabled buttons keep anything else from starting.
        QEventLoop loop;
        QTimer::singleShot(msecs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
}

LoggerWindowLogic::~LoggerWindowLogic() = default;

void LoggerWindowLogic::setLanguage(int language)
{
    language_ = language;
    transfer_.setLanguage(language);
}

void LoggerWindowLogic::pause(int msecs)
{
    if (pause_)
        pause_(msecs);
}

void LoggerWindowLogic::FormShow()
{
    const LoggerTexts &texts = loggerTexts(language_);
    view_.setCaption(texts.caption);
    view_.setBusyCursor(true);
    view_.setHintsShown(app_.settings.IniOption.ToolTips);
    view_.setVersionLabel(VersionColor::Yellow, texts.IDS_16);
    view_.setLoggerRecsText(QStringLiteral("... : ..."));
    view_.setButtonEnabled(Button::Lesen, false);
    view_.setButtonEnabled(Button::Loeschen, false);
    serialOfThisShowing_ = false;
    searching_ = true; // from now until the search has ended nothing may close the window
    timShow_.start();
}

void LoggerWindowLogic::timShowTimer()
{
    timShow_.stop();
    SearchLogger();
    view_.setCloseEnabled(true);
}

void LoggerWindowLogic::SearchLogger()
{
    searching_ = true;
    serialOfThisShowing_ = false;
    probed_.clear();
    versionText_.clear();
    QString &Seriell = app_.settings.IniOption.Seriell;
    bool found = false;
    const std::optional<QList<ListedSerialPort>> ports = listedSerialPorts();
    // The stored port comes from the shared settings file, which any user of the data folder
    // can edit: only a port of the machine's list is opened, never another device it names.
    const bool storedIsListed = ports && std::any_of(ports->cbegin(), ports->cend(), [&](const ListedSerialPort &p) {
        return p.portName == Seriell;
    });
    if (Seriell != kNoPort && !Seriell.isEmpty() && storedIsListed) {
        port_.setDeviceName(Seriell);
        // The stored port may be a Bluetooth one: it always gets the longer wait.
        found = ProbePort(QStringLiteral("BthModem0"));
    }
    if (!found) {
        if (ports) {
            const LoggerTexts &texts = loggerTexts(language_);
            view_.setVersionLabel(VersionColor::Yellow, texts.IDS_16);
            for (const ListedSerialPort &listed : *ports) {
                if (found)
                    break;
                port_.setDeviceName(listed.portName);
                view_.setVersionLabel(VersionColor::Yellow, texts.IDS_1 + portDisplayName(listed.portName));
                view_.repaintVersion();
                found = ProbePort(listed.valueName);
                QCoreApplication::processEvents();
            }
        }
    }
    const LoggerTexts &texts = loggerTexts(language_);
    if (found) {
        view_.setVersionLabel(VersionColor::Lime, versionText_);
        Seriell = port_.deviceName();
        // A refused frame starts no clock exchange: "Lesen" then stays disabled, as when the
        // logger does not answer it.
        protocol_.SendDateTime();
    } else {
        view_.setVersionLabel(VersionColor::Red, texts.IDS_2);
        Seriell = kNoPort;
    }
    view_.repaintVersion();
    view_.setBusyCursor(false);
    searching_ = false;
    emit searchFinished(found);
}

bool LoggerWindowLogic::ProbePort(const QString &valueName)
{
    probed_ << port_.deviceName();
    try {
        port_.open();
    } catch (const platform::SerialOpenError &) {
        return false;
    }
    if (valueName.contains(QLatin1String("BthModem")))
        pause(kBluetoothWaitMs);
    if (protocol_.SendCommand(CmdVersion)) {
        pause(kProbeWaitMs);
        const QByteArray reply = port_.readAll();
        if (reply.size() == VersionReplySize) {
            versionText_ = QString::fromLatin1(reply.left(VersionTextSize));
            return true;
        }
    }
    port_.close();
    return false;
}

void LoggerWindowLogic::btnLesenClick()
{
    if (!serialOfThisShowing_ || transfer_.running())
        return;
    transfer_.btnLesenClick();
}

void LoggerWindowLogic::btnLoeschenClick()
{
    if (!view_.ask(loggerTexts(language_).IDS_14))
        return;
    // A refused frame brings no "&L": the buttons stay as they are.
    protocol_.SendCommand(CmdClearMemory);
    view_.setLoggerRecsText(QStringLiteral("... : ..."));
}

bool LoggerWindowLogic::FormKeyPress(QChar key)
{
    if (key.unicode() != 12 || !view_.isButtonEnabled(Button::Lesen))
        return false;
    view_.setButtonEnabled(Button::Loeschen, true);
    return true;
}

void LoggerWindowLogic::FormClose()
{
    timShow_.stop();
    port_.close();
}

void LoggerWindowLogic::onDeviceLost()
{
    if (searching_)
        return; // the probe sees the closed port itself
    view_.setVersionLabel(VersionColor::Red, loggerTexts(language_).IDS_2);
    view_.repaintVersion();
    view_.setButtonEnabled(Button::Lesen, false);
    view_.setButtonEnabled(Button::Loeschen, false);
}

} // namespace logger
