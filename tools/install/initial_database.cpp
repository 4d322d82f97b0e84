#include "tools/install/initial_database.h"

#include "evaluation/record.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include <QDir>
#include <QFileInfo>
#include "platform/ini/ini_file.h"

#include <cstdio>
#include <optional>

#include <stdexcept>

namespace install {

using platform::db::FieldDef;
using platform::db::FieldType;
using platform::db::TableDef;

const QList<SensorRow> &defaultSensors()
{
    static const QList<SensorRow> rows = {
        {"A", "Kraftsensor A", "Force sensor A", "Senzor de forta A", "kN"},
        {"B", "Kraftsensor B", "Force sensor B", "Senzor de forta B", "kN"},
        {"C", "Kraftsensor C", "Force sensor C", "Senzor de forta C", "kN"},
        {"D", "Kraftsensor D", "Force sensor D", "Senzor de forta D", "kN"},
        {"E", "Drucksensor E", "Pressure sensor E", "Senzor de presiune E", "bar"},
        {"F", "Drucksensor F", "Pressure sensor F", "Senzor de presiune F", "bar"},
        {"G", "Wegsensor G", "Travel sensor G", "Senzor de cursa G", "mm"},
        {"H", "Wegsensor H (invertiert)", "Travel sensor H (inverted)", "Senzor de cursa H (inversat)", "mm"},
        {"I", "Kraftsensor I", "Force sensor I", "Senzor de forta I", "kN"},
        {"J", "Kraftsensor J", "Force sensor J", "Senzor de forta J", "kN"},
    };
    return rows;
}

const QList<MessartRow> &defaultMessarten()
{
    static const QList<MessartRow> rows = {
        {"0", "Stellkraft", "Throwing force", "Forta de manevrare", false, false},
        {"1", "Rutschkraft", "Sliding force", "Forta de alunecare", true, false},
        {"2", "Festhaltekraft", "Holding force", "Forta de retinere", false, true},
        {"3", "Stellkraft links", "Throwing force left", "Forta de manevrare stanga", false, false},
        {"4", "Stellkraft rechts", "Throwing force right", "Forta de manevrare dreapta", false, false},
        {"5", "Rutschkraft links", "Sliding force left", "Forta de alunecare stanga", true, false},
        {"6", "Rutschkraft rechts", "Sliding force right", "Forta de alunecare dreapta", true, false},
        {"7", "Festhaltekraft links", "Holding force left", "Forta de retinere stanga", false, true},
        {"8", "Festhaltekraft rechts", "Holding force right", "Forta de retinere dreapta", false, true},
        {"9", "Sonstige Messung", "Other measurement", "Alta masurare", false, false},
    };
    return rows;
}

static FieldDef def(const QString &name, FieldType type, int size = 0, QVariant dflt = {})
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.defaultValue = dflt;
    return d;
}

TableDef sensorTableDef()
{
    TableDef t;
    t.name = QStringLiteral("Sensor");
    t.fields = {def(QStringLiteral("Sensor"), FieldType::FixedString, 2),
                def(QStringLiteral("German"), FieldType::String, 40),
                def(QStringLiteral("English"), FieldType::String, 40),
                def(QStringLiteral("Romania"), FieldType::String, 40),
                def(QStringLiteral("Einheit"), FieldType::String, 5, QStringLiteral("kN"))};
    return t;
}

TableDef messartTableDef()
{
    TableDef t;
    t.name = QStringLiteral("Messart");
    t.fields = {def(QStringLiteral("Messart"), FieldType::FixedString, 2),
                def(QStringLiteral("German"), FieldType::String, 40),
                def(QStringLiteral("English"), FieldType::String, 40),
                def(QStringLiteral("Romania"), FieldType::String, 40),
                def(QStringLiteral("Blockiert"), FieldType::Boolean, 0, false),
                def(QStringLiteral("Festhaltung"), FieldType::Boolean, 0, false)};
    return t;
}

void createMeasurementSchema(platform::db::Database &db)
{
    platform::db::Transaction tx(db);
    db.createTable(evaluation::loggerTableDef());
    db.createIndex(evaluation::kLoggerTable, evaluation::listIndexDef());
    db.createIndex(evaluation::kLoggerTable, evaluation::dateIndexDef());
    db.createTable(sensorTableDef());
    db.createTable(messartTableDef());
    // Row order is table order: row i belongs to letter "A" + i and digit i.
    for (const SensorRow &r : defaultSensors())
        db.exec(QStringLiteral("INSERT INTO Sensor (Sensor, German, English, Romania, Einheit) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {QString::fromUtf8(r.code), QString::fromUtf8(r.german), QString::fromUtf8(r.english),
                 QString::fromUtf8(r.romanian), QString::fromUtf8(r.unit)});
    for (const MessartRow &r : defaultMessarten())
        db.exec(QStringLiteral("INSERT INTO Messart (Messart, German, English, Romania, Blockiert, "
                               "Festhaltung) VALUES (?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(r.code), QString::fromUtf8(r.german), QString::fromUtf8(r.english),
                 QString::fromUtf8(r.romanian), r.blockiert, r.festhaltung});
    tx.commit();
}

QString dataFolderProblem(const QString &dataFolder)
{
    if (dataFolder.trimmed().isEmpty())
        return QStringLiteral("the data folder is empty");
    if (dataFolder.contains(u'\r') || dataFolder.contains(u'\n'))
        return QStringLiteral("the data folder's name contains a line break");
    // The settings file reader drops blanks around a value: such a name would read back as
    // another folder.
    if (dataFolder != dataFolder.trimmed())
        return QStringLiteral("the data folder's name starts or ends with a blank");
    return {};
}

void checkExistingDatabase(const QString &path)
{
    using namespace platform::db;
    if (QFileInfo(path).isDir())
        throw std::runtime_error(QStringLiteral("%1 is a folder, not a database").arg(path).toStdString());
    Database db;
    db.setFileName(path);
    db.setPassword(kFixedPassword);
    try {
        db.open();
    } catch (const DbError &e) {
        throw std::runtime_error(
            QStringLiteral("%1 is not a Pelmora measurement database (%2)").arg(path, e.message()).toStdString());
    }
    if (db.encryptionMethod() != method::Current)
        throw std::runtime_error(
            QStringLiteral("%1 is encrypted with another method (%2)").arg(path).arg(db.encryptionMethod()).toStdString());
    for (const char *table : {"Logger", "Sensor", "Messart"})
        if (!db.tableExists(QString::fromLatin1(table)))
            throw std::runtime_error(QStringLiteral("%1 is not a Pelmora measurement database (table %2 is missing)")
                                         .arg(path, QLatin1String(table))
                                         .toStdString());
}

bool createMeasurementDatabase(const QString &dataFolder, bool replace)
{
    const QString problem = dataFolderProblem(dataFolder);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const QString path = QDir(dataFolder).filePath(kDatabaseFileName);
    if (QFileInfo(path).isDir())
        throw std::runtime_error(QStringLiteral("%1 is a folder, not a database").arg(path).toStdString());
    // The engine would write through such a name beside the database, or roll a journal that
    // is a link back into it.
    const QString companion = platform::db::unsafeCompanionFile(path);
    if (!companion.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 is a link or not a regular file; remove it first").arg(companion).toStdString());
    if (QFileInfo::exists(path) && !replace) {
        checkExistingDatabase(path);
        return false;
    }
    if (!QDir().mkpath(dataFolder))
        throw std::runtime_error(QStringLiteral("Cannot create folder %1").arg(dataFolder).toStdString());
    // Built in a folder of our own inside the data folder, where no one else can put a link,
    // and renamed into place when complete: a failed installation leaves no half-made
    // database and an existing one untouched.
    // Messages name the folder where it was made, not the path through its descriptor.
    std::optional<platform::PrivateFolder> folder;
    try {
        folder.emplace(dataFolder, kDatabaseFileName);
        platform::db::Database db;
        db.setFileName(folder->filePath(kDatabaseFileName));
        db.setPassword(platform::db::kFixedPassword);
        db.setEncryptionMethod(platform::db::method::Current);
        db.createDatabase();
        createMeasurementSchema(db);
        db.close();
        folder->moveOut(kDatabaseFileName, path);
    } catch (const platform::FileWriteError &e) {
        const QString where = folder ? folder->shown(e.path()) : e.path();
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(where, e.reason()).toStdString());
    } catch (const platform::db::DbError &e) {
        throw std::runtime_error(folder->shown(e.message()).toStdString());
    }
    return true;
}

void writeMachineConfig(const QString &configFile, const QString &dataFolder)
{
    const QString problem = dataFolderProblem(dataFolder);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    if (!QDir().mkpath(QFileInfo(configFile).absolutePath()))
        throw std::runtime_error(QStringLiteral("Cannot create the folder of %1").arg(configFile).toStdString());
    // Only our own key changes; every other section, key and comment stays as it was.
    platform::IniFile ini = platform::IniFile::load(configFile, platform::IniEncoding::Utf8);
    ini.writeString(QStringLiteral("Software\\Zelvo\\Pelmora"), QStringLiteral("Data"), folder);
    try {
        ini.save(configFile, platform::IniEncoding::Utf8);
    } catch (const platform::IniWriteError &e) {
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(configFile, e.reason()).toStdString());
    }
}

QString defaultMachineConfigPath()
{
    const QByteArray env = qgetenv("PELMORA_MACHINE_CONFIG");
    return env.isEmpty() ? QStringLiteral("/etc/xdg/Zelvo/Pelmora.conf") : QString::fromLocal8Bit(env);
}

} // namespace install
