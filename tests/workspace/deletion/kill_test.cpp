// A kill -9 during a deletion of many marked records or a bulk edit: the driver runs the real
// commands on a real measurement database and is killed after a chosen number of records (or
// while it runs on, or after it finished). Afterwards the file opens through the program's own
// open path, PRAGMA integrity_check says "ok", and every record is either as it was before the
// command or as the complete command leaves it.
#include "commands_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <map>
#include <ostream>
#include <string>

using namespace commandstest;

namespace {

const QString kDriver = QStringLiteral(PELMORA_BINARY_DIR "/tests/workspace/deletion/pelmora_kill_driver");
constexpr int kRuns = 60; // every second one is marked: 30
constexpr int kWaitMs = 60000;

using Row = QVariantList;
using Snapshot = std::map<QString, Row>; // by key text

QString databaseFile(const QString &folder)
{
    return folder + QStringLiteral("/Pelmora.abs");
}

// Every stored record with all its fields, read through the program's open path.
Snapshot snapshot(const QString &folder, QString *integrity = nullptr)
{
    workspace::AppState app;
    app.settings.DataPath = folder + QLatin1Char('/');
    EXPECT_EQ(app.openDatabase(), workspace::StartupState::Normal) << folder.toStdString();
    Snapshot rows;
    if (!app.database.LoggerBase().isOpen())
        return rows;
    if (integrity)
        *integrity = app.database.LoggerBase().scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    DataSet ds(app.database.LoggerBase());
    ds.setSql(QStringLiteral("SELECT * FROM Logger"));
    ds.open();
    for (ds.first(); !ds.eof(); ds.next()) {
        Row row;
        for (int i = 0; i < ds.fieldCount(); ++i)
            row << ds.fieldAt(i).value();
        const QString key = QStringLiteral("%1|%2|%3")
                                .arg(ds.field(fld::LoggerID).asInteger())
                                .arg(ds.field(fld::Bezeichner).asString())
                                .arg(ds.field(fld::DatumZeit).asFloat(), 0, 'g', 17);
        rows[key] = row;
    }
    ds.close();
    app.database.LoggerBase().close();
    return rows;
}

void copyDatabase(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QFile::remove(databaseFile(to));
    ASSERT_TRUE(QFile::copy(databaseFile(from), databaseFile(to)));
}

// The driver's stdout, line by line, as it comes.
class Driver {
public:
    Driver(const QString &mode, const QString &folder, int stop)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kDriver, {mode, folder, QString::number(stop)});
        EXPECT_TRUE(m_process.waitForStarted(kWaitMs));
    }
    ~Driver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    // Reads lines until one equals `line`; false when the driver ended or fell silent first.
    bool waitFor(const QString &line)
    {
        for (;;) {
            while (m_process.canReadLine()) {
                const QString got = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines << got;
                if (got == line)
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(kWaitMs)) {
                if (!m_process.canReadLine())
                    return false;
            }
        }
    }
    // SIGKILL. A driver held at its point dies by it; one running on may have ended by
    // itself before the signal came, on a busy machine.
    void kill(bool held)
    {
        m_process.kill();
        EXPECT_TRUE(m_process.waitForFinished(kWaitMs));
        if (held) {
            EXPECT_EQ(m_process.exitStatus(), QProcess::CrashExit);
        }
    }
    bool finishedNormally()
    {
        return m_process.waitForFinished(kWaitMs) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    const QStringList &lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
};

struct KillCase {
    const char *mode;  // "delete" or "edit"
    int stop;          // records done when killed; -1: after the command
    bool runOn;        // killed while it runs on past that point, not held there
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.mode << " killed " << (c.stop < 0 ? std::string("after the command") : "after record " + std::to_string(c.stop))
        << (c.runOn ? ", running on" : ", held");
}

class KillTest : public CommandsTest, public ::testing::WithParamInterface<KillCase> {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        for (int i = 0; i < kRuns; ++i)
            add(QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0')), at(2024, 1 + i % 12, 1 + i % 27, i % 24),
                QStringLiteral("A"), QString::number(i % 2), QStringLiteral("alt"));
        app.database.LoggerBase().close();
        source = db.dir.path();
    }

    QString source;
    QTemporaryDir work;
};

TEST_P(KillTest, LeavesEveryRecordAsBeforeOrAsAfterAndTheFileOpens)
{
    const KillCase &c = GetParam();
    const QString mode = QString::fromLatin1(c.mode);
    const Snapshot before = snapshot(source);
    ASSERT_EQ(before.size(), size_t(kRuns));

    // The complete command, for what "after" is.
    const QString reference = work.filePath(QStringLiteral("reference"));
    copyDatabase(source, reference);
    {
        Driver full(mode, reference, 0);
        ASSERT_TRUE(full.waitFor(QStringLiteral("done")));
        ASSERT_TRUE(full.finishedNormally());
    }
    const Snapshot after = snapshot(reference);
    ASSERT_NE(after, before);

    const QString folder = work.filePath(QStringLiteral("killed"));
    copyDatabase(source, folder);
    {
        Driver driver(mode, folder, c.runOn ? 0 : c.stop);
        ASSERT_TRUE(driver.waitFor(QStringLiteral("ready 30")));
        const QString point = c.stop < 0 ? QStringLiteral("done") : QStringLiteral("progress %1").arg(c.stop);
        ASSERT_TRUE(driver.waitFor(point)) << driver.lines().join(QLatin1Char('/')).toStdString();
        driver.kill(!c.runOn);
    }

    QString integrity;
    const Snapshot now = snapshot(folder, &integrity);
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    // Record by record: as before or as after; none changed otherwise, none appeared.
    for (const auto &[key, row] : before) {
        const auto n = now.find(key);
        const auto a = after.find(key);
        if (n == now.end()) {
            EXPECT_TRUE(a == after.end()) << "lost: " << key.toStdString();
            continue;
        }
        EXPECT_TRUE(n->second == row || (a != after.end() && n->second == a->second))
            << "half changed: " << key.toStdString();
    }
    for (const auto &[key, row] : now)
        EXPECT_TRUE(before.count(key)) << "appeared: " << key.toStdString();
    // One transaction: all of the command or none of it.
    EXPECT_TRUE(now == before || now == after);
    if (c.stop < 0 && !c.runOn) {
        EXPECT_EQ(now, after);
    } else if (!c.runOn) {
        EXPECT_EQ(now, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, KillTest,
    ::testing::Values(KillCase{"delete", 1, false}, KillCase{"delete", 15, false}, KillCase{"delete", 30, false},
                      KillCase{"delete", -1, false}, KillCase{"delete", 1, true}, KillCase{"delete", 29, true},
                      KillCase{"delete", 30, true}, KillCase{"edit", 1, false}, KillCase{"edit", 15, false},
                      KillCase{"edit", 30, false}, KillCase{"edit", -1, false}, KillCase{"edit", 1, true},
                      KillCase{"edit", 29, true}, KillCase{"edit", 30, true}),
    [](const ::testing::TestParamInfo<KillCase> &info) {
        const KillCase &c = info.param;
        return std::string(c.mode) + (c.stop < 0 ? std::string("AfterTheCommand") : "After" + std::to_string(c.stop))
               + (c.runOn ? "RunningOn" : "Held");
    });

} // namespace
