#include "workspace/windows/options_window.h"

#include "workspace/app/app_state.h"

namespace workspace {

TfrmOptionen::TfrmOptionen(AppState &app, QWidget *parent) : QDialog(parent), m_app(app), m_translator(this)
{
    setObjectName(QStringLiteral("frmOptionen"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(347, 302);
    m_translator.addProperty(QStringLiteral("frmOptionen"), "windowTitle",
                             {QStringLiteral("Pelmora-Optionen"), QStringLiteral("Pelmora-options"), QStringLiteral("Optiuni Pelmora")});
    m_translator.apply();
}

void TfrmOptionen::setLanguage(int language)
{
    m_translator.setLanguage(language);
}

} // namespace workspace
