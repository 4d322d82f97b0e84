#pragma once
// The outcome of opening the measurement database when the main window is shown, and the
// messages that report a failed start before the program ends, or a failure at its close.
#include <QString>

namespace workspace {

enum class StartupState : int {
    Normal = 0,          // database open and up to date
    WrongCipher = 1,     // the file opened, but it is encrypted with another method
    FileMissing = 2,     // Pelmora.abs does not exist in the data folder
    PasswordRefused = 3, // the password was refused or opening failed (see StartupFailure)
};

// Why a start failed, in more detail than the start-up state: every failure of state 3 other
// than a refused password gets its own message naming the file and the reason.
enum class StartupFailure {
    None,
    FileMissing,     // state 2
    WrongCipher,     // state 1
    PasswordRefused, // state 3: the password was refused or the file is no database at all
    InUse,           // state 3: another program held a lock on the file for too long
    ReadOnly,        // state 3: the file or its folder cannot be written
    MissingTable,    // state 3: a table the program needs is missing (never created here)
    MissingField,    // state 3: a field the program needs and cannot add is missing
    Unreadable,      // state 3: any other error of the database while opening
    UnsafeCompanion, // state 3: a "-journal", "-wal" or "-shm" beside the file (named in `file`)
                     // is a link or not a regular file
};

struct StartupFailureInfo {
    StartupFailure kind = StartupFailure::None;
    QString file;   // full path of the database file
    QString table;  // MissingTable, MissingField
    QString field;  // MissingField
    QString detail; // Unreadable: the database's own error text
};

// Message identifier for a failed start ("IDS_100", "IDS_101", "IDS_99"); empty for Normal.
QString startupMessageId(StartupState state);
// The message in an interface language (1 German, 2 English, 3 Romanian; others German).
QString startupMessage(StartupState state, int language);
// The message for a failed start in its detail, naming the file and the reason: the texts above
// for states 1 and 2 and a refused password, each followed by a line with the file's full path
// in quotes; otherwise a text with the file in it. Empty for None.
QString startupFailureText(const StartupFailureInfo &failure, int language);

// Close sequence: the compaction of `file` failed with `reason`.
QString compactionFailureText(const QString &file, const QString &reason, int language);
// Close sequence: the comparison marks of `file` could not be cleared.
QString closeFailureText(const QString &file, const QString &reason, int language);

} // namespace workspace
