#pragma once
// What the protocol handlers change on the logger window: the enabled states of "Lesen" and
// "Löschen" and the window caption. The window implements it; tests use a plain recorder.
#include <QString>

namespace logger {

class LoggerView {
public:
    enum class Button { Lesen, Loeschen };

    virtual ~LoggerView() = default;
    virtual bool isButtonEnabled(Button button) const = 0;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    virtual void setCaption(const QString &caption) = 0;
};

} // namespace logger
