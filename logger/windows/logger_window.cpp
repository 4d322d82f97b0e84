#include "logger/windows/logger_window.h"

#include "platform/dialogs/message.h"
#include "workspace/app/app_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace logger {

namespace {

QColor versionColor(LoggerWindowView::VersionColor color)
{
    switch (color) {
    case LoggerWindowView::VersionColor::Lime:
        return QColor(0, 255, 0);
    case LoggerWindowView::VersionColor::Red:
        return QColor(255, 0, 0);
    default:
        return QColor(255, 255, 0);
    }
}

bool defaultAsk(QWidget *parent, const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Logger"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

TfrmLogger::TfrmLogger(workspace::AppState &app, QWidget *parent)
    : QDialog(parent), m_app(app), logic_(app, *this)
{
    setObjectName(QStringLiteral("frmLogger"));
    // A dialog frame with a title but neither system menu nor close box: the window is closed
    // with "Schließen" only, never in the middle of a search or a transfer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    grpVersion = new QGroupBox(this);
    grpVersion->setObjectName(QStringLiteral("grpVersion"));
    grpVersion->setGeometry(15, 3, 108, 46);
    labVersion = new QLabel(grpVersion);
    labVersion->setObjectName(QStringLiteral("labVersion"));
    // Two lines when the text needs them: "suche an" above the port's name.
    labVersion->setGeometry(4, 13, 100, 29);
    labVersion->setAlignment(Qt::AlignCenter);
    labVersion->setWordWrap(true);
    labVersion->setAutoFillBackground(true);
    QFont bold = font;
    bold.setBold(true);
    labVersion->setFont(bold);

    btnLesen = new QPushButton(this);
    btnLesen->setObjectName(QStringLiteral("btnLesen"));
    btnLesen->setGeometry(15, 55, 108, 31);
    btnLesen->setEnabled(false);
    barLogger = new QProgressBar(this);
    barLogger->setObjectName(QStringLiteral("barLogger"));
    barLogger->setGeometry(15, 92, 105, 16);
    barLogger->setTextVisible(false);
    barLogger->setRange(0, 100);
    barLogger->setValue(0);
    labLoggerRecs = new QLabel(QStringLiteral("... : ..."), this);
    labLoggerRecs->setObjectName(QStringLiteral("labLoggerRecs"));
    labLoggerRecs->setGeometry(15, 114, 105, 13);
    labLoggerRecs->setAlignment(Qt::AlignCenter);
    labLoggerRecs->setFont(bold);
    btnLoeschen = new QPushButton(this);
    btnLoeschen->setObjectName(QStringLiteral("btnLoeschen"));
    btnLoeschen->setGeometry(15, 133, 105, 31);
    btnLoeschen->setEnabled(false);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(15, 183, 105, 31);
    btnClose->setEnabled(false);
    for (QPushButton *b : {btnLesen, btnLoeschen, btnClose})
        b->setAutoDefault(false);
    // Tab order: Schließen, Lesen, Löschen.
    setTabOrder(btnClose, btnLesen);
    setTabOrder(btnLesen, btnLoeschen);
    // The window sees key presses before its controls.
    for (QWidget *w : {static_cast<QWidget *>(btnLesen), static_cast<QWidget *>(btnLoeschen),
                       static_cast<QWidget *>(btnClose)})
        w->installEventFilter(this);

    setFixedSize(2 * 15 + 108, 225);
    setVersionLabel(VersionColor::Yellow, QString());
    versionAtDesign_ = true;

    connect(btnLesen, &QPushButton::clicked, this, [this] {
        try {
            logic_.btnLesenClick();
        } catch (const std::exception &e) {
            platform::dialogs::showMessage(this, QStringLiteral("Logger"),
                                           QString::fromStdString(e.what()),
                                           platform::dialogs::MessageKind::Critical);
        }
    });
    connect(btnLoeschen, &QPushButton::clicked, this, [this] { logic_.btnLoeschenClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    setLanguage(1);
}

TfrmLogger::~TfrmLogger()
{
    setBusyCursor(false);
}

void TfrmLogger::setTransferHost(TransferHost *host)
{
    logic_.setHost(host);
}

void TfrmLogger::setAsk(std::function<bool(QWidget *, const QString &)> ask)
{
    ask_ = std::move(ask);
}

void TfrmLogger::setLanguage(int language)
{
    language_ = language;
    logic_.setLanguage(language);
    const LoggerTexts &t = loggerTexts(language);
    // The caption carries the serial number once it is known; that stays.
    if (!windowTitle().contains(QLatin1String("SN:")))
        setWindowTitle(t.caption);
    btnLesen->setText(t.btnLesen);
    btnLoeschen->setText(t.btnLoeschen);
    btnClose->setText(t.btnClose);
    grpVersion->setTitle(t.grpVersion);
    if (versionAtDesign_)
        labVersion->setText(t.labVersion);
    helpFile_ = loggerHelpFile(language);
    applyHints();
}

void TfrmLogger::applyHints()
{
    labLoggerRecs->setToolTip(hintsShown_ ? loggerTexts(language_).labLoggerRecsHint : QString());
}

void TfrmLogger::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    setFixedSize(2 * grpVersion->x() + grpVersion->width(), 225);
    helpFile_ = loggerHelpFile(language_);
    logic_.FormShow();
}

void TfrmLogger::done(int result)
{
    if (!logic_.canClose())
        return;
    logic_.FormClose();
    setBusyCursor(false);
    QDialog::done(result);
}

void TfrmLogger::reject()
{
    // Escape closes only what "Schließen" could close.
    if (btnClose->isEnabled())
        done(QDialog::Rejected);
}

void TfrmLogger::closeEvent(QCloseEvent *event)
{
    if (!logic_.canClose()) {
        event->ignore();
        return;
    }
    logic_.FormClose();
    QDialog::closeEvent(event);
}

bool TfrmLogger::handleKey(QKeyEvent *event)
{
    const QString text = event->text();
    QChar key = text.isEmpty() ? QChar() : text.at(0);
    // Ctrl+L arrives as the control character 12 on most platforms, as "l" with Ctrl on others.
    if (key.unicode() != 12 && event->key() == Qt::Key_L
        && (event->modifiers() & Qt::ControlModifier))
        key = QChar(12);
    return logic_.FormKeyPress(key);
}

bool TfrmLogger::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmLogger::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        return;
    QDialog::keyPressEvent(event);
}

bool TfrmLogger::isButtonEnabled(Button button) const
{
    return (button == Button::Lesen ? btnLesen : btnLoeschen)->isEnabled();
}

void TfrmLogger::setButtonEnabled(Button button, bool enabled)
{
    (button == Button::Lesen ? btnLesen : btnLoeschen)->setEnabled(enabled);
}

void TfrmLogger::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TfrmLogger::setCloseEnabled(bool enabled)
{
    btnClose->setEnabled(enabled);
}

bool TfrmLogger::isCloseEnabled() const
{
    return btnClose->isEnabled();
}

void TfrmLogger::setLoggerRecsText(const QString &text)
{
    labLoggerRecs->setText(text);
}

void TfrmLogger::setProgressMaximum(int maximum)
{
    barLogger->setMaximum(std::max(1, maximum));
}

void TfrmLogger::setProgressPosition(int position)
{
    barLogger->setValue(position);
}

int TfrmLogger::progressPosition() const
{
    return barLogger->value();
}

void TfrmLogger::showTransferMessage(const QString &text)
{
    platform::dialogs::showMessage(this, QStringLiteral("Logger"), text,
                                   platform::dialogs::MessageKind::Warning);
}

void TfrmLogger::setVersionLabel(VersionColor color, const QString &text)
{
    versionAtDesign_ = false;
    QPalette palette = labVersion->palette();
    palette.setColor(QPalette::Window, versionColor(color));
    palette.setColor(QPalette::WindowText, Qt::black);
    labVersion->setPalette(palette);
    // A word wider than the box (a long device name) is shortened in its middle, so that its
    // beginning and end stay readable.
    const QFontMetrics fm(labVersion->font());
    const int width = labVersion->contentsRect().width();
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        if (fm.horizontalAdvance(word) > width)
            word = fm.elidedText(word, Qt::ElideMiddle, width);
    labVersion->setText(words.join(QLatin1Char(' ')));
}

void TfrmLogger::repaintVersion()
{
    labVersion->repaint();
}

void TfrmLogger::setBusyCursor(bool busy)
{
    if (busy == busyCursor_)
        return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmLogger::setHintsShown(bool shown)
{
    hintsShown_ = shown;
    applyHints();
}

bool TfrmLogger::ask(const QString &question)
{
    return ask_ ? ask_(this, question) : defaultAsk(this, question);
}

} // namespace logger
