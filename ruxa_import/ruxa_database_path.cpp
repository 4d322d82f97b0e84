#include "ruxa_import/ruxa_database_path.h"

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
    return fileNameOf(path).compare(QLatin1String("ruxa.mdb"), Qt::CaseInsensitive) == 0
           && QFileInfo(path).isFile();
}

} // namespace ruxa
