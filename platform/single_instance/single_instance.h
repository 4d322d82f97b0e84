#pragma once
// One running instance per program file and user. The first start holds a lock file and
// listens on a local socket, both named after "OneInstUtilWnd:" and the program file's full
// path, in every folder of the user's own that instanceFolders() finds (the runtime folder and
// a folder in the home), where another user can neither hold the lock, nor answer in the
// socket's place, nor take or remove the folder; a later start of the same file finds a lock
// taken, sends the running instance its process id and command line, and ends silently when
// the running instance answers with the end reply. The running instance only answers: it
// neither reads the command line nor comes to the front.
//
// Holding every place, and asking at each in a fixed order, keeps two starts apart as long as
// they share one place: also when one of them had no runtime folder.
//
// The end reply counts only from a process of the same user (the socket's peer credentials).
//
// The lock file is what decides: a socket file left behind by a crashed instance has no live
// lock holder and is removed, so it never blocks or silently swallows a later start.
#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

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
    // Full path of the local socket in the first of instanceFolders() (its name derived from
    // the class name, the scope and the machine's name); a bare name when there is none.
    QString serverName() const;
    // Full path of the lock file beside it; empty when the user has no folder of its own.
    QString lockFilePath() const;
    // The sockets in every folder of the user's own, in the order they are asked.
    QStringList serverNames() const;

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
    struct Place {
        QString serverName;
        std::unique_ptr<QLockFile> lock;
        QLocalServer *server = nullptr;
    };
    bool sendToRunning(Place &place, const QByteArray &commandLine);
    void listen(Place &place);
    void acceptConnection(QLocalServer *server);

    QString m_className;
    QString m_name;
    std::vector<Place> m_places;
};

// The folders for the guard's locks and sockets, each a folder of the user's alone (a real
// folder owned by the user and closed to everyone else) on a path that only the user and the
// administrator can change, so that no other user can make, take or remove it:
// $XDG_RUNTIME_DIR when it is such a folder, and ".pelmora-<uid>" in the user's home (made with
// mode 0700) when the home is the user's and no one else can write it. Empty when neither is
// usable: the program then runs unguarded. The temporary folder is never used: another user
// could take a name there before the user, or remove it between two starts.
QStringList instanceFolders();

// True when the peer of a connected local socket runs as the same user as this process.
bool peerIsSameUser(qintptr socketDescriptor);

// The process's command line as one text: the arguments joined by blanks, each containing a
// blank put in double quotes.
QByteArray commandLineText(int argc, char **argv);

} // namespace platform
