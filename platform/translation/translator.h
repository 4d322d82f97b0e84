#pragma once
// A window's translation table: the texts of its properties (captions, hints, titles) and its
// message texts (IDS_ and a number), each with one text per interface language. Switching the
// language writes every property that has a text for the new language; an entry without text
// for a language leaves the property as it is.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QObject;

namespace platform::translation {

inline constexpr int kGerman = 1;
inline constexpr int kEnglish = 2;
inline constexpr int kRomanian = 3;

// Texts by language; an empty text means "none for this language".
struct Texts {
    QString german, english, romanian;
    const QString &of(int language) const;
};

class Translator {
public:
    // `root` is the window: objects are found by object name below it (the root itself too).
    explicit Translator(QObject *root = nullptr);

    void setRoot(QObject *root) { m_root = root; }

    // Property `property` ("text", "toolTip", "windowTitle", "title" …) of the object named
    // `objectName`. A later entry for the same object and property replaces the earlier one.
    void addProperty(const QString &objectName, const char *property, const Texts &texts);
    // Message text of an identifier such as "IDS_99".
    void addMessage(const QString &id, const Texts &texts);

    // Active language of this translator; 1 until a change.
    int language() const { return m_language; }

    // Numbers outside 1 to 3 and the current language are ignored. Returns true when the
    // language changed (the texts were applied and the change handler ran).
    bool setLanguage(int language);
    // Writes the texts of the current language to the window (used once after building it).
    void apply();

    // The message in the active language; when that language has no text the German text,
    // when the identifier is unknown the identifier itself (never an empty box).
    QString message(const QString &id) const;
    QString message(const QString &id, int language) const;

    // Runs after a language change (the window's change-language event).
    std::function<void(int language)> onChangeLanguage;

    // The texts of an entry (tests, and windows that compose texts).
    const Texts *propertyTexts(const QString &objectName, const char *property) const;

private:
    struct Entry {
        QString objectName;
        QByteArray property;
        Texts texts;
    };
    QObject *findObject(const QString &name) const;

    QPointer<QObject> m_root;
    QList<Entry> m_entries;
    QHash<QString, Texts> m_messages;
    int m_language = kGerman;
};

} // namespace platform::translation
