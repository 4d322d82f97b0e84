// The evaluation program. Start order: settings from the data folder named by the machine
// settings, then the measurement database; a failed start is reported once and ends the
// program. At exit the close sequence clears comparison marks, compacts after many deletions
// and writes the settings file.
#include "workspace/database/measurement_database.h"
#include "workspace/master_data/sensor_units.h"
#include "workspace/settings/settings.h"
#include "workspace/windows/compact_window.h"

#include "platform/db/data_set.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

#include <clocale>

namespace {

// Stand-in for the main window until the record list and chart exist: shows the data folder
// and the number of stored runs, and runs the close sequence.
class StartWindow : public QMainWindow {
public:
    StartWindow(workspace::Settings &settings, workspace::MeasurementDatabase &db)
        : m_settings(settings), m_db(db)
    {
        QString title = QStringLiteral("Pelmora-Daten");
        if (!settings.IniOption.Firma.isEmpty())
            title += QStringLiteral(" - ") + settings.IniOption.Firma;
        setWindowTitle(title);
        const QVariant count = db.LoggerBase().scalar(QStringLiteral("SELECT count(*) FROM Logger"));
        auto *label = new QLabel(QStringLiteral("%1\n%2 Datensätze").arg(settings.DataPath).arg(count.toLongLong()), this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
        resize(640, 400);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        workspace::CloseSteps steps;
        steps.compact = [this](const QString &path) {
            workspace::TfrmCompact compact(this);
            compact.setLanguage(workspace::effectiveLanguage(m_settings.languageIndex));
            compact.run(path);
        };
        steps.showError = [this](const QString &message) { QMessageBox::critical(this, windowTitle(), message); };
        m_db.closeSequence(m_settings, steps);
        event->accept();
    }

private:
    workspace::Settings &m_settings;
    workspace::MeasurementDatabase &m_db;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmora-Daten"));
    QApplication::setApplicationVersion(QStringLiteral(PELMORA_VERSION));
    // Numbers in files are always read and written with ".".
    std::setlocale(LC_NUMERIC, "C");

    workspace::Settings settings = workspace::loadSettings(QCoreApplication::applicationDirPath());
    workspace::MeasurementDatabase database;
    workspace::SensorUnits units;
    evaluation::TMessartFlags flags{};
    const workspace::StartupState state = database.open(settings.DataPath, flags, units);
    if (state != workspace::StartupState::Normal) {
        database.LoggerBase().close();
        QMessageBox::critical(nullptr, QStringLiteral("Pelmora-Daten"),
                              workspace::startupMessage(state, workspace::effectiveLanguage(settings.languageIndex)));
        workspace::CloseSteps none;
        database.closeSequence(settings, none);
        return 1;
    }
    StartWindow window(settings, database);
    window.show();
    return app.exec();
}
