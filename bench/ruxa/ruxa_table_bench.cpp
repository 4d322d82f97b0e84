// Table "log" of an Access file of 100 000 runs of 600 samples: read through our reader
// (raw doubles, whole memos, Windows-1252 texts) against a raw libmdb loop that fetches the
// same rows with all twenty columns bound (libmdb's text forms, memo whole); and the time
// the fixture writer takes for such a file.
#include "bench/support/bench_support.h"
#include "bench/support/raw_mdb.h"
#include "ruxa_import/ruxa_table.h"
#include "tools/mdb_writer/jet4_writer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using pelmora_bench::tempDir;

// A samples text as the logger software stores it: 600 numbers with two decimals.
QString samplesText(int run)
{
    char buffer[600 * 8];
    char *p = buffer;
    for (int i = 0; i < 600; ++i) {
        if (i > 0)
            *p++ = ' ';
        const int centi = (run * 131 + i * 977) % 300000;
        p += std::snprintf(p, 16, "%d.%02d", centi / 100, centi % 100);
    }
    return QString::fromLatin1(buffer, p - buffer);
}

void writeFile(const QString &path, int rows)
{
    mdbwriter::Jet4Writer writer(path, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
    for (int i = 0; i < rows; ++i) {
        writer.addRow(0, {mdbwriter::Value(), qint64(1000 + i % 50), qint64(i % 30000),
                          QStringLiteral("Weiche %1").arg(i % 997), QStringLiteral("A"),
                          QStringLiteral("L"), 44000.0 + i / 137.0, 18.25, qint64(100),
                          samplesText(i), 2500.5, QStringLiteral("Kommentar %1").arg(i), 0.5,
                          5.25, 70.0, 1234.5, 800.125, 1.5, 3.5, 600.0});
    }
    writer.finish();
}

// The file of `rows` runs, written once per run of the benchmark program.
QString dataFile(int rows)
{
    static std::map<int, QString> made;
    auto it = made.find(rows);
    if (it != made.end())
        return it->second;
    const QString path = tempDir().filePath(QStringLiteral("ruxa-%1.mdb").arg(rows));
    writeFile(path, rows);
    return made[rows] = path;
}

void BM_Read_RuxaTable(benchmark::State &state)
{
    const QString path = dataFile(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        ruxa::RuxaTable table(path);
        ruxa::RuxaLogRow row;
        qint64 rows = 0;
        while (table.next(row)) {
            bytes += row.log_values.size();
            ++rows;
        }
        if (rows != state.range(0))
            state.SkipWithError("row count differs");
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Read_RawLibmdb(benchmark::State &state)
{
    const QString path = dataFile(int(state.range(0)));
    constexpr size_t kBind = 64 * 1024; // bigger than any memo of this file in UTF-8
    qint64 bytes = 0;
    for (auto _ : state) {
        pelmora_bench::RawLogTable log(path, kBind);
        qint64 rows = 0;
        while (log.fetch()) {
            bytes += log.lengths[9];
            ++rows;
        }
        if (rows != state.range(0))
            state.SkipWithError("row count differs");
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Write_Fixture(benchmark::State &state)
{
    const QString path = tempDir().filePath(QStringLiteral("write.mdb"));
    for (auto _ : state)
        writeFile(path, int(state.range(0)));
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    QFile::remove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_Read_RuxaTable)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Read_RawLibmdb)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Write_Fixture)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
