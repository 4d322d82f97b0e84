#include "ruxa_import/windows/import_ruxa_window.h"

#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/message.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace ruxa {

namespace {

// Texts of the window; the tool has no other language.
struct Texts {
    QString caption = kWindowTitle;
    QString btnUebernahme = QStringLiteral("Übernehmen");
    QString btnUebernahmeHint = QStringLiteral("Daten in Pelmora-Importdatei übernehmen");
    QString boxDateienHint = QStringLiteral("Liste der Import-Dateien");
    QString btnSchliessen = QStringLiteral("Schließen");
    QString btnSchliessenHint = QStringLiteral("Programm beenden");
    QString barLineHint = QStringLiteral("Übernahme-Verlauf pro Datei");
    QString chkTipps = QStringLiteral("Tipps anzeigen");
    QString grpDateien = QStringLiteral("Datei-Typ");
    QString grpDateienItem0 = QStringLiteral("ruxa-Datenbank");
    QString grpDateienItem1 = QStringLiteral("ruxa-CSV-Dateien");
    QString grpDateienHint = QStringLiteral("Auswahl Datenbank oder CSV-Dateien");
    QString grpCSVDateien = QStringLiteral("CSV-Dateien");
    QString btnLoeschen = QStringLiteral("Löschen");
    QString btnLoeschenHint = QStringLiteral("markierte Daten aus Import-Liste löschen");
    QString btnSammeln = QStringLiteral("Sammeln");
    QString btnSammelnHint = QStringLiteral("CSV-Dateien in Import-Liste sammeln");
    QString labRecordsHint = QStringLiteral("Datensätze übernommen : Quell-Datensätze");
    QString diaSammelnTitle = QStringLiteral("Auswahl einer od. mehrerer CSV-Dateien");
    QString diaSammelnFilter = QStringLiteral("ruxa-CSV-Datei (*.csv)");
    QString diaUebernahmeTitle = QStringLiteral("Neue od. bestehende Datei wählen");
    QString diaUebernahmeFilter = QStringLiteral("Pelmora-Datenliste(*.abs)");
    QString diaUebernahmeName = QStringLiteral("Pelmora-ImExp.abs");
};

const Texts &texts()
{
    static const Texts t;
    return t;
}

} // namespace

TfrmImportRuxa::TfrmImportRuxa(RuxaSourceFactory sourceFactory, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      m_logic(*this, std::move(sourceFactory))
{
    setObjectName(QStringLiteral("frmImportRuxa"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setFixedSize(482, 311);

    // Created in tab order.
    btnUebernahme = new QPushButton(this);
    btnUebernahme->setGeometry(370, 188, 90, 30);
    boxDateien = new QListWidget(this);
    boxDateien->setGeometry(7, 7, 344, 211);
    boxDateien->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont listFont(QStringLiteral("Fixedsys"));
    listFont.setStyleHint(QFont::Monospace);
    listFont.setPointSize(9);
    boxDateien->setFont(listFont);
    btnSchliessen = new QPushButton(this);
    btnSchliessen->setGeometry(370, 267, 90, 31);
    barLine = new QProgressBar(this);
    barLine->setGeometry(7, 267, 344, 31);
    barLine->setTextVisible(false);
    barLine->setRange(0, 100);
    barLine->setValue(0);
    chkTipps = new QCheckBox(this);
    chkTipps->setGeometry(370, 231, 105, 16);
    chkTipps->setChecked(true);
    grpDateien = new QGroupBox(this);
    grpDateien->setGeometry(357, 7, 118, 61);
    for (int i = 0; i < 2; ++i) {
        grpDateienItems[i] = new QRadioButton(grpDateien);
        grpDateienItems[i]->setGeometry(6, 18 + i * 19, 110, 18);
    }
    grpDateienItems[ImportRuxaLogic::CsvMode]->setChecked(true);
    grpCSVDateien = new QGroupBox(this);
    grpCSVDateien->setGeometry(357, 81, 118, 97);
    btnLoeschen = new QPushButton(grpCSVDateien);
    btnLoeschen->setGeometry(13, 58, 90, 30);
    btnSammeln = new QPushButton(grpCSVDateien);
    btnSammeln->setGeometry(13, 21, 90, 31);
    setTabOrder(btnLoeschen, btnSammeln);
    labRecords = new QLabel(kNoCounts, this);
    labRecords->setGeometry(7, 234, 344, 13);
    labRecords->setAlignment(Qt::AlignCenter);
    QFont bold = labRecords->font();
    bold.setBold(true);
    labRecords->setFont(bold);

    btnUebernahme->setEnabled(false);
    btnLoeschen->setEnabled(false);
    setLanguage(1);

    connect(btnUebernahme, &QPushButton::clicked, this, [this] { m_logic.btnUebernahmeClick(); });
    connect(btnSchliessen, &QPushButton::clicked, this, [this] { close(); });
    connect(btnSammeln, &QPushButton::clicked, this, [this] { m_logic.btnSammelnClick(); });
    connect(btnLoeschen, &QPushButton::clicked, this, [this] { m_logic.btnLoeschenClick(); });
    connect(boxDateien, &QListWidget::itemSelectionChanged, this, [this] { m_logic.boxDateienClick(); });
    connect(chkTipps, &QCheckBox::toggled, this, [this] { chkTippsClick(); });
    for (int i = 0; i < 2; ++i)
        connect(grpDateienItems[i], &QRadioButton::clicked, this, [this, i] { m_logic.grpDateienClick(i); });

    m_logic.FormCreate();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

TfrmImportRuxa::~TfrmImportRuxa()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

void TfrmImportRuxa::setLanguage(int /*language*/)
{
    const Texts &t = texts();
    setWindowTitle(t.caption);
    btnUebernahme->setText(t.btnUebernahme);
    btnSchliessen->setText(t.btnSchliessen);
    chkTipps->setText(t.chkTipps);
    grpDateien->setTitle(t.grpDateien);
    grpDateienItems[0]->setText(t.grpDateienItem0);
    grpDateienItems[1]->setText(t.grpDateienItem1);
    grpCSVDateien->setTitle(t.grpCSVDateien);
    btnLoeschen->setText(t.btnLoeschen);
    btnSammeln->setText(t.btnSammeln);
    applyToolTips();
    // The layout was made for Tahoma; where a wider font stands in, a caption that would be cut
    // off gets a slightly smaller font.
    for (QWidget *w : std::initializer_list<QWidget *>{grpDateienItems[0], grpDateienItems[1], chkTipps}) {
        QFont f = font();
        w->setFont(f);
        while (w->sizeHint().width() > w->width() && f.pointSizeF() > 6.0) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            w->setFont(f);
        }
    }
}

void TfrmImportRuxa::applyToolTips()
{
    const Texts &t = texts();
    const bool on = chkTipps->isChecked();
    auto tip = [on](QWidget *w, const QString &text) { w->setToolTip(on ? text : QString()); };
    tip(btnUebernahme, t.btnUebernahmeHint);
    tip(boxDateien, t.boxDateienHint);
    tip(btnSchliessen, t.btnSchliessenHint);
    tip(barLine, t.barLineHint);
    tip(grpDateien, t.grpDateienHint);
    tip(btnLoeschen, t.btnLoeschenHint);
    tip(btnSammeln, t.btnSammelnHint);
    tip(labRecords, t.labRecordsHint);
}

void TfrmImportRuxa::chkTippsClick()
{
    applyToolTips();
}

void TfrmImportRuxa::closeEvent(QCloseEvent *event)
{
    if (!m_logic.FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_logic.FormClose();
    event->accept();
}

QWidget *TfrmImportRuxa::widgetOf(Control control) const
{
    switch (control) {
    case Control::boxDateien: return boxDateien;
    case Control::grpDateien: return grpDateien;
    case Control::grpDateienItem0: return grpDateienItems[0];
    case Control::btnSammeln: return btnSammeln;
    case Control::btnLoeschen: return btnLoeschen;
    case Control::btnUebernahme: return btnUebernahme;
    case Control::btnSchliessen: return btnSchliessen;
    case Control::chkTipps: return chkTipps;
    }
    return nullptr;
}

void TfrmImportRuxa::setControlEnabled(Control control, bool enabled)
{
    widgetOf(control)->setEnabled(enabled);
}

bool TfrmImportRuxa::isControlEnabled(Control control) const
{
    // The widget's own setting: a button inside a disabled group still counts as enabled.
    return !widgetOf(control)->testAttribute(Qt::WA_ForceDisabled);
}

void TfrmImportRuxa::clearList()
{
    boxDateien->clear();
}

void TfrmImportRuxa::addListEntry(const QString &text)
{
    boxDateien->addItem(text);
}

void TfrmImportRuxa::removeListEntry(int index)
{
    delete boxDateien->takeItem(index);
    boxDateien->repaint();
}

int TfrmImportRuxa::listCount() const
{
    return boxDateien->count();
}

QList<int> TfrmImportRuxa::selectedEntries() const
{
    QList<int> rows;
    for (int i = 0; i < boxDateien->count(); ++i)
        if (boxDateien->item(i)->isSelected())
            rows.append(i);
    return rows;
}

void TfrmImportRuxa::clearSelection()
{
    boxDateien->clearSelection();
}

void TfrmImportRuxa::setRecordsText(const QString &text)
{
    labRecords->setText(text);
}

void TfrmImportRuxa::setProgressMaximum(int maximum)
{
    barLine->setRange(0, std::max(maximum, 0));
}

void TfrmImportRuxa::setProgress(int position)
{
    barLine->setValue(std::clamp(position, barLine->minimum(), barLine->maximum()));
}

QStringList TfrmImportRuxa::askCsvFiles()
{
    if (csvFilesAnswer)
        return csvFilesAnswer();
    const Texts &t = texts();
    QFileDialog dialog(this, t.diaSammelnTitle, QString(), t.diaSammelnFilter);
    // The toolkit's own dialog, so that it speaks the window's German, listing without opening.
    platform::dialogs::prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Folders and files only: pipes, sockets, devices and links to them are not offered (the
    // listing looks at each name and never opens one).
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString TfrmImportRuxa::askTargetFile()
{
    if (targetFileAnswer)
        return targetFileAnswer();
    const Texts &t = texts();
    QFileDialog dialog(this, t.diaUebernahmeTitle, QString(), t.diaUebernahmeFilter);
    platform::dialogs::prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("abs"));
    dialog.selectFile(t.diaUebernahmeName);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TfrmImportRuxa::showMessage(const QString &text)
{
    platform::dialogs::showMessage(this, kWindowTitle, text);
}

void TfrmImportRuxa::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TfrmImportRuxa::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace ruxa
