#pragma once
// What the logger window's logic and the transfer need around them in a test: a recording view
// of the window, a small main-window host over the real measurement database made by the
// install tool, and the simulated logger on a pseudo-terminal.
#include "logger/logger_window_logic.h"
#include "logger/run_transfer.h"
#include "tests/logger/probe_wait.h"
#include "platform/db/data_set.h"
#include "platform/registry/registry.h"
#include "tools/install/initial_database.h"
#include "tools/logger_sim/simulator_host.h"
#include "workspace/app/app_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace logger_test {

inline constexpr int kWaitMs = 15000;

class RecordingWindowView : public logger::LoggerWindowView {
public:
    bool isButtonEnabled(Button b) const override { return b == Button::Lesen ? lesen : loeschen; }
    void setButtonEnabled(Button b, bool on) override { (b == Button::Lesen ? lesen : loeschen) = on; }
    void setCaption(const QString &c) override { caption = c; }
    void setCloseEnabled(bool on) override { close = on; }
    bool isCloseEnabled() const override { return close; }
    void setLoggerRecsText(const QString &t) override { recs = t; }
    void setProgressMaximum(int m) override { barMax = m; }
    void setProgressPosition(int p) override { barPos = p; }
    int progressPosition() const override { return barPos; }
    void showTransferMessage(const QString &t) override { messages << t; }
    void setVersionLabel(VersionColor c, const QString &t) override
    {
        color = c;
        version = t;
        versionTexts << t;
    }
    void repaintVersion() override {}
    void setBusyCursor(bool b) override { busy = b; }
    void setHintsShown(bool s) override { hints = s; }
    bool ask(const QString &q) override
    {
        questions << q;
        return answer;
    }

    bool lesen = false, loeschen = false, close = false, busy = false, hints = false;
    bool answer = false;
    QString caption = QStringLiteral("Logger"), recs = QStringLiteral("... : ..."), version;
    VersionColor color = VersionColor::Yellow;
    QStringList versionTexts, messages, questions;
    int barMax = 0, barPos = 0;
};

// The main window's side of a transfer: QueryLogger over table Logger, newest first.
class TestHost : public logger::TransferHost {
public:
    explicit TestHost(workspace::AppState &app) : query(app.database.LoggerBase())
    {
        query.setSql(QStringLiteral("SELECT * FROM Logger ORDER BY DatumZeit DESC"));
        query.open();
    }
    platform::db::DataSet &QueryLogger() override { return query; }
    void UpdateCounts() override { ++counts; }
    void moveListToFirstRow() override
    {
        query.first();
        ++firstRow;
    }
    void setListControlsEnabled(bool on) override { controls = on; }

    platform::db::DataSet query;
    int counts = 0;
    int firstRow = 0;
    bool controls = true;
};

// A data folder with a fresh measurement database, opened as the program opens it, and a
// machine settings file whose serial-port list the test fills.
class LoggerEnvironment {
public:
    LoggerEnvironment()
    {
        machineConfig = dir.path() + QStringLiteral("/machine.conf");
        setListedPorts({});
        EXPECT_TRUE(install::createMeasurementDatabase(dir.path()));
        app.settings.DataPath = dir.path() + QLatin1Char('/');
        app.settings.IniOption.Stellweg = 160;
        app.settings.IniOption.RutschZeit = 1;
        app.settings.IniOption.Seriell = QStringLiteral("COM0");
        EXPECT_EQ(app.openDatabase(), workspace::StartupState::Normal);
    }
    ~LoggerEnvironment()
    {
        app.database.LoggerBase().close();
        qunsetenv(platform::kMachineConfigVariable);
    }

    // Lists ports as (value name, port) under HARDWARE\DEVICEMAP\SERIALCOMM. An empty list still
    // writes a value, so that the system's own ports are never probed.
    void setListedPorts(const QList<QPair<QString, QString>> &ports)
    {
        QByteArray text = "[HARDWARE\\DEVICEMAP\\SERIALCOMM]\n";
        if (ports.isEmpty())
            text += "\\Device\\Serial0=" + dir.path().toUtf8() + "/no-such-port\n";
        for (const auto &[name, port] : ports)
            text += name.toUtf8() + '=' + port.toUtf8() + '\n';
        QFile file(machineConfig);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        qputenv(platform::kMachineConfigVariable, machineConfig.toUtf8());
    }

    // Stores `port` as the port the logger was last found on, listed as the machine's only
    // serial port (a stored port outside the list is never opened).
    void storeListedPort(const QString &port)
    {
        setListedPorts({{QStringLiteral("\\Device\\Serial0"), port}});
        app.settings.IniOption.Seriell = port;
    }

    QString deadPort(const QString &name = QStringLiteral("dead")) const
    {
        return dir.path() + QLatin1Char('/') + name;
    }

    int recordCount()
    {
        return app.database.LoggerBase().scalar(QStringLiteral("SELECT COUNT(*) FROM Logger")).toInt();
    }

    QTemporaryDir dir;
    QString machineConfig;
    workspace::AppState app;
};

} // namespace logger_test
