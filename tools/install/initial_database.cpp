#include "tools/install/initial_database.h"

#include "evaluation/record.h"
#include "platform/core/file_layer.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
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

namespace {

// Checks the database the engine opens as `enginePath`; messages name it `shownPath`.
void checkDatabaseAt(const QString &enginePath, const QString &shownPath)
{
    using namespace platform::db;
    const auto shown = [&](QString text) { return text.replace(enginePath, shownPath); };
    if (QFileInfo(enginePath).isDir())
        throw std::runtime_error(QStringLiteral("%1 is a folder, not a database").arg(shownPath).toStdString());
    Database db;
    db.setFileName(enginePath);
    db.setPassword(kFixedPassword);
    try {
        db.open();
    } catch (const DbError &e) {
        throw std::runtime_error(QStringLiteral("%1 is not a Pelmora measurement database (%2)")
                                     .arg(shownPath, shown(e.message()))
                                     .toStdString());
    }
    if (db.encryptionMethod() != method::Current)
        throw std::runtime_error(
            QStringLiteral("%1 is encrypted with another method (%2)").arg(shownPath).arg(db.encryptionMethod()).toStdString());
    for (const char *table : {"Logger", "Sensor", "Messart"})
        if (!db.tableExists(QString::fromLatin1(table)))
            throw std::runtime_error(QStringLiteral("%1 is not a Pelmora measurement database (table %2 is missing)")
                                         .arg(shownPath, QLatin1String(table))
                                         .toStdString());
}

} // namespace

void checkExistingDatabase(const QString &path)
{
    checkDatabaseAt(path, path);
}

bool createMeasurementDatabase(const platform::FolderHandle &dataFolder, bool replace)
{
    using platform::PathKind;
    // The engine gets names through the held descriptor; messages name the folder's location.
    const QString shownPath = dataFolder.locationOf(kDatabaseFileName);
    const QString enginePath = dataFolder.filePath(kDatabaseFileName);
    const PathKind kind = dataFolder.kindOf(kDatabaseFileName);
    if (kind == PathKind::Folder || kind == PathKind::Other)
        throw std::runtime_error((kind == PathKind::Folder ? QStringLiteral("%1 is a folder, not a database")
                                                           : QStringLiteral("%1 is not a regular file, not a database"))
                                     .arg(shownPath)
                                     .toStdString());
    // The engine would write through such a name beside the database, or roll a journal that
    // is a link back into it.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = kDatabaseFileName + QLatin1String(suffix);
        const PathKind companionKind = dataFolder.kindOf(companion);
        if (companionKind != PathKind::Missing && companionKind != PathKind::RegularFile)
            throw std::runtime_error(QStringLiteral("%1 is a link or not a regular file; remove it first")
                                         .arg(dataFolder.locationOf(companion))
                                         .toStdString());
    }
    // A link at the name is no database of ours: it is replaced below, never followed.
    if (kind == PathKind::RegularFile && !replace) {
        checkDatabaseAt(enginePath, shownPath);
        return false;
    }
    // Built in a folder of our own inside the data folder, where no one else can put a link,
    // and renamed into place when complete: a failed installation leaves no half-made
    // database and an existing one untouched.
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
        folder->moveOut(kDatabaseFileName, shownPath);
    } catch (const platform::FileError &e) {
        const QString where = folder ? folder->shown(e.path()) : e.path();
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(where, e.reason()).toStdString());
    } catch (const platform::db::DbError &e) {
        throw std::runtime_error(folder->shown(e.message()).toStdString());
    }
    return true;
}

bool createMeasurementDatabase(const QString &dataFolder, bool replace)
{
    const QString problem = dataFolderProblem(dataFolder);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    std::unique_ptr<platform::FolderHandle> folder;
    try {
        folder = std::make_unique<platform::FolderHandle>(dataFolder, platform::FolderHandle::Check::LinksOnly,
                                                          platform::FolderHandle::Create::Missing);
    } catch (const platform::FileError &e) {
        throw std::runtime_error(QStringLiteral("Cannot create folder %1: %2").arg(e.path(), e.reason()).toStdString());
    }
    return createMeasurementDatabase(*folder, replace);
}

MachineConfig::MachineConfig(const QString &configFile) : m_file(configFile)
{
    if (QFileInfo(configFile).fileName().isEmpty())
        throw std::runtime_error(QStringLiteral("%1 is not a file name").arg(configFile).toStdString());
    // The file's folder is reached under the rule for links on the way, and a link of the
    // administrator's or the user's at the file's name is followed where no one else can write
    // its folder: the file is read from, and later written into, the folder it lies in.
    try {
        platform::FolderHandle::FileInFolder held = platform::FolderHandle::forFile(
            configFile, platform::FolderHandle::Check::LinksOnly, platform::NameLink::FollowOwn);
        m_folder = std::move(held.folder);
        m_name = held.name;
    } catch (const platform::FileError &e) {
        // A folder yet to be made holds no file; it is made when the file is written.
        if (e.error() == ENOENT)
            return;
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(configFile, e.whereAndWhy()).toStdString());
    }
    // The file may lie in a folder others can write (the data folder): it is read only as a
    // regular file with one name, never through a link there, so no file of someone else's is
    // copied into the new one.
    try {
        m_ini = platform::IniFile::parse(m_folder->readWholeFile(m_name, platform::IniFile::kMaxFileSize),
                                         platform::IniEncoding::Utf8);
    } catch (const platform::FileError &e) {
        if (e.problem() != platform::FileProblem::Missing)
            throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(configFile, e.reason()).toStdString());
    }
}

MachineConfig::~MachineConfig() = default;

void MachineConfig::write(const QString &dataFolder)
{
    const QString problem = dataFolderProblem(dataFolder);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    try {
        if (!m_folder) {
            platform::FolderHandle::FileInFolder held =
                platform::FolderHandle::forFile(m_file, platform::FolderHandle::Check::LinksOnly,
                                                platform::NameLink::FollowOwn, platform::FolderHandle::Create::Missing);
            m_folder = std::move(held.folder);
            m_name = held.name;
        }
    } catch (const platform::FileError &e) {
        throw std::runtime_error(
            QStringLiteral("Cannot create the folder of %1: %2").arg(m_file, e.whereAndWhy()).toStdString());
    }
    // Only our own key changes; every other section, key and comment stays as it was.
    platform::IniFile ini = m_ini;
    ini.writeString(QStringLiteral("Software\\Zelvo\\Pelmora"), QStringLiteral("Data"),
                    QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()));
    try {
        // Into the folder it was read from, through the held descriptor.
        ini.save(m_folder->filePath(m_name), platform::IniEncoding::Utf8);
    } catch (const platform::IniWriteError &e) {
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(m_file, m_folder->shown(e.reason())).toStdString());
    }
    m_ini = ini;
}

void writeMachineConfig(const QString &configFile, const QString &dataFolder)
{
    MachineConfig config(configFile);
    config.write(dataFolder);
}

QString defaultMachineConfigPath()
{
    const QByteArray env = qgetenv("PELMORA_MACHINE_CONFIG");
    return env.isEmpty() ? QStringLiteral("/etc/xdg/Zelvo/Pelmora.conf") : QString::fromLocal8Bit(env);
}

} // namespace install
