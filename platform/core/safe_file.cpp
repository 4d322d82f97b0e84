#include "platform/core/safe_file.h"

#include <QFileInfo>
#include <QSaveFile>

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
    if (QFileInfo(path).isDir())
        throw FileWriteError(path, QStringLiteral("the path is a folder"));
    // Unbuffered: a buffered write can report success for bytes that a full disk refuses only
    // later, and some Qt versions' commit() then still renames the short file over the old one.
    // Without the buffer every write reports its own failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileWriteError(path, file.errorString());
    auto fail = [&file, &path](const QString &reason) {
        file.cancelWriting();
        // cancelWriting() only marks the file; commit() then removes the temporary file and
        // leaves the target alone.
        file.commit();
        throw FileWriteError(path, reason);
    };
    const qint64 limit = g_writeLimit.load();
    qint64 done = 0;
    while (done < bytes.size()) {
        qint64 chunk = std::min<qint64>(bytes.size() - done, 64 * 1024);
        if (limit >= 0 && done + chunk > limit) {
            chunk = limit - done;
            if (chunk <= 0)
                fail(QStringLiteral("No space left on device"));
        }
        const qint64 written = file.write(bytes.data() + done, chunk);
        if (written <= 0)
            fail(file.errorString());
        done += written;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (!file.commit())
        throw FileWriteError(path, file.errorString());
}

} // namespace platform
