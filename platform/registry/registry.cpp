#include "platform/registry/registry.h"

#include "platform/ini/ini_file.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

constexpr char kMachineConfigDefault[] = "/etc/xdg/Zelvo/Pelmora.conf";
constexpr char kOdbcKey[] = "SOFTWARE\\ODBC\\ODBC.INI";

QString fromEnvironment(const char *variable, const QString &fallback)
{
    return qEnvironmentVariableIsEmpty(variable) ? fallback : qEnvironmentVariable(variable);
}

// "\Software\\Zelvo\" and "software\zelvo" name the same key.
QString normalizedKey(const QString &keyPath)
{
    return keyPath.split(u'\\', Qt::SkipEmptyParts).join(u'\\').toCaseFolded();
}

// One file of a hive: its sections are the keys below `prefix`.
struct HiveFile {
    QString path;
    QString prefix;
};

QList<HiveFile> hiveFiles(RegistryHive hive)
{
    if (hive == RegistryHive::LocalMachine)
        return {{machineRegistryFilePath(), QString()}};
    return {{odbcIniFilePath(), QString::fromLatin1(kOdbcKey)}, {userRegistryFilePath(), QString()}};
}

QString keyOfSection(const HiveFile &file, const QString &section)
{
    return normalizedKey(file.prefix.isEmpty() ? section : file.prefix + u'\\' + section);
}

} // namespace

QString machineRegistryFilePath()
{
    return fromEnvironment(kMachineConfigVariable, QString::fromLatin1(kMachineConfigDefault));
}

QString userRegistryFilePath()
{
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return fromEnvironment(kUserConfigVariable, configFolder + QStringLiteral("/Zelvo/PelmoraUser.conf"));
}

QString odbcIniFilePath()
{
    return fromEnvironment(kOdbcIniVariable, QDir::homePath() + QStringLiteral("/.odbc.ini"));
}

QList<QPair<QString, QString>> registryValues(RegistryHive hive, const QString &keyPath)
{
    const QString wanted = normalizedKey(keyPath);
    QList<QPair<QString, QString>> values;
    for (const HiveFile &file : hiveFiles(hive)) {
        const IniFile ini = IniFile::load(file.path, IniEncoding::Utf8);
        for (const QString &section : ini.sections()) {
            if (keyOfSection(file, section) != wanted)
                continue;
            for (const auto &entry : ini.entries(section)) {
                bool seen = false;
                for (const auto &known : values)
                    seen = seen || known.first.compare(entry.first, Qt::CaseInsensitive) == 0;
                if (!seen)
                    values.append(entry);
            }
        }
    }
    return values;
}

QString readRegistryString(RegistryHive hive, const QString &keyPath, const QString &valueName)
{
    for (const auto &entry : registryValues(hive, keyPath))
        if (entry.first.compare(valueName, Qt::CaseInsensitive) == 0)
            return entry.second;
    return QString();
}

QString readMachineRegistryString(const QString &keyPath, const QString &valueName)
{
    return readRegistryString(RegistryHive::LocalMachine, keyPath, valueName);
}

bool registryKeyExists(RegistryHive hive, const QString &keyPath)
{
    const QString wanted = normalizedKey(keyPath);
    if (wanted.isEmpty())
        return false;
    for (const HiveFile &file : hiveFiles(hive)) {
        const IniFile ini = IniFile::load(file.path, IniEncoding::Utf8);
        for (const QString &section : ini.sections()) {
            const QString key = keyOfSection(file, section);
            if (key == wanted || key.startsWith(wanted + u'\\'))
                return true;
        }
    }
    return false;
}

} // namespace platform
