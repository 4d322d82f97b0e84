// The evaluation program. Start order: the single-instance guard (a second start of the same
// program file ends silently), the application titled "Pelmora-Daten", all windows created in
// their fixed order, then the message loop until the main window closes. A failed start is
// reported once when the main window becomes active and ends the program with exit code 1,
// without writing settings.
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/message.h"
#include "platform/registry/registry.h"
#include "platform/single_instance/single_instance.h"
#include "workspace/app/app_state.h"
#include "workspace/frame/error_box.h"
#include "workspace/frame/startup_report.h"
#include "workspace/windows/main_window.h"
#include "workspace/windows/program_windows.h"

#include <clocale>

int main(int argc, char **argv)
{
    workspace::PelmoraApplication app(argc, argv);
    // Numbers in files are always read and written with ".".
    std::setlocale(LC_NUMERIC, "C");

    // Before any window: a second start of this program file hands over its command line and
    // ends without a trace.
    platform::SingleInstanceGuard guard(QCoreApplication::applicationFilePath(), platform::machineRegistryFilePath());
    if (guard.notifyRunningInstance(platform::commandLineText(argc, argv)))
        return 0;

    // The application's name only: a display name would be appended to every window's title
    // (" — Pelmora-Daten"), where each window shows its caption alone.
    QApplication::setApplicationName(workspace::kApplicationTitle);
    QApplication::setApplicationVersion(QStringLiteral(PELMORA_VERSION));
    // File dialogs list folders without opening the files in them, the toolkit's own ones too.
    platform::dialogs::prepareEveryFileDialog(app);

    try {
        workspace::AppState state;
        state.settings = workspace::loadSettings(QCoreApplication::applicationDirPath());
        workspace::ProgramWindows windows(state);
        workspace::TfrmPelmoraDaten &main = windows.frmPelmoraDaten();
        app.language = [&main] { return main.Translater().language(); };

        main.show();
        // A failed start may already have closed the window; then there is no loop to run.
        if (!main.isVisible())
            return main.startupFailed() ? 1 : 0;
        const int rc = app.exec();
        return main.startupFailed() ? 1 : rc;
    } catch (const std::exception &e) {
        // Whatever escapes the start is reported once; the program then ends in order.
        platform::dialogs::showMessage(nullptr, workspace::kApplicationTitle, QString::fromUtf8(e.what()),
                                       platform::dialogs::MessageKind::Critical);
        return 1;
    }
}
