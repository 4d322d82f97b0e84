#include "workspace/database/startup_messages.h"

#include "platform/translation/language_text.h"

namespace workspace {

using platform::translation::textIn;

QString startupMessageId(StartupState state)
{
    switch (state) {
    case StartupState::WrongCipher: return QStringLiteral("IDS_100");
    case StartupState::FileMissing: return QStringLiteral("IDS_101");
    case StartupState::PasswordRefused: return QStringLiteral("IDS_99");
    case StartupState::Normal: break;
    }
    return {};
}

QString startupMessage(StartupState state, int language)
{
    platform::translation::LanguageTexts t{"", "", ""};
    switch (state) {
    case StartupState::PasswordRefused:
        t = {"Datenbank-Datei: Passwort ungültig! Programm wird beendet!",
             "Database file: Password invalid! End program!",
             "Fischierul bazei de date; parola nu este valabila! Programul se inchide!"};
        break;
    case StartupState::WrongCipher:
        t = {"Datenbank-Datei: Crypto-Methode ungültig! Programm wird beendet!",
             "Database file: Crypto method invalid! End program!",
             "File din baza de date: Metoda Crypto nevalabila! Programul se inchide!"};
        break;
    case StartupState::FileMissing:
        t = {"Datenbank-Datei \"Pelmora.abs\" nicht gefunden! Programm wird beendet!",
             "Database file \"Pelmora.abs\" not found! End program!",
             "Baza de date \"Pelmora.abs\" nu s-a gasit! Programul se inchide!"};
        break;
    case StartupState::Normal: break;
    }
    return textIn(t, language);
}

namespace {

// The program's own text of a start-up state, then on a line of its own the file in quotes,
// its full path, as the other start messages name it.
QString stateMessageNaming(StartupState state, const QString &file, int language)
{
    return startupMessage(state, language) + QStringLiteral("\n\"") + file + QLatin1Char('"');
}

} // namespace

QString startupFailureText(const StartupFailureInfo &failure, int language)
{
    switch (failure.kind) {
    case StartupFailure::None: return {};
    case StartupFailure::FileMissing: return stateMessageNaming(StartupState::FileMissing, failure.file, language);
    case StartupFailure::WrongCipher: return stateMessageNaming(StartupState::WrongCipher, failure.file, language);
    case StartupFailure::PasswordRefused:
        return stateMessageNaming(StartupState::PasswordRefused, failure.file, language);
    case StartupFailure::InUse:
        return textIn({"Datenbank-Datei \"%1\" wird von einem anderen Programm benutzt! Programm wird beendet!",
                       "Database file \"%1\" is in use by another program! End program!",
                       "Fisierul bazei de date \"%1\" este folosit de alt program! Programul se inchide!"},
                      language)
            .arg(failure.file);
    case StartupFailure::ReadOnly:
        return textIn({"Datenbank-Datei \"%1\" ist schreibgeschützt! Programm wird beendet!",
                       "Database file \"%1\" is read-only! End program!",
                       "Fisierul bazei de date \"%1\" este protejat la scriere! Programul se inchide!"},
                      language)
            .arg(failure.file);
    case StartupFailure::MissingTable:
        return textIn({"Datenbank-Datei \"%1\" ist keine Pelmora-Datenbank: Tabelle \"%2\" fehlt! Programm wird beendet!",
                       "Database file \"%1\" is no Pelmora database: table \"%2\" is missing! End program!",
                       "Fisierul \"%1\" nu este o baza de date Pelmora: lipseste tabelul \"%2\"! Programul se inchide!"},
                      language)
            .arg(failure.file, failure.table);
    case StartupFailure::MissingField:
        return textIn({"Datenbank-Datei \"%1\" ist keine Pelmora-Datenbank: Feld \"%3\" fehlt in Tabelle \"%2\"! "
                       "Programm wird beendet!",
                       "Database file \"%1\" is no Pelmora database: field \"%3\" of table \"%2\" is missing! "
                       "End program!",
                       "Fisierul \"%1\" nu este o baza de date Pelmora: lipseste campul \"%3\" din tabelul \"%2\"! "
                       "Programul se inchide!"},
                      language)
            .arg(failure.file, failure.table, failure.field);
    case StartupFailure::UnsafeCompanion:
        return textIn({"Datei \"%1\" neben der Datenbank-Datei ist eine Verknüpfung oder keine gewöhnliche Datei! "
                       "Programm wird beendet!",
                       "File \"%1\" beside the database file is a link or not a regular file! End program!",
                       "Fisierul \"%1\" de langa fisierul bazei de date este o legatura sau nu este un fisier "
                       "obisnuit! Programul se inchide!"},
                      language)
            .arg(failure.file);
    case StartupFailure::Unreadable:
        return textIn({"Datenbank-Datei \"%1\" kann nicht gelesen werden (%2)! Programm wird beendet!",
                       "Database file \"%1\" cannot be read (%2)! End program!",
                       "Fisierul bazei de date \"%1\" nu poate fi citit (%2)! Programul se inchide!"},
                      language)
            .arg(failure.file, failure.detail);
    }
    return {};
}

QString compactionFailureText(const QString &file, const QString &reason, int language)
{
    return textIn({"Datenbank-Datei \"%1\" konnte nicht komprimiert werden (%2)!",
                   "Database file \"%1\" could not be compacted (%2)!",
                   "Fisierul bazei de date \"%1\" nu a putut fi compactat (%2)!"},
                  language)
        .arg(file, reason);
}

QString closeFailureText(const QString &file, const QString &reason, int language)
{
    return textIn({"Datenbank-Datei \"%1\" konnte nicht gespeichert werden (%2)!",
                   "Database file \"%1\" could not be saved (%2)!",
                   "Fisierul bazei de date \"%1\" nu a putut fi salvat (%2)!"},
                  language)
        .arg(file, reason);
}

} // namespace workspace
