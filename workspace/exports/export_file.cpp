#include "workspace/exports/export_file.h"

#include "platform/core/file_layer.h"

#include <atomic>

namespace workspace {

namespace {

std::atomic<qint64> g_writeLimit{-1};
// Large enough that the system call count stays small, small enough to keep memory flat.
constexpr qsizetype kBufferSize = 256 * 1024;

} // namespace

ExportWriteError::ExportWriteError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString()), m_path(path), m_reason(reason)
{
}

void ReplacingFile::setWriteLimitForTesting(qint64 bytes)
{
    g_writeLimit = bytes;
}

ReplacingFile::ReplacingFile(const QString &path) : m_path(path)
{
    try {
        m_file = std::make_unique<platform::ReplacingWriter>(path);
    } catch (const platform::FileError &e) {
        throw ExportWriteError(path, e.reason());
    }
    m_buffer.reserve(kBufferSize);
}

// The writer removes its unfinished file when it goes.
ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::fail(const QString &reason)
{
    m_file.reset();
    throw ExportWriteError(m_path, reason);
}

void ReplacingFile::write(const char *data, qsizetype size)
{
    if (!m_file)
        throw ExportWriteError(m_path, QStringLiteral("file already closed"));
    if (m_buffer.size() + size > kBufferSize)
        flushBuffer();
    if (size >= kBufferSize) {
        m_buffer.append(data, size);
        flushBuffer();
        return;
    }
    m_buffer.append(data, size);
}

void ReplacingFile::flushBuffer()
{
    qint64 chunk = m_buffer.size();
    const qint64 limit = g_writeLimit.load();
    if (limit >= 0 && m_written + chunk > limit)
        chunk = limit - m_written;
    try {
        if (chunk > 0)
            m_file->write(m_buffer.constData(), chunk);
    } catch (const platform::FileError &e) {
        fail(e.reason());
    }
    m_written += chunk;
    if (chunk < m_buffer.size())
        fail(QStringLiteral("No space left on device"));
    m_buffer.resize(0); // keeps the capacity
}

void ReplacingFile::commit()
{
    if (!m_file)
        throw ExportWriteError(m_path, QStringLiteral("file already closed"));
    flushBuffer();
    try {
        m_file->commit();
    } catch (const platform::FileError &e) {
        fail(e.reason());
    }
    m_file.reset();
}

} // namespace workspace
