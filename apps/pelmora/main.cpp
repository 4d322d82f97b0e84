// The evaluation program. Start order: settings from the data folder named by the machine
// settings, then the measurement database; a failed start is reported once and ends the
// program. At exit the close sequence clears comparison marks, compacts after many deletions
// and writes the settings file.
#include "platform/dialogs/message.h"
#include "workspace/app/app_state.h"
#include "workspace/windows/compact_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>

#include <clocale>

namespace {

// Stand-in for the main window until the record list and chart exist: shows the data folder
// and the number of stored runs, and runs the close sequence.
class StartWindow : public QMainWindow {
public:
    explicit StartWindow(workspace::AppState &app) : m_settings(app.settings), m_db(app.database)
    {
        const workspace::Settings &settings = app.settings;
        workspace::MeasurementDatabase &db = app.database;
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
        steps.showError = [this](const QString &message) {
            platform::dialogs::showMessage(this, QStringLiteral("Pelmora-Daten"), message,
                                           platform::dialogs::MessageKind::Critical);
        };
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

    workspace::AppState app_state;
    try {
        app_state.settings = workspace::loadSettings(QCoreApplication::applicationDirPath());
        const workspace::StartupState state = app_state.openDatabase();
        if (state != workspace::StartupState::Normal) {
            // One message naming the file and the reason; nothing is written after it.
            app_state.database.LoggerBase().close();
            platform::dialogs::showMessage(
                nullptr, QStringLiteral("Pelmora-Daten"),
                app_state.database.startupFailureText(workspace::effectiveLanguage(app_state.settings.languageIndex)),
                platform::dialogs::MessageKind::Critical);
            return 1;
        }
        StartWindow window(app_state);
        window.show();
        return app.exec();
    } catch (const std::exception &e) {
        platform::dialogs::showMessage(nullptr, QStringLiteral("Pelmora-Daten"), QString::fromLocal8Bit(e.what()),
                                       platform::dialogs::MessageKind::Critical);
        return 1;
    }
}
