#pragma once
// TfrmDelete: The modal progress window of the deletion of the marked records.
#include "platform/translation/translator.h"

#include <QDialog>

namespace workspace {

struct AppState;

class TfrmDelete : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDelete(AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }

private:
    AppState &m_app;
    platform::translation::Translator m_translator;
};

} // namespace workspace
