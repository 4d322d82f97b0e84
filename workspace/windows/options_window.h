#pragma once
// TfrmOptionen: The options window: operator lines, printers, defaults, serial port, master data and the interface language.
#include "platform/translation/translator.h"

#include <QDialog>

namespace workspace {

struct AppState;

class TfrmOptionen : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptionen(AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }

private:
    AppState &m_app;
    platform::translation::Translator m_translator;
};

} // namespace workspace
