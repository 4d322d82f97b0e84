#pragma once
// A second, real local user for the shared-folder tests: the agent program runs under uid
// `nobody` (setpriv) and acts in a folder both can write when asked. SharedScene gives a folder
// others can write (mode 0777, or the group's) and, elsewhere, a folder and a file of this user's
// that no one else can reach, which nothing the programs do may change. Needs root and setpriv;
// otherwise the tests say why and are skipped.
#include "platform/core/private_folder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

inline constexpr uint kOtherUid = 65534; // nobody
inline constexpr uint kSharingGid = 100;  // the group "users" on Debian

// Why this machine cannot run a test with a second user, or empty when it can.
inline QString otherUserUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("a second user needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    return {};
}

// Skips the test, saying why, where no second user can be had.
#define SKIP_WITHOUT_OTHER_USER()                                                                         \
    do {                                                                                                  \
        const QString why = otherUserUnavailable();                                                      \
        if (!why.isEmpty())                                                                               \
            GTEST_SKIP() << why.toStdString();                                                            \
    } while (false)

// A copy of the program `path` that every user can run (the build folder may lie where only
// this user can enter), made once per process.
inline QString runnableByOthers(const QString &path)
{
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("pelmora-programs-XXXXXX")));
    const QString copy = folder.filePath(QFileInfo(path).fileName());
    if (!QFileInfo::exists(copy)) {
        EXPECT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
        EXPECT_TRUE(QFile::copy(path, copy)) << path.toStdString();
        EXPECT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
    }
    return copy;
}

// Runs `program` with `args` as uid nobody, with the group `gid` and no other group. The
// sanitizer's report folder is this user's: the other user's reports go to its error output.
inline void startAsOtherUser(QProcess &process, const QString &program, const QStringList &args, uint gid,
                             const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    QStringList asan = env.value(QStringLiteral("ASAN_OPTIONS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    asan.removeIf([](const QString &option) { return option.startsWith(QLatin1String("log_path=")); });
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.join(QLatin1Char(':')));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(kOtherUid), QStringLiteral("--regid=%1").arg(gid),
                              QStringLiteral("--groups=%1").arg(gid), QStringLiteral("--")}
                      + QStringList{runnableByOthers(program)} + args);
}

class OtherUser {
public:
    explicit OtherUser(uint gid = 65534)
    {
        startAsOtherUser(m_agent, QStringLiteral(PELMORA_BINARY_DIR "/tests/support/other_user_agent"), {}, gid);
        EXPECT_TRUE(m_agent.waitForStarted(30000));
    }
    ~OtherUser()
    {
        m_agent.closeWriteChannel();
        if (!m_agent.waitForFinished(30000))
            m_agent.kill();
    }

    // Sends one command and returns the agent's answer ("ok …" or "error …").
    QString ask(const QStringList &fields)
    {
        m_agent.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        while (!m_agent.canReadLine())
            if (!m_agent.waitForReadyRead(60000))
                return QStringLiteral("error no answer");
        return QString::fromUtf8(m_agent.readLine()).trimmed();
    }
    bool swap(const QString &location, const QString &target)
    {
        return ask({QStringLiteral("swap"), location, target}) == QLatin1String("ok");
    }
    bool link(const QString &target, const QString &path)
    {
        return ask({QStringLiteral("link"), target, path}) == QLatin1String("ok");
    }
    bool fifo(const QString &path) { return ask({QStringLiteral("fifo"), path}) == QLatin1String("ok"); }
    bool remove(const QString &path) { return ask({QStringLiteral("remove"), path}) == QLatin1String("ok"); }
    bool rename(const QString &from, const QString &to)
    {
        return ask({QStringLiteral("rename"), from, to}) == QLatin1String("ok");
    }
    // Makes `to` a second name of what stands at `from` (of a link itself, not its target).
    bool hardLink(const QString &from, const QString &to)
    {
        return ask({QStringLiteral("hardlink"), from, to}) == QLatin1String("ok");
    }
    bool mkdir(const QString &path) { return ask({QStringLiteral("mkdir"), path}) == QLatin1String("ok"); }
    bool rmdir(const QString &path) { return ask({QStringLiteral("rmdir"), path}) == QLatin1String("ok"); }
    bool watch(const QString &folder, const QString &target)
    {
        return ask({QStringLiteral("watch"), folder, target}) == QLatin1String("ok");
    }
    // Swaps `folder` for a link to `target` the first time something opens it.
    bool swapWhenOpened(const QString &folder, const QString &target)
    {
        return ask({QStringLiteral("watchopen"), folder, target}) == QLatin1String("ok");
    }
    // Ends watching; the number of folders swapped.
    int stop() { return ask({QStringLiteral("stop")}).section(QLatin1Char(' '), 1).toInt(); }
    // Starts turning each of `names` in `folder` from a regular file into a pipe and back, over
    // and over, in a process of the other user's own.
    bool flip(const QString &folder, const QStringList &names)
    {
        return ask(QStringList{QStringLiteral("flip"), folder} + names) == QLatin1String("ok");
    }
    // Stops turning; the number of times a name became a pipe.
    long unflip() { return ask({QStringLiteral("unflip")}).section(QLatin1Char(' '), 1).toLong(); }

private:
    QProcess m_agent;
};

// What lies where another user must never reach: a folder with two files and a subfolder, and
// a file, all this user's alone.
class SharedScene {
public:
    // `groupShared`: the shared folder is the group kSharingGid's (setgid, 2770) instead of
    // open to everyone (0777).
    explicit SharedScene(bool groupShared = false)
    {
        const QByteArray pattern = QFile::encodeName(QDir::temp().filePath(QStringLiteral("pelmora-shared-XXXXXX")));
        QByteArray name = pattern;
        EXPECT_TRUE(::mkdtemp(name.data()));
        m_shared = QFile::decodeName(name);
        if (groupShared) {
            EXPECT_EQ(::chown(name.constData(), uid_t(-1), gid_t(kSharingGid)), 0);
            EXPECT_EQ(::chmod(name.constData(), 02770), 0);
        } else {
            EXPECT_EQ(::chmod(name.constData(), 0777), 0);
        }
        QDir().mkpath(m_victim.filePath(QStringLiteral("sub")));
        write(m_victim.filePath(QStringLiteral("a.txt")), "first");
        write(m_victim.filePath(QStringLiteral("sub/b.txt")), "second");
        write(victimFile(), "");
        ::chmod(QFile::encodeName(victimFile()).constData(), 0600);
        m_before = snapshot();
    }
    ~SharedScene() { QDir(m_shared).removeRecursively(); }

    const QString &shared() const { return m_shared; }
    QString sharedPath(const QString &name) const { return m_shared + QLatin1Char('/') + name; }
    QString victimFolder() const { return m_victim.path(); }
    QString victimFile() const { return m_victim.filePath(QStringLiteral("file")); }
    // A name in the victim folder that does not exist.
    QString victimMissing() const { return m_victim.filePath(QStringLiteral("missing")); }

    // Every name, size, mode and content under the victim folder.
    QString snapshot() const
    {
        QString out;
        for (const QString &name : {QStringLiteral("."), QStringLiteral("a.txt"), QStringLiteral("sub"),
                                    QStringLiteral("sub/b.txt"), QStringLiteral("file"), QStringLiteral("missing")}) {
            struct stat st {};
            const QByteArray path = QFile::encodeName(m_victim.filePath(name));
            if (::lstat(path.constData(), &st) != 0) {
                out += name + QStringLiteral(" -\n");
                continue;
            }
            QFile f(m_victim.filePath(name));
            const QByteArray bytes = S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            out += QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(name)
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_uid)
                       .arg(qint64(st.st_size))
                       .arg(QString::fromLatin1(bytes.toHex()));
        }
        const QStringList entries = QDir(m_victim.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return out + entries.join(QLatin1Char(','));
    }
    // True when nothing under the victim folder changed.
    bool untouched() const { return snapshot() == m_before; }

    // The hook that has `other` swap every private folder made in the shared folder for a link
    // to the victim folder, right after it is made (`opened` false) or opened (true); returns
    // the number of swaps through `count`.
    // Folders made elsewhere than the shared folder and `alsoIn` are left alone.
    void swapPrivateFolders(OtherUser &other, bool opened, int *count, const QStringList &alsoIn = {})
    {
        const QStringList folders = QStringList{m_shared} + alsoIn;
        const QString victim = m_victim.path();
        platform::setPrivateFolderHookForTesting([&other, opened, count, folders, victim](const QString &location,
                                                                                           bool isOpen) {
            if (isOpen == opened && folders.contains(QFileInfo(location).absolutePath()) && other.swap(location, victim))
                ++*count;
        });
    }

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QString m_shared;
    QTemporaryDir m_victim;
    QString m_before;
};

// Switches the private-folder hook off when it goes.
struct PrivateFolderHookGuard {
    ~PrivateFolderHookGuard() { platform::setPrivateFolderHookForTesting({}); }
};
