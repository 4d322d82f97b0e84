#pragma once
// Help by file and context number. The help files are HTML pages installed next to the program
// (one per language, one anchor "ctx<number>" per context); a bare file name is looked for on
// the help path and opened at the anchor with the desktop's handler for HTML files.
//
// Controls carry their context in the dynamic property "helpContext" (an int); F1 asks the
// focused control, then its parents, for the nearest context.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace platform::help {

// Name of the dynamic property holding a control's help context.
inline constexpr char kHelpContextProperty[] = "helpContext";
// Environment variable naming an extra folder searched first (tests, portable installs).
inline constexpr char kHelpPathVariable[] = "PELMORA_HELP_PATH";

void setHelpContext(QObject *object, int context);
// The context of the widget or of its nearest parent that has one; 0 when none has.
int helpContextOf(const QObject *object);

// Folders searched for a bare help file name, in order: $PELMORA_HELP_PATH, the program's
// folder, its "help" subfolder, and <program folder>/../share/pelmora/help.
QStringList helpPath();
// Full path of the file found on the help path; empty when it is nowhere.
QString findHelpFile(const QString &fileName);
// The address opened for a file and context: the file's URL with fragment "ctx<context>".
QUrl helpUrl(const QString &fullPath, int context);

// Opens a URL; by default the desktop's handler. Tests replace it to see what is opened.
using UrlOpener = std::function<bool(const QUrl &url)>;
void setUrlOpener(UrlOpener opener);

// Text of the message for a help file that is missing, by language (1 German, 2 English,
// 3 Romanian, others German).
QString missingHelpFileMessage(const QString &fileName, int language);

// Opens `fileName` at `context`. A missing file or a refused opening is reported by a message
// naming the file (title `title`), never by an exception. Returns true when it was opened.
bool showHelp(QWidget *parent, const QString &title, const QString &fileName, int context, int language);

// Application-wide F1: opens the help file the program names for the language at the context
// of the control with the focus (or, in a menu, of the menu).
class HelpKeyFilter : public QObject {
    Q_OBJECT
public:
    // `helpFile` gives the current help file name, `language` the active language.
    HelpKeyFilter(std::function<QString()> helpFile, std::function<int()> language, QObject *parent = nullptr);

    // The control F1 refers to for an event sent to `receiver`.
    static QWidget *helpTarget(QObject *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<QString()> m_helpFile;
    std::function<int()> m_language;
};

} // namespace platform::help
