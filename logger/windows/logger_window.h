#pragma once
// The logger window: finds the logger on a serial port, sets its clock, reads its serial
// number, transfers its stored runs and clears its memory. A thin shell over
// LoggerWindowLogic: it shows what the logic decides and forwards clicks and keys.
#include "logger/logger_window_logic.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace workspace {
struct AppState;
}

namespace logger {

class TfrmLogger : public QDialog, private LoggerWindowView {
    Q_OBJECT
public:
    explicit TfrmLogger(workspace::AppState &app, QWidget *parent = nullptr);
    ~TfrmLogger() override;

    void setLanguage(int language);
    // The main window's side of a transfer (list query, counts, first row, its controls).
    void setTransferHost(TransferHost *host);
    // The yes/no question asked before clearing; by default a box with "Nein" as default.
    void setAsk(std::function<bool(QWidget *parent, const QString &question)> ask);

    LoggerWindowLogic &logic() { return logic_; }
    // Help file base name and context of this window, for the help layer.
    QString helpFile() const { return helpFile_; }
    static constexpr int helpContext() { return kLoggerHelpContext; }

public slots:
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // LoggerView, TransferView, LoggerWindowView
    bool isButtonEnabled(Button button) const override;
    void setButtonEnabled(Button button, bool enabled) override;
    void setCaption(const QString &caption) override;
    void setCloseEnabled(bool enabled) override;
    void setLoggerRecsText(const QString &text) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    int progressPosition() const override;
    void showTransferMessage(const QString &text) override;
    void setVersionLabel(VersionColor color, const QString &text) override;
    void repaintVersion() override;
    void setBusyCursor(bool busy) override;
    void setHintsShown(bool shown) override;
    bool isCloseEnabled() const override;
    bool ask(const QString &question) override;

    void applyHints();
    bool handleKey(QKeyEvent *event);

    workspace::AppState &m_app;
    QGroupBox *grpVersion = nullptr;
    QLabel *labVersion = nullptr;
    QPushButton *btnLesen = nullptr;
    QProgressBar *barLogger = nullptr;
    QLabel *labLoggerRecs = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnClose = nullptr;
    LoggerWindowLogic logic_;
    std::function<bool(QWidget *, const QString &)> ask_;
    int language_ = 1;
    bool hintsShown_ = false;
    bool busyCursor_ = false;
    bool versionAtDesign_ = true; // labVersion still shows its design text
    QString helpFile_;
};

} // namespace logger
