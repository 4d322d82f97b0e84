#include "workspace/windows/edit_window.h"

#include "platform/db/data_set.h"
#include "workspace/app/app_state.h"
#include "workspace/chart/chart_logic.h"
#include "platform/dialogs/message.h"
#include "workspace/frame/error_box.h"
#include "workspace/frame/help_files.h"
#include "workspace/list/record_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

namespace workspace {

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, Qt::Alignment align)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

QLabel *warning(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    QLabel *l = label(parent, name, text, geometry, Qt::AlignHCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    return l;
}

QComboBox *dropDown(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(geometry);
    c->setEditable(false);
    // Six lines open. Styles that open a drop-down list as a menu show every item and ignore
    // the number; the list form keeps it.
    c->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    c->setMaxVisibleItems(6);
    c->setToolTip(hint);
    return c;
}

// A right-aligned label ending at x 99 as placed (24 + 75); it may reach further left, so a
// font wider than the one designed for does not cut its text off.
QRect rightAligned(int top)
{
    return QRect(4, top, 95, 13);
}

} // namespace

TfrmEditieren::TfrmEditieren(AppState &app, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_app(app)
    , m_translator(this)
    , m_form(app)
{
    setObjectName(QStringLiteral("frmEditieren"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(407, 296);
    setWindowTitle(QStringLiteral("Pelmora-Editieren"));

    warning(this, "labEditieren0", QStringLiteral("Änderungen erfolgen an allen markierten Datensätzen! "),
            QRect(24, 8, 347, 19));
    auto *shp = new QFrame(this);
    shp->setObjectName(QStringLiteral("shpEditieren"));
    shp->setFrameShape(QFrame::HLine);
    shp->setGeometry(24, 33, 347, 3);
    label(this, "labSensor", QStringLiteral("Sensoren"), rightAligned(55), Qt::AlignRight);
    m_cmbSensor = dropDown(this, "cmbSensor", QRect(112, 50, 75, 21),
                           QStringLiteral("Sensor in allen markierten Datensätzen ändern"));
    label(this, "labMessart", QStringLiteral("Messarten"), rightAligned(89), Qt::AlignRight);
    m_cmbMessart = dropDown(this, "cmbMessart", QRect(112, 85, 75, 21),
                            QStringLiteral("Messart in allen markierten Datensätzen ändern"));
    warning(this, "labEditieren1", QStringLiteral("Leere Einträge bleiben unberücksichtig - keine Änderung der Daten!"),
            QRect(208, 78, 163, 43));
    label(this, "labStellweg", QStringLiteral("Stellwege"), rightAligned(124), Qt::AlignRight);
    m_cmbStellweg = dropDown(this, "cmbStellweg", QRect(112, 120, 75, 21),
                             QStringLiteral("Stellweg in allen markierten Datensätzen ändern"));
    m_cmbStellweg->addItems(bulkEditTravelItems());
    label(this, "labBemerkung", QStringLiteral("Bemerkungen"), rightAligned(159), Qt::AlignRight);
    m_edtKommentar = new QLineEdit(this);
    m_edtKommentar->setObjectName(QStringLiteral("edtKommentar"));
    m_edtKommentar->setGeometry(112, 155, 259, 21);
    m_edtKommentar->setToolTip(QStringLiteral("Bemerkung in allen markierten Datensätzen ändern"));
    m_chkKommentar = new QCheckBox(QStringLiteral("Bemerkungen löschen"), this);
    m_chkKommentar->setObjectName(QStringLiteral("chkKommentar"));
    m_chkKommentar->setGeometry(112, 182, 259, 17);
    m_chkKommentar->setToolTip(QStringLiteral("Bemerkung in allen markierten Datensätzen löschen"));
    m_barProgress = new QProgressBar(this);
    m_barProgress->setObjectName(QStringLiteral("barProgress"));
    m_barProgress->setGeometry(32, 210, 339, 20);
    m_barProgress->setTextVisible(false);
    m_barProgress->setRange(0, 1);
    m_barProgress->setToolTip(QStringLiteral("Änderungsverlauf markierter Datensätze"));
    m_btnUebernahme = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_btnUebernahme->setObjectName(QStringLiteral("btnUebernahme"));
    m_btnUebernahme->setGeometry(169, 252, 90, 30);
    m_btnUebernahme->setEnabled(false);
    m_btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    m_btnAbbrechen->setGeometry(281, 252, 90, 30);
    m_btnAbbrechen->setDefault(true);
    setTabOrder(m_cmbSensor, m_cmbMessart);
    setTabOrder(m_cmbMessart, m_cmbStellweg);
    setTabOrder(m_cmbStellweg, m_edtKommentar);
    setTabOrder(m_edtKommentar, m_chkKommentar);
    setTabOrder(m_chkKommentar, m_btnUebernahme);
    setTabOrder(m_btnUebernahme, m_btnAbbrechen);
    setTabOrder(m_btnAbbrechen, m_barProgress);

    connect(m_cmbSensor, &QComboBox::currentIndexChanged, this, &TfrmEditieren::cmbSensorChange);
    connect(m_cmbMessart, &QComboBox::currentIndexChanged, this, &TfrmEditieren::cmbMessartChange);
    connect(m_cmbStellweg, &QComboBox::currentIndexChanged, this, &TfrmEditieren::cmbStellwegChange);
    connect(m_edtKommentar, &QLineEdit::textChanged, this, &TfrmEditieren::edtKommentarChange);
    connect(m_chkKommentar, &QCheckBox::toggled, this, &TfrmEditieren::chkKommentarClick);
    connect(m_btnUebernahme, &QPushButton::clicked, this, &TfrmEditieren::btnUebernahmeClick);
    connect(m_btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    qApp->installEventFilter(this);
    // The window's translator carries no texts for its controls: they stay German.
    m_translator.apply();
    setLanguage(1);
}

void TfrmEditieren::setLanguage(int language)
{
    m_translator.setLanguage(language);
    m_language = language >= 1 && language <= 3 ? language : 1;
    m_helpFile = helpFileForLanguage(language);
}

bool TfrmEditieren::execFor(RecordList &list)
{
    m_list = &list;
    const int result = exec();
    m_list = nullptr;
    return result == QDialog::Accepted;
}

void TfrmEditieren::btnEditierenClick(TfrmEditieren &window, RecordList &list, chart::ChartLogic *chart,
                                      const std::function<void()> &repaintGrid,
                                      const std::function<void()> &repaintMainWindow,
                                      const std::function<void()> &focusGrid)
{
    if (repaintGrid)
        repaintGrid();
    if (window.execFor(list)) {
        if (repaintMainWindow)
            repaintMainWindow();
        if (chart && list.QueryLogger.isOpen() && !list.QueryLogger.isEmpty())
            chart->ShowRecordCurve(list.QueryLogger);
    }
    if (repaintGrid)
        repaintGrid();
    if (focusGrid)
        focusGrid();
}

bool TfrmEditieren::eventFilter(QObject *watched, QEvent *event)
{
    // Hints switched off: no control of this window shows one.
    if (event->type() == QEvent::ToolTip && !m_hintsShown && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this)
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmEditieren::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmEditieren::FormShow()
{
    m_hintsShown = m_app.settings.IniOption.ToolTips;
    m_helpFile = helpFileForLanguage(m_language);
    m_form.FormShow(m_app.database.LoggerBase(), m_language);
    m_barProgress->setRange(0, 1);
    showControls();
    m_edtKommentar->setFocus();
}

// Puts the form's state into the controls without running their change handlers again.
void TfrmEditieren::showControls()
{
    m_syncing = true;
    const BulkEditControls &c = m_form.c;
    if (m_cmbSensor->count() != c.sensorItems.size() || m_cmbSensor->itemText(1) != c.sensorItems.value(1)) {
        m_cmbSensor->clear();
        m_cmbSensor->addItems(c.sensorItems);
    }
    if (m_cmbMessart->count() != c.messartItems.size() || m_cmbMessart->itemText(1) != c.messartItems.value(1)) {
        m_cmbMessart->clear();
        m_cmbMessart->addItems(c.messartItems);
    }
    m_cmbSensor->setCurrentIndex(c.sensorIndex);
    m_cmbMessart->setCurrentIndex(c.messartIndex);
    m_cmbMessart->setEnabled(c.messartEnabled);
    m_cmbStellweg->setCurrentIndex(c.stellwegIndex);
    m_cmbStellweg->setEnabled(c.stellwegEnabled);
    if (m_edtKommentar->text() != c.kommentar)
        m_edtKommentar->setText(c.kommentar);
    m_edtKommentar->setEnabled(c.kommentarEnabled);
    m_chkKommentar->setChecked(c.chkKommentar);
    m_chkKommentar->setEnabled(c.chkKommentarEnabled);
    m_btnUebernahme->setEnabled(c.applyEnabled);
    m_btnAbbrechen->setEnabled(c.cancelEnabled);
    m_barProgress->setValue(c.barPosition);
    m_syncing = false;
}

void TfrmEditieren::cmbSensorChange(int index)
{
    if (m_syncing)
        return;
    m_form.cmbSensorChange(index);
    showControls();
}

void TfrmEditieren::cmbMessartChange(int index)
{
    if (m_syncing)
        return;
    m_form.cmbMessartChange(index);
    showControls();
}

void TfrmEditieren::cmbStellwegChange(int index)
{
    if (m_syncing)
        return;
    m_form.cmbStellwegChange(index);
    showControls();
}

void TfrmEditieren::edtKommentarChange(const QString &text)
{
    if (m_syncing)
        return;
    m_form.edtKommentarChange(text);
    showControls();
}

void TfrmEditieren::chkKommentarClick(bool checked)
{
    if (m_syncing)
        return;
    m_form.chkKommentarClick(checked);
    showControls();
}

void TfrmEditieren::UpdateApplyButton()
{
    m_form.UpdateApplyButton();
    m_btnUebernahme->setEnabled(m_form.c.applyEnabled);
}

void TfrmEditieren::progress(int position, int maximum)
{
    // A bar of 0 … 0 would show Qt's busy indicator: one record keeps a range of 0 … 1.
    m_form.c.barMaximum = maximum;
    m_form.c.barPosition = position;
    m_barProgress->setRange(0, std::max(1, maximum));
    m_barProgress->setValue(position);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastEvents >= 50) {
        m_lastEvents = now;
        QCoreApplication::processEvents();
    }
}

void TfrmEditieren::btnUebernahmeClick()
{
    m_btnAbbrechen->setEnabled(false);
    m_btnUebernahme->setEnabled(false);
    m_form.c.applyEnabled = m_form.c.cancelEnabled = false;
    {
        const QSignalBlocker block(m_edtKommentar);
        m_edtKommentar->setText(m_edtKommentar->text().trimmed());
    }
    m_form.c.kommentar = m_edtKommentar->text();
    if (!m_list) {
        accept();
        return;
    }
    m_lastEvents = QDateTime::currentMSecsSinceEpoch();
    std::exception_ptr error;
    try {
        applyBulkEdit(m_app, *m_list, m_form.choice(), [this](int p, int max) { progress(p, max); }, m_language);
    } catch (...) {
        error = std::current_exception();
    }
    // The window closes as after OK; a failure is reported once, after it has gone.
    m_btnAbbrechen->setEnabled(true);
    accept();
    if (error)
        platform::dialogs::showMessage(parentWidget(), QStringLiteral("Pelmora"), uncaughtErrorText(error, m_language),
                                       platform::dialogs::MessageKind::Warning);
}

} // namespace workspace
