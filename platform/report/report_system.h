#pragma once
// Runs a report of a project: printer choice by name, the setup dialog "Ausgabe-Optionen"
// (copies, collation, preview or printer), a status window while pages are produced, and
// output to the printer, to a modal preview or (for tests and scripted runs) to a PDF file.
// Output is landscape at 100 %, job title "Pelmora-Report".
#include "platform/report/report_project.h"
#include "platform/report/report_renderer.h"

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace platform::report {

enum class Destination { Printer, Preview };

// What the setup dialog chose.
struct OutputOptions {
    int copies = 1;
    bool collate = true;
    Destination destination = Destination::Printer;
};

// Window texts of the engine in the three interface languages (1 German, 2 English,
// 3 Romanian; anything else German).
struct EngineTexts {
    QString setupTitle, statusTitle, previewTitle;
    QString copies, collate, destination, preview, printer, ok, cancel;
};
EngineTexts engineTexts(int language);

// The setup dialog before output.
class ReportSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportSetupDialog(QWidget *parent = nullptr);
    void setLanguage(int language);
    void setOptions(const OutputOptions &options);
    OutputOptions options() const;

private:
    QLabel *m_copiesLabel;
    QSpinBox *m_copies;
    QCheckBox *m_collate;
    QLabel *m_destLabel;
    QRadioButton *m_preview;
    QRadioButton *m_printer;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// The status window shown while pages are produced.
class ReportStatusWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportStatusWindow(QWidget *parent = nullptr);
    void setLanguage(int language);
    void showStatus(const QString &text);
    QString statusText() const;

private:
    QLabel *m_label;
};

class ReportSystem {
public:
    ReportSystem();

    // Language of the engine's windows.
    void setLanguage(int language) { m_language = language; }
    int language() const { return m_language; }
    void setLocale(const QLocale &locale) { m_locale = locale; }
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    // The names of the installed printers; QPrinterInfo's list unless a test replaces it.
    std::function<QStringList()> installedPrinters;
    // Selects a printer by name (choosePrinter); no match keeps the current selection.
    void selectPrinter(const QString &name);
    const QString &selectedPrinter() const { return m_printer; }

    // Whether the setup dialog is shown before output.
    void setAllowSetup(bool allow) { m_allowSetup = allow; }
    bool allowSetup() const { return m_allowSetup; }
    // Output without the dialog, and the dialog's first choices.
    void setDefaultOptions(const OutputOptions &options) { m_defaults = options; }
    // Sends output to this PDF file instead of a printer (empty: the printer again).
    void setPdfOutput(const QString &path) { m_pdf = path; }
    const QString &pdfOutput() const { return m_pdf; }
    // Replaces the setup dialog (tests): returns the options, or nothing for cancel.
    std::function<std::optional<OutputOptions>(const OutputOptions &)> setupHook;
    // Called with the preview dialog before it runs (tests close it from here).
    std::function<void(QDialog &preview)> previewHook;

    Connections &connections() { return m_conn; }

    // Runs the report by name. False when the setup dialog was cancelled (nothing printed);
    // ReportError for a missing report, page, connection or column and for printer failures.
    bool execute(ReportProject &project, const QString &reportName);
    // Pages produced by the last run.
    int pageCount() const { return m_pages; }
    // Status texts shown by the last run, in order.
    const QStringList &statusLog() const { return m_statusLog; }

private:
    void renderTo(QPrinter &printer, const Page &page, const QString &file, const QString &statusPattern,
                  ReportStatusWindow *status);
    static bool printsToFile(QPrinter &printer);
    void renderToChosenFile(QPrinter &printer, const Page &page, const QString &file, ReportStatusWindow *status);

    int m_language = 1;
    QLocale m_locale = QLocale::system();
    QWidget *m_parent = nullptr;
    QString m_printer;
    bool m_allowSetup = false;
    OutputOptions m_defaults;
    QString m_pdf;
    Connections m_conn;
    int m_pages = 0;
    QStringList m_statusLog;
};

} // namespace platform::report
