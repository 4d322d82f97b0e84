// The single-instance guard in one process: the first guard answers on a thread of its own,
// as a running program answers from its message loop.
#include "platform/single_instance/single_instance.h"

#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QFile>
#include <QSysInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUuid>
#include <QtEndian>

#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// The name every user could compute before: "pelmora-instance-" and the digest, in the shared
// temporary folder.
QString sharedTemporaryName(const SingleInstanceGuard &guard)
{
    return QDir::temp().filePath(QFileInfo(guard.serverName()).fileName());
}

// A server on its own thread that answers every complete message with the end reply.
class EndReplyServer {
public:
    explicit EndReplyServer(const QString &name)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, name] {
                QLocalServer::removeServer(name);
                m_server = new QLocalServer;
                m_listening = m_server->listen(name);
                QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
                    QLocalSocket *s = m_server->nextPendingConnection();
                    QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                        s->readAll();
                        QByteArray reply(4, '\0');
                        qToLittleEndian<quint32>(platform::kInstanceEndReply, reply.data());
                        s->write(reply);
                        s->flush();
                    });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~EndReplyServer()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }

private:
    QThread m_thread;
    QObject m_context;
    QLocalServer *m_server = nullptr;
    bool m_listening = false;
};

TEST(SingleInstanceGuard, LockAndSocketLieInFoldersOfTheUsersOwn)
{
    const QStringList folders = platform::instanceFolders();
    ASSERT_FALSE(folders.isEmpty());
    SingleInstanceGuard guard(uniqueProgramPath());
    EXPECT_EQ(QFileInfo(guard.serverName()).absolutePath(), folders.first());
    EXPECT_EQ(QFileInfo(guard.lockFilePath()).absolutePath(), folders.first());
    ASSERT_EQ(guard.serverNames().size(), folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(folders[i].toStdString());
        EXPECT_EQ(QFileInfo(guard.serverNames()[i]).absolutePath(), folders[i]);
        const QFileInfo info(folders[i]);
        EXPECT_FALSE(info.isSymLink());
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
    }
}

// Another user held the lock with a live process and answered the end reply on the socket under
// the name every user could compute: the start goes on and guards itself.
TEST(SingleInstanceGuard, AnotherUsersLockAndSocketUnderTheSharedNameDoNotStopTheStart)
{
    const QString path = uniqueProgramPath();
    SingleInstanceGuard probe(path);
    const QString shared = sharedTemporaryName(probe);
    ASSERT_NE(shared, probe.serverName());
    QLockFile sharedLock(shared + QStringLiteral(".lock"));
    ASSERT_TRUE(sharedLock.tryLock(0));
    EndReplyServer foreign(shared);
    ASSERT_TRUE(foreign.listening());

    SingleInstanceGuard start(path);
    start.replyTimeoutMs = 3000;
    EXPECT_FALSE(start.notifyRunningInstance("Pelmora"));
    EXPECT_TRUE(start.isListening());
}

#ifdef Q_OS_UNIX
// Variables set for the process for the lifetime of the object; a null value unsets one.
class EnvironmentScope {
public:
    EnvironmentScope(std::initializer_list<std::pair<const char *, QByteArray>> values)
    {
        for (const auto &[name, value] : values) {
            m_old.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~EnvironmentScope()
    {
        for (auto o = m_old.crbegin(); o != m_old.crend(); ++o) {
            if (o->had)
                qputenv(o->name, o->value);
            else
                qunsetenv(o->name);
        }
    }

private:
    struct Old {
        const char *name;
        bool had;
        QByteArray value;
    };
    QList<Old> m_old;
};

QString homeFolderIn(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".pelmora-%1").arg(::geteuid()));
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The runtime folder serves only when it is the user's alone on a path no one else can change;
// the home's folder always serves beside it, made with mode 0700 (a folder of the user's that
// lost that mode is closed again).
TEST(SingleInstanceGuard, OnlyFoldersNoOtherUserCanChangeServe)
{
    QTemporaryDir dir;
    QTemporaryDir home;
    const auto folder = [&](const QString &name, mode_t mode) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    const QString own = folder(QStringLiteral("own"), 0700);
    const QString open = folder(QStringLiteral("open"), 0777);
    const QString openParent = folder(QStringLiteral("shared"), 0777);
    const QString ownUnderOpen = folder(QStringLiteral("shared/own"), 0700);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(own, link));
    {
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QFile::encodeName(own)}, {"HOME", QFile::encodeName(home.path())}});
        EXPECT_EQ(platform::instanceFolders(), (QStringList{own, homeFolderIn(home.path())}));
    }
    // The user's own link on a path no one else can change leads to the user's folder.
    {
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QFile::encodeName(link)}, {"HOME", QFile::encodeName(home.path())}});
        EXPECT_EQ(platform::instanceFolders(), (QStringList{link, homeFolderIn(home.path())}));
    }
    for (const QString &bad : {open, ownUnderOpen, dir.filePath(QStringLiteral("missing")), QStringLiteral("relative")}) {
        SCOPED_TRACE(bad.toStdString());
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QFile::encodeName(bad)}, {"HOME", QFile::encodeName(home.path())}});
        EXPECT_EQ(platform::instanceFolders(), QStringList{homeFolderIn(home.path())});
        EXPECT_EQ(modeOf(homeFolderIn(home.path())) & 07777, 0700u);
    }
    // A home reached through a link is used where it lies.
    const QString homeLink = dir.filePath(QStringLiteral("home-link"));
    ASSERT_TRUE(QFile::link(home.path(), homeLink));
    {
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QByteArray()}, {"HOME", QFile::encodeName(homeLink)}});
        EXPECT_EQ(platform::instanceFolders(), QStringList{homeFolderIn(home.path())});
    }
    ASSERT_EQ(::chmod(QFile::encodeName(homeFolderIn(home.path())).constData(), 0755), 0);
    {
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QByteArray()}, {"HOME", QFile::encodeName(home.path())}});
        EXPECT_EQ(platform::instanceFolders(), QStringList{homeFolderIn(home.path())});
        EXPECT_EQ(modeOf(homeFolderIn(home.path())) & 07777, 0700u);
    }
    // A home others can write, a link at the folder's name, or no home: only the runtime
    // folder serves, and nothing is made there.
    QTemporaryDir linkedHome;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), homeFolderIn(linkedHome.path())));
    for (const QString &badHome : {open, linkedHome.path(), QStringLiteral("/nonexistent")}) {
        SCOPED_TRACE(badHome.toStdString());
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QFile::encodeName(own)}, {"HOME", QFile::encodeName(badHome)}});
        EXPECT_EQ(platform::instanceFolders(), QStringList{own});
    }
    EXPECT_FALSE(QFileInfo::exists(homeFolderIn(open)));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Starts whose environments differ still meet as long as they share one place: each start
// holds the lock in every place it can use, and asks in each.
TEST(SingleInstanceGuard, StartsThatShareOnePlaceMeet)
{
    QTemporaryDir runtime;
    QTemporaryDir home;
    const QByteArray runtimePath = QFile::encodeName(runtime.path());
    const QByteArray homePath = QFile::encodeName(home.path());
    const QByteArray noHome = "/nonexistent";
    const struct {
        const char *name;
        QByteArray firstRuntime, firstHome, secondRuntime, secondHome;
    } cases[] = {
        {"first with runtime folder, second without", runtimePath, homePath, QByteArray(), homePath},
        {"first without, second with runtime folder", QByteArray(), homePath, runtimePath, homePath},
        {"first without home, second with", runtimePath, noHome, runtimePath, homePath},
        {"first with home, second without", runtimePath, homePath, runtimePath, noHome},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = uniqueProgramPath();
        std::unique_ptr<RunningInstance> first;
        {
            const EnvironmentScope scope({{"XDG_RUNTIME_DIR", c.firstRuntime}, {"HOME", c.firstHome}});
            first = std::make_unique<RunningInstance>(path);
        }
        ASSERT_FALSE(first->ended());
        ASSERT_TRUE(first->listening());
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", c.secondRuntime}, {"HOME", c.secondHome}});
        SingleInstanceGuard second(path);
        second.replyTimeoutMs = 5000;
        EXPECT_TRUE(second.notifyRunningInstance("Pelmora"));
        EXPECT_FALSE(second.isListening());
    }
}

// Another user makes, links and removes the name the guard once used in the temporary folder,
// before the first start and between two starts: the second start is always told to end, and
// nothing of the guard appears in the temporary folder.
TEST(SingleInstanceGuard, AnotherUserCannotSplitTheUsersStarts)
{
    if (const QString why = otherUserUnavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    enum Act { Nothing, MakeFolder, RemoveFolder, LinkToVictim, RemoveLink };
    const struct {
        const char *name;
        Act before, between;
    } cases[] = {
        {"taken before the first start, removed before the second", MakeFolder, RemoveFolder},
        {"taken before the first start and kept", MakeFolder, Nothing},
        {"taken between the starts", Nothing, MakeFolder},
        {"a link before the first start, removed before the second", LinkToVictim, RemoveLink},
    };
    OtherUser other;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SharedScene scene;
        QTemporaryDir home;
        const QString taken = scene.sharedPath(QStringLiteral("pelmora-%1").arg(::geteuid()));
        const auto act = [&](Act a) {
            switch (a) {
            case Nothing:
                return true;
            case MakeFolder:
                return other.mkdir(taken);
            case RemoveFolder:
                return other.rmdir(taken);
            case LinkToVictim:
                return other.link(scene.victimFolder(), taken);
            case RemoveLink:
                return other.remove(taken);
            }
            return false;
        };
        const EnvironmentScope scope({{"XDG_RUNTIME_DIR", QByteArray()},
                                      {"TMPDIR", QFile::encodeName(scene.shared())},
                                      {"HOME", QFile::encodeName(home.path())}});
        const QString path = uniqueProgramPath();
        ASSERT_TRUE(act(c.before));
        RunningInstance first(path);
        ASSERT_FALSE(first.ended());
        ASSERT_TRUE(first.listening());
        ASSERT_TRUE(act(c.between));
        SingleInstanceGuard second(path);
        second.replyTimeoutMs = 5000;
        EXPECT_TRUE(second.notifyRunningInstance("Pelmora"));
        EXPECT_FALSE(second.isListening());
        // Nothing of this user's in the shared temporary folder, nothing changed in the victim.
        for (const QFileInfo &entry :
             QDir(scene.shared()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            EXPECT_EQ(entry.ownerId(), kOtherUid) << entry.fileName().toStdString();
        EXPECT_TRUE(scene.untouched());
    }
}

// The end reply counts only from a process of the same user: a server of another user in the
// guard's own folder (bound there by root, then listening as that user) is not obeyed.
TEST(SingleInstanceGuard, TheEndReplyOfAnotherUsersProcessIsNotObeyed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a server of another user needs root";
    const QString path = uniqueProgramPath();
    SingleInstanceGuard probe(path);
    QLockFile lock(probe.lockFilePath()); // a live holder, so that the start asks the server
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer::removeServer(probe.serverName());
    const QByteArray socketPath = QFile::encodeName(probe.serverName());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user: listens, and answers the first message with the end reply.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 4) != 0)
            ::_exit(1);
        const char go = 1;
        if (::write(ready[1], &go, 1) != 1)
            ::_exit(1);
        const int peer = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        if (peer >= 0 && ::read(peer, buffer, sizeof buffer) > 0) {
            const unsigned char reply[4] = {0x81, 0x00, 0x86, 0xDA};
            (void)!::write(peer, reply, sizeof reply);
            (void)!::read(peer, buffer, sizeof buffer); // until the guard closes
        }
        ::_exit(0);
    }
    ::close(listener);
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);

    SingleInstanceGuard start(path);
    start.replyTimeoutMs = 3000;
    EXPECT_FALSE(start.notifyRunningInstance("Pelmora"));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    QLocalServer::removeServer(probe.serverName());
}
#endif

TEST(SingleInstanceGuard, CommandLineText)
{
    char a0[] = "/opt/Pelmora";
    char a1[] = "-x";
    char a2[] = "Daten neu";
    char *argv[] = {a0, a1, a2};
    EXPECT_EQ(platform::commandLineText(3, argv), QByteArray("/opt/Pelmora -x \"Daten neu\""));
}

} // namespace
