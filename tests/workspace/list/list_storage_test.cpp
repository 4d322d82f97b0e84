// The list's indexes: the installation creates them, and opening a file made before them adds
// them, after the missing fields, so that the list of an older file reads as fast.
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/database/measurement_database.h"
#include "workspace/master_data/sensor_units.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace workspace;
using platform::db::Database;
namespace fld = evaluation::fld;

namespace {

void expectListIndexes(Database &db)
{
    for (const platform::db::IndexDef &want : {evaluation::listIndexDef(), evaluation::dateIndexDef()}) {
        const auto index = db.findIndex(evaluation::kLoggerTable, want.name);
        ASSERT_TRUE(index.has_value()) << want.name.toStdString();
        EXPECT_EQ(index->fields, want.fields) << want.name.toStdString();
        EXPECT_FALSE(index->unique);
    }
    EXPECT_TRUE(db.findIndex(evaluation::kLoggerTable, evaluation::kKeyIndexName).has_value());
}

TEST(ListIndexes, InstalledFileHasThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(install::createMeasurementDatabase(dir.path()));
    Database db;
    db.setFileName(dir.filePath(install::kDatabaseFileName));
    db.open();
    expectListIndexes(db);
}

TEST(ListIndexes, OpeningAnOlderFileAddsThemAfterTheMissingFields)
{
    QTemporaryDir dir;
    ASSERT_TRUE(install::createMeasurementDatabase(dir.path()));
    {
        Database db;
        db.setFileName(dir.filePath(install::kDatabaseFileName));
        db.open();
        // A file from before the list indexes and the last three fields.
        db.exec(QStringLiteral(
            "CREATE TABLE L2 AS SELECT Bezeichner, DatumZeit, Maxwert, Mittelwert, Restwert, Messart, Sensor, "
            "Stellweg, Stellzeit, LoggerID, Temperatur, Kommentar, Messwerte, Pruefer, Dauer, MBA, MBE, Vorlauf, "
            "Schwelle, Marke_A, Marke_B, Marke_C, Marke_D, DiaMarke, DiaNummer FROM Logger;"
            "DROP TABLE Logger; ALTER TABLE L2 RENAME TO Logger;"
            "CREATE UNIQUE INDEX IdxMessung ON Logger (LoggerID, Bezeichner, DatumZeit);"
            "INSERT INTO Logger (LoggerID, Bezeichner, DatumZeit, Maxwert) VALUES (3, 'Alt', 40000, 2.5);"));
        ASSERT_FALSE(db.findIndex(evaluation::kLoggerTable, evaluation::kListIndexName).has_value());
    }
    MeasurementDatabase mdb;
    evaluation::TMessartFlags flags{};
    SensorUnits units;
    ASSERT_EQ(mdb.open(dir.path() + QLatin1Char('/'), flags, units), StartupState::Normal);
    expectListIndexes(mdb.LoggerBase());
    // The list reads the old run through the new index, the added fields as 0.
    platform::db::DataSet q(mdb.LoggerBase());
    q.setSql(QStringLiteral("SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC"));
    q.setParam(QStringLiteral("DatumZeit"), 0.0);
    q.setDeferredFields({fld::Minwert});
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(fld::Bezeichner).asString(), QStringLiteral("Alt"));
    EXPECT_EQ(q.field(fld::Marke_F).asFloat(), 0.0);
    EXPECT_EQ(q.field(fld::Minwert).asFloat(), 0.0);
    mdb.LoggerBase().close();
}

} // namespace
