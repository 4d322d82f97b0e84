#include "workspace/windows/edit_window.h"

#include "workspace/app/app_state.h"

namespace workspace {

TfrmEditieren::TfrmEditieren(AppState &app, QWidget *parent) : QDialog(parent), m_app(app), m_translator(this)
{
    setObjectName(QStringLiteral("frmEditieren"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(407, 296);
    m_translator.addProperty(QStringLiteral("frmEditieren"), "windowTitle",
                             {QStringLiteral("Pelmora-Editieren"), QStringLiteral(""), QStringLiteral("")});
    m_translator.apply();
}

void TfrmEditieren::setLanguage(int language)
{
    m_translator.setLanguage(language);
}

} // namespace workspace
