// The transfer of stored runs end to end: the simulated logger on a pseudo-terminal, the real
// serial layer, protocol and transfer logic, and the real measurement database.
#include "evaluation/record.h"
#include "logger/run_blocks.h"
#include "platform/core/datetime.h"
#include "tests/logger/transfer_fixture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

using namespace logger;
using namespace logger_test;
using logger_sim::SimConfig;
using logger_sim::SimRun;
using logger_sim::SimulatorThread;

namespace {

const QDateTime kFirst(QDate(2025, 3, 9), QTime(8, 0));

class TransferTest : public ::testing::Test {
protected:
    TransferTest()
    {
        waitForSimulatorReplies(logic, [this] { return sim.get(); });
    }

    // Starts a simulated logger with these runs and lets the window find it on the stored port
    // until the information reply has arrived.
    void connectLogger(SimConfig config)
    {
        config.pacing = false;
        sim = std::make_unique<SimulatorThread>(std::move(config));
        env.storeListedPort(sim->deviceName());
        logic.setHost(&host);
        logic.FormShow();
        EXPECT_FALSE(view.lesen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.lesen; }, kWaitMs));
    }

    SimConfig withRuns(std::vector<SimRun> runs)
    {
        SimConfig config;
        config.serial = 42;
        config.runs = std::move(runs);
        return config;
    }

    // One transfer from "Lesen" to its end; returns (blocks sent, runs skipped) as the logger
    // saw them.
    std::pair<int, int> read()
    {
        QSignalSpy ended(&logic.transfer(), &RunTransfer::transferEnded);
        QSignalSpy loggerEnd(sim.get(), &SimulatorThread::transferEnded);
        logic.btnLesenClick();
        EXPECT_TRUE(logic.transfer().running());
        EXPECT_FALSE(view.lesen);
        EXPECT_FALSE(view.close);
        EXPECT_FALSE(view.loeschen);
        EXPECT_FALSE(env.app.UpdatesEnabled);
        EXPECT_FALSE(host.controls);
        EXPECT_TRUE(ended.wait(3 * kWaitMs));
        if (!loggerEnd.isEmpty() || loggerEnd.wait(kWaitMs))
            return {loggerEnd.at(0).at(0).toInt(), loggerEnd.at(0).at(1).toInt()};
        return {-1, -1};
    }

    // Whatever ended the transfer, the window and the list are given back.
    void expectGivenBack()
    {
        EXPECT_FALSE(logic.transfer().running());
        EXPECT_TRUE(view.close);
        EXPECT_TRUE(env.app.UpdatesEnabled);
        EXPECT_TRUE(host.controls);
        EXPECT_GE(host.counts, 1);
        EXPECT_GE(host.firstRow, 1);
        EXPECT_EQ(view.barPos, 0);
        EXPECT_EQ(host.query.state(), platform::db::DataSet::State::Browse);
    }

    QStringList storedDesignations()
    {
        platform::db::DataSet q(env.app.database.LoggerBase());
        q.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit"));
        q.open();
        QStringList names;
        for (q.first(); !q.eof(); q.next())
            names << q.field(QStringLiteral("Bezeichner")).asString();
        return names;
    }

    // Moves a data set over table Logger to the record of this designation.
    static bool locate(platform::db::DataSet &q, const QString &designation)
    {
        return q.locate({QStringLiteral("Bezeichner")}, {designation});
    }

    LoggerEnvironment env;
    RecordingWindowView view;
    TestHost host{env.app};
    LoggerWindowLogic logic{env.app, view};
    std::unique_ptr<SimulatorThread> sim;
};

// The curve a run's readings give: pre-run first, every raw reading scaled with the range end.
QByteArray expectedCurve(const SimRun &run)
{
    QByteArray curve;
    const auto append = [&](std::uint16_t raw) {
        const float v = scaleReading(raw, run.rangeEnd);
        curve.append(reinterpret_cast<const char *>(&v), sizeof v);
    };
    for (const auto raw : run.preRun)
        append(raw);
    for (const auto raw : run.samples)
        append(raw);
    return curve;
}

TEST_F(TransferTest, LoggerWithoutRunsEndsWithCrAndKeepsTheCounts)
{
    connectLogger(withRuns({}));
    QSignalSpy waited(&logic.transfer().endWait(), &QTimer::timeout);
    const auto [blocks, skipped] = read();
    EXPECT_EQ(waited.count(), 1); // ended by the wait for a header that did not come
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(view.recs, QStringLiteral("... : ..."));
    EXPECT_FALSE(view.loeschen);
    EXPECT_TRUE(view.lesen);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(env.recordCount(), 0);
    expectGivenBack();
}

TEST_F(TransferTest, NewRunsAreStoredEvaluatedAndStoredOnesSkipped)
{
    const std::vector<SimRun> all = logger_sim::generateRuns(4, kFirst);
    // The logger first holds two of the runs, later all four.
    connectLogger(withRuns({all[0], all[2]}));
    read();
    EXPECT_EQ(view.recs, QStringLiteral("2 : 2"));
    EXPECT_EQ(storedDesignations(), (QStringList{"W1", "W3"}));

    connectLogger(withRuns(all));
    auto [blocks, skipped] = read();
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(view.recs, QStringLiteral("2 : 4"));
    EXPECT_TRUE(view.loeschen);
    EXPECT_EQ(storedDesignations(), (QStringList{"W1", "W2", "W3", "W4"}));
    expectGivenBack();
    // The new records stay in the open list, which stands on its first row.
    EXPECT_EQ(host.query.recordCount(), 4);
    EXPECT_EQ(host.query.recNo(), 0);

    // Everything stored: nothing is appended, every run is skipped, "Löschen" is offered.
    std::tie(blocks, skipped) = read();
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(view.recs, QStringLiteral("0 : 4"));
    EXPECT_TRUE(view.loeschen);
    EXPECT_EQ(env.recordCount(), 4);
    EXPECT_TRUE(view.messages.isEmpty());

    // Each record holds its header's values, its curve, and the evaluation of that curve.
    platform::db::DataSet stored(env.app.database.LoggerBase());
    stored.setTableName(QStringLiteral("Logger"));
    stored.open();
    platform::db::DataSet fresh(env.app.database.LoggerBase());
    fresh.setTableName(QStringLiteral("Logger"));
    fresh.open();
    for (const SimRun &run : all) {
        SCOPED_TRACE(run.designation.toStdString());
        ASSERT_TRUE(locate(stored, run.designation));
        const auto f = [&](const char *name) { return stored.field(QString::fromLatin1(name)); };
        EXPECT_EQ(f("LoggerID").asInteger(), 42);
        EXPECT_EQ(f("DatumZeit").asFloat(), platform::toDateTimeValue(run.dateTime));
        EXPECT_EQ(f("Temperatur").asFloat(), run.temperature);
        EXPECT_EQ(f("Sensor").asString(), run.sensor);
        EXPECT_EQ(f("Messart").asString(), run.type);
        EXPECT_EQ(f("MBE").asFloat(), run.rangeEnd);
        EXPECT_EQ(f("Schwelle").asFloat(), scaleValue(std::uint16_t(run.threshold), run.rangeEnd));
        EXPECT_EQ(f("Vorlauf").asFloat(), samplesToSeconds(qint64(run.preRun.size())));
        EXPECT_EQ(f("Dauer").asFloat(), samplesToSeconds(qint64(run.preRun.size() + run.samples.size())));
        EXPECT_FALSE(f("DiaMarke").asBoolean());
        EXPECT_EQ(f("DiaNummer").asInteger(), -1);
        EXPECT_TRUE(f("Kommentar").isNull());
        EXPECT_TRUE(f("Pruefer").isNull());
        EXPECT_EQ(f("Messwerte").asBytes(), expectedCurve(run));

        // The same inputs evaluated directly give the same results.
        fresh.append();
        for (const char *name : {"Messwerte", "Dauer", "Maxwert", "Sensor", "Messart", "Stellweg",
                                 "MBE", "Vorlauf", "Schwelle"})
            fresh.field(QString::fromLatin1(name)).setValue(f(name).value());
        fresh.field(QStringLiteral("Stellweg")).setFloat(160);
        env.app.EvaluateRun(fresh);
        for (const char *name : {"Marke_A", "Marke_B", "Marke_C", "Marke_D", "Marke_E", "Marke_F",
                                 "Stellzeit", "Mittelwert", "Restwert", "Minwert", "Stellweg"})
            EXPECT_EQ(fresh.field(QString::fromLatin1(name)).value(), f(name).value()) << name;
        fresh.cancel();
    }
}

TEST_F(TransferTest, DurationFollowsTheReadingsWritten)
{
    struct Case {
        const char *name;
        int preRun;
        int samples;
        double Dauer;
        double Vorlauf;
    } cases[] = {
        {"200 pre-run and 1000 readings", 200, 1000, 12.0, 2.0},
        {"end mark at word 40 of the last block", 0, 2 * 256 + 40, 5.52, 0.0},
        {"partial pre-run and one full block", 50, 256, 3.06, 0.5},
    };
    std::vector<SimRun> runs;
    for (const Case &c : cases) {
        SimRun run;
        run.designation = QStringLiteral("D%1").arg(runs.size() + 1);
        run.dateTime = kFirst.addSecs(60 * qint64(runs.size()));
        for (int k = 0; k < c.preRun; ++k)
            run.preRun.push_back(std::uint16_t(10 + k % 7));
        for (int k = 0; k < c.samples; ++k)
            run.samples.push_back(std::uint16_t(k < 100 ? 20 : k < 300 ? 600 : 60));
        runs.push_back(run);
    }
    connectLogger(withRuns(runs));
    read();
    platform::db::DataSet q(env.app.database.LoggerBase());
    q.setTableName(QStringLiteral("Logger"));
    q.open();
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(locate(q, runs[i].designation));
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("Dauer")).asFloat(), cases[i].Dauer);
        EXPECT_DOUBLE_EQ(q.field(QStringLiteral("Vorlauf")).asFloat(), cases[i].Vorlauf);
        EXPECT_EQ(q.field(QStringLiteral("Messwerte")).asBytes().size(),
                  4 * (cases[i].preRun + cases[i].samples));
    }
}

TEST_F(TransferTest, SensorUnitDecidesTypeAndTravel)
{
    struct Case {
        const char *sensor;
        const char *type;
        QVariant Messart;
        QVariant Stellweg;
    } cases[] = {
        {"A", "1", QStringLiteral("1"), 160.0},         // force (kN): travel from the settings
        {"G", "3", QStringLiteral("3"), QVariant()},    // travel (mm): no travel value
        {"E", "4", QVariant(), QVariant()},             // pressure (bar): neither
        {"K", "0", QStringLiteral("0"), 160.0},         // no unit: as a force run
    };
    std::vector<SimRun> runs;
    for (const Case &c : cases) {
        SimRun run = logger_sim::generateRuns(1, kFirst.addSecs(60 * qint64(runs.size())))[0];
        run.designation = QStringLiteral("S") + QLatin1String(c.sensor);
        run.sensor = QLatin1String(c.sensor);
        run.type = QLatin1String(c.type);
        runs.push_back(run);
    }
    connectLogger(withRuns(runs));
    read();
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('\n').toStdString();
    platform::db::DataSet q(env.app.database.LoggerBase());
    q.setTableName(QStringLiteral("Logger"));
    q.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sensor);
        ASSERT_TRUE(locate(q, QStringLiteral("S") + QLatin1String(c.sensor)));
        EXPECT_EQ(q.field(QStringLiteral("Messart")).value(), c.Messart);
        EXPECT_EQ(q.field(QStringLiteral("Stellweg")).value(), c.Stellweg);
    }
}

TEST_F(TransferTest, RunsThatCannotBeStoredAreListedAndTheRestGoesOn)
{
    struct Case {
        const char *name;
        std::function<void(std::vector<SimRun> &, LoggerEnvironment &)> spoil;
        QStringList stored;
        int skippedByLogger;
        QString reason;
    } cases[] = {
        {"impossible date",
         [](auto &runs, auto &) { runs[1].dateWords = {{0x32, 0x03, 0x25, 0x08, 0x00, 0x00}}; },
         {"W1", "W3"}, 1, transferTexts(1).undecodableHeader},
        {"date word above 255",
         [](auto &runs, auto &) { runs[1].dateWords = {{0x109, 0x03, 0x25, 0x08, 0x00, 0x00}}; },
         {"W1", "W3"}, 1, transferTexts(1).undecodableHeader},
        {"type that is no digit", [](auto &runs, auto &) { runs[1].type = QStringLiteral("X"); },
         {"W1", "W3"}, 0, QString()},
        {"travel setting refused",
         [](auto &, auto &env) { env.app.settings.IniOption.Stellweg = 300; }, {}, 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoggerEnvironment env;
        RecordingWindowView view;
        TestHost host(env.app);
        LoggerWindowLogic logic(env.app, view);
        std::vector<SimRun> runs = logger_sim::generateRuns(3, kFirst);
        c.spoil(runs, env);
        SimConfig config = withRuns(runs);
        config.pacing = false;
        SimulatorThread sim(config);
        waitForSimulatorReplies(logic, [&sim] { return &sim; });
        QSignalSpy loggerEnd(&sim, &SimulatorThread::transferEnded);
        env.storeListedPort(sim.deviceName());
        logic.setHost(&host);
        logic.SearchLogger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.lesen; }, kWaitMs));
        QSignalSpy ended(&logic.transfer(), &RunTransfer::transferEnded);
        logic.btnLesenClick();
        ASSERT_TRUE(ended.wait(3 * kWaitMs));
        ASSERT_TRUE(loggerEnd.wait(kWaitMs) || !loggerEnd.isEmpty());

        QStringList names;
        platform::db::DataSet q(env.app.database.LoggerBase());
        q.setSql(QStringLiteral("SELECT Bezeichner FROM Logger ORDER BY DatumZeit"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            names << q.field(QStringLiteral("Bezeichner")).asString();
        EXPECT_EQ(names, c.stored);
        EXPECT_EQ(loggerEnd.at(0).at(1).toInt(), c.skippedByLogger);
        // One message names every run that was not stored.
        ASSERT_EQ(view.messages.size(), 1);
        const QString message = view.messages.at(0);
        EXPECT_TRUE(message.startsWith(transferTexts(1).runsNotStored)) << message.toStdString();
        for (const QString designation : {"W1", "W2", "W3"}) {
            EXPECT_EQ(message.contains(designation), !c.stored.contains(designation))
                << designation.toStdString();
        }
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(message.contains(c.reason));
        }
        EXPECT_EQ(view.recs, QStringLiteral("%1 : 3").arg(c.stored.size()));
        EXPECT_TRUE(view.loeschen);
        EXPECT_TRUE(env.app.UpdatesEnabled);
        EXPECT_TRUE(host.controls);
        EXPECT_EQ(host.query.state(), platform::db::DataSet::State::Browse);
    }
}

TEST_F(TransferTest, DemonstrationRunsAllArriveEvaluated)
{
    const std::vector<SimRun> runs = logger_sim::demoRuns(kFirst);
    connectLogger(withRuns(runs));
    read();
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join('\n').toStdString();
    EXPECT_EQ(env.recordCount(), int(runs.size()));
    EXPECT_EQ(view.recs, QStringLiteral("%1 : %1").arg(runs.size()));
    // Every run got its markers; the travel run its throwing time.
    platform::db::DataSet q(env.app.database.LoggerBase());
    q.setSql(QStringLiteral("SELECT * FROM Logger WHERE Marke_B IS NULL OR Marke_A IS NULL"));
    q.open();
    EXPECT_TRUE(q.isEmpty());
    platform::db::DataSet travel(env.app.database.LoggerBase());
    travel.setSql(QStringLiteral("SELECT * FROM Logger WHERE Sensor = 'G'"));
    travel.open();
    ASSERT_FALSE(travel.isEmpty());
    EXPECT_GT(travel.field(QStringLiteral("Stellzeit")).asFloat(), 0.5);
}

TEST_F(TransferTest, RunWithoutDataBlocksIsStoredWithItsPreRun)
{
    std::vector<SimRun> runs = logger_sim::generateRuns(3, kFirst);
    runs[1].withoutDataBlocks = true; // its 50 pre-run readings are its whole curve
    connectLogger(withRuns(runs));
    read();
    EXPECT_EQ(storedDesignations(), (QStringList{"W1", "W2", "W3"}));
    EXPECT_TRUE(view.messages.isEmpty());
    platform::db::DataSet q(env.app.database.LoggerBase());
    q.setTableName(QStringLiteral("Logger"));
    q.open();
    ASSERT_TRUE(locate(q, QStringLiteral("W2")));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("Dauer")).asFloat(), 0.5);
    EXPECT_EQ(q.field(QStringLiteral("Messwerte")).asBytes().size(), 4 * 50);
    EXPECT_FALSE(q.field(QStringLiteral("Marke_B")).isNull()); // evaluated
    expectGivenBack();
}

TEST_F(TransferTest, EndBlockAtOrBelowTheHeaderEndsTheTransferWithAMessage)
{
    std::vector<SimRun> runs = logger_sim::generateRuns(3, kFirst);
    const auto blocks = logger_sim::encodeRuns(runs);
    int secondHeader = 0;
    while (!(blocks[secondHeader].header && blocks[secondHeader].run == 1))
        ++secondHeader;
    runs[1].endBlockNo = secondHeader; // its own number
    connectLogger(withRuns(runs));
    QSignalSpy waited(&logic.transfer().endWait(), &QTimer::timeout);
    read();
    EXPECT_EQ(waited.count(), 0); // ended at once, not by waiting
    EXPECT_EQ(storedDesignations(), QStringList{"W1"});
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages.at(0).contains(transferTexts(1).badBlockNumber));
    expectGivenBack();
}

TEST_F(TransferTest, BlockAfterTheEndIsIgnored)
{
    const std::vector<SimRun> runs = logger_sim::generateRuns(2, kFirst);
    connectLogger(withRuns({runs[0]}));
    read();
    ASSERT_EQ(env.recordCount(), 1);
    const QString recs = view.recs;
    QSignalSpy commands(sim.get(), &SimulatorThread::commandReceived);
    // A whole header block of another run, as if the logger sent it late.
    QSignalSpy received(&logic.LoggerPort(), &platform::SerialPort::charactersReceived);
    sim->sendRaw(logger_sim::encodeHeader(runs[1], 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(received.begin(), received.end(),
                               [](const QList<QVariant> &args) { return args.at(0).toInt() >= BlockSize; });
        },
        kWaitMs));
    EXPECT_EQ(env.recordCount(), 1);
    EXPECT_EQ(view.recs, recs);
    EXPECT_FALSE(logic.transfer().running());
    EXPECT_TRUE(view.close);
}

// Where the logger goes away during a transfer: its cable pulled in the middle of a block, or
// still connected but silent.
struct LossCase {
    const char *name;
    bool pullCable;
};

class TransferLossTest : public TransferTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(TransferLossTest, RunInTheMakingIsNotStoredAndTheWindowIsGivenBack)
{
    const std::vector<SimRun> runs = logger_sim::generateRuns(3, kFirst);
    const auto blocks = logger_sim::encodeRuns(runs);
    int secondHeader = 0;
    while (!(blocks[secondHeader].header && blocks[secondHeader].run == 1))
        ++secondHeader;
    SimConfig config = withRuns(runs);
    if (GetParam().pullCable) {
        config.misbehave.dropAfterBlocks = secondHeader + 2;
        config.misbehave.dropAfterBytes = 200;
    } else {
        config.misbehave.stallAfterBlocks = secondHeader + 2;
    }
    connectLogger(config);
    QSignalSpy dropped(sim.get(), &SimulatorThread::linkDropped);
    QSignalSpy ended(&logic.transfer(), &RunTransfer::transferEnded);
    // Whether the port had been closed when the transfer ended: the hang-up closes it, the
    // silence rule leaves it open.
    bool portOpenAtEnd = true;
    QObject::connect(&logic.transfer(), &RunTransfer::transferEnded, &logic,
                     [&] { portOpenAtEnd = logic.LoggerPort().isOpen(); });
    QElapsedTimer clock;
    clock.start();
    logic.btnLesenClick();
    if (GetParam().pullCable) {
        ASSERT_TRUE(dropped.wait(kWaitMs));
        // The hang-up itself ends the transfer, not the wait for the next data block.
        ASSERT_TRUE(ended.count() == 1 || ended.wait(kWaitMs));
        EXPECT_FALSE(portOpenAtEnd);
        EXPECT_FALSE(logic.LoggerPort().isOpen());
        const std::clock_t cpu = std::clock();
        QTest::qWait(2000);
        EXPECT_LT(double(std::clock() - cpu) / CLOCKS_PER_SEC, 0.3);
        // No logger any more: nothing to read until it is found again.
        EXPECT_FALSE(view.lesen);
        EXPECT_EQ(view.color, LoggerWindowView::VersionColor::Red);
    } else {
        ASSERT_TRUE(ended.wait(3 * kWaitMs));
        EXPECT_GE(clock.elapsed(), RunTransfer::kDataWaitMs);
        EXPECT_TRUE(portOpenAtEnd);
        EXPECT_TRUE(view.lesen);
    }
    EXPECT_EQ(storedDesignations(), QStringList{"W1"});
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages.at(0).startsWith(transferTexts(1).linkLost + QStringLiteral("1")))
        << view.messages.at(0).toStdString();
    EXPECT_TRUE(view.messages.at(0).contains(QStringLiteral("W2")));
    expectGivenBack();

    // The logger comes back (under another device name, as a re-plugged adapter may): the next
    // showing finds it through the list and the rest of its runs arrive.
    sim = std::make_unique<SimulatorThread>(withRuns(runs));
    // The stored device is gone. Its own name would do, but the number of a closed
    // pseudo-terminal may already serve the logger of a test running beside this one.
    env.app.settings.IniOption.Seriell = env.deadPort(QStringLiteral("unplugged"));
    env.setListedPorts({{QStringLiteral("\\Device\\Serial0"), env.deadPort()},
                        {QStringLiteral("\\Device\\Serial1"), sim->deviceName()}});
    view.messages.clear();
    logic.FormShow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lesen; }, kWaitMs));
    const auto [sent, skipped] = read();
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(storedDesignations(), (QStringList{"W1", "W2", "W3"}));
    EXPECT_TRUE(view.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Losses, TransferLossTest,
                         ::testing::Values(LossCase{"CablePulledMidBlock", true},
                                           LossCase{"LoggerSilentMidRun", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
