#pragma once
// TfrmEditieren: The bulk edit of the marked records; it stays German in every language.
#include "platform/translation/translator.h"

#include <QDialog>

namespace workspace {

struct AppState;

class TfrmEditieren : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditieren(AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }

private:
    AppState &m_app;
    platform::translation::Translator m_translator;
};

} // namespace workspace
