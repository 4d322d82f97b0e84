#include "platform/core/safe_file.h"

#include "platform/core/file_layer.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<qint64> g_writeLimit{-1};

} // namespace

void setWriteLimitForTesting(qint64 bytes)
{
    g_writeLimit = bytes;
}

void writeFileReplacing(const QString &path, QByteArrayView bytes)
{
    ReplacingWriter file(path);
    const qint64 limit = g_writeLimit.load();
    qint64 done = 0;
    while (done < bytes.size()) {
        qint64 chunk = std::min<qint64>(bytes.size() - done, 64 * 1024);
        if (limit >= 0 && done + chunk > limit) {
            chunk = limit - done;
            if (chunk <= 0)
                throw FileError::writing(path, QStringLiteral("No space left on device"));
        }
        file.write(bytes.data() + done, chunk);
        done += chunk;
    }
    file.commit();
}

} // namespace platform
