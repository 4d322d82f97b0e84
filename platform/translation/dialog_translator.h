#pragma once
// The texts of the toolkit's own dialogs (file dialogs, their overwrite and error questions, the
// standard buttons) in the interface language. Installed once into the application, it answers
// the toolkit's text lookups from the program's table of standard-dialog texts, so that a file
// dialog or a question reads "Suchen in:", "Speichern", "Abbrechen", "&Ja" under a German
// interface and "Cauta in:", "&Salveaza", "Anulare", "&Da" under a Romanian one.
#include <QTranslator>

#include <atomic>

namespace platform::translation {

class DialogTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit DialogTranslator(QObject *parent = nullptr);

    // 1 German, 2 English, 3 Romanian; any other number keeps German, as every window does.
    void setLanguage(int language);
    int language() const { return m_language.load(); }

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    std::atomic<int> m_language{1};
};

// The text a toolkit lookup gets in a language; empty when the table has none (the toolkit then
// keeps its own text).
QString dialogText(const char *context, const char *sourceText, int language);

} // namespace platform::translation
