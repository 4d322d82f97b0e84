#include "platform/dialogs/message.h"

#include <QFile>
#include <QMessageBox>
#include <QWidget>

namespace platform::dialogs {

namespace {

QString logPath()
{
    return qEnvironmentVariable("PELMORA_MESSAGE_LOG");
}

QString kindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("warning");
    case MessageKind::Critical:
        return QStringLiteral("critical");
    case MessageKind::Information:
        break;
    }
    return QStringLiteral("information");
}

} // namespace

bool messagesAreLogged()
{
    return !logPath().isEmpty();
}

void showMessage(QWidget *parent, const QString &title, const QString &text, MessageKind kind)
{
    const QString path = logPath();
    if (!path.isEmpty()) {
        QFile log(path);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QString escaped = text;
            escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            const QString line = kindName(kind) + QLatin1Char('\t') + title + QLatin1Char('\t') + escaped + QLatin1Char('\n');
            log.write(line.toUtf8());
            return;
        }
        // A log that cannot be written falls back to the box: the message must not vanish.
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == MessageKind::Warning)
        icon = QMessageBox::Warning;
    else if (kind == MessageKind::Critical)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace platform::dialogs
