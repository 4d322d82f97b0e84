#pragma once
// The language dispatcher: one per program. Every window links to it, either through its
// translator or through a plain `setLanguage(int)` callback, and follows its active language.
#include <QList>
#include <QString>

#include <functional>

namespace platform::translation {

class Translator;

class Dispatcher {
public:
    // Names of the languages 1 to 3 as the master tables' columns carry them.
    static QString languageName(int language); // "German", "English", "Romania"; empty otherwise
    static int languageCount() { return 3; }

    // Language numbers as stored; 1 at start.
    int activeLanguage() const { return m_active; }

    // Follows every later change (and is told the current language when it is not German).
    void link(Translator &translator);
    // For windows that only offer setLanguage(int): called with numbers 1 to 3 only.
    void link(std::function<void(int language)> setLanguage);

    // Sets the active language and passes it to every linked window, in link order. A number
    // outside 1 to 3 is kept as the active number but changes no window.
    void setActiveLanguage(int language);

private:
    QList<std::function<void(int)>> m_targets;
    int m_active = 1;
};

} // namespace platform::translation
