#pragma once
// The exchange window: imports an exchange database file into the measurement database and
// exports the record list as an exchange file, a CSV file or a worksheet. A modal dialog without
// close box; the work itself is done by ExchangeTransfer, this window binds its controls to it.
#include "workspace/exchange/exchange_transfer.h"
#include "workspace/exports/export_rows.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QFileDialog;

namespace platform::db {
class DataSet;
}
namespace platform::excel {
class ExcelExport;
}

namespace workspace {

struct AppState;
class ExchangeHost;

// What a file dialog is asked for; the answer is the chosen path, or empty for a cancel.
struct FileDialogRequest {
    bool save = false; // save dialog (asks before overwriting) or open dialog (file must exist)
    QString title;
    QString filter; // "Name(*.abs)|*.abs", several types as "A(*.a)|*.a|B(*.b)|*.b", the first proposed
    QString defaultSuffix;
    QString proposedName;
};
// The chosen path (empty for a cancel) and the position of the chosen file type in the filter.
struct FileDialogAnswer {
    FileDialogAnswer(QString chosen = {}, int type = 0) : path(std::move(chosen)), filterIndex(type) {}
    QString path;
    int filterIndex = 0;
};
using FileDialogSeam = std::function<FileDialogAnswer(QWidget *parent, const FileDialogRequest &request)>;

// The program's file dialog: the toolkit's own dialog (not the desktop's), so that its texts and
// its overwrite question come in the interface language. Choosing another file type changes the
// suffix that a typed name gets and that of the proposed name.
FileDialogAnswer showFileDialog(QWidget *parent, const FileDialogRequest &request);

class TfrmImExport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImExport(AppState &app, QWidget *parent = nullptr);
    ~TfrmImExport() override;
    void setLanguage(int language);
    int language() const { return m_language; }

    // The main window and its list; without a host the export buttons stay disabled.
    void setHost(ExchangeHost *host) { m_transfer.setHost(host); }
    // Replaces the file dialogs (tests answer with a path or a cancel).
    void setFileDialogs(FileDialogSeam seam) { m_dialogs = std::move(seam); }
    // Replaces the spreadsheet layer of the Excel export (tests give one that cannot connect).
    void setExcelExport(std::unique_ptr<platform::excel::ExcelExport> excel);

    // The main window's "Im-/Export": shows the window modally, then gives the focus to the list.
    void btnImExportClick(QWidget *loggerGrid);

    void FormCreate();
    void btnABSImportClick();
    void btnABSExportClick();
    void btnCloseClick();
    // Exports of the list: the CSV file with the curves, and the worksheet without them (through
    // the spreadsheet layer when it connects, else the program's own worksheet writer).
    void btnXLSExportClick();
    void btnCSVExportClick();
    void EnableButtons(bool enable);

    // Help file by interface language, help context of the window.
    QString helpFile() const;
    static constexpr int kHelpContext = 2000;

    ExchangeTransfer &transfer() { return m_transfer; }
    QPushButton *btnABSImport() const { return m_btnABSImport; }
    QPushButton *btnABSExport() const { return m_btnABSExport; }
    QPushButton *btnXLSExport() const { return m_btnXLSExport; }
    QPushButton *btnCSVExport() const { return m_btnCSVExport; }
    QPushButton *btnClose() const { return m_btnClose; }
    QLabel *labRecords() const { return m_labRecords; }
    QProgressBar *barTabelle() const { return m_barTabelle; }
    bool busy() const { return m_busy; }
    // Escape and close requests are ignored while a batch runs.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void applyHints();
    void showDisplay();
    void report(const ExchangeOutcome &outcome);
    FileDialogAnswer askFile(const FileDialogRequest &request);
    using ExportWork = std::function<void(platform::db::DataSet &list, const ExportProgress &progress)>;
    // Runs one export of the list with the window and the list set up for a batch, restores both
    // however it ends (`release` closes what the export opened) and then reports a failure once.
    void runExport(const QString &path, const ExportWork &work, const std::function<void()> &release = {});
    DisplayContext exportContext() const;

    AppState &m_app;
    ExchangeTransfer m_transfer;
    FileDialogSeam m_dialogs;
    std::unique_ptr<platform::excel::ExcelExport> m_excel;
    int m_language = 1;
    bool m_busy = false;
    QPushButton *m_btnABSImport;
    QLabel *m_labRecords;
    QProgressBar *m_barTabelle;
    QPushButton *m_btnABSExport;
    QPushButton *m_btnXLSExport;
    QPushButton *m_btnCSVExport;
    QPushButton *m_btnClose;
};

} // namespace workspace
