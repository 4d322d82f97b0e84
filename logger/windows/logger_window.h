#pragma once
// The logger window: finds the logger on a serial port, sets its clock, reads its serial
// number, transfers its stored runs and clears its memory.
#include <QDialog>

namespace workspace {
struct AppState;
}

namespace logger {

class TfrmLogger : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogger(workspace::AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);

private:
    workspace::AppState &m_app;
};

} // namespace logger
