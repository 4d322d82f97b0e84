#pragma once
// The installation's measurement database: table Logger with its key index and the master
// tables Sensor (letters "A" to "J") and Messart (digits "0" to "9") with default texts.
// The evaluation program never creates this file; the installation does.
#include "platform/db/database.h"

#include <QString>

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

// Creates <dataFolder>/Pelmora.abs. An existing database of ours is kept unless replace is
// true; returns true when a file was written. Throws std::runtime_error for a data folder
// name the machine settings cannot hold, a Pelmora.abs that is a folder or not a database of
// ours (when it is to be kept), a "-journal", "-wal" or "-shm" beside it that is a link or not
// a regular file, and a failed creation. The new file is built in a private folder inside the
// data folder and renamed into place; on failure the folder is removed and an existing
// Pelmora.abs stays as it was.
bool createMeasurementDatabase(const QString &dataFolder, bool replace = false);

// Sets Data=<folder> in section [Software\Zelvo\Pelmora] of the machine settings file; every
// other line of an existing file stays. Written through a temporary file, every write checked.
void writeMachineConfig(const QString &configFile, const QString &dataFolder);

// The machine settings file: $PELMORA_MACHINE_CONFIG or /etc/xdg/Zelvo/Pelmora.conf.
QString defaultMachineConfigPath();

} // namespace install
