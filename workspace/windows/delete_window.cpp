#include "workspace/windows/delete_window.h"

#include "workspace/app/app_state.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace workspace {

TfrmDelete::TfrmDelete(AppState &app, QWidget *parent) : TfrmCompact(parent), m_app(app), m_translator(this)
{
    setObjectName(QStringLiteral("frmDelete"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    m_translator.addProperty(QStringLiteral("frmDelete"), "windowTitle",
                             {QStringLiteral("Datensätze werden gelöscht..."), QStringLiteral("Records are being deleted..."),
                              QStringLiteral("Setul de date se sterge...")});
    m_translator.apply();
    compactor = [this](TfrmCompact &, const QString &) {
        m_sinceEvents.start();
        m_work([this](int position) { QueryLoggerAfterDelete(position); });
    };
}

void TfrmDelete::setLanguage(int language)
{
    m_translator.setLanguage(language);
}

void TfrmDelete::run(int barMaximum, const DeleteWork &work)
{
    m_work = work;
    barProzess()->setRange(0, std::max(1, barMaximum));
    barProzess()->setValue(0);
    TfrmCompact::run(QString());
}

void TfrmDelete::QueryLoggerAfterDelete(int position)
{
    barProzess()->setValue(position);
    // Repaint and stay responsive without paying for an event round per record.
    if (m_sinceEvents.elapsed() >= 50) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
}

} // namespace workspace
