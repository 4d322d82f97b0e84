// The run transfer against the simulated logger pacing its bytes at 57600 baud: 20 runs of 30 s
// each (200 pre-run readings, 3000 readings) into a fresh measurement database. Reports the
// transfer's wall time from the frame of S to the last DC1 divided by the time its bytes need on
// the wire (the 1.5 s end wait that the protocol prescribes is left out). 1.00 would be a
// program that costs nothing between blocks.
//
// The MarkedList variants transfer the same runs into a database of a million runs, shown in the
// record list and its grid (Qt's offscreen platform) with every row marked, as the main window
// holds them; that database is made once under $PELMORA_BENCH_DIR and the transferred runs are
// deleted again after each transfer.
#include "bench/support/bench_support.h"
#include "bench/support/list_files.h"
#include "bench/support/widgets_main.h"
#include "logger/logger_window_logic.h"
#include "logger/run_transfer.h"
#include "platform/db/data_set.h"
#include "platform/registry/registry.h"
#include "tools/install/initial_database.h"
#include "tools/logger_sim/simulator_host.h"
#include "workspace/app/app_state.h"
#include "workspace/list/record_list.h"
#include "workspace/windows/logger_grid.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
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

// The main window's side as the program has it: the record list over the database, its grid on
// screen with every row marked; the grid stands still while runs are added.
class MarkedListHost : public logger::TransferHost {
public:
    explicit MarkedListHost(workspace::AppState &app)
        : list(app.database.LoggerBase(), app.settings.IniOption, app.UpdatesEnabled, app.DeletingRecords)
    {
        list.setSensorUnits(&app.sensorUnits);
        grid = std::make_unique<workspace::LoggerGrid>(list);
        grid->resize(1200, 600);
        grid->show();
        reopen();
    }
    // Opens the list as at start-up and marks every row with Ctrl+A on the grid.
    void reopen()
    {
        list.QueryLogger.close();
        list.UpdateCounts();
        list.InitSorting();
        list.ToggleMenueButtons();
        QTest::keyClick(grid->view(), Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    platform::db::DataSet &QueryLogger() override { return list.QueryLogger; }
    void UpdateCounts() override { list.UpdateCounts(); }
    void moveListToFirstRow() override { list.QueryLogger.first(); }
    void setListControlsEnabled(bool on) override
    {
        grid->setUpdatesEnabled(on);
        if (on)
            grid->update();
    }

    workspace::RecordList list;
    std::unique_ptr<workspace::LoggerGrid> grid;
};

// A data folder whose measurement database holds `count` runs with short curves from 1998 on,
// long before the simulator's runs.
QString filledDataFolder(int count)
{
    const QString folder = QDir(pelmora_bench::benchDir()).filePath(QStringLiteral("pelmora-transfer-%1").arg(count));
    const QString done = folder + QStringLiteral("/made");
    if (QFileInfo::exists(done))
        return folder;
    QDir(folder).removeRecursively();
    install::createMeasurementDatabase(folder);
    platform::db::Database db;
    db.setFileName(QDir(folder).filePath(QStringLiteral("Pelmora.abs")));
    db.setPassword(platform::db::kFixedPassword);
    db.setEncryptionMethod(platform::db::method::Current);
    db.open();
    pelmora_bench::addRuns(db, count, 64);
    db.close();
    QFile(done).open(QIODevice::WriteOnly);
    return folder;
}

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

// A machine settings file in `folder` whose serial-port list holds `port` alone, for this
// process.
void listOnlyPort(const QString &folder, const QString &port)
{
    const QString config = folder + QStringLiteral("/machine.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\\Device\\Serial0=" + port.toUtf8() + '\n') < 0 || !file.flush())
        throw std::runtime_error("no machine settings file");
    qputenv(platform::kMachineConfigVariable, QFile::encodeName(config));
}

// `listRows` 0: into a fresh database through a bare list query; otherwise into the database of
// that many runs, through the marked list and grid.
void transfer(benchmark::State &state, bool pacing, int listRows = 0)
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
    const QString filled = listRows > 0 ? filledDataFolder(listRows) : QString();
    for (auto _ : state) {
        QTemporaryDir dir;
        if (listRows == 0 && !install::createMeasurementDatabase(dir.path()))
            throw std::runtime_error("no database");
        workspace::AppState app;
        app.settings.DataPath = (listRows > 0 ? filled : dir.path()) + QLatin1Char('/');
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        app.settings.IniOption.Seriell = QStringLiteral("COM0");
        app.openDatabase();
        QuietView view;
        std::unique_ptr<logger::TransferHost> host;
        MarkedListHost *marked = nullptr;
        if (listRows > 0)
            host.reset(marked = new MarkedListHost(app));
        else
            host = std::make_unique<Host>(app);
        logger::LoggerWindowLogic logic(app, view);
        logic.setHost(host.get());
        logger_sim::SimConfig config;
        config.runs = runs;
        config.pacing = pacing;
        logger_sim::SimulatorThread sim(config);
        // The stored port is opened only when the machine lists it.
        listOnlyPort(dir.path(), sim.deviceName());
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
        if (stored != kRuns + listRows || !view.messages.isEmpty())
            throw std::runtime_error("runs missing");
        if (marked) {
            state.counters["marked"] = marked->list.QueryLogger.markedCount();
            state.counters["listed"] = marked->list.QueryLogger.recordCount();
        }
        logic.FormClose();
        // The filled database as it was made: without the transferred runs.
        if (listRows > 0)
            app.database.LoggerBase().exec(QStringLiteral("DELETE FROM Logger WHERE DatumZeit >= 40000"), {});
        host.reset();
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

// The same two into a list of a million runs, every row marked in the grid.
void BM_TransferAt57600Baud_MarkedList(benchmark::State &state)
{
    transfer(state, true, int(state.range(0)));
}
BENCHMARK(BM_TransferAt57600Baud_MarkedList)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TransferUnpaced_MarkedList(benchmark::State &state)
{
    transfer(state, false, int(state.range(0)));
}
BENCHMARK(BM_TransferUnpaced_MarkedList)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return pelmora_bench::runWidgetBenchmarks(argc, argv);
}
