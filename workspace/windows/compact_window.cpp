#include "workspace/windows/compact_window.h"

#include "platform/db/database.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

namespace workspace {

TfrmCompact::TfrmCompact(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_bar(new QProgressBar(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmCompact"));
    setModal(true);
    setFixedSize(294, 65);
    m_bar->setObjectName(QStringLiteral("barProzess"));
    m_bar->setGeometry(16, 16, 257, 33);
    m_bar->setTextVisible(false);
    m_timer->setObjectName(QStringLiteral("timOnShow"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TfrmCompact::timOnShowTimer);
    setLanguage(1);
    compactor = [](TfrmCompact &w, const QString &path) {
        platform::db::CompactionEvents events;
        events.before = [&w] { w.LoggerBaseBeforeCompact(); };
        events.progress = [&w](int p) { w.LoggerBaseCompactProgress(p); };
        events.after = [&w] { w.LoggerBaseAfterCompact(); };
        platform::db::Database::compact(path, platform::db::kFixedPassword, events);
    };
}

void TfrmCompact::setLanguage(int language)
{
    switch (language) {
    case 2: setWindowTitle(QStringLiteral("Database is being cleaned up...")); break;
    case 3: setWindowTitle(QStringLiteral("Setul de date se sorteaza...")); break;
    default: setWindowTitle(QStringLiteral("Datenbank wird aufgeräumt..."));
    }
}

void TfrmCompact::run(const QString &path)
{
    m_path = path;
    m_error = nullptr;
    m_finished = false;
    exec();
    if (m_error)
        std::rethrow_exception(m_error);
}

void TfrmCompact::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_bar->setValue(0);
    m_timer->start();
}

void TfrmCompact::timOnShowTimer()
{
    m_timer->stop();
    try {
        compactor(*this, m_path);
    } catch (...) {
        // Reported by the caller once the window is gone.
        m_error = std::current_exception();
    }
    if (!m_finished) // the window closes whatever happened
        LoggerBaseAfterCompact();
}

void TfrmCompact::LoggerBaseBeforeCompact()
{
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void TfrmCompact::LoggerBaseCompactProgress(int percentDone)
{
    m_bar->setValue(percentDone);
    QCoreApplication::processEvents();
}

void TfrmCompact::LoggerBaseAfterCompact()
{
    m_finished = true;
    hide();
    setResult(QDialog::Accepted);
    done(QDialog::Accepted);
}

void TfrmCompact::closeEvent(QCloseEvent *event)
{
    // Only the compaction's end closes the window.
    if (!m_finished)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrmCompact::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return; // no way out while the file is rebuilt
    QDialog::keyPressEvent(event);
}

} // namespace workspace
