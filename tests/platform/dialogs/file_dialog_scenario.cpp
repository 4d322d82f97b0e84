// Opens one file dialog of the programs on a folder, the way a user reaches it, and closes it
// again once the dialog has listed the folder the given number of times. Run by the file dialog
// tests in a process of its own, so that a dialog that hangs cannot hang the test.
//
//   file_dialog_scenario DIALOG FOLDER LISTINGS LANGUAGE [PICTURE]
//
// DIALOG: "import", "export" or "csv" (the exchange window's buttons), "sammeln" or
// "uebernahme" (the import tool's window), "toolkit" (a file dialog the toolkit makes by itself,
// as the print dialog's button for its output file does), "print" (the print dialog, whose
// output file field completes what is typed from a listing of the folder, typed into it). The
// dialog starts in FOLDER (the working folder). Prints "listing N" for each listing of the
// folder and one line "listed NAME<TAB>TYPE" for each entry the dialog shows after the first,
// then "closed" once the dialog is closed; PICTURE, when given, receives a picture of the dialog
// after the first listing. Exit code 0 when the dialog closed.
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
#include <QCompleter>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Watches for the file dialog (or the print dialog), counts its listings of the folder and
// closes it with its "Cancel" button after the last one.
class ListingWatch : public QObject {
public:
    ListingWatch(QString folder, int listings, QString picture)
        : m_folder(std::move(folder)), m_listings(listings), m_picture(std::move(picture))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Shown before its event loop delivers any listing.
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QFileDialog *>(watched))
                watch(dialog, dialog->findChild<QFileSystemModel *>());
            else if (auto *print = qobject_cast<QPrintDialog *>(watched))
                watchCompletion(print);
        }
        return false;
    }

private:
    // The output file field lists the folder when its name is typed into it.
    void watchCompletion(QDialog *dialog)
    {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
            auto *model = edit->completer() ? qobject_cast<QFileSystemModel *>(edit->completer()->model()) : nullptr;
            if (!model)
                continue;
            watch(dialog, model);
            QTimer::singleShot(0, edit, [this, edit] {
                edit->setFocus();
                edit->clear();
                QTest::keyClicks(edit, m_folder + QLatin1Char('/'));
            });
            // Completion goes down the path as each folder on the way is listed, as it does for
            // a user who types on.
            QObject::connect(model, &QFileSystemModel::directoryLoaded, edit, [this, edit](const QString &path) {
                if (QDir(path) == QDir(m_folder) || !(m_folder + QLatin1Char('/')).startsWith(path))
                    return;
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClick(edit, '/');
            });
            return;
        }
        std::printf("no completion\n");
        dialog->reject();
    }

    void watch(QDialog *dialog, QFileSystemModel *model)
    {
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
            if (m_seen == 1)
                report(dialog, model);
            if (m_seen == m_listings)
                close(dialog);
        });
    }

    void report(QDialog *dialog, QFileSystemModel *model)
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
    void close(QDialog *dialog)
    {
        QTimer::singleShot(0, dialog, [dialog] {
            auto *box = dialog->findChild<QDialogButtonBox *>();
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
    if (dialog == QLatin1String("print")) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir::current().filePath(QStringLiteral("Pelmora.pdf")));
        QPrintDialog print(&printer);
        print.exec();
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
    // Line by line, so that what a dialog got to before it hung reaches the test.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
    // themselves, so only the toolkit's cases rely on it here.
    if (dialog == QLatin1String("toolkit") || dialog == QLatin1String("print"))
        platform::dialogs::prepareEveryFileDialog(app);
    ListingWatch watch(folder, std::max(1, args[3].toInt()), args.value(5));
    app.installEventFilter(&watch);
    const int rc = run(dialog, args[4].toInt());
    std::printf("closed\n");
    return rc;
}
