#include "workspace/windows/delete_window.h"

#include "workspace/app/app_state.h"

namespace workspace {

TfrmDelete::TfrmDelete(AppState &app, QWidget *parent) : QDialog(parent), m_app(app), m_translator(this)
{
    setObjectName(QStringLiteral("frmDelete"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(294, 65);
    m_translator.addProperty(QStringLiteral("frmDelete"), "windowTitle",
                             {QStringLiteral("Datensätze werden gelöscht..."), QStringLiteral("Records are being deleted..."), QStringLiteral("Setul de date se sterge...")});
    m_translator.apply();
}

void TfrmDelete::setLanguage(int language)
{
    m_translator.setLanguage(language);
}

} // namespace workspace
