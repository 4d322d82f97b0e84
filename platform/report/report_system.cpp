#include "platform/report/report_system.h"

#include "platform/core/file_layer.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"
#include "platform/report/printer_choice.h"
#include "platform/report/report_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace platform::report {

EngineTexts engineTexts(int language)
{
    switch (language) {
    case 2:
        return {QStringLiteral("Display options"), QStringLiteral("Report status"), QStringLiteral("Report preview"),
                QStringLiteral("Copies:"), QStringLiteral("Collate"), QStringLiteral("Output to:"),
                QStringLiteral("Preview"), QStringLiteral("Printer"), QStringLiteral("OK"), QStringLiteral("Cancel")};
    case 3:
        return {QStringLiteral("Optiuni de redare"), QStringLiteral("Statut raport"),
                QStringLiteral("Previzionare raport"), QStringLiteral("Copii:"), QStringLiteral("Colationare"),
                QStringLiteral("Iesire spre:"), QStringLiteral("Previzionare"), QStringLiteral("Imprimanta"),
                QStringLiteral("OK"), QStringLiteral("Anulare")};
    default:
        return {QStringLiteral("Ausgabe-Optionen"), QStringLiteral("Report Status"), QStringLiteral("Report-Vorschau"),
                QStringLiteral("Kopien:"), QStringLiteral("Sortieren"), QStringLiteral("Ausgabe auf:"),
                QStringLiteral("Vorschau"), QStringLiteral("Drucker"), QStringLiteral("OK"), QStringLiteral("Abbrechen")};
    }
}

// ---- setup dialog ---------------------------------------------------------------------------

ReportSetupDialog::ReportSetupDialog(QWidget *parent)
    : QDialog(parent)
    , m_copiesLabel(new QLabel(this))
    , m_copies(new QSpinBox(this))
    , m_collate(new QCheckBox(this))
    , m_destLabel(new QLabel(this))
    , m_preview(new QRadioButton(this))
    , m_printer(new QRadioButton(this))
    , m_ok(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("ReportSetupDialog"));
    setModal(true);
    m_copies->setObjectName(QStringLiteral("spinCopies"));
    m_copies->setRange(1, 999);
    m_collate->setObjectName(QStringLiteral("chkCollate"));
    m_preview->setObjectName(QStringLiteral("rbPreview"));
    m_printer->setObjectName(QStringLiteral("rbPrinter"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_ok->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(m_copiesLabel, m_copies);
    form->addRow(QString(), m_collate);
    auto *dest = new QVBoxLayout;
    dest->addWidget(m_printer);
    dest->addWidget(m_preview);
    form->addRow(m_destLabel, dest);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setLanguage(1);
}

void ReportSetupDialog::setLanguage(int language)
{
    const EngineTexts t = engineTexts(language);
    setWindowTitle(t.setupTitle);
    m_copiesLabel->setText(t.copies);
    m_collate->setText(t.collate);
    m_destLabel->setText(t.destination);
    m_preview->setText(t.preview);
    m_printer->setText(t.printer);
    m_ok->setText(t.ok);
    m_cancel->setText(t.cancel);
}

void ReportSetupDialog::setOptions(const OutputOptions &o)
{
    m_copies->setValue(o.copies);
    m_collate->setChecked(o.collate);
    (o.destination == Destination::Preview ? m_preview : m_printer)->setChecked(true);
}

OutputOptions ReportSetupDialog::options() const
{
    return {m_copies->value(), m_collate->isChecked(),
            m_preview->isChecked() ? Destination::Preview : Destination::Printer};
}

// ---- status window --------------------------------------------------------------------------

ReportStatusWindow::ReportStatusWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("ReportStatus"));
    m_label->setObjectName(QStringLiteral("labStatus"));
    m_label->setMinimumWidth(240);
    auto *l = new QVBoxLayout(this);
    l->addWidget(m_label);
    setLanguage(1);
}

void ReportStatusWindow::setLanguage(int language)
{
    setWindowTitle(engineTexts(language).statusTitle);
}

void ReportStatusWindow::showStatus(const QString &text)
{
    m_label->setText(text);
    if (isVisible())
        m_label->repaint();
}

QString ReportStatusWindow::statusText() const
{
    return m_label->text();
}

// ---- report system --------------------------------------------------------------------------

ReportSystem::ReportSystem()
{
    installedPrinters = [] { return QPrinterInfo::availablePrinterNames(); };
    m_printer = QPrinterInfo::defaultPrinterName();
}

void ReportSystem::selectPrinter(const QString &name)
{
    if (const auto chosen = choosePrinter(installedPrinters(), name, m_printer))
        m_printer = *chosen;
}

namespace {

void setUpPrinter(QPrinter &printer, const Page &page, const OutputOptions &o)
{
    printer.setDocName(QStringLiteral("Pelmora-Report"));
    printer.setFullPage(true);
    const double w = std::min(page.width, page.height) * 10.0, h = std::max(page.width, page.height) * 10.0;
    printer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(page.width >= page.height ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setCopyCount(std::max(1, o.copies));
    printer.setCollateCopies(o.collate);
}

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void ReportSystem::renderTo(QPrinter &printer, const Page &page, const QString &file, const QString &statusPattern,
                            ReportStatusWindow *status)
{
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(ReportError::Kind::PrinterFailed, target);
    const double pxPerCm = printer.resolution() / 2.54;
    ReportRenderer renderer(page, m_conn, file, m_locale);
    try {
        m_pages = renderer.render(painter, pxPerCm, [&](int n) {
            if (n > 1 && !printer.newPage())
                throw ReportError(ReportError::Kind::PrinterFailed, target);
            const QString text = QString(statusPattern).replace(QStringLiteral("%p"), QString::number(n));
            m_statusLog << text;
            if (status)
                status->showStatus(text);
        });
    } catch (...) {
        painter.end();
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw ReportError(ReportError::Kind::PrinterFailed, target);
}

// The preview's print dialog can print into a file the user names. Drawn by the printer, the
// file would be opened by that name, through any link at it or on the way to it; so the pages
// are drawn into a private folder beside it and renamed over the name once complete, as every
// file the program writes for a user. The preview itself draws into pictures, not a file.
bool ReportSystem::printsToFile(QPrinter &printer)
{
    const QPaintEngine *engine = printer.paintEngine();
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() && engine
           && engine->type() != QPaintEngine::Picture;
}

void ReportSystem::renderToChosenFile(QPrinter &printer, const Page &page, const QString &file,
                                      ReportStatusWindow *status)
{
    const QString chosen = printer.outputFileName();
    const QFileInfo info(chosen);
    std::unique_ptr<platform::PrivateFolder> folder;
    try {
        folder = std::make_unique<platform::PrivateFolder>(info.absolutePath(), info.fileName());
    } catch (const platform::FileError &e) {
        throw ReportError(ReportError::Kind::PrinterFailed, chosen, {}, e.reason());
    }
    printer.setOutputFileName(folder->filePath(info.fileName()));
    try {
        renderTo(printer, page, file, QStringLiteral("Printing page %p"), status);
        printer.setOutputFileName(chosen);
        folder->moveOut(info.fileName(), info.absoluteFilePath());
    } catch (const platform::FileError &e) {
        printer.setOutputFileName(chosen);
        throw ReportError(ReportError::Kind::PrinterFailed, chosen, {}, e.reason());
    } catch (const ReportError &e) {
        printer.setOutputFileName(chosen);
        throw ReportError(e.kind(), chosen, e.name(), e.detail());
    }
}

bool ReportSystem::execute(ReportProject &project, const QString &reportName)
{
    m_pages = 0;
    m_statusLog.clear();
    const QString file = project.projectFile();
    Report *report = project.findReport(reportName);
    if (!report)
        throw ReportError(ReportError::Kind::NameMissing, file, reportName);
    if (report->pages.isEmpty())
        throw ReportError(ReportError::Kind::NameMissing, file, reportName + QStringLiteral(".MainPage"));
    const Page &page = report->pages.first();

    OutputOptions options = m_defaults;
    if (m_allowSetup) {
        std::optional<OutputOptions> chosen;
        if (setupHook) {
            chosen = setupHook(options);
        } else {
            ReportSetupDialog dlg(m_parent);
            dlg.setLanguage(m_language);
            dlg.setOptions(options);
            if (dlg.exec() == QDialog::Accepted)
                chosen = dlg.options();
        }
        if (!chosen)
            return false; // cancelled: nothing printed, nothing said
        options = *chosen;
    }

    QPrinter printer(QPrinter::HighResolution);
    if (!m_pdf.isEmpty() && options.destination == Destination::Printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
    } else if (options.destination == Destination::Printer) {
        if (installedPrinters().isEmpty())
            throw ReportError(ReportError::Kind::NoPrinter, QString());
        if (!m_printer.isEmpty())
            printer.setPrinterName(m_printer);
    }
    setUpPrinter(printer, page, options);

    std::unique_ptr<ReportStatusWindow> status;
    if (haveWidgets()) {
        status = std::make_unique<ReportStatusWindow>(m_parent);
        status->setLanguage(m_language);
    }

    if (options.destination == Destination::Preview) {
        if (!haveWidgets())
            return false;
        QPrintPreviewDialog preview(&printer, m_parent);
        preview.setWindowTitle(engineTexts(m_language).previewTitle);
        std::exception_ptr failure;
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *p) {
            if (failure)
                return;
            try {
                status->show();
                if (printsToFile(*p))
                    renderToChosenFile(*p, page, file, status.get());
                else
                    renderTo(*p, page, file, QStringLiteral("Generating page %p"), status.get());
                status->hide();
            } catch (...) {
                status->hide();
                failure = std::current_exception();
                QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
            }
        });
        if (auto *w = preview.findChild<QPrintPreviewWidget *>()) {
            w->setZoomMode(QPrintPreviewWidget::CustomZoom);
            w->setZoomFactor(0.5);
        }
        if (previewHook)
            QMetaObject::invokeMethod(&preview, [&] { previewHook(preview); }, Qt::QueuedConnection);
        preview.exec();
        if (failure)
            std::rethrow_exception(failure);
        return true;
    }

    if (status)
        status->show();
    try {
        renderTo(printer, page, file, QStringLiteral("Printing page %p"), status.get());
    } catch (...) {
        // A half-written PDF is no result.
        if (!m_pdf.isEmpty())
            platform::removeFile(m_pdf);
        throw;
    }
    return true;
}

} // namespace platform::report
