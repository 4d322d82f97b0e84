#pragma once
// Records as an older installation or another tool may have left them in a measurement
// database: numbers beyond every range, infinities, texts and blobs in number fields, a text
// as key. SQLite keeps whatever type a value was written with, so these are written with SQL
// as copies of a sound record with some fields replaced.
#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace hostile {

struct HostileRecord {
    const char *Bezeichner;
    const char *assignments; // SQL "SET" list; 9e999 is +infinity
    bool listed;             // its DatumZeit lies at or after every date limit (or is no number)
};

// Each record differs from its sound model in the fields named.
inline const HostileRecord kRecords[] = {
    {"X01", "DatumZeit = 1e300", true},
    {"X02", "DatumZeit = -1e300", false},
    {"X03", "DatumZeit = '12.07.1905'", true},
    {"X04", "DatumZeit = 9e999", true},
    {"X05", "DatumZeit = 3.3e298, Maxwert = 1e300, Mittelwert = 'abc', Restwert = -1e300, Stellzeit = 9e999, "
            "Temperatur = -9e999", true},
    {"X06", "Dauer = 1e300, Marke_A = 1e30, Marke_B = 1e30, Marke_C = 1e30, Marke_D = 1e30", true},
    {"X07", "Marke_A = 2e7, Marke_B = 3e7, Marke_E = -1e300, Marke_F = 1e300", true},
    {"X08", "LoggerID = 'abc'", true},
    {"X09", "LoggerID = 1e300", true},
    {"X10", "LoggerID = -1e300, Messwerte = 'kein Blob', Dauer = -5", true},
    {"X11", "Sensor = 'H', Maxwert = -1e300, Minwert = 9e999", true},
    {"X12", "Kommentar = x'ff00fe', Messart = 'Q', Bezeichner = x'5831325a'", true},
    {"X13", "Stellweg = 1e300, Messart = 12, Sensor = 5, DiaNummer = 1e300", true},
    {"X14", "Marke_A = -2e7, Marke_B = -1e300, Dauer = 9e999, Minwert = -1e300, Maxwert = 1e300", true},
    {"X15", "Messwerte = x'0000807f0000c07f000080ff', Dauer = 0.03, Maxwert = 9e999", true},
};

// Adds every hostile record, each a copy of the record `model` (by Bezeichner) with its
// fields replaced. Returns the designations added.
inline QStringList addHostileRecords(platform::db::Database &db, const QString &model)
{
    QStringList names;
    for (const HostileRecord &r : kRecords) {
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.hostile"));
        db.exec(QStringLiteral("CREATE TEMP TABLE hostile AS SELECT * FROM Logger WHERE Bezeichner = '%1'").arg(model));
        db.exec(QStringLiteral("UPDATE temp.hostile SET Bezeichner = '%1', %2")
                    .arg(QLatin1String(r.Bezeichner), QLatin1String(r.assignments)));
        db.exec(QStringLiteral("INSERT INTO Logger SELECT * FROM temp.hostile"));
        names << QLatin1String(r.Bezeichner);
    }
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.hostile"));
    return names;
}

} // namespace hostile
