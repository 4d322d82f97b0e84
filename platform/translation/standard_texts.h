#pragma once
// Texts of the standard dialogs (message-box buttons and the like) shared by every window.
#include <QString>

class QMessageBox;

namespace platform::translation {

enum class StandardText { Yes, No, Ok, Cancel, Abort, Retry, Ignore, All, Help, Close };

// The text in a language (1 German, 2 English, 3 Romanian; any other number German).
QString standardText(StandardText which, int language);

// Gives the buttons of a message box the texts of the language.
void translateButtons(QMessageBox &box, int language);

} // namespace platform::translation
