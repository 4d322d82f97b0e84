#include "logger/logger_texts.h"

namespace logger {

const LoggerTexts &loggerTexts(int language)
{
    static const LoggerTexts german{
        QStringLiteral("Logger"), QStringLiteral("Lesen"), QStringLiteral("Löschen"),
        QStringLiteral("Schließen"), QStringLiteral("Version"), QStringLiteral("suche Logger!"),
        QStringLiteral("gelesen : vorhanden"), QStringLiteral("suche an "),
        QStringLiteral("kein Logger!"), QStringLiteral("Alle Datensätze im Logger löschen?"),
        QStringLiteral("suche Logger!")};
    static const LoggerTexts english{
        QStringLiteral("Logger"), QStringLiteral("Read"), QStringLiteral("Delete"),
        QStringLiteral("Close"), QStringLiteral("Version"), QStringLiteral("search logger!"),
        QStringLiteral("Read : existing"), QStringLiteral("search on "),
        QStringLiteral("no logger!"), QStringLiteral("Delete all data sets from logger?"),
        QStringLiteral("search logger!")};
    static const LoggerTexts romanian{
        QStringLiteral("Logger"), QStringLiteral("Citeste"), QStringLiteral("Sterge"),
        QStringLiteral("Inchide"), QStringLiteral("Versiunea"), QStringLiteral("cauta Logger!"),
        QStringLiteral("citit : efectuat"), QStringLiteral("cauta "),
        QStringLiteral("nu este Logger!"), QStringLiteral("Stergerea tuturor datelor in Logger?"),
        QStringLiteral("cauta Logger!")};
    switch (language) {
    case 2:
        return english;
    case 3:
        return romanian;
    default:
        return german;
    }
}

QString loggerHelpFile(int language)
{
    switch (language) {
    case 1:
        return QStringLiteral("Pelmora_deu");
    case 3:
        return QStringLiteral("Pelmora_rom");
    default:
        return QStringLiteral("Pelmora_eng");
    }
}

} // namespace logger
