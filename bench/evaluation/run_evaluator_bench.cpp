// EvaluateRun on a stored force run against a plain single pass that reads the same blob and
// sums its samples. Both start from the record in the file: edit, read the blob, cancel.
#include "evaluation/record.h"
#include "evaluation/run_evaluator.h"
#include "platform/core/datetime.h"
#include "platform/db/data_set.h"
#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace fld = evaluation::fld;

// A force run of n samples: 2 s pre-run near 0, a throw rising to about 8 kN with a ripple,
// the fall after 60 % of the run, and a settled after-run with a little noise.
QByteArray forceCurve(int n, bool flat)
{
    std::vector<float> v(static_cast<size_t>(n));
    const int rise = 200, fall = int(n * 0.6);
    for (int i = 0; i < n; ++i) {
        double x;
        if (flat)
            x = 1.0 + 0.01 * std::sin(i * 0.7);
        else if (i < rise)
            x = 0.02 * std::sin(i * 0.3);
        else if (i < rise + 40)
            x = 8.0 * (i - rise) / 40.0;
        else if (i < fall)
            x = 8.0 + 0.3 * std::sin(i * 0.05);
        else if (i < fall + 30)
            x = 8.0 - 7.0 * (i - fall) / 30.0;
        else
            x = 1.0 + 0.01 * std::sin(i * 0.7);
        v[size_t(i)] = float(x);
    }
    QByteArray bytes(n * 4, Qt::Uninitialized);
    std::memcpy(bytes.data(), v.data(), size_t(n) * 4);
    return bytes;
}

struct Store {
    QTemporaryDir dir;
    platform::db::Database db;
    std::unique_ptr<platform::db::DataSet> ds;

    explicit Store(int samples, bool flat = false)
    {
        db.setFileName(dir.filePath(QStringLiteral("Pelmora.abs")));
        db.createDatabase();
        db.createTable(evaluation::loggerTableDef());
        evaluation::applyRecordRules(db);
        ds = std::make_unique<platform::db::DataSet>(db);
        ds->setTableName(evaluation::kLoggerTable);
        ds->open();
        ds->append();
        ds->field(fld::Bezeichner).setString(QStringLiteral("W1"));
        ds->field(fld::DatumZeit).setDateTime(platform::toDateTimeValue(QDate(2024, 1, 1)));
        ds->field(fld::LoggerID).setInteger(1);
        ds->field(fld::Sensor).setString(QStringLiteral("A"));
        ds->field(fld::Messart).setString(QStringLiteral("0"));
        ds->field(fld::Maxwert).setFloat(8.3);
        ds->field(fld::Messwerte).setBytes(forceCurve(samples, flat));
        ds->field(fld::Dauer).setFloat(double(static_cast<long double>(samples) * 0.01L));
        ds->post();
        ds->first();
    }
};

void BM_PlainPass(benchmark::State &state)
{
    Store store(int(state.range(0)));
    for (auto _ : state) {
        store.ds->edit();
        platform::db::BlobReadStream stream(store.ds->field(fld::Messwerte));
        const QByteArray &bytes = stream.bytes();
        const qsizetype n = bytes.size() / 4;
        double sum = 0;
        for (qsizetype i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, bytes.constData() + 4 * i, 4);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
        store.ds->cancel();
    }
}

void BM_EvaluateRun(benchmark::State &state)
{
    Store store(int(state.range(0)));
    evaluation::RunEvaluator evaluator;
    evaluation::EvaluationContext context;
    context.sensorUnit = [](const QString &s) { return s == QLatin1String("A") ? 0 : -1; };
    const evaluation::TMessartFlags flags{};
    for (auto _ : state) {
        store.ds->edit();
        evaluator.EvaluateRun(*store.ds, flags, 1, context);
        store.ds->cancel();
    }
}

// Worst case for the searches: a curve without rise or fall, so the marker searches walk the
// whole curve (forwards for A, backwards for B).
void BM_EvaluateRunNoThrow(benchmark::State &state)
{
    Store store(int(state.range(0)), true);
    evaluation::RunEvaluator evaluator;
    evaluation::EvaluationContext context;
    const evaluation::TMessartFlags flags{};
    for (auto _ : state) {
        store.ds->edit();
        evaluator.EvaluateRun(*store.ds, flags, 1, context);
        store.ds->cancel();
    }
}

// 60 s and 10 minutes of samples.
BENCHMARK(BM_PlainPass)->Arg(6000)->Arg(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateRun)->Arg(6000)->Arg(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateRunNoThrow)->Arg(6000)->Arg(60000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
