#pragma once
// The installation's measurement database: table Logger with its key index and the master
// tables Sensor (letters "A" to "J") and Messart (digits "0" to "9") with default texts.
// The evaluation program never creates this file; the installation does.
#include "platform/db/database.h"
#include "platform/ini/ini_file.h"

#include <QString>

#include <memory>

namespace platform {
class FolderHandle;
}

namespace install {

inline const QString kDatabaseFileName = QStringLiteral("Pelmora.abs");

struct SensorRow {
    const char *code, *german, *english, *romanian, *unit;
};
struct MessartRow {
    const char *code, *german, *english, *romanian;
    bool blockiert, festhaltung;
};

const QList<SensorRow> &defaultSensors();
const QList<MessartRow> &defaultMessarten();

platform::db::TableDef sensorTableDef();
platform::db::TableDef messartTableDef();

// Creates the tables and master rows in an open, empty database.
void createMeasurementSchema(platform::db::Database &db);

// Why a data folder name cannot be installed (empty, a line break, blanks around it that the
// machine settings file would drop), or empty when it can.
QString dataFolderProblem(const QString &dataFolder);

// Throws std::runtime_error unless `path` is a measurement database of ours: a file that opens
// with the fixed password and method 4 and has tables Logger, Sensor and Messart.
void checkExistingDatabase(const QString &path);

// Creates Pelmora.abs in the data folder held open as `dataFolder`; everything is done through
// that descriptor, so a rename of the folder or a link put under its name meanwhile changes
// nothing elsewhere. An existing database of ours is kept unless replace is true; returns true
// when a file was written. A link at Pelmora.abs is no database: it is replaced, never
// followed. Throws std::runtime_error for a Pelmora.abs that is a folder or not a database of
// ours (when it is to be kept), a "-journal", "-wal" or "-shm" beside it that is a link or not
// a regular file, and a failed creation. The new file is built in a private folder inside the
// data folder and renamed into place; on failure the folder is removed and an existing
// Pelmora.abs stays as it was. Messages name files by the folder's location.
bool createMeasurementDatabase(const platform::FolderHandle &dataFolder, bool replace = false);
// The same for the folder `dataFolder` (made when missing; a link at its name is refused), and
// a data folder name the machine settings cannot hold is refused first.
bool createMeasurementDatabase(const QString &dataFolder, bool replace = false);

// The machine settings file, read once and written back with Data= changed: every other
// section, key and comment stays as it was.
class MachineConfig {
public:
    // Reads `configFile`. A missing file (or folder) is an empty file to be made. Links on the
    // way and at the file's name are followed only when they are the administrator's or the
    // user's (at the name only in a folder no one else can write); another link, a file with
    // more than one name (a hard link), a pipe, device or folder, and a file larger than
    // IniFile::kMaxFileSize are refused: throws std::runtime_error naming the file. Nothing
    // is created.
    explicit MachineConfig(const QString &configFile);
    ~MachineConfig();
    MachineConfig(const MachineConfig &) = delete;
    MachineConfig &operator=(const MachineConfig &) = delete;

    // Sets Data=<dataFolder> in section [Software\Zelvo\Pelmora] and writes the file into the
    // folder it was read from (made when missing, without following a link at its name),
    // replacing the old file once every byte is written. Throws std::runtime_error.
    void write(const QString &dataFolder);
    const QString &file() const { return m_file; }

private:
    QString m_file;
    QString m_name;
    platform::IniFile m_ini;
    std::unique_ptr<platform::FolderHandle> m_folder;
};

// Reads the machine settings file and writes it back with Data=<folder> (MachineConfig).
void writeMachineConfig(const QString &configFile, const QString &dataFolder);

// The machine settings file: $PELMORA_MACHINE_CONFIG or /etc/xdg/Zelvo/Pelmora.conf.
QString defaultMachineConfigPath();

} // namespace install
