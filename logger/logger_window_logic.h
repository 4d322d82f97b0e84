#pragma once
// The logger window's logic without widgets: showing, the port search with its version probe,
// clearing the logger memory, Ctrl+L, closing and the transfer. The window implements
// LoggerWindowView and forwards its events here; tests drive this class with a plain view.
#include "logger/logger_logic.h"
#include "logger/logger_texts.h"
#include "logger/port_list.h"
#include "logger/run_transfer.h"
#include "platform/serial/serial_port.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace workspace {
struct AppState;
}

namespace logger {

class LoggerWindowView : public LoggerView, public TransferView {
public:
    enum class VersionColor { Yellow, Lime, Red };

    virtual void setVersionLabel(VersionColor color, const QString &text) = 0;
    // Paints the version label now, while the search still holds the thread.
    virtual void repaintVersion() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void setHintsShown(bool shown) = 0;
    virtual bool isCloseEnabled() const = 0;
    // The yes/no question of the clearing; true only for yes.
    virtual bool ask(const QString &question) = 0;
};

class LoggerWindowLogic : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeWaitMs = 250;
    static constexpr int kBluetoothWaitMs = 400;
    static constexpr int kShowDelayMs = 100;
    static inline const QString kNoPort = QStringLiteral("COM0");

    LoggerWindowLogic(workspace::AppState &app, LoggerWindowView &view, QObject *parent = nullptr);
    ~LoggerWindowLogic() override;

    void setLanguage(int language);
    int language() const { return language_; }
    void setHost(TransferHost *host) { transfer_.setHost(host); }

    // Waits during the probe's pauses. The default lets window messages through while it
    // waits, so the window repaints; tests may put in a plain wait.
    void setPauseFunction(std::function<void(int msecs)> pause) { pause_ = std::move(pause); }

    // Showing: texts and states of a new showing, then the search 100 ms later.
    void FormShow();
    void timShowTimer();
    void SearchLogger();
    // Whether a logger answered the version command on the port's present device.
    bool ProbePort(const QString &valueName);
    void btnLesenClick();
    void btnLoeschenClick();
    // Ctrl+L: enables "Löschen" while "Lesen" is enabled. Returns whether the key was used.
    bool FormKeyPress(QChar key);
    void FormClose();
    // The window may close only while neither a search nor a transfer runs.
    bool canClose() const { return !searching_ && !transfer_.running(); }

    bool searching() const { return searching_; }
    const QString &versionText() const { return versionText_; }
    // Port names probed by the last search, in order.
    const QStringList &probedPorts() const { return probed_; }
    bool timShowActive() const { return timShow_.isActive(); }

    platform::SerialPort &LoggerPort() { return port_; }
    TfrmLoggerLogic &protocol() { return protocol_; }
    RunTransfer &transfer() { return transfer_; }

signals:
    void searchFinished(bool found);

private:
    void pause(int msecs);
    void onDeviceLost();

    workspace::AppState &app_;
    LoggerWindowView &view_;
    int language_ = 1;
    platform::SerialPort port_;
    TfrmLoggerLogic protocol_;
    RunTransfer transfer_;
    QTimer timShow_;
    std::function<void(int)> pause_;
    bool searching_ = false;
    // The information reply of this showing arrived: the serial number is this logger's.
    bool serialOfThisShowing_ = false;
    QString versionText_;
    QStringList probed_;
};

} // namespace logger
