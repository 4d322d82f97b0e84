// Opens one file dialog of the programs on a folder, the way a user reaches it, and closes it
// again once the dialog has listed the folder the given number of times. Run by the file dialog
// tests in a process of its own, so that a dialog that hangs cannot hang the test.
//
//   file_dialog_scenario DIALOG FOLDER LISTINGS LANGUAGE [PICTURE]
//
// DIALOG: "import", "export" or "csv" (the exchange window's buttons), "sammeln" or
// "uebernahme" (the import tool's window), "toolkit" (a file dialog the toolkit makes by itself,
// as the print dialog does for its output file). The dialog starts in FOLDER (the working
// folder). Prints one line "listed NAME<TAB>TYPE" for each entry the dialog shows after its
// first listing, then "closed" once the dialog is closed; PICTURE, when given, receives a
// picture of the dialog after the first listing. Exit code 0 when the dialog closed.
#include "platform/dialogs/file_dialog.h"
#include "platform/translation/dialog_translator.h"
#include "ruxa_import/windows/import_ruxa_window.h"
#include "workspace/app/app_state.h"
#include "workspace/windows/im_export_window.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Watches for the file dialog, counts its listings of the folder and closes it with its
// "Cancel" button after the last one.
class ListingWatch : public QObject {
public:
    ListingWatch(QString folder, int listings, QString picture)
        : m_folder(std::move(folder)), m_listings(listings), m_picture(std::move(picture))
    {
    }
    bool closed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Shown before its event loop delivers any listing.
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QFileDialog *>(watched))
                watch(dialog);
        return false;
    }

private:
    void watch(QFileDialog *dialog)
    {
        auto *model = dialog->findChild<QFileSystemModel *>();
        if (!model) {
            std::printf("no listing model\n");
            dialog->reject();
            return;
        }
        dialog->resize(640, 400);
        m_seen = 0;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [this, dialog, model](const QString &path) {
            if (QDir(path) != QDir(m_folder) || m_seen >= m_listings)
                return;
            std::printf("listing %d\n", ++m_seen);
            std::fflush(stdout);
            if (m_seen == 1)
                report(dialog, model);
            if (m_seen == m_listings)
                close(dialog);
        });
    }

    void report(QFileDialog *dialog, QFileSystemModel *model)
    {
        const QModelIndex folder = model->index(m_folder);
        QTextStream out(stdout);
        for (int row = 0; row < model->rowCount(folder); ++row) {
            const QModelIndex entry = model->index(row, 0, folder);
            out << "listed " << model->fileName(entry) << '\t' << model->type(entry) << '\n';
        }
        out.flush();
        if (!m_picture.isEmpty()) {
            // The picture shows the listing as it is drawn, after the view has been laid out.
            QCoreApplication::processEvents();
            dialog->grab().save(m_picture);
        }
    }

    // Closes the way a user does, through the dialog's own event loop.
    void close(QFileDialog *dialog)
    {
        QTimer::singleShot(0, dialog, [dialog] {
            auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr;
            if (cancel)
                cancel->click();
            else
                dialog->reject();
        });
    }

    QString m_folder;
    int m_listings = 1;
    QString m_picture;
    int m_seen = 0;
};

int run(const QString &dialog, int language)
{
    if (dialog == QLatin1String("import") || dialog == QLatin1String("export") || dialog == QLatin1String("csv")) {
        workspace::AppState app;
        workspace::TfrmImExport window(app);
        window.setLanguage(language);
        // The save buttons as they are with a list of runs; a cancelled dialog ends the click.
        QPushButton *button = dialog == QLatin1String("import")   ? window.btnABSImport()
                              : dialog == QLatin1String("export") ? window.btnABSExport()
                                                                  : window.btnCSVExport();
        button->setEnabled(true);
        button->click();
        return 0;
    }
    if (dialog == QLatin1String("sammeln") || dialog == QLatin1String("uebernahme")) {
        ruxa::TfrmImportRuxa window([](const QString &) -> std::unique_ptr<ruxa::RuxaLogSource> {
            throw std::runtime_error("no import in this scenario");
        });
        window.show();
        if (dialog == QLatin1String("uebernahme")) {
            // A file is listed, so that "Übernahme" asks for the target.
            const QString listed = QDir::current().filePath(QStringLiteral("b.csv"));
            window.csvFilesAnswer = [listed] { return QStringList{listed}; };
            window.btnSammeln->click();
            window.csvFilesAnswer = nullptr;
            window.btnUebernahme->click();
        } else {
            window.btnSammeln->click();
        }
        return 0;
    }
    if (dialog == QLatin1String("toolkit")) {
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("Print To File ..."), QDir::currentPath());
        return 0;
    }
    std::printf("unknown dialog\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::printf("usage: file_dialog_scenario DIALOG FOLDER LISTINGS LANGUAGE [PICTURE]\n");
        return 2;
    }
    const QString dialog = args[1];
    const QString folder = QDir(args[2]).absolutePath();
    if (!QDir::setCurrent(folder))
        return 2;
    platform::translation::DialogTranslator texts;
    texts.setLanguage(args[4].toInt());
    QApplication::installTranslator(&texts);
    // The programs prepare the toolkit's own dialogs at their start; their own dialogs prepare
    // themselves, so only the toolkit's case relies on it here.
    if (dialog == QLatin1String("toolkit"))
        platform::dialogs::prepareEveryFileDialog(app);
    ListingWatch watch(folder, std::max(1, args[3].toInt()), args.value(5));
    app.installEventFilter(&watch);
    const int rc = run(dialog, args[4].toInt());
    std::printf("closed\n");
    return rc;
}
