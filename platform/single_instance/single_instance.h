#pragma once
// One running instance per program file and user. The first start holds a lock file and
// listens on a local socket, both named after "OneInstUtilWnd:" and the program file's full
// path and kept in the user's own runtime folder (instanceFolder()), so that another user can
// neither hold the lock nor answer in the socket's place; a later
// start of the same file finds the lock taken, sends the running instance its process id and
// command line, and ends silently when the running instance answers with the end reply. The
// running instance only answers: it neither reads the command line nor comes to the front.
//
// The end reply counts only from a process of the same user (the socket's peer credentials).
//
// The lock file is what decides: a socket file left behind by a crashed instance has no live
// lock holder and is removed, so it never blocks or silently swallows a later start.
#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QLocalServer;

namespace platform {

// The reply that tells the new process to end.
inline constexpr std::uint32_t kInstanceEndReply = 0xDA860081u;

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    // `programPath` is the program file's full path; `scope` further separates instances that
    // must not see each other (the machine settings file the program reads, so that tests with
    // their own data folders run side by side). Nothing happens until notifyRunningInstance().
    SingleInstanceGuard(const QString &programPath, const QString &scope = QString(), QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // "OneInstUtilWnd:" + program path.
    const QString &InstanceWindowClassName() const { return m_className; }
    // Full path of the local socket in instanceFolder() (its name derived from the class name
    // and the scope).
    const QString &serverName() const { return m_serverName; }
    // Full path of the lock file; empty when the user has no folder of its own for it.
    QString lockFilePath() const;

    // True when another instance of the same program file runs and answered with the end
    // reply: the caller ends at once, without any window or message. Otherwise this process
    // becomes the instance that answers later starts (when it could take the lock).
    bool notifyRunningInstance(const QByteArray &commandLine);

    // True while this process holds the lock and answers later starts.
    bool isListening() const;

    // The message of a later start: wParam 0, the process id, the command line's length in
    // bytes and its bytes (little endian numbers).
    static QByteArray encodeMessage(std::uint64_t processId, const QByteArray &commandLine);
    // The reply to a complete message (the end reply when wParam is 0); 0 when the bytes are
    // no complete message yet (`complete` false) or malformed.
    static std::uint32_t replyTo(const QByteArray &message, bool *complete);

    // Milliseconds a later start waits for the running instance (which answers from its
    // message loop, also from a modal window's).
    int replyTimeoutMs = 10000;

private:
    bool sendToRunning(const QByteArray &commandLine);
    void listen();
    void acceptConnection();

    QString m_className;
    QString m_folder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// The folder for the guard's lock and socket: $XDG_RUNTIME_DIR when it is a folder of the
// user's own (not a link, owned by the user, closed to others), else "pelmora-<uid>" in the
// temporary folder, made with mode 0700 and checked the same way, and when another user took
// that name first ".pelmora-<uid>" in the user's home; empty when none is usable (the program
// then runs unguarded).
QString instanceFolder();

// True when the peer of a connected local socket runs as the same user as this process.
bool peerIsSameUser(qintptr socketDescriptor);

// The process's command line as one text: the arguments joined by blanks, each containing a
// blank put in double quotes.
QByteArray commandLineText(int argc, char **argv);

} // namespace platform
