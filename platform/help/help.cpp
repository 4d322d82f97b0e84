#include "platform/help/help.h"

#include "platform/dialogs/message.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace platform::help {

namespace {

UrlOpener &opener()
{
    static UrlOpener o = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return o;
}

} // namespace

void setHelpContext(QObject *object, int context)
{
    object->setProperty(kHelpContextProperty, context);
}

int helpContextOf(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant v = o->property(kHelpContextProperty);
        if (v.isValid() && v.toInt() != 0)
            return v.toInt();
    }
    return 0;
}

QStringList helpPath()
{
    QStringList folders;
    const QString extra = qEnvironmentVariable(kHelpPathVariable);
    if (!extra.isEmpty())
        folders << extra;
    const QString programDir = QCoreApplication::applicationDirPath();
    folders << programDir << programDir + QStringLiteral("/help")
            << QDir::cleanPath(programDir + QStringLiteral("/../share/pelmora/help"));
    return folders;
}

QString findHelpFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return {};
    for (const QString &folder : helpPath()) {
        const QFileInfo info(QDir(folder), fileName);
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}

QUrl helpUrl(const QString &fullPath, int context)
{
    QUrl url = QUrl::fromLocalFile(fullPath);
    if (context > 0)
        url.setFragment(QStringLiteral("ctx%1").arg(context));
    return url;
}

void setUrlOpener(UrlOpener o)
{
    opener() = std::move(o);
}

QString missingHelpFileMessage(const QString &fileName, int language)
{
    switch (language) {
    case 2: return QStringLiteral("Help file \"%1\" not found!").arg(fileName);
    case 3: return QStringLiteral("Fisierul de ajutor \"%1\" nu s-a gasit!").arg(fileName);
    default: return QStringLiteral("Hilfe-Datei \"%1\" nicht gefunden!").arg(fileName);
    }
}

bool showHelp(QWidget *parent, const QString &title, const QString &fileName, int context, int language)
{
    const QString path = findHelpFile(fileName);
    if (path.isEmpty()) {
        dialogs::showMessage(parent, title, missingHelpFileMessage(fileName, language), dialogs::MessageKind::Warning);
        return false;
    }
    if (!opener()(helpUrl(path, context))) {
        QString text;
        switch (language) {
        case 2: text = QStringLiteral("Help file \"%1\" could not be opened!"); break;
        case 3: text = QStringLiteral("Fisierul de ajutor \"%1\" nu poate fi deschis!"); break;
        default: text = QStringLiteral("Hilfe-Datei \"%1\" konnte nicht geöffnet werden!");
        }
        dialogs::showMessage(parent, title, text.arg(QDir::toNativeSeparators(path)), dialogs::MessageKind::Warning);
        return false;
    }
    return true;
}

HelpKeyFilter::HelpKeyFilter(std::function<QString()> helpFile, std::function<int()> language, QObject *parent)
    : QObject(parent), m_helpFile(std::move(helpFile)), m_language(std::move(language))
{
}

QWidget *HelpKeyFilter::helpTarget(QObject *receiver)
{
    // Keys go to the control with the focus, or to an open menu, which takes them itself.
    if (auto *menu = qobject_cast<QMenu *>(receiver))
        return menu;
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (auto *w = qobject_cast<QWidget *>(receiver))
        return w;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

bool HelpKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && watched->isWidgetType()) {
        QWidget *target = helpTarget(watched);
        int context = target ? helpContextOf(target) : 0;
        QWidget *window = target ? target->window() : nullptr;
        // A pop-up menu's parent chain does not lead to the window it belongs to.
        if (auto *menu = qobject_cast<QMenu *>(target); menu && menu->parentWidget())
            window = menu->parentWidget()->window();
        showHelp(window, QApplication::applicationName(), m_helpFile(), context, m_language());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform::help
