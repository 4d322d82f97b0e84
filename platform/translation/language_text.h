#pragma once
// A fixed text in the three interface languages (UTF-8 literals) for the text tables of the
// logic classes, and the pick by language number.
#include <QString>

namespace platform::translation {

struct LanguageTexts {
    const char *german, *english, *romanian;
};

// 2 English, 3 Romanian; 1 and any other number German.
inline QString textIn(const LanguageTexts &texts, int language)
{
    switch (language) {
    case 2: return QString::fromUtf8(texts.english);
    case 3: return QString::fromUtf8(texts.romanian);
    default: return QString::fromUtf8(texts.german);
    }
}

} // namespace platform::translation
