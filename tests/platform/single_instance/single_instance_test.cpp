// The single-instance guard in one process: the first guard answers on a thread of its own,
// as a running program answers from its message loop.
#include "platform/single_instance/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUuid>
#include <QtEndian>

#include <memory>

using platform::SingleInstanceGuard;

namespace {

// A program path no other test uses.
QString uniqueProgramPath()
{
    return QStringLiteral("/opt/test/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/Pelmora");
}

// The first instance: a guard living on its own thread with an event loop.
class RunningInstance {
public:
    explicit RunningInstance(const QString &path, const QString &scope = QString())
    {
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, path, scope] {
                m_guard = std::make_unique<SingleInstanceGuard>(path, scope);
                m_ended = m_guard->notifyRunningInstance("first");
                m_listening = m_guard->isListening();
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunningInstance()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_guard.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool ended() const { return m_ended; }
    bool listening() const { return m_listening; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstanceGuard> m_guard;
    bool m_ended = true;
    bool m_listening = false;

public:
    RunningInstance(const RunningInstance &) = delete;
    // The context object lives on the instance's thread.
    struct Mover {
        Mover(QObject &o, QThread &t) { o.moveToThread(&t); }
    } m_mover{m_context, m_thread};
};

TEST(SingleInstanceGuard, ClassNameCarriesTheProgramPath)
{
    SingleInstanceGuard g(QStringLiteral("/usr/bin/Pelmora"));
    EXPECT_EQ(g.InstanceWindowClassName(), QStringLiteral("OneInstUtilWnd:/usr/bin/Pelmora"));
    // Another path or another scope is another instance.
    EXPECT_NE(g.serverName(), SingleInstanceGuard(QStringLiteral("/usr/local/bin/Pelmora")).serverName());
    EXPECT_NE(g.serverName(), SingleInstanceGuard(QStringLiteral("/usr/bin/Pelmora"), QStringLiteral("/etc/a.conf")).serverName());
    EXPECT_EQ(g.serverName(), SingleInstanceGuard(QStringLiteral("/usr/bin/Pelmora")).serverName());
}

TEST(SingleInstanceGuard, MessageAndReply)
{
    const QByteArray line = "Pelmora \"C:/Daten neu/x.abs\"";
    const QByteArray m = SingleInstanceGuard::encodeMessage(4711, line);
    ASSERT_EQ(m.size(), 16 + line.size());
    EXPECT_EQ(qFromLittleEndian<quint32>(m.constData()), 0u);
    EXPECT_EQ(qFromLittleEndian<quint64>(m.constData() + 4), 4711u);
    EXPECT_EQ(qFromLittleEndian<quint32>(m.constData() + 12), quint32(line.size()));
    EXPECT_EQ(m.mid(16), line);

    struct Case {
        const char *name;
        QByteArray bytes;
        bool complete;
        quint32 reply;
    } cases[] = {
        {"whole message", m, true, platform::kInstanceEndReply},
        {"empty command line", SingleInstanceGuard::encodeMessage(1, QByteArray()), true, platform::kInstanceEndReply},
        {"header only", m.left(16), false, 0},
        {"cut in the header", m.left(7), false, 0},
        {"one byte short", m.left(m.size() - 1), false, 0},
    };
    QByteArray otherWParam = m;
    qToLittleEndian<quint32>(1, otherWParam.data());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool complete = true;
        EXPECT_EQ(SingleInstanceGuard::replyTo(c.bytes, &complete), c.reply);
        EXPECT_EQ(complete, c.complete);
    }
    bool complete = false;
    EXPECT_EQ(SingleInstanceGuard::replyTo(otherWParam, &complete), 0u);
    EXPECT_TRUE(complete);
}

TEST(SingleInstanceGuard, ASecondStartOfTheSamePathIsToldToEnd)
{
    const QString path = uniqueProgramPath();
    RunningInstance first(path);
    ASSERT_FALSE(first.ended());
    ASSERT_TRUE(first.listening());

    SingleInstanceGuard second(path);
    EXPECT_TRUE(second.notifyRunningInstance("Pelmora /x"));
    EXPECT_FALSE(second.isListening());

    SingleInstanceGuard elsewhere(uniqueProgramPath());
    EXPECT_FALSE(elsewhere.notifyRunningInstance("Pelmora"));
    EXPECT_TRUE(elsewhere.isListening());
}

TEST(SingleInstanceGuard, ALeftOverSocketWithoutALiveLockDoesNotBlock)
{
    const QString path = uniqueProgramPath();
    SingleInstanceGuard probe(path);
    // A crashed instance leaves its socket file and its lock file, whose holder is gone.
    QFile socketFile(QDir::temp().filePath(probe.serverName()));
    ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
    socketFile.close();
    QFile stale(probe.lockFilePath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nPelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    SingleInstanceGuard start(path);
    start.replyTimeoutMs = 2000;
    EXPECT_FALSE(start.notifyRunningInstance("Pelmora"));
    EXPECT_TRUE(start.isListening());
}

TEST(SingleInstanceGuard, AServerThatAnswersOtherwiseLetsTheStartContinue)
{
    const QString path = uniqueProgramPath();
    SingleInstanceGuard probe(path);
    // The lock is held by this (live) process, but the socket belongs to a program that
    // answers with another value.
    QLockFile lock(probe.lockFilePath());
    ASSERT_TRUE(lock.tryLock(0));
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    QLocalServer *server = nullptr;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            QLocalServer::removeServer(probe.serverName());
            server = new QLocalServer;
            server->listen(probe.serverName());
            QObject::connect(server, &QLocalServer::newConnection, server, [server] {
                QLocalSocket *s = server->nextPendingConnection();
                QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write(QByteArray("\x01\x00\x00\x00", 4));
                    s->flush();
                });
            });
        },
        Qt::BlockingQueuedConnection);

    SingleInstanceGuard start(path);
    start.replyTimeoutMs = 3000;
    EXPECT_FALSE(start.notifyRunningInstance("Pelmora"));

    QMetaObject::invokeMethod(&context, [&] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST(SingleInstanceGuard, CommandLineText)
{
    char a0[] = "/opt/Pelmora";
    char a1[] = "-x";
    char a2[] = "Daten neu";
    char *argv[] = {a0, a1, a2};
    EXPECT_EQ(platform::commandLineText(3, argv), QByteArray("/opt/Pelmora -x \"Daten neu\""));
}

} // namespace
