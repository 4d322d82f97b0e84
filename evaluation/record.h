#pragma once
// The measurement record: one row of table Logger. Field names, their types and sizes, the key,
// and the table definition the installation and the exchange files use.
#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace evaluation {

namespace fld {
inline const QString Bezeichner = QStringLiteral("Bezeichner");
inline const QString DatumZeit = QStringLiteral("DatumZeit");
inline const QString Maxwert = QStringLiteral("Maxwert");
inline const QString Mittelwert = QStringLiteral("Mittelwert");
inline const QString Restwert = QStringLiteral("Restwert");
inline const QString Messart = QStringLiteral("Messart");
inline const QString Sensor = QStringLiteral("Sensor");
inline const QString Stellweg = QStringLiteral("Stellweg");
inline const QString Stellzeit = QStringLiteral("Stellzeit");
inline const QString LoggerID = QStringLiteral("LoggerID");
inline const QString Temperatur = QStringLiteral("Temperatur");
inline const QString Kommentar = QStringLiteral("Kommentar");
inline const QString Messwerte = QStringLiteral("Messwerte");
inline const QString Pruefer = QStringLiteral("Pruefer");
inline const QString Dauer = QStringLiteral("Dauer");
inline const QString MBA = QStringLiteral("MBA");
inline const QString MBE = QStringLiteral("MBE");
inline const QString Vorlauf = QStringLiteral("Vorlauf");
inline const QString Schwelle = QStringLiteral("Schwelle");
inline const QString Marke_A = QStringLiteral("Marke_A");
inline const QString Marke_B = QStringLiteral("Marke_B");
inline const QString Marke_C = QStringLiteral("Marke_C");
inline const QString Marke_D = QStringLiteral("Marke_D");
inline const QString Marke_E = QStringLiteral("Marke_E");
inline const QString Marke_F = QStringLiteral("Marke_F");
inline const QString DiaMarke = QStringLiteral("DiaMarke");
inline const QString DiaNummer = QStringLiteral("DiaNummer");
inline const QString Minwert = QStringLiteral("Minwert");
} // namespace fld

inline const QString kLoggerTable = QStringLiteral("Logger");
inline const QString kKeyIndexName = QStringLiteral("IdxMessung");
// The travel a record accepts, in mm.
inline constexpr double kStellwegMin = 40.0;
inline constexpr double kStellwegMax = 260.0;

// The record key, in index order.
QStringList keyFields();

// The 28 fields of the evaluation program's table Logger, in list order.
QList<platform::db::FieldDef> loggerFieldDefs();
// The index that serves the record list: ordered by date, then by the key, and holding the
// other fields the list shows, marks and filters by, so the list reads it without visiting the
// rows and their curves. The list reads the remaining fields per record when asked.
inline const QString kListIndexName = QStringLiteral("IdxListe");
platform::db::IndexDef listIndexDef();

// Table Logger with its unique key index IdxMessung, as the installation creates it.
platform::db::TableDef loggerTableDef();

// Registers the record's value rules on a database of the evaluation program
// (the travel range 40 to 260 mm).
void applyRecordRules(platform::db::Database &db);

// A serial number as the 16-bit signed key field stores it: above 32767 as serial - 65536, so
// a run reaches the same key by transfer and by import.
qint16 loggerIdFromSerial(quint16 serial);

} // namespace evaluation
