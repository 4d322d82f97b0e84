// Translation tables and the language dispatcher on real widgets.
#include "platform/translation/dispatcher.h"
#include "platform/translation/dialog_translator.h"
#include "platform/translation/standard_texts.h"

#include <QCoreApplication>
#include "platform/translation/translator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

using namespace platform::translation;

namespace {

// A small window: a button with caption and hint, one with German texts only, a group, a
// menu item and a message.
struct Window {
    // Declared first so it is constructed before the widgets that take &root as their parent,
    // since members are initialised in declaration order; the children are then owned by root
    // through Qt's parent rule.
    QWidget root;
    QPushButton *print = new QPushButton(QStringLiteral("Drucken"), &root);
    QPushButton *edit = new QPushButton(QStringLiteral("Editieren"), &root);
    QGroupBox *group = new QGroupBox(QStringLiteral("Liste"), &root);
    QMenu *menu = new QMenu(&root);
    QAction *item = menu->addAction(QStringLiteral("Diagramm kopieren"));
    // Built after the widgets. Every table entry added in the constructor names one of the object
    // names set there.
    Translator t{&root};
    // Each language number that onChangeLanguage receives is appended here in order, so tests can
    // check which switches happened.
    QList<int> changes;

    Window()
    {
        // These object names are the keys that the addProperty entries below look up; a widget
        // whose name matches no entry is left alone.
        root.setObjectName(QStringLiteral("frmTest"));
        print->setObjectName(QStringLiteral("btnPrint"));
        edit->setObjectName(QStringLiteral("btnEditieren"));
        group->setObjectName(QStringLiteral("grpListe"));
        item->setObjectName(QStringLiteral("mnuChartCopy"));
        // Each entry lists its texts in the order German, English, Romanian, which are language
        // numbers 1, 2 and 3: setLanguage(2) gives the window title "Trial".
        t.addProperty(QStringLiteral("frmTest"), "windowTitle", {QStringLiteral("Test"), QStringLiteral("Trial"), QStringLiteral("Proba")});
        t.addProperty(QStringLiteral("btnPrint"), "text", {QStringLiteral("Drucken"), QStringLiteral("Print"), QStringLiteral("Printeaza")});
        // An empty Romanian hint means language 3 leaves whatever tool tip is already shown.
        t.addProperty(QStringLiteral("btnPrint"), "toolTip", {QStringLiteral("druckt"), QStringLiteral("prints"), QString()});
        // Only a German caption, so neither English nor Romanian changes this button.
        t.addProperty(QStringLiteral("btnEditieren"), "text", {QStringLiteral("Editieren"), QString(), QString()});
        t.addProperty(QStringLiteral("grpListe"), "title", {QStringLiteral("Liste"), QStringLiteral("List"), QStringLiteral("Lista")});
        t.addProperty(QStringLiteral("mnuChartCopy"), "text",
                      {QStringLiteral("Diagramm kopieren"), QStringLiteral("Copy diagram"), QStringLiteral("Copie diagrama")});
        // There is no Romanian text, so message() falls back to German for language 3.
        t.addMessage(QStringLiteral("IDS_14"), {QStringLiteral("Speicher löschen?"), QStringLiteral("Clear memory?"), QString()});
        t.onChangeLanguage = [this](int l) { changes << l; };
        // apply() runs after onChangeLanguage is set, but the next test finds changes empty and
        // language() equal to 1 afterwards, so apply() itself reports no change.
        t.apply();
    }
};

// The order 2, 3, 1 matters: going from English to Romanian shows that a missing Romanian entry
// keeps the English text on screen rather than clearing it.
TEST(Translator, AppliesEveryPropertyOfTheNewLanguage)
{
    struct Case {
        int language;
        const char *title, *print, *hint, *edit, *group, *item;
    } cases[] = {
        {2, "Trial", "Print", "prints", "Editieren", "List", "Copy diagram"},
        // No Romanian hint: the English one stays; no English or Romanian caption for the
        // edit button: German stays.
        {3, "Proba", "Printeaza", "prints", "Editieren", "Lista", "Copie diagrama"},
        {1, "Test", "Drucken", "druckt", "Editieren", "Liste", "Diagramm kopieren"},
    };
    // A single window serves all cases, so each case starts from the texts the previous case left.
    Window w;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(w.t.setLanguage(c.language));
        EXPECT_EQ(w.root.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(w.print->text(), QString::fromUtf8(c.print));
        EXPECT_EQ(w.print->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.edit));
        EXPECT_EQ(w.group->title(), QString::fromUtf8(c.group));
        EXPECT_EQ(w.item->text(), QString::fromUtf8(c.item));
    }
    // One callback call per successful switch, in the order of the switches.
    EXPECT_EQ(w.changes, (QList<int>{2, 3, 1}));
}

TEST(Translator, IgnoresNumbersOutsideTheLanguagesAndTheCurrentOne)
{
    Window w;
    // 0, 4, 7 and -1 lie outside 1 to 3, and 1 is already the current language; each is refused
    // with false and changes nothing.
    for (int n : {0, 4, 7, -1, 1}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(w.t.setLanguage(n));
        EXPECT_EQ(w.t.language(), 1);
        EXPECT_EQ(w.print->text(), QStringLiteral("Drucken"));
    }
    EXPECT_TRUE(w.changes.isEmpty());
    // A text the program wrote itself stays when nothing changes.
    w.print->setText(QStringLiteral("eigener Text"));
    // Because setLanguage does not reapply texts when it refuses, a text the program set itself
    // survives.
    EXPECT_FALSE(w.t.setLanguage(1));
    EXPECT_EQ(w.print->text(), QStringLiteral("eigener Text"));
}

TEST(Translator, MessagesAreLookedUpInTheLanguageActiveWhenShown)
{
    Window w;
    // message() reads the current language each time it is called, not the language in force when
    // the entry was added.
    EXPECT_EQ(w.t.message(QStringLiteral("IDS_14")), QStringLiteral("Speicher löschen?"));
    w.t.setLanguage(2);
    EXPECT_EQ(w.t.message(QStringLiteral("IDS_14")), QStringLiteral("Clear memory?"));
    // No Romanian text: German rather than an empty box.
    w.t.setLanguage(3);
    EXPECT_EQ(w.t.message(QStringLiteral("IDS_14")), QStringLiteral("Speicher löschen?"));
    // An unknown key comes back unchanged as the text.
    EXPECT_EQ(w.t.message(QStringLiteral("IDS_999")), QStringLiteral("IDS_999"));
}

TEST(Translator, ALaterEntryReplacesTheEarlierOne)
{
    Window w;
    // A second entry for the same name and property replaces the first, so language 2 shows "Out"
    // instead of "Print".
    w.t.addProperty(QStringLiteral("btnPrint"), "text", {QStringLiteral("Druck"), QStringLiteral("Out"), QStringLiteral("Afara")});
    w.t.setLanguage(2);
    EXPECT_EQ(w.print->text(), QStringLiteral("Out"));
}

TEST(Dispatcher, DrivesTranslatorsAndPlainWindowsAlike)
{
    Window a, b;
    QList<int> plain;
    // One dispatcher feeds two translators and a plain callback, linked in that order.
    Dispatcher d;
    d.link(a.t);
    d.link([&plain](int l) { plain << l; });
    d.link(b.t);
    // A single call reaches every linked target: both windows turn Romanian and the callback
    // receives 3 once.
    d.setActiveLanguage(3);
    EXPECT_EQ(a.print->text(), QStringLiteral("Printeaza"));
    EXPECT_EQ(b.print->text(), QStringLiteral("Printeaza"));
    EXPECT_EQ(plain, QList<int>{3});

    // A stored number outside the languages is kept but changes no window.
    d.setActiveLanguage(7);
    // The number 7 is stored and reported back, but no translator or callback is called, so the
    // windows stay Romanian and plain still holds only 3.
    EXPECT_EQ(d.activeLanguage(), 7);
    EXPECT_EQ(a.print->text(), QStringLiteral("Printeaza"));
    EXPECT_EQ(plain, QList<int>{3});
}

TEST(Dispatcher, AWindowLinkedLaterFollowsTheActiveLanguage)
{
    Dispatcher d;
    d.setActiveLanguage(2);
    Window w;
    // Linking applies the active language at once, so this window turns English without a further
    // setActiveLanguage.
    d.link(w.t);
    EXPECT_EQ(w.print->text(), QStringLiteral("Print"));

    Dispatcher outOfRange;
    // With 9 active, a newly linked window keeps its German texts.
    outOfRange.setActiveLanguage(9);
    Window german;
    outOfRange.link(german.t);
    EXPECT_EQ(german.print->text(), QStringLiteral("Drucken"));
}

TEST(Dispatcher, NamesTheThreeLanguages)
{
    EXPECT_EQ(Dispatcher::languageName(1), QStringLiteral("German"));
    EXPECT_EQ(Dispatcher::languageName(2), QStringLiteral("English"));
    EXPECT_EQ(Dispatcher::languageName(3), QStringLiteral("Romania"));
    // Numbers outside 1 to 3 have no name and give an empty string.
    EXPECT_TRUE(Dispatcher::languageName(4).isEmpty());
}

TEST(StandardTexts, TheToolkitsDialogsAskTheTableOfTheActiveLanguage)
{
    // Installed in the application, the table answers the toolkit's own lookups; a number
    // outside 1 to 3 keeps German; what the table lacks keeps the toolkit's text.
    struct Case {
        int language;
        const char *lookIn, *save, *replace, *yes, *cancel, *nextPage;
    } cases[] = {
        {1, "Suchen in:", "&Speichern", "%1 ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?", "&Ja", "Abbrechen",
         "Nächste Seite"},
        {2, "Look in:", "&Save", "%1 already exists.\nDo you want to replace it?", "Yes", "Cancel", "Next page"},
        {3, "Cauta in:", "&Salveaza", "%1 exista deja.\nDoriti sa inlocuiti fisierul?", "&Da", "Anulare",
         "Pagina urmatoare"},
        {0, "Suchen in:", "&Speichern", "%1 ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?", "&Ja", "Abbrechen",
         "Nächste Seite"},
        {7, "Suchen in:", "&Speichern", "%1 ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?", "&Ja", "Abbrechen",
         "Nächste Seite"},
    };
    DialogTranslator texts;
    // Once installed, QCoreApplication::translate consults this table for the toolkit's own texts,
    // keyed by context and source text.
    QCoreApplication::installTranslator(&texts);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Cases 0 and 7 show that a number outside 1 to 3 answers in German, not with the source
        // text.
        texts.setLanguage(c.language);
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(c.lookIn));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), QString::fromUtf8(c.save));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
                  QString::fromUtf8(c.replace));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(c.yes));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        EXPECT_EQ(QCoreApplication::translate("QPrintPreviewDialog", "Next page"), QString::fromUtf8(c.nextPage));
        // Not in the table: the toolkit's own text.
        EXPECT_EQ(QCoreApplication::translate("QShortcut", "Ctrl"), QStringLiteral("Ctrl"));
        // A disambiguation the table does not mention still receives the table's text.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:", "other"), QString::fromUtf8(c.lookIn));
    }
    QCoreApplication::removeTranslator(&texts);
    // After removal the toolkit's source text returns, which shows the texts above came from this
    // table.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(StandardTexts, MessageBoxButtonsFollowTheLanguage)
{
    struct Case {
        int language;
        const char *yes, *no;
    } cases[] = {{1, "&Ja", "&Nein"}, {2, "Yes", "No"}, {3, "&Da", "&Nu"}, {5, "&Ja", "&Nein"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // A new box for each case, so one case's button texts cannot carry over into the next.
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
        // Case 5 lies outside 1 to 3 and gets German. The English "Yes" has no ampersand, while
        // German and Romanian keep one.
        translateButtons(box, c.language);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
        EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(c.no));
    }
}

} // namespace
