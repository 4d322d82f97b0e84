#include "ruxa_import/ruxa_database_path.h"

#include "platform/core/file_layer.h"
#include "platform/registry/registry.h"

#include <QFileInfo>

namespace ruxa {

QString readRuxaDatabasePath()
{
    if (!platform::registryKeyExists(platform::RegistryHive::CurrentUser, kRuxaOdbcKey))
        return QString();
    return platform::readRegistryString(platform::RegistryHive::CurrentUser, kRuxaOdbcKey,
                                        QStringLiteral("DBQ"));
}

QString fileNameOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool isRuxaDatabase(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return false;
    if (fileNameOf(path).compare(QLatin1String("ruxa.mdb"), Qt::CaseInsensitive) != 0)
        return false;
    // Only looked at, never followed or opened: a link, pipe or device at the name is offered,
    // and the run then names what stands there instead of the mode vanishing without a word.
    switch (platform::pathKind(path)) {
    case platform::PathKind::Missing:
        return false;
    case platform::PathKind::RegularFile:
    case platform::PathKind::Link:
        return true;
    case platform::PathKind::Folder:
        return false;
    case platform::PathKind::Other:
        break;
    }
    return !QFileInfo(path).isDir();
}

} // namespace ruxa
