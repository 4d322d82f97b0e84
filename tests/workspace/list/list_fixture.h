#pragma once
// A real measurement database in a temporary folder, as the installation makes it, with runs
// written straight into table Logger; the German and English locales the list is shown in; and
// a fixture with the record list over that database.
#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/list/record_list.h"
#include "workspace/master_data/sensor_units.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace listtest {

inline QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }
inline QLocale english() { return QLocale(QLocale::English, QLocale::UnitedKingdom); }

inline double at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return platform::toDateTimeValue(QDate(y, m, d), QTime(hh, mm, ss));
}

// One run; an invalid QVariant leaves the field Null.
struct TestRun {
    QString Bezeichner;
    double DatumZeit = 0;
    int LoggerID = 1;
    QVariant Maxwert = 1.0;
    QString Sensor = QStringLiteral("A");
    QVariant Messart = QStringLiteral("1");
    QVariant Restwert = 0.5;
    QVariant Temperatur = 12.5;
    QString Kommentar;
    bool DiaMarke = false;
    int DiaNummer = -1;
    double Marke_E = 5.0;
    double Marke_F = 6.0;
};

class ListDb {
public:
    QTemporaryDir dir;
    platform::db::Database db;
    workspace::SensorUnits units;

    ListDb()
    {
        db.setFileName(dir.filePath(QStringLiteral("Pelmora.abs")));
        db.createDatabase();
        install::createMeasurementSchema(db);
        units.LoadSensorUnits(db);
    }

    void add(const TestRun &r)
    {
        db.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID, Maxwert, Sensor, Messart, "
                               "Restwert, Temperatur, Kommentar, DiaMarke, DiaNummer, Marke_E, Marke_F, Stellweg, "
                               "Stellzeit, Mittelwert, Messwerte) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {r.Bezeichner, r.DatumZeit, r.LoggerID, r.Maxwert, r.Sensor, r.Messart, r.Restwert,
                 r.Temperatur, r.Kommentar, r.DiaMarke, r.DiaNummer, r.Marke_E, r.Marke_F, 160.0, 4.2, 1.5,
                 QByteArray(400, '\0')});
    }

    // `count` runs, one every 7 hours from 1 March 2021 on, with varied values.
    void addMany(int count)
    {
        platform::db::Transaction tx(db);
        for (int i = 0; i < count; ++i) {
            TestRun r;
            r.Bezeichner = QStringLiteral("W%1").arg(i % 37);
            r.DatumZeit = at(2021, 3, 1) + i * 7.0 / 24.0;
            r.LoggerID = 1 + i % 5;
            r.Maxwert = 0.5 + (i * 7919 % 1000) / 100.0;
            r.Sensor = QString(QChar(u'A' + i % 10));
            r.Messart = QString::number(i % 10);
            r.Restwert = i % 11 == 0 ? QVariant() : QVariant((i * 31 % 300) / 100.0);
            r.Temperatur = (i * 13 % 400) / 10.0 - 10.0;
            r.Kommentar = i % 3 == 0 ? QStringLiteral("ok") : QString();
            add(r);
        }
        tx.commit();
    }
};

// The record list over a ListDb, with the settings and flags the main window lends it.
class RecordListFixture : public ::testing::Test {
protected:
    ListDb data;
    workspace::IniOptionTyp ini;
    bool updatesEnabled = false;
    bool deleting = false;
    std::unique_ptr<workspace::RecordList> list;

    // The list, shown in German with the database's sensor units; not opened yet.
    void makeList()
    {
        list = std::make_unique<workspace::RecordList>(data.db, ini, updatesEnabled, deleting);
        list->setLocale(german());
        list->setSensorUnits(&data.units);
    }

    // Start-up order: counts with the list closed, then the list sorted by date.
    void start()
    {
        list->UpdateCounts();
        list->InitSorting();
        list->ToggleMenueButtons();
    }
};

} // namespace listtest
