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

// Creates <dataFolder>/Pelmora.abs. An existing file is kept unless replace is true;
// returns true when a file was written.
bool createMeasurementDatabase(const QString &dataFolder, bool replace = false);

// Writes the machine settings file that names the data folder
// ([Software\Zelvo\Pelmora] Data=<folder>). Replaces the file through a temporary file.
void writeMachineConfig(const QString &configFile, const QString &dataFolder);

// The machine settings file: $PELMORA_MACHINE_CONFIG or /etc/xdg/Zelvo/Pelmora.conf.
QString defaultMachineConfigPath();

} // namespace install
