#pragma once
// A real measurement database with a few runs chosen to show every rule of the exports, and the
// German and English locales they are written in.
#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/list/display_text.h"
#include "workspace/master_data/sensor_units.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace exporttest {

namespace fld = evaluation::fld;

inline QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }
inline QLocale english() { return QLocale(QLocale::English, QLocale::UnitedKingdom); }

inline double at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return platform::toDateTimeValue(QDate(y, m, d), QTime(hh, mm, ss));
}

inline QByteArray floats(const std::vector<float> &values, int extraBytes = 0)
{
    QByteArray b(qsizetype(values.size()) * 4 + extraBytes, '\x7f');
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(b.data() + 4 * i, &values[i], 4); // little-endian machine
    return b;
}

// One record of a BIFF stream: its id and its data.
struct Record {
    int id;
    QByteArray data;
};

// Bytes of data a BIFF8 record holds at most.
inline constexpr int kBiffMaxRecordData = 8224;

// Splits a BIFF stream into its records; fails the test on a cut record or one longer than the
// format allows.
inline std::vector<Record> records(const QByteArray &bytes)
{
    std::vector<Record> out;
    qsizetype p = 0;
    while (p + 4 <= bytes.size()) {
        const int id = quint8(bytes[p]) | quint8(bytes[p + 1]) << 8;
        const int len = quint8(bytes[p + 2]) | quint8(bytes[p + 3]) << 8;
        EXPECT_LE(p + 4 + len, bytes.size()) << "cut record at " << p;
        EXPECT_LE(len, kBiffMaxRecordData) << "record 0x" << std::hex << id << std::dec << " at " << p;
        out.push_back({id, bytes.mid(p + 4, len)});
        p += 4 + len;
    }
    EXPECT_EQ(p, bytes.size());
    return out;
}

inline int word(const QByteArray &data, int at)
{
    return quint8(data[at]) | quint8(data[at + 1]) << 8;
}

// Fields of one run by name; the others stay at their defaults (Null).
using Values = QList<std::pair<QString, QVariant>>;

class ExportDb {
public:
    QTemporaryDir dir;
    platform::db::Database db;
    workspace::SensorUnits units;
    std::unique_ptr<platform::db::DataSet> list;

    ExportDb()
    {
        db.setFileName(dir.filePath(QStringLiteral("Pelmora.abs")));
        db.createDatabase();
        install::createMeasurementSchema(db);
        units.LoadSensorUnits(db);
    }

    void add(const Values &values)
    {
        QStringList names, marks;
        QVariantList args;
        for (const auto &[name, value] : values) {
            names << name;
            marks << QStringLiteral("?");
            args << value;
        }
        db.exec(QStringLiteral("INSERT INTO Logger (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')), args);
    }

    // The three runs of the reference files: every display rule, quoting, Windows-1252 bytes,
    // empty and odd-sized curves, and sample texts.
    void addReferenceRuns()
    {
        const QVariant null;
        add({{fld::Bezeichner, QStringLiteral("W1")}, {fld::DatumZeit, at(2024, 3, 5, 14, 7, 9)},
             {fld::Maxwert, 1.25}, {fld::Mittelwert, null}, {fld::Restwert, 0.5}, {fld::Messart, QStringLiteral("1")},
             {fld::Sensor, QStringLiteral("A")}, {fld::Stellweg, 120.0}, {fld::Stellzeit, 2.34},
             {fld::LoggerID, 4711}, {fld::Temperatur, 21.5}, {fld::Kommentar, QStringLiteral("a;b")},
             {fld::Messwerte, QByteArray("")}});
        add({{fld::Bezeichner, QStringLiteral("W2")}, {fld::DatumZeit, at(2024, 3, 6)}, {fld::Maxwert, 1.25},
             {fld::Mittelwert, 3.14159}, {fld::Restwert, null}, {fld::Messart, QStringLiteral("2")},
             {fld::Sensor, QStringLiteral("H")}, {fld::Stellweg, null}, {fld::Stellzeit, 1.25}, {fld::LoggerID, -3},
             {fld::Temperatur, -0.04}, {fld::Kommentar, QStringLiteral("Sagt \"hallo\"")},
             {fld::Messwerte, floats({0.125f, -0.125f}, 2)}});
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        add({{fld::Bezeichner, QStringLiteral("Wü3")}, {fld::DatumZeit, at(2024, 3, 7, 8)}, {fld::Maxwert, 7.5},
             {fld::Mittelwert, 0.0}, {fld::Restwert, 2.0}, {fld::Messart, QStringLiteral("9")},
             {fld::Sensor, QStringLiteral("Z")}, {fld::Stellweg, 160.4}, {fld::Stellzeit, 10.0}, {fld::LoggerID, 1},
             {fld::Temperatur, null}, {fld::Kommentar, QStringLiteral("Ω Test")},
             {fld::Messwerte, floats({0.0f, 1.234f, 123.456f, 1234.567f, 2.675f, 99999.99f, 123456.0f, -0.001f,
                                      -999999.9f, nan, -inf})}});
    }

    // The runs in insertion order, the way the list hands its rows to the exports.
    platform::db::DataSet &open()
    {
        list = std::make_unique<platform::db::DataSet>(db);
        list->setSql(QStringLiteral("SELECT * FROM Logger ORDER BY rowid"));
        list->open();
        return *list;
    }

    workspace::DisplayContext context(const QLocale &locale) const
    {
        workspace::DisplayContext c;
        c.units = &units;
        c.locale = locale;
        return c;
    }
};

} // namespace exporttest
