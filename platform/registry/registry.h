#pragma once
// Read-only registry lookups by hive, key path and value name. On this platform the registry
// keys the programs read live in INI files whose section names are key paths:
//   HKEY_LOCAL_MACHINE: the machine settings file, /etc/xdg/Zelvo/Pelmora.conf, or the file
//     named by PELMORA_MACHINE_CONFIG, e.g.  [Software\Zelvo\Pelmora]  Data=/srv/pelmora
//   HKEY_CURRENT_USER: the key "SOFTWARE\ODBC\ODBC.INI" is the user's unixODBC file
//     (~/.odbc.ini or the file named by ODBCINI), each data source's section one subkey of it,
//     so that value "DBQ" of "SOFTWARE\ODBC\ODBC.INI\RUXA" is key DBQ of section [RUXA]; all
//     other keys come from the user settings file <config folder>/Zelvo/PelmoraUser.conf or
//     the file named by PELMORA_USER_CONFIG.
// Key paths and value names compare case-insensitively; leading and trailing backslashes of a
// key path are ignored. Nothing is ever created or written.
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

enum class RegistryHive {
    LocalMachine,
    CurrentUser,
};

// Environment variables that move the stand-in files (tests, the run script).
inline constexpr char kMachineConfigVariable[] = "PELMORA_MACHINE_CONFIG";
inline constexpr char kUserConfigVariable[] = "PELMORA_USER_CONFIG";
inline constexpr char kOdbcIniVariable[] = "ODBCINI";

// Files that hold the hives, after the environment overrides.
QString machineRegistryFilePath();
QString userRegistryFilePath();
QString odbcIniFilePath();

// The text of a value; the empty text when the file, the key or the value is missing.
QString readRegistryString(RegistryHive hive, const QString &keyPath, const QString &valueName);

// The text of value valueName of keyPath under HKEY_LOCAL_MACHINE, opened for reading only.
QString readMachineRegistryString(const QString &keyPath, const QString &valueName);

// Whether the key can be opened: it holds values or has a subkey.
bool registryKeyExists(RegistryHive hive, const QString &keyPath);

// The key's values as (name, text) pairs in the file's order; empty for a missing key.
QList<QPair<QString, QString>> registryValues(RegistryHive hive, const QString &keyPath);

} // namespace platform
