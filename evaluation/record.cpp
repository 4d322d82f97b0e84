/*
 * Builds the definition of table Logger and its rules. loggerTableDef joins the 28 field
 * definitions from loggerFieldDefs with a unique index over keyFields. listIndexDef describes a
 * second index that loggerTableDef leaves out. applyRecordRules registers the travel range on an
 * open database, and loggerIdFromSerial maps a 16-bit serial number onto the signed key field.
 */
#include "evaluation/record.h"

namespace evaluation {

using platform::db::FieldDef;
using platform::db::FieldType;

QStringList keyFields()
{
    return {fld::LoggerID, fld::Bezeichner, fld::DatumZeit};
}

QList<FieldDef> loggerFieldDefs()
{
    // Fills one definition; a size of 0 is left for the types whose width the type itself fixes.
    auto f = [](const QString &name, FieldType type, int size = 0) {
        FieldDef d;
        d.name = name;
        d.type = type;
        d.size = size;
        return d;
    };
    return {
        f(fld::Bezeichner, FieldType::String, 12),
        f(fld::DatumZeit, FieldType::DateTime),
        f(fld::Maxwert, FieldType::Float),
        f(fld::Mittelwert, FieldType::Float),
        f(fld::Restwert, FieldType::Float),
        f(fld::Messart, FieldType::FixedString, 2),
        f(fld::Sensor, FieldType::FixedString, 2),
        f(fld::Stellweg, FieldType::Float),
        f(fld::Stellzeit, FieldType::Float),
        f(fld::LoggerID, FieldType::SmallInt),
        f(fld::Temperatur, FieldType::Float),
        f(fld::Kommentar, FieldType::String, 50),
        f(fld::Messwerte, FieldType::Blob),
        f(fld::Pruefer, FieldType::String, 20),
        f(fld::Dauer, FieldType::Float),
        f(fld::MBA, FieldType::Float),
        f(fld::MBE, FieldType::Float),
        f(fld::Vorlauf, FieldType::Float),
        f(fld::Schwelle, FieldType::Float),
        f(fld::Marke_A, FieldType::Float),
        f(fld::Marke_B, FieldType::Float),
        f(fld::Marke_C, FieldType::Float),
        f(fld::Marke_D, FieldType::Float),
        f(fld::Marke_E, FieldType::Float),
        f(fld::Marke_F, FieldType::Float),
        f(fld::DiaMarke, FieldType::Boolean),
        f(fld::DiaNummer, FieldType::SmallInt),
        f(fld::Minwert, FieldType::Float),
    };
}

platform::db::IndexDef listIndexDef()
{
    // DatumZeit comes first so the list reads in date order; the key fields follow to order
    // records that share a date.
    const QStringList fields = {fld::DatumZeit, fld::LoggerID,   fld::Bezeichner, fld::Maxwert,
                                fld::Mittelwert, fld::Restwert,  fld::Messart,    fld::Sensor,
                                fld::Stellweg,  fld::Stellzeit,  fld::Temperatur, fld::Kommentar,
                                fld::DiaMarke,  fld::DiaNummer,  fld::Marke_E,    fld::Marke_F};
    return {kListIndexName, fields, false, false};
}

platform::db::TableDef loggerTableDef()
{
    platform::db::TableDef t;
    t.name = kLoggerTable;
    t.fields = loggerFieldDefs();
    // The key's index order is LoggerID, Bezeichner, DatumZeit, as keyFields returns it.
    t.indexes.append({kKeyIndexName, keyFields(), true, false});
    return t;
}

void applyRecordRules(platform::db::Database &db)
{
    // RunEvaluator's travel check reads this range back through fieldRange, so a record outside 40
    // to 260 mm is refused before any field is written.
    db.setFieldRange(kLoggerTable, fld::Stellweg, kStellwegMin, kStellwegMax);
}

qint16 loggerIdFromSerial(quint16 serial)
{
    // For example, 40000 becomes -25536, while 32767 stays 32767.
    return static_cast<qint16>(serial); // two's complement: 65535 -> -1
}

} // namespace evaluation
