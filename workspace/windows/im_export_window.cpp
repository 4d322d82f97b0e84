#include "workspace/windows/im_export_window.h"

#include "workspace/app/app_state.h"

namespace workspace {

TfrmImExport::TfrmImExport(AppState &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("frmImExport"));
}

void TfrmImExport::setLanguage(int) {}

} // namespace workspace
