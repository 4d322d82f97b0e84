#include "platform/translation/dialog_translator.h"

#include "platform/translation/language_text.h"
#include "platform/translation/standard_texts.h"

#include <cstring>

namespace platform::translation {

namespace {

struct DialogRow {
    const char *context;
    const char *source;
    LanguageTexts texts;
};

// clang-format off
constexpr DialogRow kRows[] = {
    // File dialog.
    {"QFileDialog", "Look in:", {"Suchen in:", "Look in:", "Cauta in:"}},
    {"QFileDialog", "File &name:", {"Datei&name:", "File &name:", "&Nume fisier:"}},
    {"QFileDialog", "Files of type:", {"Dateityp:", "Files of type:", "Tip fisier:"}},
    {"QFileDialog", "&Open", {"Ö&ffnen", "&Open", "&Deschide"}},
    {"QFileDialog", "&Save", {"&Speichern", "&Save", "&Salveaza"}},
    {"QFileDialog", "&Choose", {"&Auswählen", "&Choose", "&Alege"}},
    {"QFileDialog", "Open", {"Öffnen", "Open", "Deschide"}},
    {"QFileDialog", "Save As", {"Speichern unter", "Save As", "Salveaza ca"}},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
     {"%1 ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?", "%1 already exists.\nDo you want to replace it?",
      "%1 exista deja.\nDoriti sa inlocuiti fisierul?"}},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     {"%1\nDatei nicht gefunden.\nBitte prüfen Sie den Dateinamen.",
      "%1\nFile not found.\nPlease verify the correct file name was given.",
      "%1\nFisierul nu a fost gasit.\nVerificati numele fisierului."}},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     {"%1\nOrdner nicht gefunden.\nBitte prüfen Sie den Ordnernamen.",
      "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
      "%1\nDosarul nu a fost gasit.\nVerificati numele dosarului."}},
    {"QFileDialog", "Are you sure you want to delete '%1'?",
     {"Soll '%1' wirklich gelöscht werden?", "Are you sure you want to delete '%1'?", "Sigur doriti sa stergeti '%1'?"}},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     {"'%1' ist schreibgeschützt.\nTrotzdem löschen?", "'%1' is write protected.\nDo you want to delete it anyway?",
      "'%1' este protejat la scriere.\nIl stergeti totusi?"}},
    {"QFileDialog", "Could not delete directory.",
     {"Der Ordner konnte nicht gelöscht werden.", "Could not delete directory.", "Dosarul nu a putut fi sters."}},
    {"QFileDialog", "Back", {"Zurück", "Back", "Inapoi"}},
    {"QFileDialog", "Forward", {"Vorwärts", "Forward", "Inainte"}},
    {"QFileDialog", "Parent Directory", {"Übergeordneter Ordner", "Parent Directory", "Dosarul parinte"}},
    {"QFileDialog", "Create New Folder", {"Neuen Ordner erstellen", "Create New Folder", "Creeaza dosar nou"}},
    {"QFileDialog", "List View", {"Liste", "List View", "Lista"}},
    {"QFileDialog", "Detail View", {"Details", "Detail View", "Detalii"}},
    {"QFileDialog", "&New Folder", {"&Neuer Ordner", "&New Folder", "Dosar &nou"}},
    {"QFileDialog", "New Folder", {"Neuer Ordner", "New Folder", "Dosar nou"}},
    {"QFileDialog", "&Rename", {"&Umbenennen", "&Rename", "&Redenumeste"}},
    {"QFileDialog", "&Delete", {"&Löschen", "&Delete", "&Sterge"}},
    {"QFileDialog", "Show &hidden files", {"&Versteckte Dateien anzeigen", "Show &hidden files", "Arata fisierele &ascunse"}},
    {"QFileDialog", "Recent Places", {"Zuletzt besucht", "Recent Places", "Locuri recente"}},
    {"QFileDialog", "All Files (*)", {"Alle Dateien (*)", "All Files (*)", "Toate fisierele (*)"}},
    {"QFileSystemModel", "Name", {"Name", "Name", "Nume"}},
    {"QFileSystemModel", "Size", {"Größe", "Size", "Marime"}},
    {"QFileSystemModel", "Type", {"Typ", "Type", "Tip"}},
    {"QFileSystemModel", "Date Modified", {"Änderungsdatum", "Date Modified", "Data modificarii"}},
    {"QFileSystemModel", "Computer", {"Computer", "Computer", "Calculator"}},
    {"QFileSystemModel", "My Computer", {"Arbeitsplatz", "My Computer", "Calculatorul meu"}},
    {"QAbstractFileIconProvider", "Folder", {"Ordner", "Folder", "Dosar"}},
    {"QAbstractFileIconProvider", "Drive", {"Laufwerk", "Drive", "Unitate"}},
    {"QAbstractFileIconProvider", "File", {"Datei", "File", "Fisier"}},
    {"QAbstractFileIconProvider", "%1 File", {"%1-Datei", "%1 File", "Fisier %1"}},
    {"QAbstractFileIconProvider", "Shortcut", {"Verknüpfung", "Shortcut", "Scurtatura"}},
    {"QAbstractFileIconProvider", "Unknown", {"Unbekannt", "Unknown", "Necunoscut"}},
    // Report preview.
    {"QPrintPreviewDialog", "Print Preview", {"Druckvorschau", "Print Preview", "Previzionare"}},
    {"QPrintPreviewDialog", "First page", {"Erste Seite", "First page", "Prima pagina"}},
    {"QPrintPreviewDialog", "Previous page", {"Vorherige Seite", "Previous page", "Pagina anterioara"}},
    {"QPrintPreviewDialog", "Next page", {"Nächste Seite", "Next page", "Pagina urmatoare"}},
    {"QPrintPreviewDialog", "Last page", {"Letzte Seite", "Last page", "Ultima pagina"}},
    {"QPrintPreviewDialog", "Fit width", {"Seitenbreite", "Fit width", "Potrivire la latime"}},
    {"QPrintPreviewDialog", "Fit page", {"Ganze Seite", "Fit page", "Potrivire la pagina"}},
    {"QPrintPreviewDialog", "Zoom in", {"Vergrößern", "Zoom in", "Mareste"}},
    {"QPrintPreviewDialog", "Zoom out", {"Verkleinern", "Zoom out", "Micsoreaza"}},
    {"QPrintPreviewDialog", "Portrait", {"Hochformat", "Portrait", "Portret"}},
    {"QPrintPreviewDialog", "Landscape", {"Querformat", "Landscape", "Peisaj"}},
    {"QPrintPreviewDialog", "Show single page", {"Einzelne Seite", "Show single page", "O singura pagina"}},
    {"QPrintPreviewDialog", "Show facing pages", {"Gegenüberliegende Seiten", "Show facing pages", "Pagini alaturate"}},
    {"QPrintPreviewDialog", "Show overview of all pages",
     {"Übersicht aller Seiten", "Show overview of all pages", "Toate paginile"}},
    {"QPrintPreviewDialog", "Print", {"Drucken", "Print", "Printeaza"}},
    {"QPrintPreviewDialog", "Page setup", {"Seite einrichten", "Page setup", "Configurare pagina"}},
    // Standard buttons of dialogs and questions.
    {"QPlatformTheme", "OK", {"OK", "OK", "OK"}},
    {"QPlatformTheme", "Save", {"Speichern", "Save", "Salveaza"}},
    {"QPlatformTheme", "Open", {"Öffnen", "Open", "Deschide"}},
};
// clang-format on

struct ButtonRow {
    const char *source;
    StandardText text;
};

constexpr ButtonRow kButtons[] = {
    {"&Yes", StandardText::Yes},       {"&No", StandardText::No},         {"Cancel", StandardText::Cancel},
    {"Abort", StandardText::Abort},    {"Retry", StandardText::Retry},    {"Ignore", StandardText::Ignore},
    {"Yes to &All", StandardText::All}, {"Help", StandardText::Help},     {"Close", StandardText::Close},
};

} // namespace

QString dialogText(const char *context, const char *sourceText, int language)
{
    if (!context || !sourceText)
        return {};
    if (std::strcmp(context, "QPlatformTheme") == 0)
        for (const ButtonRow &b : kButtons)
            if (std::strcmp(sourceText, b.source) == 0)
                return standardText(b.text, language);
    for (const DialogRow &r : kRows)
        if (std::strcmp(context, r.context) == 0 && std::strcmp(sourceText, r.source) == 0)
            return textIn(r.texts, language);
    return {};
}

DialogTranslator::DialogTranslator(QObject *parent) : QTranslator(parent) {}

void DialogTranslator::setLanguage(int language)
{
    m_language = language >= 1 && language <= 3 ? language : 1;
}

QString DialogTranslator::translate(const char *context, const char *sourceText, const char *, int) const
{
    return dialogText(context, sourceText, m_language.load());
}

} // namespace platform::translation
