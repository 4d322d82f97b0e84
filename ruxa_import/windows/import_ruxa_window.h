#pragma once
// The import tool's one window: the list of files to import, the choice between the Ruxa
// database and Ruxa CSV files, and the buttons that collect files, remove them, run the import
// and close. All decisions are made by ImportRuxaLogic; the window binds its controls to it.
#include "ruxa_import/import_ruxa_logic.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ruxa {

class TfrmImportRuxa : public QWidget, private ImportRuxaView {
    Q_OBJECT
public:
    explicit TfrmImportRuxa(RuxaSourceFactory sourceFactory, QWidget *parent = nullptr);
    ~TfrmImportRuxa() override;

    // The import tool is German only: every language number shows the German texts.
    void setLanguage(int language);

    ImportRuxaLogic &logic() { return m_logic; }

    // Stand-ins for the two file dialogs (tests, scripted runs): when set, they answer instead
    // of the dialog; an empty answer means cancelled.
    std::function<QStringList()> csvFilesAnswer;
    std::function<QString()> targetFileAnswer;

    QListWidget *boxDateien = nullptr;
    QGroupBox *grpDateien = nullptr;
    QRadioButton *grpDateienItems[2] = {nullptr, nullptr};
    QGroupBox *grpCSVDateien = nullptr;
    QPushButton *btnSammeln = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnUebernahme = nullptr;
    QPushButton *btnSchliessen = nullptr;
    QCheckBox *chkTipps = nullptr;
    QLabel *labRecords = nullptr;
    QProgressBar *barLine = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void chkTippsClick();
    void applyToolTips();
    QWidget *widgetOf(Control control) const;

    // ImportRuxaView
    void setControlEnabled(Control control, bool enabled) override;
    bool isControlEnabled(Control control) const override;
    void clearList() override;
    void addListEntry(const QString &text) override;
    void removeListEntry(int index) override;
    int listCount() const override;
    QList<int> selectedEntries() const override;
    void clearSelection() override;
    void setRecordsText(const QString &text) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int position) override;
    QStringList askCsvFiles() override;
    QString askTargetFile() override;
    void showMessage(const QString &text) override;
    void setBusy(bool busy) override;
    void processEvents() override;

    ImportRuxaLogic m_logic;
    bool m_busy = false;
};

} // namespace ruxa
