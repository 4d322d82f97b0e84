#include "platform/single_instance/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <QFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr int kHeaderSize = 4 + 8 + 4; // wParam, process id, length

#ifdef Q_OS_UNIX
// A folder that is this user's alone: a real folder (not a link), owned by the user, that no
// one else can enter or write.
bool isOwnPrivateFolder(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
#endif

} // namespace

QString instanceFolder()
{
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isOwnPrivateFolder(runtime))
        return QDir(runtime).absolutePath();
    // Without a runtime folder: one of the user's own in the temporary folder, made with mode
    // 0700. A name someone else took first (a link, another owner, open modes) is not used.
    // Another user can take that name first; then a folder in the user's home, where no one
    // else makes names, serves.
    const QString candidates[] = {
        QDir::temp().filePath(QStringLiteral("pelmora-%1").arg(::geteuid())),
        QDir::home().filePath(QStringLiteral(".pelmora-%1").arg(::geteuid())),
    };
    for (const QString &own : candidates) {
        if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
            continue;
        if (isOwnPrivateFolder(own))
            return own;
    }
    return {};
#else
    return QDir::tempPath();
#endif
}

bool peerIsSameUser(qintptr socketDescriptor)
{
#ifdef Q_OS_UNIX
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
#else
    Q_UNUSED(socketDescriptor);
    return true; // a local server of the session is the user's own
#endif
}

SingleInstanceGuard::SingleInstanceGuard(const QString &programPath, const QString &scope, QObject *parent)
    : QObject(parent), m_className(QStringLiteral("OneInstUtilWnd:") + programPath)
{
    // Socket names are file names in the temporary folder: a digest keeps them short and
    // free of the path's separators.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(m_className.toUtf8());
    if (!scope.isEmpty()) {
        hash.addData(QByteArrayView("\n"));
        hash.addData(scope.toUtf8());
    }
    m_folder = instanceFolder();
    const QString name = QStringLiteral("pelmora-instance-") + QString::fromLatin1(hash.result().toHex().left(24));
    m_serverName = m_folder.isEmpty() ? name : QDir(m_folder).filePath(name);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    // m_lock releases the lock file when it goes.
}

QString SingleInstanceGuard::lockFilePath() const
{
    return m_folder.isEmpty() ? QString() : m_serverName + QStringLiteral(".lock");
}

bool SingleInstanceGuard::isListening() const
{
    return m_server && m_server->isListening();
}

QByteArray SingleInstanceGuard::encodeMessage(std::uint64_t processId, const QByteArray &commandLine)
{
    QByteArray m(kHeaderSize, '\0');
    qToLittleEndian<std::uint32_t>(0, m.data());
    qToLittleEndian<std::uint64_t>(processId, m.data() + 4);
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(commandLine.size()), m.data() + 12);
    return m + commandLine;
}

std::uint32_t SingleInstanceGuard::replyTo(const QByteArray &message, bool *complete)
{
    *complete = false;
    if (message.size() < kHeaderSize)
        return 0;
    const auto wParam = qFromLittleEndian<std::uint32_t>(message.constData());
    const auto length = qFromLittleEndian<std::uint32_t>(message.constData() + 12);
    if (static_cast<quint64>(message.size()) < kHeaderSize + quint64(length))
        return 0;
    *complete = true;
    // The command line is not looked at: the running instance only tells the new one to end.
    return wParam == 0 ? kInstanceEndReply : 0;
}

bool SingleInstanceGuard::notifyRunningInstance(const QByteArray &commandLine)
{
    // Without a folder of the user's own the program runs unguarded rather than not at all.
    if (m_folder.isEmpty())
        return false;
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a live holder counts; the lock of a crashed instance is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return false;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The temporary folder cannot hold the lock: run unguarded rather than not at all.
        m_lock.reset();
        return false;
    }
    if (sendToRunning(commandLine))
        return true;
    // Any other outcome lets the start continue; if the holder has gone meanwhile, this
    // process takes its place.
    if (m_lock->tryLock(0))
        listen();
    return false;
}

bool SingleInstanceGuard::sendToRunning(const QByteArray &commandLine)
{
    // The holder may be between taking the lock and listening: try for a short while.
    const QDeadlineTimer deadline(replyTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500))
            break;
        qint64 pid = 0;
        QString host, app;
        const bool holderAlive = m_lock->getLockInfo(&pid, &host, &app);
        if (!holderAlive || deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    // Only a process of the same user may tell this one to end.
    if (!peerIsSameUser(socket.socketDescriptor()))
        return false;
    socket.write(encodeMessage(static_cast<std::uint64_t>(QCoreApplication::applicationPid()), commandLine));
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray reply;
    while (reply.size() < 4) {
        if (deadline.hasExpired())
            return false;
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        reply += socket.readAll();
    }
    return qFromLittleEndian<std::uint32_t>(reply.constData()) == kInstanceEndReply;
}

void SingleInstanceGuard::listen()
{
    // We hold the lock: any socket file under our name is a leftover of a crashed instance.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnection);
    m_server->listen(m_serverName);
}

void SingleInstanceGuard::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never completes its message is dropped after a while.
        QTimer::singleShot(30000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            const QByteArray message = socket->peek(socket->bytesAvailable());
            bool complete = false;
            const std::uint32_t reply = replyTo(message, &complete);
            if (!complete)
                return;
            socket->readAll();
            QByteArray bytes(4, '\0');
            qToLittleEndian<std::uint32_t>(reply, bytes.data());
            socket->write(bytes);
            socket->flush();
        });
    }
}

QByteArray commandLineText(int argc, char **argv)
{
    QByteArray text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            text += ' ';
        const QByteArray arg(argv[i]);
        if (arg.contains(' '))
            text += '"' + arg + '"';
        else
            text += arg;
    }
    return text;
}

} // namespace platform
