#include "workspace/database/startup_messages.h"

namespace workspace {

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
    struct Texts {
        const char *german, *english, *romanian;
    };
    Texts t{"", "", ""};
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
    switch (language) {
    case 2: return QString::fromUtf8(t.english);
    case 3: return QString::fromUtf8(t.romanian);
    default: return QString::fromUtf8(t.german);
    }
}

} // namespace workspace
