// The program's state wired together: an installed database opened through the application
// state, a new run evaluated with the master data and settings it loaded, then posted.
#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "workspace/app/app_state.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace workspace;
using platform::db::DataSet;
namespace fld = evaluation::fld;

namespace {

QByteArray flatCurve(int samples, float value)
{
    QByteArray b;
    for (int i = 0; i < samples; ++i)
        b.append(reinterpret_cast<const char *>(&value), 4);
    return b;
}

TEST(AppStateTest, NewRunIsEvaluatedWithTheLoadedMasterDataAndSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(install::createMeasurementDatabase(dir.path()));
    AppState app;
    app.settings.DataPath = dir.path() + QLatin1Char('/');
    app.settings.IniOption.Stellweg = 180;
    app.settings.IniOption.RutschZeit = 1;
    ASSERT_EQ(app.openDatabase(), StartupState::Normal);

    // Installed master data: "A" force, "E" pressure, "G" travel; type 2 holds (Festhaltung).
    struct Case {
        const char *sensor;
        QVariant messart; // invalid = Null
        QVariant messartAfter;
        QVariant stellwegAfter;
        QVariant stellzeitAfter;
    } cases[] = {
        {"E", QStringLiteral("3"), QVariant(), QVariant(), QVariant()},          // pressure
        {"A", QVariant(), QStringLiteral("0"), 180.0, QVariant(2.9 - 0.01)},    // force, flat: A 0.01, B Dauer - 0.1
        {"A", QStringLiteral("2"), QStringLiteral("2"), QVariant(), QVariant(3.0)}, // holding
        {"G", QStringLiteral("4"), QStringLiteral("4"), QVariant(), QVariant(2.9 - 0.01)}, // travel
    };
    DataSet q(kMeasurementDatabaseName);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sensor);
        q.append();
        q.field(fld::LoggerID).setInteger(1);
        q.field(fld::Bezeichner).setString(QStringLiteral("W%1").arg(n));
        q.field(fld::DatumZeit).setDateTime(45000 + n++);
        q.field(fld::Sensor).setString(QString::fromLatin1(c.sensor));
        q.field(fld::Messart).setValue(c.messart);
        q.field(fld::Maxwert).setFloat(2.0);
        q.field(fld::Dauer).setFloat(3.0);
        q.field(fld::Messwerte).setBytes(flatCurve(300, 1.0f));
        app.EvaluateRun(q);
        q.post();

        DataSet back(kMeasurementDatabaseName);
        back.setTableName(evaluation::kLoggerTable);
        back.open();
        ASSERT_TRUE(back.locate({fld::Sensor, fld::Bezeichner}, {QString::fromLatin1(c.sensor),
                                                               q.field(fld::Bezeichner).asString()}));
        EXPECT_EQ(back.field(fld::Messart).value(), c.messartAfter);
        EXPECT_EQ(back.field(fld::Stellweg).value(), c.stellwegAfter);
        if (c.stellzeitAfter.isValid())
            EXPECT_NEAR(back.field(fld::Stellzeit).asFloat(), c.stellzeitAfter.toDouble(), 1e-9);
        else
            EXPECT_TRUE(back.field(fld::Stellzeit).isNull());
    }
}

} // namespace
