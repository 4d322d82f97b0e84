#pragma once
// The exchange window: imports an exchange database file into the measurement database and
// exports the record list as an exchange file, a CSV file or a worksheet.
#include <QDialog>

namespace workspace {

struct AppState;

class TfrmImExport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImExport(AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);

private:
    AppState &m_app;
};

} // namespace workspace
