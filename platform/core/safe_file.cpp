#include "platform/core/safe_file.h"

#include "platform/core/private_folder.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace platform {

namespace {

std::atomic<qint64> g_writeLimit{-1};

} // namespace

FileWriteError::FileWriteError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString()),
      path_(path), reason_(reason)
{
}

void setWriteLimitForTesting(qint64 bytes)
{
    g_writeLimit = bytes;
}

void writeFileReplacing(const QString &path, QByteArrayView bytes)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw FileWriteError(path, QStringLiteral("the path is a folder"));
    // Built in a folder of our own beside the target and renamed over it: a link at the
    // target's name is replaced, never written through.
    const PrivateFolder folder(info.absolutePath(), info.fileName());
    const QString name = info.fileName();
    std::unique_ptr<QFile> file = folder.createFile(name);
    const qint64 limit = g_writeLimit.load();
    qint64 done = 0;
    while (done < bytes.size()) {
        qint64 chunk = std::min<qint64>(bytes.size() - done, 64 * 1024);
        if (limit >= 0 && done + chunk > limit) {
            chunk = limit - done;
            if (chunk <= 0)
                throw FileWriteError(path, QStringLiteral("No space left on device"));
        }
        // Unbuffered: every write reports its own failure.
        const qint64 written = file->write(bytes.data() + done, chunk);
        if (written <= 0)
            throw FileWriteError(path, file->errorString());
        done += written;
    }
    if (!file->flush() || file->error() != QFileDevice::NoError)
        throw FileWriteError(path, file->errorString());
    file->close();
    folder.moveOut(name, path);
}

} // namespace platform
