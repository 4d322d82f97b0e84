#include "platform/translation/translator.h"

#include <QObject>
#include <QVariant>

namespace platform::translation {

const QString &Texts::of(int language) const
{
    switch (language) {
    case kEnglish: return english;
    case kRomanian: return romanian;
    default: return german;
    }
}

Translator::Translator(QObject *root) : m_root(root) {}

void Translator::addProperty(const QString &objectName, const char *property, const Texts &texts)
{
    for (Entry &e : m_entries) {
        if (e.objectName == objectName && e.property == property) {
            e.texts = texts;
            return;
        }
    }
    m_entries.append({objectName, QByteArray(property), texts});
}

void Translator::addMessage(const QString &id, const Texts &texts)
{
    m_messages.insert(id, texts);
}

QObject *Translator::findObject(const QString &name) const
{
    if (!m_root)
        return nullptr;
    if (m_root->objectName() == name)
        return m_root;
    return m_root->findChild<QObject *>(name);
}

bool Translator::setLanguage(int language)
{
    if (language < kGerman || language > kRomanian || language == m_language)
        return false;
    m_language = language;
    apply();
    if (onChangeLanguage)
        onChangeLanguage(language);
    return true;
}

void Translator::apply()
{
    for (const Entry &e : m_entries) {
        const QString &text = e.texts.of(m_language);
        if (text.isEmpty())
            continue; // no text for this language: the property keeps what it shows
        if (QObject *object = findObject(e.objectName))
            object->setProperty(e.property.constData(), text);
    }
}

QString Translator::message(const QString &id) const
{
    return message(id, m_language);
}

QString Translator::message(const QString &id, int language) const
{
    const auto it = m_messages.constFind(id);
    if (it == m_messages.constEnd())
        return id;
    const QString &text = it->of(language);
    return text.isEmpty() ? it->german : text;
}

const Texts *Translator::propertyTexts(const QString &objectName, const char *property) const
{
    for (const Entry &e : m_entries)
        if (e.objectName == objectName && e.property == property)
            return &e.texts;
    return nullptr;
}

} // namespace platform::translation
