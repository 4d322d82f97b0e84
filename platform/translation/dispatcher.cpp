#include "platform/translation/dispatcher.h"

#include "platform/translation/translator.h"

namespace platform::translation {

QString Dispatcher::languageName(int language)
{
    switch (language) {
    case kGerman: return QStringLiteral("German");
    case kEnglish: return QStringLiteral("English");
    case kRomanian: return QStringLiteral("Romania");
    default: return {};
    }
}

void Dispatcher::link(Translator &translator)
{
    Translator *t = &translator;
    link([t](int language) { t->setLanguage(language); });
}

void Dispatcher::link(std::function<void(int)> setLanguage)
{
    if (m_active >= kGerman && m_active <= kRomanian && m_active != kGerman)
        setLanguage(m_active);
    m_targets.append(std::move(setLanguage));
}

void Dispatcher::setActiveLanguage(int language)
{
    m_active = language;
    if (language < kGerman || language > kRomanian)
        return;
    for (const auto &target : m_targets)
        target(language);
}

} // namespace platform::translation
