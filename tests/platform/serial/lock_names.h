#pragma once
// What another user can put at a serial port's lock name, for the serial port's and the logger
// window's tests: a lock folder like the system's (sticky, open to all), a named pipe at a lock
// name, and a racer that keeps turning a lock name into a regular file and a pipe.
#include "tests/support/other_user.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace serial_test {

// The system's lock folder as the tests find it (/var/lock is a link to it on Debian).
inline const QString kSystemLockFolder = QStringLiteral("/run/lock");

// The lock name serial programs take for `device` in `folder`: "LCK.." and the device without
// "/dev/", its slashes turned into "_" ("/dev/pts/3" gives "LCK..pts_3").
inline QString lockNameOf(const QString &folder, const QString &device)
{
    QString port = device;
    if (port.startsWith(QLatin1String("/dev/")))
        port = port.mid(5);
    return folder + QStringLiteral("/LCK..") + port.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// A lock folder of the test's own, made like the system's: sticky and open to every user.
class StickyFolder {
public:
    StickyFolder() : m_dir(QDir::temp().filePath(QStringLiteral("pelmora-lock-XXXXXX")))
    {
        EXPECT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 01777), 0);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A named pipe at `path`, made by another user where there is one (else by this test), and gone
// again with the object.
class PipeAt {
public:
    explicit PipeAt(const QString &path) : m_path(path)
    {
        if (otherUserUnavailable().isEmpty()) {
            m_other = std::make_unique<OtherUser>();
            EXPECT_TRUE(m_other->fifo(path)) << path.toStdString();
        } else {
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0) << path.toStdString();
        }
    }
    ~PipeAt() { remove(); }
    PipeAt(const PipeAt &) = delete;
    PipeAt &operator=(const PipeAt &) = delete;
    void remove()
    {
        if (!m_other || !m_other->remove(m_path))
            QFile::remove(m_path);
    }

private:
    QString m_path;
    std::unique_ptr<OtherUser> m_other;
};

// Another user (needs root: see other_user.h) turning the lock name `path` into a regular file
// and into a named pipe, again and again, from its start until the object goes. The file names
// no process, or with `live` the racer's own: a lock of a live process.
class LockNameFlipper {
public:
    explicit LockNameFlipper(const QString &path, bool live = false)
    {
        QStringList args{path};
        if (live)
            args << QStringLiteral("live");
        startAsOtherUser(m_process, QStringLiteral(PELMORA_BINARY_DIR "/tests/platform/serial/lock_name_flipper"),
                         args, 65534);
        EXPECT_TRUE(m_process.waitForStarted(30000));
        // Its own word that the name has been both, not a fixed time.
        while (!m_output.contains("ready\n") && m_process.waitForReadyRead(30000))
            m_output += m_process.readAllStandardOutput();
        EXPECT_TRUE(m_output.contains("ready\n")) << m_process.readAllStandardError().toStdString();
    }
    ~LockNameFlipper() { stop(); }
    LockNameFlipper(const LockNameFlipper &) = delete;
    LockNameFlipper &operator=(const LockNameFlipper &) = delete;

    // Stops the racer; the number of times it turned the name.
    long stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
            m_output += m_process.readAllStandardOutput();
        }
        const qsizetype at = m_output.indexOf("flips ");
        return at < 0 ? 0 : m_output.mid(at + 6).trimmed().toLong();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace serial_test
