#pragma once
// Message boxes of both programs go through here. When PELMORA_MESSAGE_LOG names a file, a
// message is appended to that file (UTF-8: icon name, title, text, one message per line with
// line breaks inside the text written as "\n") instead of blocking in a box, so that tests and
// scripted runs can read what a user would have seen.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace platform::dialogs {

enum class MessageKind { Information, Warning, Critical };

// Shows a modal message box with an OK button, or writes it to the message log.
void showMessage(QWidget *parent, const QString &title, const QString &text,
                 MessageKind kind = MessageKind::Information);

// True when messages go to the log file instead of boxes.
bool messagesAreLogged();

} // namespace platform::dialogs
