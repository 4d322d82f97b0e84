#include "workspace/windows/im_export_window.h"

#include "workspace/frame/help_files.h"

#include "platform/db/data_set.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/message.h"
#include "platform/excel/excel_export.h"
#include "workspace/app/app_state.h"
#include "workspace/exchange/exchange_host.h"
#include "workspace/exchange/exchange_texts.h"
#include "workspace/exports/csv_export.h"
#include "workspace/exports/export_file.h"
#include "workspace/exports/export_texts.h"
#include "workspace/exports/workbook_export.h"
#include "workspace/exports/xls_export.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace workspace {

namespace {
constexpr int kLeft = 15;
constexpr int kWidth = 93;
constexpr int kClientHeight = 258;

// Marks the window busy for the length of a batch, errors included.
class BusyScope {
public:
    explicit BusyScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }

private:
    bool &m_flag;
};

// Runs a step of the clean-up even when an earlier one failed; keeps the first failure.
template <typename F>
void cleanUp(QString &error, F step)
{
    try {
        step();
    } catch (const std::exception &e) {
        if (error.isEmpty())
            error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
    }
}

// Closing a layer has nothing left to report when nothing else was done.
template <typename F>
void cleanUpQuietly(F step)
{
    try {
        step();
    } catch (...) {
    }
}

// The hourglass while the workbook is written; the program lets no messages through then.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString withSuffix(const QString &path, const QString &suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

// "xlsx" of a filter "Excel >= 2007 (*.xlsx)"; empty for a filter without one plain pattern.
QString filterSuffix(const QString &nameFilter)
{
    const qsizetype open = nameFilter.lastIndexOf(QStringLiteral("(*."));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open + 3)
        return {};
    const QString suffix = nameFilter.mid(open + 3, close - open - 3);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char(' ')) ? QString() : suffix;
}
} // namespace

FileDialogAnswer showFileDialog(QWidget *parent, const FileDialogRequest &r)
{
    QFileDialog dia(parent, r.title);
    platform::dialogs::prepareFileDialog(dia);
    dia.setObjectName(r.save ? QStringLiteral("diaExport") : QStringLiteral("diaImport"));
    const QStringList filters = qtFileFilters(r.filter);
    dia.setNameFilters(filters);
    dia.selectNameFilter(filters.constFirst());
    dia.setDefaultSuffix(r.defaultSuffix);
    if (r.save) {
        dia.setAcceptMode(QFileDialog::AcceptSave);
        dia.setFileMode(QFileDialog::AnyFile); // the dialog asks before overwriting
    } else {
        dia.setAcceptMode(QFileDialog::AcceptOpen);
        dia.setFileMode(QFileDialog::ExistingFile);
        dia.setOption(QFileDialog::ReadOnly, false);
    }
    dia.selectFile(r.proposedName);
    // Another file type: typed names get its suffix, and a name with the suffix of one of the
    // offered types takes the new one.
    QObject::connect(&dia, &QFileDialog::filterSelected, &dia, [&dia, filters](const QString &chosen) {
        const QString suffix = filterSuffix(chosen);
        if (suffix.isEmpty())
            return;
        dia.setDefaultSuffix(suffix);
        if (dia.acceptMode() != QFileDialog::AcceptSave)
            return;
        auto *edit = dia.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        const QString typed = edit->text();
        for (const QString &f : filters) {
            const QString old = filterSuffix(f);
            if (!old.isEmpty() && typed.endsWith(QLatin1Char('.') + old, Qt::CaseInsensitive)) {
                edit->setText(typed.left(typed.size() - old.size()) + suffix);
                break;
            }
        }
    });
    if (dia.exec() != QDialog::Accepted || dia.selectedFiles().isEmpty())
        return {};
    return {dia.selectedFiles().constFirst(), std::max<int>(0, int(filters.indexOf(dia.selectedNameFilter())))};
}

TfrmImExport::TfrmImExport(AppState &app, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_app(app)
    , m_transfer(app, nullptr)
    , m_excel(platform::excel::makeExcelExport())
    , m_btnABSImport(new QPushButton(this))
    , m_labRecords(new QLabel(this))
    , m_barTabelle(new QProgressBar(this))
    , m_btnABSExport(new QPushButton(this))
    , m_btnXLSExport(new QPushButton(this))
    , m_btnCSVExport(new QPushButton(this))
    , m_btnClose(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmImExport"));
    setModal(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_btnABSImport->setObjectName(QStringLiteral("btnABSImport"));
    m_labRecords->setObjectName(QStringLiteral("labRecords"));
    m_barTabelle->setObjectName(QStringLiteral("barTabelle"));
    m_btnABSExport->setObjectName(QStringLiteral("btnABSExport"));
    m_btnXLSExport->setObjectName(QStringLiteral("btnXLSExport"));
    m_btnCSVExport->setObjectName(QStringLiteral("btnCSVExport"));
    m_btnClose->setObjectName(QStringLiteral("btnClose"));

    // Top to bottom, all at the same left edge and width.
    m_btnABSImport->setGeometry(kLeft, 16, kWidth, 25);
    m_labRecords->setGeometry(kLeft, 48, kWidth, 16);
    m_barTabelle->setGeometry(kLeft, 70, kWidth, 16);
    m_btnABSExport->setGeometry(kLeft, 96, kWidth, 25);
    m_btnXLSExport->setGeometry(kLeft, 130, kWidth, 25);
    m_btnCSVExport->setGeometry(kLeft, 164, kWidth, 25);
    m_btnClose->setGeometry(kLeft, 217, kWidth, 25);

    QFont bold = font();
    bold.setBold(true);
    m_labRecords->setFont(bold);
    m_labRecords->setAlignment(Qt::AlignCenter);
    m_labRecords->setText(kLabRecordsIdle);
    m_labRecords->hide();
    m_barTabelle->setRange(0, 100);
    m_barTabelle->setValue(0);
    m_barTabelle->setTextVisible(false);

    connect(m_btnABSImport, &QPushButton::clicked, this, &TfrmImExport::btnABSImportClick);
    connect(m_btnABSExport, &QPushButton::clicked, this, &TfrmImExport::btnABSExportClick);
    connect(m_btnXLSExport, &QPushButton::clicked, this, &TfrmImExport::btnXLSExportClick);
    connect(m_btnCSVExport, &QPushButton::clicked, this, &TfrmImExport::btnCSVExportClick);
    connect(m_btnClose, &QPushButton::clicked, this, &TfrmImExport::btnCloseClick);

    m_transfer.enableButtons = [this](bool enable) { EnableButtons(enable); };
    m_transfer.displayChanged = [this] {
        showDisplay();
        if (m_busy)
            QCoreApplication::processEvents();
    };
    m_dialogs = showFileDialog;
    FormCreate();
    setLanguage(1);
}

TfrmImExport::~TfrmImExport() = default;

void TfrmImExport::setExcelExport(std::unique_ptr<platform::excel::ExcelExport> excel)
{
    m_excel = std::move(excel);
}

void TfrmImExport::FormCreate()
{
    // The exchange database's password and method are set by ExchangeTransfer once; the client
    // width follows the buttons' left edge and width.
    setFixedSize(kLeft * 2 + kWidth, kClientHeight);
}

void TfrmImExport::setLanguage(int language)
{
    m_language = (language == 2 || language == 3) ? language : 1;
    setWindowTitle(exchangeText(ExchangeText::Caption, m_language));
    m_btnABSImport->setText(exchangeText(ExchangeText::btnABSImport, m_language));
    m_btnABSExport->setText(exchangeText(ExchangeText::btnABSExport, m_language));
    m_btnXLSExport->setText(exchangeText(ExchangeText::btnXLSExport, m_language));
    m_btnCSVExport->setText(exchangeText(ExchangeText::btnCSVExport, m_language));
    m_btnClose->setText(exchangeText(ExchangeText::btnClose, m_language));
    applyHints();
}

void TfrmImExport::applyHints()
{
    const bool on = m_app.settings.IniOption.ToolTips;
    auto hint = [&](QWidget *w, ExchangeText id) { w->setToolTip(on ? exchangeText(id, m_language) : QString()); };
    hint(m_btnABSImport, ExchangeText::hintABSImport);
    hint(m_btnABSExport, ExchangeText::hintABSExport);
    hint(m_btnXLSExport, ExchangeText::hintXLSExport);
    hint(m_btnCSVExport, ExchangeText::hintCSVExport);
    hint(m_labRecords, ExchangeText::hintLabRecords);
}

QString TfrmImExport::helpFile() const
{
    return helpFileForLanguage(m_language);
}

void TfrmImExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmImExport::FormShow()
{
    applyHints();
    m_transfer.labRecordsVisible = false;
    m_labRecords->hide();
    EnableButtons(true);
}

void TfrmImExport::EnableButtons(bool enable)
{
    int count = 0;
    if (ExchangeHost *host = m_transfer.host()) {
        try {
            count = host->QueryLogger().recordCount();
        } catch (...) {
            count = 0;
        }
    }
    const bool exports = ExchangeTransfer::exportButtonsEnabled(enable, count);
    m_btnABSImport->setEnabled(enable);
    m_btnClose->setEnabled(enable);
    m_btnABSExport->setEnabled(exports);
    m_btnXLSExport->setEnabled(exports);
    m_btnCSVExport->setEnabled(exports);
    if (enable) {
        m_btnClose->setFocus();
    } else {
        m_transfer.labRecords = kLabRecordsIdle;
        m_labRecords->setText(kLabRecordsIdle);
    }
    repaint();
}

void TfrmImExport::showDisplay()
{
    m_labRecords->setText(m_transfer.labRecords);
    m_labRecords->setVisible(m_transfer.labRecordsVisible);
    m_barTabelle->setValue(m_transfer.barTabelle);
}

FileDialogAnswer TfrmImExport::askFile(const FileDialogRequest &request)
{
    return m_dialogs ? m_dialogs(this, request) : FileDialogAnswer();
}

void TfrmImExport::report(const ExchangeOutcome &outcome)
{
    if (outcome.message.isEmpty())
        return;
    platform::dialogs::showMessage(this, exchangeText(ExchangeText::Caption, m_language), outcome.message,
                                   outcome.isError ? platform::dialogs::MessageKind::Warning
                                                   : platform::dialogs::MessageKind::Information);
}

void TfrmImExport::btnABSImportClick()
{
    if (m_busy)
        return;
    FileDialogRequest r;
    r.save = false;
    r.title = exchangeText(ExchangeText::IDS_4, m_language);
    r.filter = exchangeText(ExchangeText::IDS_3, m_language);
    r.defaultSuffix = QStringLiteral("abs");
    r.proposedName = kExchangeDefaultFileName;
    const QString path = askFile(r).path;
    if (path.isEmpty())
        return;
    ExchangeOutcome outcome;
    try {
        BusyScope busy(m_busy);
        outcome = m_transfer.importFile(path, m_language);
    } catch (const std::exception &e) {
        // The exchange restores the window itself; nothing may leave the click unreported.
        outcome.message = QString::fromLocal8Bit(e.what());
        outcome.isError = true;
    }
    showDisplay();
    report(outcome);
}

void TfrmImExport::btnABSExportClick()
{
    if (m_busy)
        return;
    FileDialogRequest r;
    r.save = true;
    r.title = exchangeText(ExchangeText::IDS_21, m_language);
    r.filter = exchangeText(ExchangeText::IDS_3, m_language);
    r.defaultSuffix = QStringLiteral("abs");
    r.proposedName = kExchangeDefaultFileName;
    QString path = askFile(r).path;
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".abs");
    ExchangeOutcome outcome;
    try {
        BusyScope busy(m_busy);
        outcome = m_transfer.exportList(path, m_language);
    } catch (const std::exception &e) {
        // The exchange restores the window itself; nothing may leave the click unreported.
        outcome.message = QString::fromLocal8Bit(e.what());
        outcome.isError = true;
    }
    showDisplay();
    report(outcome);
}

DisplayContext TfrmImExport::exportContext() const
{
    DisplayContext context;
    context.units = &m_app.sensorUnits;
    context.locale = QLocale::system();
    return context;
}

void TfrmImExport::runExport(const QString &path, const ExportWork &work, const std::function<void()> &release)
{
    ExchangeHost *host = m_transfer.host();
    if (!host || m_transfer.isLiveDatabase(path)) {
        // The measurement database itself is never replaced by an export.
        if (release)
            cleanUpQuietly(release);
        if (host)
            platform::dialogs::showMessage(this, exchangeText(ExchangeText::Caption, m_language),
                                           exchangeText(ExchangeText::LiveDatabaseRefused, m_language).arg(path),
                                           platform::dialogs::MessageKind::Warning);
        return;
    }
    QString error;
    {
        BusyScope busy(m_busy);
        m_transfer.labRecordsVisible = false;
        m_labRecords->hide();
        EnableButtons(false);
        cleanUp(error, [host] { host->repaintMainWindow(); });
        m_app.UpdatesEnabled = false;
        cleanUp(error, [host] { host->detachListControls(); });

        ExportProgress progress;
        progress.start = [this](int maximum) {
            m_barTabelle->setRange(0, std::max(maximum, 1));
            m_barTabelle->setValue(0);
        };
        progress.step = [this] {
            m_barTabelle->setValue(m_barTabelle->value() + 1);
            QCoreApplication::processEvents();
        };
        progress.finish = [this] { m_barTabelle->setValue(0); };
        if (error.isEmpty()) {
            try {
                work(host->QueryLogger(), progress);
            } catch (const ExportRowLimitError &e) {
                error = exportText(ExportText::RowLimit, m_language).arg(e.rows()).arg(e.limit());
            } catch (const ExportWriteError &e) {
                error = exchangeText(ExchangeText::ExportFailed, m_language).arg(path, e.reason());
            } catch (const platform::excel::ExcelTextTooLong &) {
                error = exportText(ExportText::TextTooLong, m_language).arg(path);
            } catch (const platform::excel::ExcelError &e) {
                error = exchangeText(ExchangeText::ExportFailed, m_language).arg(path, e.message());
            } catch (const std::range_error &) {
                error = exportText(ExportText::TextTooLong, m_language).arg(path);
            } catch (const std::exception &e) {
                error = exchangeText(ExchangeText::ExportFailed, m_language).arg(path, QString::fromLocal8Bit(e.what()));
            }
        }

        // However the export ended: the spreadsheet layer is closed, the list follows its grid
        // again, back on its first row, and the window is usable.
        if (release)
            cleanUp(error, release);
        m_transfer.barTabelle = 0;
        m_barTabelle->setRange(0, 100);
        m_barTabelle->setValue(0);
        cleanUp(error, [host] { host->attachListControls(); });
        cleanUp(error, [host] {
            platform::db::DataSet &list = host->QueryLogger();
            if (list.isOpen())
                list.first();
        });
        m_app.UpdatesEnabled = true;
        cleanUp(error, [this] { EnableButtons(true); });
    }
    if (!error.isEmpty())
        platform::dialogs::showMessage(this, exchangeText(ExchangeText::Caption, m_language), error,
                                       platform::dialogs::MessageKind::Warning);
}

void TfrmImExport::btnCSVExportClick()
{
    if (m_busy)
        return;
    FileDialogRequest r;
    r.save = true;
    r.title = exportText(ExportText::IDS_17, m_language);
    r.filter = exportText(ExportText::IDS_16, m_language);
    r.defaultSuffix = QStringLiteral("csv");
    r.proposedName = kCsvDefaultFileName;
    const QString chosen = askFile(r).path;
    if (chosen.isEmpty())
        return;
    const QString path = withSuffix(chosen, r.defaultSuffix);
    const DisplayContext context = exportContext();
    runExport(path, [&](platform::db::DataSet &list, const ExportProgress &progress) {
        ExportCsvFile(list, path, 12, context, progress);
    });
}

void TfrmImExport::btnXLSExportClick()
{
    if (m_busy || !m_excel)
        return;
    // The spreadsheet layer is asked first; a layer that cannot connect reads as version 0.
    int version = 0;
    try {
        m_excel->connect();
        version = m_excel->version();
    } catch (const std::exception &) {
        version = 0;
    }
    const ExcelRoute offered = excelRoute(version);
    platform::excel::ExcelExport *excel = m_excel.get();
    const auto disconnect = [excel] { excel->disconnect(); };

    // With the workbook writer both file types are offered, the workbook first; ".xls" is then
    // the program's own worksheet writer.
    FileDialogRequest r;
    r.save = true;
    r.title = exportText(ExportText::IDS_7, m_language);
    r.filter = excelDialogFilter(offered, m_language);
    if (offered == ExcelRoute::OpenXml) {
        r.defaultSuffix = QStringLiteral("xlsx");
        r.proposedName = kXlsxDefaultFileName;
    } else {
        r.defaultSuffix = QStringLiteral("xls");
        r.proposedName = kXlsDefaultFileName;
    }
    const FileDialogAnswer answer = askFile(r);
    if (answer.path.isEmpty()) {
        // The connection made for the version is closed again.
        cleanUpQuietly(disconnect);
        return;
    }
    const ExcelFileChoice choice = chooseExcelFile(offered, answer.path, answer.filterIndex);
    const QString path = choice.path;
    const ExcelRoute route = choice.route;
    const DisplayContext context = exportContext();
    runExport(path, [&](platform::db::DataSet &list, const ExportProgress &progress) {
        if (route == ExcelRoute::OwnWriter) {
            ExportXlsFile(list, path, 11, context, progress);
            return;
        }
        if (list.recordCount() > platform::excel::kMaxWorkbookRows)
            throw ExportRowLimitError(list.recordCount(), platform::excel::kMaxWorkbookRows);
        const WaitCursor wait;
        excel->exportTable(workbookTable(list, 11, context));
        excel->saveAs(path, route == ExcelRoute::OpenXml ? platform::excel::kFormatOpenXml
                                                         : platform::excel::kFormatExcel97);
    }, disconnect);
}

void TfrmImExport::btnCloseClick()
{
    if (!m_busy)
        accept();
}

void TfrmImExport::btnImExportClick(QWidget *loggerGrid)
{
    exec();
    if (loggerGrid)
        loggerGrid->setFocus();
}

void TfrmImExport::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrmImExport::keyPressEvent(QKeyEvent *event)
{
    if (m_busy && event->key() == Qt::Key_Escape)
        return; // a running batch cannot be left
    QDialog::keyPressEvent(event);
}

void TfrmImExport::reject()
{
    if (!m_busy)
        QDialog::reject();
}

} // namespace workspace
