#include "workspace/frame/help_files.h"

namespace workspace {

QString helpFileForLanguage(int translatorLanguage)
{
    switch (translatorLanguage) {
    case 1: return QStringLiteral("Pelmora_deu.html");
    case 3: return QStringLiteral("Pelmora_rom.html");
    default: return QStringLiteral("Pelmora_eng.html");
    }
}

} // namespace workspace
