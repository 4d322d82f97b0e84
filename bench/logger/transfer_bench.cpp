// The run transfer against the simulated logger pacing its bytes at 57600 baud: 20 runs of 30 s
// each (200 pre-run readings, 3000 readings) into a fresh measurement database. Reports the
// transfer's wall time from the frame of S to the last DC1 divided by the time its bytes need on
// the wire (the 1.5 s end wait that the protocol prescribes is left out). 1.00 would be a
// program that costs nothing between blocks.
#include "logger/logger_window_logic.h"
#include "logger/run_transfer.h"
#include "platform/db/data_set.h"
#include "tools/install/initial_database.h"
#include "tools/logger_sim/simulator_host.h"
#include "workspace/app/app_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <stdexcept>

namespace {

class QuietView : public logger::LoggerWindowView {
public:
    bool isButtonEnabled(Button b) const override { return b == Button::Lesen ? lesen : loeschen; }
    void setButtonEnabled(Button b, bool on) override { (b == Button::Lesen ? lesen : loeschen) = on; }
    void setCaption(const QString &) override {}
    void setCloseEnabled(bool) override {}
    bool isCloseEnabled() const override { return true; }
    void setLoggerRecsText(const QString &) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int p) override { pos = p; }
    int progressPosition() const override { return pos; }
    void showTransferMessage(const QString &t) override { messages << t; }
    void setVersionLabel(VersionColor, const QString &) override {}
    void repaintVersion() override {}
    void setBusyCursor(bool) override {}
    void setHintsShown(bool) override {}
    bool ask(const QString &) override { return false; }

    bool lesen = false, loeschen = false;
    int pos = 0;
    QStringList messages;
};

class Host : public logger::TransferHost {
public:
    explicit Host(workspace::AppState &app) : query(app.database.LoggerBase())
    {
        query.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit DESC"));
        query.open();
    }
    platform::db::DataSet &QueryLogger() override { return query; }
    void UpdateCounts() override {}
    void moveListToFirstRow() override { query.first(); }
    void setListControlsEnabled(bool) override {}
    platform::db::DataSet query;
};

// Runs the event loop until done() or the time is up.
template <class Done>
bool runUntil(Done done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

void transfer(benchmark::State &state, bool pacing)
{
    constexpr int kRuns = 20;
    constexpr int kReadings = 3000; // 30 s at 100 readings per second
    std::vector<logger_sim::SimRun> runs =
        logger_sim::generateRuns(kRuns, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
    for (auto &run : runs) {
        run.preRun.assign(200, 20);
        run.preRunPos.reset();
        run.samples.resize(kReadings, 60);
    }
    const auto blocks = logger_sim::encodeRuns(runs);
    // Bytes in the order they must pass the line one after the other: the frame of S, then
    // each block and its DC1 (ESC never occurs: every run is new).
    const double wireBytes = 3.0 + double(blocks.size()) * (512 + 1);
    const double wireSeconds = wireBytes * 10.0 / 57600.0;

    double ratio = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        if (!install::createMeasurementDatabase(dir.path()))
            throw std::runtime_error("no database");
        workspace::AppState app;
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        app.settings.IniOption.Seriell = QStringLiteral("COM0");
        app.openDatabase();
        QuietView view;
        Host host(app);
        logger::LoggerWindowLogic logic(app, view);
        logic.setHost(&host);
        logger_sim::SimConfig config;
        config.runs = runs;
        config.pacing = pacing;
        logger_sim::SimulatorThread sim(config);
        app.settings.IniOption.Seriell = sim.deviceName();
        logic.FormShow();
        if (!runUntil([&] { return view.lesen; }, 10000))
            throw std::runtime_error("logger not found");

        logic.btnLesenClick();
        if (!runUntil([&] { return !logic.transfer().running(); }, 120000))
            throw std::runtime_error("transfer did not end");
        const double seconds = double(logic.transfer().lastAckNanoseconds()) / 1e9;
        state.SetIterationTime(seconds);
        ratio = seconds / wireSeconds;
        const int stored = app.database.LoggerBase().scalar(QStringLiteral("SELECT COUNT(*) FROM Logger")).toInt();
        if (stored != kRuns || !view.messages.isEmpty())
            throw std::runtime_error("runs missing");
        logic.FormClose();
        app.database.LoggerBase().close();
    }
    state.counters["wire_s"] = wireSeconds;
    state.counters["wall_per_wire"] = ratio;
    state.counters["blocks"] = double(blocks.size());
}
// The line as the logger drives it: the figure of merit is wall_per_wire.
void BM_TransferAt57600Baud(benchmark::State &state)
{
    transfer(state, true);
}
BENCHMARK(BM_TransferAt57600Baud)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same transfer with the logger sending as fast as the pseudo-terminal takes the bytes:
// what the program itself costs for decoding, storing and evaluating 20 runs.
void BM_TransferUnpaced(benchmark::State &state)
{
    transfer(state, false);
}
BENCHMARK(BM_TransferUnpaced)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
