/*
 * Builds a modal yes/no dialog of fixed height whose width, label and buttons are refitted to each
 * question before it is shown. The constructor places the widgets at design coordinates and
 * registers the three-language texts with the translator. prepare measures the question, takes
 * positions from questionLayout and centres the dialog on its parent's window. Ask runs prepare,
 * then exec, and answers true only when Ja ends the dialog.
 */
#include "workspace/windows/question_window.h"

#include "workspace/frame/question_layout.h"

#include <QLabel>
#include <QPushButton>

namespace workspace {

namespace {
constexpr int kDesignWidth = 203;
constexpr int kDesignHeight = 107;
constexpr int kButtonTop = 67;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 30;
} // namespace

TfrmNachfrage::TfrmNachfrage(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_label(new QLabel(this))
    , m_nein(new QPushButton(this))
    , m_ja(new QPushButton(this))
    , m_translator(this)
{
    setObjectName(QStringLiteral("frmNachfrage"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(kDesignWidth, kDesignHeight);

    m_label->setObjectName(QStringLiteral("labNachfrage"));
    m_label->setText(QStringLiteral("Nachfrage?"));
    m_label->setWordWrap(false);
    m_label->setContentsMargins(0, 0, 0, 0);
    m_label->setMargin(0);
    m_label->setIndent(0);
    m_label->move(kQuestionLabelDesignLeft, 22);
    // The label is sized exactly to its text, so its position and width start from the design
    // values.
    m_label->resize(m_label->fontMetrics().horizontalAdvance(m_label->text()), m_label->fontMetrics().height());

    m_nein->setObjectName(QStringLiteral("btnNein"));
    m_nein->setGeometry(23, kButtonTop, kButtonWidth, kButtonHeight);
    // With Nein as default, pressing Enter answers no.
    m_nein->setDefault(true);
    m_nein->setAutoDefault(true);
    m_ja->setObjectName(QStringLiteral("btnJa"));
    m_ja->setGeometry(116, kButtonTop, kButtonWidth, kButtonHeight);
    m_ja->setAutoDefault(false);
    setTabOrder(m_nein, m_ja);
    // done() ends exec() with the code that Ask compares, so Ja maps to true and Nein to false.
    connect(m_ja, &QPushButton::clicked, this, &TfrmNachfrage::btnJaClick);
    connect(m_nein, &QPushButton::clicked, this, &TfrmNachfrage::btnNeinClick);

    using platform::translation::Texts;
    m_translator.addProperty(QStringLiteral("frmNachfrage"), "windowTitle",
                             {QStringLiteral("Nachfrage"), QStringLiteral("Request"), QStringLiteral("Intrebare")});
    m_translator.addProperty(QStringLiteral("btnJa"), "text", {QStringLiteral("Ja"), QStringLiteral("Yes"), QStringLiteral("Da")});
    m_translator.addProperty(QStringLiteral("btnNein"), "text", {QStringLiteral("Nein"), QStringLiteral("No"), QStringLiteral("Nu")});
    m_translator.apply();
}

void TfrmNachfrage::setLanguage(int language)
{
    m_translator.setLanguage(language);
}

void TfrmNachfrage::prepare(const QString &question)
{
    m_label->setText(question);
    const int labelWidth = m_label->fontMetrics().horizontalAdvance(question);
    // The layout takes the label's current x. After an earlier prepare, that x is the previous
    // labelLeft, not the design left.
    const QuestionLayout l = questionLayout(labelWidth, m_label->x());
    m_label->setGeometry(l.labelLeft, m_label->y(), labelWidth, m_label->fontMetrics().height());
    // Only the width changes, and the height stays at the design height.
    setFixedSize(l.windowWidth, kDesignHeight);
    m_nein->move(l.neinLeft, kButtonTop);
    m_ja->move(l.jaLeft, kButtonTop);
    // Centred on the window that asks.
    if (QWidget *owner = parentWidget()) {
        const QRect r = owner->window()->frameGeometry();
        // Integer halves set the offset: a 250-wide dialog is shifted left by 125 and up by 53
        // (107/2).
        move(r.center() - QPoint(l.windowWidth / 2, kDesignHeight / 2));
    }
}

bool TfrmNachfrage::Ask(const QString &question)
{
    prepare(question);
    // Closing by the title-bar button or Escape gives Rejected, so the answer is false.
    return exec() == QDialog::Accepted;
}

void TfrmNachfrage::btnJaClick()
{
    done(QDialog::Accepted);
}

void TfrmNachfrage::btnNeinClick()
{
    done(QDialog::Rejected);
}

void TfrmNachfrage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Default and focus are reset on every show, so a reused dialog starts on Nein again.
    m_nein->setDefault(true);
    m_nein->setFocus(Qt::OtherFocusReason);
}

} // namespace workspace
