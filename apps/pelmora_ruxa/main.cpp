// The import tool: one window that turns the runs of the older logger software, from its
// Access database or its CSV files, into a new exchange file for the evaluation program.
#include "ruxa_source.h"

#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/message.h"
#include "platform/translation/dialog_translator.h"
#include "ruxa_import/windows/import_ruxa_window.h"

#include <QApplication>

#include <clocale>
#include <exception>

namespace {

// Any error that reaches the event loop is reported once; the window stays usable.
class ImportApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            report(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            report(QStringLiteral("Unbekannter Fehler"));
        }
        return false;
    }

private:
    static void report(const QString &text)
    {
        platform::dialogs::showMessage(activeWindow(), ruxa::kWindowTitle, text,
                                       platform::dialogs::MessageKind::Critical);
    }
};

} // namespace

int main(int argc, char **argv)
{
    ImportApplication app(argc, argv);
    QApplication::setApplicationName(ruxa::kWindowTitle);
    QApplication::setApplicationVersion(QStringLiteral(PELMORA_VERSION));
    // Numbers in files are always read with ".".
    std::setlocale(LC_NUMERIC, "C");
    // File dialogs list folders without opening the files in them, the toolkit's own ones too.
    platform::dialogs::prepareEveryFileDialog(app);
    // The window is German; so are its file dialogs and their questions.
    platform::translation::DialogTranslator dialogTexts;
    QApplication::installTranslator(&dialogTexts);
    try {
        ruxa::TfrmImportRuxa frmImportRuxa(ruxa_app::ruxaSourceFactory());
        frmImportRuxa.show();
        return app.exec();
    } catch (const std::exception &e) {
        platform::dialogs::showMessage(nullptr, ruxa::kWindowTitle, QString::fromLocal8Bit(e.what()),
                                       platform::dialogs::MessageKind::Critical);
        return 1;
    }
}
