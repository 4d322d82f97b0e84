#pragma once
// A measurement database in a temporary folder with table Logger and a three-row Sensor table
// ("A" kN, "B" mm, "C" bar), plus helpers to build sample curves and records for the run
// evaluation tests.
#include "evaluation/record.h"
#include "evaluation/run_evaluator.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "platform/db/database.h"
#include "workspace/master_data/sensor_units.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QVariant>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace evaltest {

using platform::db::DataSet;
using platform::db::Database;

// A curve of n samples, built piece by piece.
class Curve {
public:
    explicit Curve(int n, float value = 0.0f) : m_v(size_t(n), value) {}
    // v[from + k] = start + step * k for k = 0 .. count.
    Curve &ramp(int from, int count, double start, double step)
    {
        for (int k = 0; k <= count; ++k)
            at(from + k) = float(start + step * k);
        return *this;
    }
    // v[from .. to) = value.
    Curve &fill(int from, int to, float value)
    {
        for (int i = from; i < to; ++i)
            at(i) = value;
        return *this;
    }
    Curve &set(int i, float value)
    {
        at(i) = value;
        return *this;
    }
    int size() const { return int(m_v.size()); }
    QByteArray bytes() const
    {
        QByteArray b(int(m_v.size() * 4), Qt::Uninitialized);
        if (!m_v.empty())
            std::memcpy(b.data(), m_v.data(), m_v.size() * 4);
        return b;
    }

private:
    float &at(int i) { return m_v.at(size_t(i)); }
    std::vector<float> m_v;
};

// Dauer as the transfer writes it for n values: n x 0.01 in extended precision.
inline double dauerFor(int n)
{
    return double(static_cast<long double>(n) * 0.01L);
}
// b - a formed in extended precision and stored as a double, as Stellzeit is.
inline double diffOf(double b, double a)
{
    return double(static_cast<long double>(b) - static_cast<long double>(a));
}
inline double sumOf(double a, double b)
{
    return double(static_cast<long double>(a) + static_cast<long double>(b));
}
// Duration - 0.1 with Duration the single-precision Dauer.
inline double durationMinusTenth(double dauer)
{
    return double(static_cast<long double>(float(dauer)) - 0.1L);
}

// Field values of a record; an invalid QVariant is Null.
using Values = std::map<QString, QVariant>;
inline const QVariant Null;

class EvalDatabase {
public:
    EvalDatabase()
    {
        db.setFileName(dir.filePath(QStringLiteral("Pelmora.abs")));
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
        evaluation::applyRecordRules(db);
        platform::db::TableDef sensor;
        sensor.name = QStringLiteral("Sensor");
        auto text = [](const QString &name, int size) {
            platform::db::FieldDef f;
            f.name = name;
            f.type = platform::db::FieldType::String;
            f.size = size;
            return f;
        };
        sensor.fields = {text(QStringLiteral("Sensor"), 2), text(QStringLiteral("German"), 40),
                         text(QStringLiteral("English"), 40), text(QStringLiteral("Romania"), 40),
                         text(QStringLiteral("Einheit"), 5)};
        db.createTable(sensor);
        db.exec(QStringLiteral("INSERT INTO Sensor (Sensor, German, Einheit) VALUES "
                               "('A','Kraft','kN'),('B','Weg','mm'),('C','Druck','bar')"));
        units.LoadSensorUnits(db);
    }

    evaluation::EvaluationContext context(int stellweg = 160) const
    {
        evaluation::EvaluationContext c;
        c.sensorUnit = [this](const QString &s) { return units.SensorUnit(s); };
        c.Stellweg = stellweg;
        return c;
    }

    // Opens table Logger and appends a record with the given curve and field values, left in
    // insert state. Bezeichner and DatumZeit are set from the running number when not given.
    std::unique_ptr<DataSet> appendRecord(const Curve &curve, const Values &values,
                                          bool setDauer = true)
    {
        auto ds = std::make_unique<DataSet>(db);
        ds->setTableName(evaluation::kLoggerTable);
        ds->open();
        ds->append();
        ++m_serial;
        ds->field(evaluation::fld::Bezeichner).setString(QStringLiteral("W%1").arg(m_serial));
        ds->field(evaluation::fld::DatumZeit)
            .setDateTime(platform::toDateTimeValue(QDate(2024, 3, 5), QTime(10, 15, 0)));
        ds->field(evaluation::fld::LoggerID).setInteger(7);
        ds->field(evaluation::fld::DiaMarke).setBoolean(false);
        ds->field(evaluation::fld::DiaNummer).setInteger(-1);
        if (curve.size() > 0)
            ds->field(evaluation::fld::Messwerte).setBytes(curve.bytes());
        if (setDauer)
            ds->field(evaluation::fld::Dauer).setFloat(dauerFor(curve.size()));
        for (const auto &[name, value] : values)
            ds->field(name).setValue(value);
        return ds;
    }

    // The stored record with this designation, read from a fresh data set.
    Values storedRecord(const QString &bezeichner)
    {
        DataSet rd(db);
        rd.setTableName(evaluation::kLoggerTable);
        rd.open();
        Values v;
        if (rd.locate({evaluation::fld::Bezeichner}, {bezeichner})) {
            for (const auto &def : evaluation::loggerFieldDefs())
                if (def.type != platform::db::FieldType::Blob)
                    v[def.name] = rd.field(def.name).value();
        }
        rd.close();
        return v;
    }

    QTemporaryDir dir;
    Database db;
    workspace::SensorUnits units;

private:
    int m_serial = 0;
};

// Current values of the fields the evaluation may write.
inline Values outputFields(DataSet &ds)
{
    using namespace evaluation;
    Values v;
    for (const QString &name :
         {fld::Marke_A, fld::Marke_B, fld::Marke_C, fld::Marke_D, fld::Marke_E, fld::Marke_F,
          fld::Stellzeit, fld::Stellweg, fld::Minwert, fld::Mittelwert, fld::Restwert, fld::Messart})
        v[name] = ds.field(name).value();
    return v;
}

} // namespace evaltest
