#include "logger/windows/logger_window.h"

#include "workspace/app/app_state.h"

namespace logger {

TfrmLogger::TfrmLogger(workspace::AppState &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("frmLogger"));
}

void TfrmLogger::setLanguage(int) {}

} // namespace logger
