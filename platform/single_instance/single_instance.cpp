#include "platform/single_instance/single_instance.h"

#include "platform/core/file_layer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <QFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr int kHeaderSize = 4 + 8 + 4; // wParam, process id, length

#ifdef Q_OS_UNIX
bool statOf(const FolderHandle &folder, struct stat *st)
{
    return ::fstat(folder.descriptor(), st) == 0 && S_ISDIR(st->st_mode);
}

// The held folder is the user's alone: owned by the user, and no one else can enter it.
bool isOwnPrivate(const FolderHandle &folder)
{
    struct stat st {};
    return statOf(folder, &st) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// No one but the user (and the administrator) can make, rename or remove names in the held
// folder. A sticky folder open to all does not count: others could take a name first.
bool onlyTheUserChangesNames(const FolderHandle &folder)
{
    struct stat st {};
    return statOf(folder, &st) && (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The runtime folder $XDG_RUNTIME_DIR, when it is a folder of the user's alone on a trusted path.
QString runtimePlace()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    try {
        const FolderHandle folder(runtime, FolderHandle::Check::WholePath);
        return isOwnPrivate(folder) ? folder.location() : QString();
    } catch (const FileError &) {
        return {};
    }
}

// ".pelmora-<uid>" in the home, made with mode 0700, when the home lies on a trusted path and no
// one else can write it.
QString homePlace()
{
    // A home reached through a link (a moved /home) is taken where it lies.
    const QString named = QDir::homePath();
    const QString home = QDir::isAbsolutePath(named) ? QFileInfo(named).canonicalFilePath() : QString();
    if (home.isEmpty())
        return {};
    try {
        const FolderHandle parent(home, FolderHandle::Check::WholePath);
        if (!onlyTheUserChangesNames(parent))
            return {};
        const FolderHandle own(parent, QStringLiteral(".pelmora-%1").arg(::geteuid()), FolderHandle::Create::Missing, 0700);
        struct stat st {};
        if (!statOf(own, &st) || st.st_uid != ::geteuid())
            return {};
        // The user's own folder that lost its closed mode is closed again.
        if ((st.st_mode & 077) != 0 && ::fchmod(own.descriptor(), 0700) != 0)
            return {};
        return own.location();
    } catch (const FileError &) {
        return {};
    }
}
#endif

} // namespace

QStringList instanceFolders()
{
#ifdef Q_OS_UNIX
    QStringList folders;
    for (const QString &place : {runtimePlace(), homePlace()}) {
        if (!place.isEmpty() && !folders.contains(place))
            folders << place;
    }
    return folders;
#else
    return {QDir::tempPath()};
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
    // Socket names are file names: a digest keeps them short and free of the path's
    // separators. The machine's name is part of it, so that a home shared by several machines
    // holds one guard per machine.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(m_className.toUtf8());
    if (!scope.isEmpty()) {
        hash.addData(QByteArrayView("\n"));
        hash.addData(scope.toUtf8());
    }
    hash.addData(QByteArrayView("\n"));
    hash.addData(QSysInfo::machineHostName().toUtf8());
    m_name = QStringLiteral("pelmora-instance-") + QString::fromLatin1(hash.result().toHex().left(24));
    for (const QString &folder : instanceFolders()) {
        const QString serverName = QDir(folder).filePath(m_name);
#ifdef Q_OS_UNIX
        // A socket's path must fit the address; a folder deeper than that cannot serve.
        if (size_t(QFile::encodeName(serverName).size()) >= sizeof(sockaddr_un::sun_path))
            continue;
#endif
        Place place;
        place.serverName = serverName;
        m_places.push_back(std::move(place));
    }
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    for (Place &place : m_places) {
        if (place.server) {
            place.server->close();
            delete place.server;
        }
        // The lock releases the lock file when it goes.
    }
}

QString SingleInstanceGuard::serverName() const
{
    return m_places.empty() ? m_name : m_places.front().serverName;
}

QString SingleInstanceGuard::lockFilePath() const
{
    return m_places.empty() ? QString() : m_places.front().serverName + QStringLiteral(".lock");
}

QStringList SingleInstanceGuard::serverNames() const
{
    QStringList names;
    for (const Place &place : m_places)
        names << place.serverName;
    return names;
}

bool SingleInstanceGuard::isListening() const
{
    return std::any_of(m_places.begin(), m_places.end(),
                       [](const Place &place) { return place.server && place.server->isListening(); });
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
    // Every place is asked in the same order and each one taken is held and served at once: a
    // start that finds a lock held asks its holder, and two starts never wait on each other.
    // Without any folder of the user's own the program runs unguarded rather than not at all.
    for (Place &place : m_places) {
        place.lock = std::make_unique<QLockFile>(place.serverName + QStringLiteral(".lock"));
        // Only a live holder counts; the lock of a crashed instance is taken over.
        place.lock->setStaleLockTime(0);
        if (place.lock->tryLock(0)) {
            listen(place);
            continue;
        }
        if (place.lock->error() != QLockFile::LockFailedError) {
            // The folder cannot hold the lock: the other places still guard.
            place.lock.reset();
            continue;
        }
        if (sendToRunning(place, commandLine)) {
            for (Place &held : m_places) {
                delete held.server;
                held.server = nullptr;
                held.lock.reset();
            }
            return true;
        }
        // Any other outcome lets the start continue; if the holder has gone meanwhile, this
        // process takes its place.
        if (place.lock->tryLock(0))
            listen(place);
    }
    return false;
}

bool SingleInstanceGuard::sendToRunning(Place &place, const QByteArray &commandLine)
{
    // The holder may be between taking the lock and listening: try for a short while.
    const QDeadlineTimer deadline(replyTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(place.serverName);
        if (socket.waitForConnected(500))
            break;
        qint64 pid = 0;
        QString host, app;
        const bool holderAlive = place.lock->getLockInfo(&pid, &host, &app);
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

void SingleInstanceGuard::listen(Place &place)
{
    // We hold the lock: any socket file under our name is a leftover of a crashed instance.
    QLocalServer::removeServer(place.serverName);
    place.server = new QLocalServer;
    place.server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer *server = place.server;
    connect(server, &QLocalServer::newConnection, this, [this, server] { acceptConnection(server); });
    server->listen(place.serverName);
}

void SingleInstanceGuard::acceptConnection(QLocalServer *server)
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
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
