#pragma once
// The outcome of opening the measurement database when the main window is shown, and the
// messages that report a failed start before the program ends.
#include <QString>

namespace workspace {

enum class StartupState : int {
    Normal = 0,          // database open and up to date
    WrongCipher = 1,     // the file opened, but it is encrypted with another method
    FileMissing = 2,     // Pelmora.abs does not exist in the data folder
    PasswordRefused = 3, // the password was refused or opening failed
};

// Message identifier for a failed start ("IDS_100", "IDS_101", "IDS_99"); empty for Normal.
QString startupMessageId(StartupState state);
// The message in an interface language (1 German, 2 English, 3 Romanian; others German).
QString startupMessage(StartupState state, int language);

} // namespace workspace
