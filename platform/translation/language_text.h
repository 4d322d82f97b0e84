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

// A row of a text table keyed by an identifier.
template <typename Id>
struct LanguageTextRow {
    Id id;
    const char *german, *english, *romanian;
};

// The text of `id` in a table of rows; empty when the table has no such row.
template <typename Rows, typename Id>
QString tableText(const Rows &rows, Id id, int language)
{
    for (const auto &r : rows)
        if (r.id == id)
            return textIn({r.german, r.english, r.romanian}, language);
    return {};
}

} // namespace platform::translation
