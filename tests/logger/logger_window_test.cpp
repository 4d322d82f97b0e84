// The logger window on Qt's offscreen platform: real widgets, the simulated logger on a
// pseudo-terminal listed through the machine settings file, the real measurement database.
#include "logger/windows/logger_window.h"
#include "tests/logger/transfer_fixture.h"
#include "tests/platform/serial/lock_names.h"
#include "tests/support/hang_watchdog.h"
#include "tests/support/screenshots.h"
#include "tools/logger_sim/pseudo_terminal.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QTimer>

using namespace logger;
using namespace logger_test;
using logger_sim::SimConfig;
using logger_sim::SimulatorThread;

namespace {

const QDateTime kFirst(QDate(2025, 3, 9), QTime(8, 0));

class LoggerWindowTest : public ::testing::Test {
protected:
    LoggerWindowTest()
    {
        waitForSimulatorReplies(window.logic(), [this] { return currentSim.data(); });
    }

    QPushButton *button(const char *name) { return window.findChild<QPushButton *>(name); }
    QLabel *label(const char *name) { return window.findChild<QLabel *>(name); }
    QColor versionColor() { return label("labVersion")->palette().color(QPalette::Window); }

    std::unique_ptr<SimulatorThread> startLogger(int versionLength = 8, int runs = 0)
    {
        SimConfig config;
        config.serial = 42;
        config.pacing = false;
        config.misbehave.versionLength = versionLength;
        config.runs = logger_sim::generateRuns(runs, kFirst);
        auto sim = std::make_unique<SimulatorThread>(config);
        currentSim = sim.get();
        return sim;
    }

    // Shows the window and waits until its search has ended; returns whether it found a logger.
    bool showAndSearch()
    {
        QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
        window.show();
        EXPECT_TRUE(finished.wait(kWaitMs));
        return !finished.isEmpty() && finished.at(0).at(0).toBool();
    }

    LoggerEnvironment env;
    TfrmLogger window{env.app};
    // The simulator the window's search waits for (see waitForSimulatorReplies).
    QPointer<SimulatorThread> currentSim;
};

TEST_F(LoggerWindowTest, FoundOnTheStoredPortBeforeTheListIsSearched)
{
    auto sim = startLogger();
    env.app.settings.IniOption.Seriell = sim->deviceName();
    env.setListedPorts({{QStringLiteral("\\Device\\Serial0"), env.deadPort()},
                        {QStringLiteral("\\Device\\Serial1"), sim->deviceName()}});
    // "Lesen" waits for this showing's serial number.
    bool lesenAtSearchEnd = true;
    QObject::connect(&window.logic(), &LoggerWindowLogic::searchFinished, &window,
            [&] { lesenAtSearchEnd = button("btnLesen")->isEnabled(); });

    ASSERT_TRUE(showAndSearch());
    EXPECT_FALSE(lesenAtSearchEnd);
    EXPECT_EQ(window.logic().probedPorts(), QStringList{sim->deviceName()});
    EXPECT_EQ(label("labVersion")->text(), QStringLiteral("2.10.07"));
    EXPECT_EQ(versionColor(), QColor(0, 255, 0));
    EXPECT_TRUE(button("btnClose")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() != QLatin1String("Logger"); }, kWaitMs));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Logger SN:  42"));
    EXPECT_TRUE(button("btnLesen")->isEnabled());
    EXPECT_FALSE(button("btnLoeschen")->isEnabled());
    EXPECT_EQ(env.app.settings.IniOption.Seriell, sim->deviceName());
    EXPECT_EQ(window.width(), 138);
    EXPECT_EQ(window.height(), 225);
}

TEST_F(LoggerWindowTest, SearchOutcomes)
{
    struct Case {
        const char *name;
        bool storedIsLogger;   // else the stored port is dead
        bool listedIsLogger;   // second listed port; the first is always dead
        int versionLength;
        bool found;
    } cases[] = {
        {"second listed port after a dead first", false, true, 8, true},
        {"no port answers", false, false, 8, false},
        {"seven-byte version reply", true, false, 7, false},
        {"nine-byte version reply", true, false, 9, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoggerEnvironment env;
        TfrmLogger window(env.app);
        auto sim = startLogger(c.versionLength);
        waitForSimulatorReplies(window.logic(), [&sim] { return sim.get(); });
        const QString stored = c.storedIsLogger ? sim->deviceName() : env.deadPort("stored");
        const QString second = c.listedIsLogger ? sim->deviceName() : env.deadPort("second");
        env.app.settings.IniOption.Seriell = stored;
        // The stored port is listed last: the search probes it first, and again in its turn.
        env.setListedPorts({{QStringLiteral("\\Device\\Serial0"), env.deadPort("first")},
                            {QStringLiteral("\\Device\\BthModem0"), second},
                            {QStringLiteral("\\Device\\Serial2"), stored}});
        QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
        window.show();
        ASSERT_TRUE(finished.wait(kWaitMs));
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.found);
        // The stored port first, then every listed one until a logger answers.
        QStringList probed{stored, env.deadPort("first"), second};
        if (!c.found)
            probed << stored;
        EXPECT_EQ(window.logic().probedPorts(), probed);
        auto *version = window.findChild<QLabel *>("labVersion");
        auto *lesen = window.findChild<QPushButton *>("btnLesen");
        if (c.found) {
            EXPECT_EQ(version->palette().color(QPalette::Window), QColor(0, 255, 0));
            EXPECT_EQ(env.app.settings.IniOption.Seriell, second);
            EXPECT_TRUE(QTest::qWaitFor([&] { return lesen->isEnabled(); }, kWaitMs));
        } else {
            EXPECT_EQ(version->palette().color(QPalette::Window), QColor(255, 0, 0));
            EXPECT_EQ(version->text(), QStringLiteral("kein Logger!"));
            EXPECT_EQ(env.app.settings.IniOption.Seriell, QStringLiteral("COM0"));
            // Whatever the search left queued has run before the buttons are looked at.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_FALSE(lesen->isEnabled());
            EXPECT_FALSE(window.logic().LoggerPort().isOpen());
        }
        EXPECT_TRUE(window.findChild<QPushButton *>("btnClose")->isEnabled());
        window.findChild<QPushButton *>("btnClose")->click();
        EXPECT_FALSE(window.isVisible());
    }
}

// The stored port comes from the shared settings file: a device it names that the machine does
// not list (here a terminal of the test's own) is never opened or written to; the search goes on
// through the list as if no port were stored.
TEST_F(LoggerWindowTest, AStoredPortOutsideTheListIsNeverOpened)
{
    const struct {
        const char *name;
        bool loggerListed;
    } cases[] = {{"logger on a listed port", true}, {"no logger", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoggerEnvironment env;
        TfrmLogger window(env.app);
        auto sim = startLogger();
        waitForSimulatorReplies(window.logic(), [&sim] { return sim.get(); });
        logger_sim::PseudoTerminal unlisted;
        env.app.settings.IniOption.Seriell = unlisted.deviceName();
        QList<QPair<QString, QString>> listed{{QStringLiteral("\\Device\\Serial0"), env.deadPort()}};
        if (c.loggerListed)
            listed.append({QStringLiteral("\\Device\\Serial1"), sim->deviceName()});
        env.setListedPorts(listed);

        QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
        window.show();
        ASSERT_TRUE(finished.wait(kWaitMs));
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.loggerListed);
        QStringList probed{env.deadPort()};
        if (c.loggerListed)
            probed << sim->deviceName();
        EXPECT_EQ(window.logic().probedPorts(), probed);
        EXPECT_EQ(unlisted.readAvailable(), QByteArray());
        EXPECT_EQ(env.app.settings.IniOption.Seriell, c.loggerListed ? sim->deviceName() : QStringLiteral("COM0"));
        window.findChild<QPushButton *>("btnClose")->click();
    }
}

// What another user puts at the stored port's lock name, in the system's lock folder and in one
// like it: a pipe. The search takes the port for one that cannot be opened, says "kein Logger!"
// and the window stays usable. Waiting at the pipe for a writer would hold the window's thread
// for good: the watchdog lets such a wait go after 30 s, and the test fails.
TEST_F(LoggerWindowTest, APipeAtThePortsLockNameIsAPortThatCannotBeOpened)
{
    serial_test::StickyFolder own;
    const struct {
        const char *name;
        QString folder; // empty: the port's default, the system's folder
    } cases[] = {{"the system's lock folder", QString()}, {"a lock folder like it", own.path()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoggerEnvironment env;
        TfrmLogger window(env.app);
        window.logic().LoggerPort().setLockFolder(c.folder);
        auto sim = startLogger();
        waitForSimulatorReplies(window.logic(), [&sim] { return sim.get(); });
        env.storeListedPort(sim->deviceName());
        QSignalSpy commands(sim.get(), &SimulatorThread::commandReceived);
        const QString lockName =
            serial_test::lockNameOf(c.folder.isEmpty() ? serial_test::kSystemLockFolder : c.folder, sim->deviceName());
        serial_test::PipeAt pipe(lockName);

        QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
        HangWatchdog watchdog(lockName, 30000);
        window.show();
        EXPECT_TRUE(finished.wait(kWaitMs));
        watchdog.finish();
        EXPECT_FALSE(watchdog.fired()) << "the search waited on the pipe";
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        auto *version = window.findChild<QLabel *>("labVersion");
        EXPECT_EQ(version->text(), QStringLiteral("kein Logger!"));
        EXPECT_EQ(version->palette().color(QPalette::Window), QColor(255, 0, 0));
        EXPECT_FALSE(window.logic().LoggerPort().isOpen());
        EXPECT_FALSE(window.findChild<QPushButton *>("btnLesen")->isEnabled());
        EXPECT_EQ(commands.count(), 0);
        EXPECT_EQ(env.app.settings.IniOption.Seriell, QStringLiteral("COM0"));
        auto *close = window.findChild<QPushButton *>("btnClose");
        ASSERT_TRUE(close->isEnabled());
        close->click();
        EXPECT_FALSE(window.isVisible());

        // Without the pipe the same port is the logger's again.
        pipe.remove();
        env.storeListedPort(sim->deviceName());
        window.show();
        ASSERT_TRUE(finished.wait(kWaitMs));
        EXPECT_TRUE(finished.last().at(0).toBool());
        close->click();
    }
}

// Another user keeps turning the lock name in the system's lock folder into a regular file and
// a pipe while the window is shown again and again: every search ends, with the logger or
// without it, and never waits. Either way the window holds what the outcome says: a found
// logger is the window's open port, stored and ready to read; a search without it touched no
// device (the lock comes before the device is opened) and left the port closed.
TEST_F(LoggerWindowTest, ARacerAtTheLockNameNeverHoldsTheSearch)
{
    SKIP_WITHOUT_OTHER_USER();
    auto sim = startLogger();
    env.storeListedPort(sim->deviceName());
    const QString lockName = serial_test::lockNameOf(serial_test::kSystemLockFolder, sim->deviceName());
    serial_test::LockNameFlipper racer(lockName);
    auto *close = button("btnClose");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        env.storeListedPort(sim->deviceName());
        QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
        QSignalSpy commands(sim.get(), &SimulatorThread::commandReceived);
        HangWatchdog watchdog(lockName, 30000);
        window.show();
        ASSERT_TRUE(finished.wait(kWaitMs));
        watchdog.finish();
        ASSERT_FALSE(watchdog.fired()) << "the search waited at the lock name";
        const bool answered = finished.at(0).at(0).toBool();
        EXPECT_EQ(label("labVersion")->text(), answered ? QStringLiteral("2.10.07") : QStringLiteral("kein Logger!"));
        EXPECT_EQ(window.logic().LoggerPort().isOpen(), answered);
        if (answered) {
            EXPECT_EQ(env.app.settings.IniOption.Seriell, sim->deviceName());
            EXPECT_GT(commands.count(), 0);
            // A found logger finishes its clock exchange before the window closes, so that it
            // answers the next showing's probe.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() != QLatin1String("Logger"); }, kWaitMs));
            EXPECT_TRUE(button("btnLesen")->isEnabled());
        } else {
            EXPECT_EQ(env.app.settings.IniOption.Seriell, QStringLiteral("COM0"));
            EXPECT_EQ(commands.count(), 0);
            EXPECT_FALSE(button("btnLesen")->isEnabled());
        }
        ASSERT_TRUE(close->isEnabled());
        close->click();
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_GT(racer.stop(), 2);
}

TEST(PortDisplayName, DevicePathsLoseTheirFolder)
{
    const struct {
        const char *port, *shown;
    } cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"}, {"/dev/pts/12", "pts/12"}, {"/dev/rfcomm0", "rfcomm0"},
        {"/tmp/x/first", "first"},   {"COM3", "COM3"},          {"\\\\.\\COM10", "COM10"},
        {"/dev/serial/by-id/usb-FTDI-if00-port0", "usb-FTDI-if00-port0"}, {"/dev/7", "7"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(portDisplayName(QString::fromUtf8(c.port)), QString::fromUtf8(c.shown)) << c.port;
}

// The yellow box while the listed ports are searched: "suche an" and the port's name, readable
// in full in every language (two lines when needed).
TEST_F(LoggerWindowTest, TheSearchedPortIsReadableInTheBox)
{
    const struct {
        int language;
        const char *prefix;
    } cases[] = {{1, "suche an "}, {2, "search on "}, {3, "cauta "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LoggerEnvironment env;
        TfrmLogger window(env.app);
        window.setLanguage(c.language);
        auto sim = startLogger();
        env.app.settings.IniOption.Seriell = env.deadPort("stored");
        env.setListedPorts({{QStringLiteral("\\Device\\Serial0"), env.deadPort("ttyUSB0")},
                            {QStringLiteral("\\Device\\Serial1"), env.deadPort("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")},
                            {QStringLiteral("\\Device\\Serial2"), sim->deviceName()}});
        QLabel *version = window.findChild<QLabel *>(QStringLiteral("labVersion"));
        // Every text the box is painted with during the search, and whether it fitted.
        QStringList shown;
        bool shot = false;
        struct PaintWatch : QObject {
            std::function<void()> painted;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    painted();
                return false;
            }
        } watch;
        watch.painted = [&] {
            const QString text = version->text();
            // "cauta Logger!" (the search's start) is no port.
            if (!text.startsWith(QString::fromUtf8(c.prefix)) || text.endsWith(QLatin1String("Logger!")) ||
                shown.contains(text))
                return;
            shown << text;
            const QRect room = version->contentsRect();
            const QRect needed = QFontMetrics(version->font()).boundingRect(room, int(version->alignment()) | Qt::TextWordWrap, text);
            EXPECT_TRUE(room.contains(needed)) << text.toStdString() << " needs " << needed.width() << "x" << needed.height();
            if (!shot) {
                shot = true;
                // Taken when the search lets window messages through, the box still showing it.
                QTimer::singleShot(0, &window, [&window, &c] {
                    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("logger_searching_%1.png").arg(c.language))));
                });
            }
        };
        version->installEventFilter(&watch);
        QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
        window.show();
        ASSERT_TRUE(finished.wait(kWaitMs));
        version->removeEventFilter(&watch);
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        const QString pts = sim->deviceName().mid(5); // "pts/N"
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown[0], QString::fromUtf8(c.prefix) + QStringLiteral("ttyUSB0"));
        // A name wider than the box keeps its beginning and its end.
        EXPECT_TRUE(shown[1].startsWith(QString::fromUtf8(c.prefix) + QStringLiteral("usb-"))) << shown[1].toStdString();
        EXPECT_TRUE(shown[1].endsWith(QStringLiteral("port0"))) << shown[1].toStdString();
        EXPECT_TRUE(shown[1].contains(QChar(0x2026))) << shown[1].toStdString();
        EXPECT_EQ(shown[2], QString::fromUtf8(c.prefix) + pts);
        window.findChild<QPushButton *>("btnClose")->click();
    }
}

TEST_F(LoggerWindowTest, WithoutThisShowingsSerialNumberNothingIsRead)
{
    // The logger answers the version but its information reply is one byte long: the serial
    // number of an earlier logger must not be used for this one's runs.
    window.logic().protocol().state().LoggerSerial = 7;
    SimConfig config;
    config.serial = 42;
    config.pacing = false;
    config.misbehave.infoLength = 561;
    SimulatorThread sim(config);
    currentSim = &sim;
    QSignalSpy commands(&sim, &SimulatorThread::commandReceived);
    QSignalSpy replies(&sim, &SimulatorThread::replyQueued);
    env.storeListedPort(sim.deviceName());
    ASSERT_TRUE(showAndSearch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands.count() >= 3; }, kWaitMs)); // V, D, R
    // The whole information reply has arrived and was not taken for one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() >= 3; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.logic().LoggerPort().waitingCount() >= 561; }, kWaitMs));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Logger"));
    EXPECT_FALSE(button("btnLesen")->isEnabled());
    window.logic().btnLesenClick();
    EXPECT_FALSE(window.logic().transfer().running());
}

TEST_F(LoggerWindowTest, SearchKeepsTheWindowAliveButNothingCanStart)
{
    // A port that opens but never answers: the stored port gets the long wait.
    logger_sim::PseudoTerminal silent;
    env.storeListedPort(silent.deviceName());
    bool sawSearch = false;
    QTimer during;
    during.setInterval(50);
    QObject::connect(&during, &QTimer::timeout, &window, [&] {
        if (!window.logic().searching() || window.logic().timShowActive())
            return;
        // Messages get through while the probe waits; the buttons stay disabled and the
        // window does not close.
        sawSearch = true;
        EXPECT_FALSE(button("btnLesen")->isEnabled());
        EXPECT_FALSE(button("btnLoeschen")->isEnabled());
        EXPECT_FALSE(button("btnClose")->isEnabled());
        window.close();
        EXPECT_TRUE(window.isVisible());
    });
    during.start();
    EXPECT_FALSE(showAndSearch());
    EXPECT_TRUE(sawSearch);
    EXPECT_TRUE(button("btnClose")->isEnabled());
}

TEST_F(LoggerWindowTest, ClearingAsksFirstAndCtrlLOffersIt)
{
    auto sim = startLogger();
    env.storeListedPort(sim->deviceName());
    QStringList asked;
    bool answer = false;
    window.setAsk([&](QWidget *, const QString &q) {
        asked << q;
        return answer;
    });
    // Ctrl+L before "Lesen" is enabled does nothing.
    window.show();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(button("btnLoeschen")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("btnLesen")->isEnabled(); }, kWaitMs));

    QTest::keyClick(button("btnLesen"), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(button("btnLoeschen")->isEnabled());

    QSignalSpy commands(sim.get(), &SimulatorThread::commandReceived);
    label("labLoggerRecs")->setText(QStringLiteral("3 : 5"));
    button("btnLoeschen")->click();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Alle Datensätze im Logger löschen?")});
    EXPECT_EQ(label("labLoggerRecs")->text(), QStringLiteral("3 : 5"));

    answer = true;
    QSignalSpy cleared(sim.get(), &SimulatorThread::memoryCleared);
    button("btnLoeschen")->click();
    ASSERT_TRUE(cleared.wait(kWaitMs));
    EXPECT_EQ(label("labLoggerRecs")->text(), QStringLiteral("... : ..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button("btnLoeschen")->isEnabled(); }, kWaitMs));
    EXPECT_TRUE(button("btnLesen")->isEnabled());
    // The logger got one command, the clearing of the second click: the refused one sent none.
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).value<char>(), 'L');
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(LoggerWindowTest, ReadThroughTheWindowAndScreenshotsInGermanAndRomanian)
{
    auto sim = startLogger(8, 2);
    env.storeListedPort(sim->deviceName());
    env.app.settings.IniOption.ToolTips = true;
    TestHost host(env.app);
    window.setTransferHost(&host);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("btnLesen")->isEnabled(); }, kWaitMs));
    QSignalSpy ended(&window.logic().transfer(), &RunTransfer::transferEnded);
    button("btnLesen")->click();
    EXPECT_FALSE(button("btnClose")->isEnabled());
    // The window does not close while the transfer runs.
    window.close();
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(ended.wait(kWaitMs));
    EXPECT_EQ(label("labLoggerRecs")->text(), QStringLiteral("2 : 2"));
    EXPECT_EQ(label("labLoggerRecs")->toolTip(), QStringLiteral("gelesen : vorhanden"));
    EXPECT_TRUE(button("btnLoeschen")->isEnabled());
    EXPECT_EQ(env.recordCount(), 2);
    EXPECT_EQ(window.helpFile(), QStringLiteral("Pelmora_deu"));
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("pelmora_logger_window_de.png"))));

    window.setLanguage(3);
    EXPECT_EQ(button("btnLesen")->text(), QStringLiteral("Citeste"));
    EXPECT_EQ(button("btnLoeschen")->text(), QStringLiteral("Sterge"));
    EXPECT_EQ(button("btnClose")->text(), QStringLiteral("Inchide"));
    EXPECT_EQ(window.findChild<QGroupBox *>("grpVersion")->title(), QStringLiteral("Versiunea"));
    EXPECT_EQ(label("labLoggerRecs")->toolTip(), QStringLiteral("citit : efectuat"));
    EXPECT_EQ(label("labLoggerRecs")->text(), QStringLiteral("2 : 2"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Logger SN:  42"));
    EXPECT_EQ(window.helpFile(), QStringLiteral("Pelmora_rom"));
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("pelmora_logger_window_ro.png"))));

    // Closing closes the port; the next showing starts as "Logger" with "Schließen" enabled.
    button("btnClose")->click();
    EXPECT_FALSE(window.logic().LoggerPort().isOpen());
    sim.reset();
    // The closed simulator's terminal may already serve the logger of a test running beside
    // this one: neither stored nor listed any more.
    env.storeListedPort(env.deadPort());
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Logger"));
    EXPECT_TRUE(button("btnClose")->isEnabled());
    EXPECT_FALSE(button("btnLesen")->isEnabled());
    EXPECT_EQ(label("labVersion")->text(), QStringLiteral("cauta Logger!"));
    QSignalSpy finished(&window.logic(), &LoggerWindowLogic::searchFinished);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(label("labVersion")->text(), QStringLiteral("nu este Logger!"));
    EXPECT_TRUE(window.grab().save(screenshotPath(QStringLiteral("pelmora_logger_window_ro_none.png"))));
}

} // namespace
