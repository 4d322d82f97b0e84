#pragma once
// An installed measurement database opened through the application state, filled with
// evaluated runs, and the list query the chart draws from.
#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace charttest {

namespace fld = evaluation::fld;
using platform::db::DataSet;

// A throw of a switch: rest, a rise, a plateau, a fall and a residual force.
inline QByteArray throwCurve(int n, int rise, int fall, float peak = 5.0f, float rest = 0.3f,
                             float residual = 0.6f)
{
    std::vector<float> v(size_t(n), rest);
    for (int i = 0; i < n; ++i) {
        float x;
        if (i < rise)
            x = rest;
        else if (i < rise + 30)
            x = rest + (peak - rest) * float(i - rise) / 30.0f;
        else if (i < fall)
            x = peak - 0.4f * float((i / 7) % 3) * 0.1f;
        else if (i < fall + 30)
            x = peak - (peak - residual) * float(i - fall) / 30.0f;
        else
            x = residual;
        v[size_t(i)] = x;
    }
    QByteArray b(n * 4, Qt::Uninitialized);
    std::memcpy(b.data(), v.data(), size_t(n) * 4);
    return b;
}

inline double dauerOf(const QByteArray &curve)
{
    return double(static_cast<long double>(curve.size() / 4) * 0.01L);
}

class ChartDatabase {
public:
    ChartDatabase()
    {
        EXPECT_TRUE(install::createMeasurementDatabase(dir.path()));
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        EXPECT_EQ(app.openDatabase(), workspace::StartupState::Normal);
        app.UpdatesEnabled = true;
    }

    // Appends a run; evaluated with the program's master data unless `evaluate` is false.
    // Extra field values are written after the evaluation (invalid QVariant = Null).
    void addRun(const QString &name, int minute, const QString &sensor, const QVariant &messart,
                const QByteArray &curve, const std::map<QString, QVariant> &extra = {},
                bool evaluate = true)
    {
        DataSet ds(workspace::kMeasurementDatabaseName);
        ds.setTableName(evaluation::kLoggerTable);
        ds.open();
        ds.append();
        ds.field(fld::LoggerID).setInteger(7);
        ds.field(fld::Bezeichner).setString(name);
        ds.field(fld::DatumZeit).setDateTime(
            platform::toDateTimeValue(QDate(2024, 3, 5), QTime(10, minute, 0)));
        ds.field(fld::Sensor).setString(sensor);
        ds.field(fld::Messart).setValue(messart);
        ds.field(fld::Messwerte).setBytes(curve);
        ds.field(fld::Dauer).setFloat(dauerOf(curve));
        float peak = 0;
        for (int i = 0; i < curve.size() / 4; ++i) {
            float x;
            std::memcpy(&x, curve.constData() + i * 4, 4);
            peak = std::max(peak, x);
        }
        ds.field(fld::Maxwert).setFloat(peak);
        ds.field(fld::DiaMarke).setBoolean(false);
        ds.field(fld::DiaNummer).setInteger(-1);
        if (evaluate)
            app.EvaluateRun(ds);
        for (const auto &[field, value] : extra)
            ds.field(field).setValue(value);
        ds.post();
    }

    // The list query: every record, newest first.
    std::unique_ptr<DataSet> openList()
    {
        auto q = std::make_unique<DataSet>(workspace::kMeasurementDatabaseName);
        q->setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit DESC"));
        q->open();
        return q;
    }

    // A field of the stored record, read from a fresh data set.
    QVariant stored(const QString &name, const QString &field)
    {
        DataSet rd(workspace::kMeasurementDatabaseName);
        rd.setTableName(evaluation::kLoggerTable);
        rd.open();
        if (!rd.locate({fld::Bezeichner}, {name}))
            return QStringLiteral("<missing>");
        return rd.field(field).value();
    }

    // Moves the list to the record of this designation.
    static bool moveTo(DataSet &q, const QString &name)
    {
        return q.locate({fld::Bezeichner}, {name});
    }

    QTemporaryDir dir;
    workspace::AppState app;
};

} // namespace charttest
