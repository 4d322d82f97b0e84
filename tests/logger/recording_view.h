#pragma once
// The logger window's buttons and caption as plain values, for tests of the protocol logic.
#include "logger/logger_view.h"

#include <QString>

class RecordingView : public logger::LoggerView {
public:
    bool isButtonEnabled(Button b) const override { return b == Button::Lesen ? lesen : loeschen; }
    void setButtonEnabled(Button b, bool on) override { (b == Button::Lesen ? lesen : loeschen) = on; }
    void setCaption(const QString &c) override { caption = c; }

    bool lesen = false;
    bool loeschen = false;
    QString caption = QStringLiteral("Logger");
};
