#pragma once
// TfrmNachfrage: the modal yes/no question before clearing the logger, deleting or printing.
// The window fits its width to the question; "Nein" has the focus and is the default button,
// and closing the window any other way answers no.
#include "platform/translation/translator.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace workspace {

class TfrmNachfrage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNachfrage(QWidget *parent = nullptr);

    // Puts the question (already in the active language) into the window, fits it and shows
    // it modally; true when the user answered "Ja".
    bool Ask(const QString &question);
    // Only fits the window to the question (what Ask does before showing it).
    void prepare(const QString &question);

    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }

    QLabel *labNachfrage() const { return m_label; }
    QPushButton *btnJa() const { return m_ja; }
    QPushButton *btnNein() const { return m_nein; }

    void btnJaClick();
    void btnNeinClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_label;
    QPushButton *m_nein;
    QPushButton *m_ja;
    platform::translation::Translator m_translator;
};

} // namespace workspace
