#include "workspace/exports/export_file.h"

#include <QFileInfo>
#include <QSaveFile>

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

ReplacingFile::ReplacingFile(const QString &path) : m_path(path), m_file(std::make_unique<QSaveFile>(path))
{
    if (QFileInfo(path).isDir())
        throw ExportWriteError(path, QStringLiteral("the path is a folder"));
    // Unbuffered: Qt's own buffer can accept bytes that the disk refuses later, and some Qt
    // versions' commit() then still renames the short file. Our buffer is written with checks.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ExportWriteError(path, m_file->errorString());
    m_buffer.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting(); // the destructor of QSaveFile then removes the temporary file
}

void ReplacingFile::fail(const QString &reason)
{
    m_file->cancelWriting();
    m_file->commit(); // removes the temporary file, leaves the target alone
    throw ExportWriteError(m_path, reason);
}

void ReplacingFile::write(const char *data, qsizetype size)
{
    if (!m_file->isOpen())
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
    const qint64 limit = g_writeLimit.load();
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        qint64 chunk = m_buffer.size() - done;
        if (limit >= 0 && m_written + chunk > limit) {
            chunk = limit - m_written;
            if (chunk <= 0)
                fail(QStringLiteral("No space left on device"));
        }
        const qint64 n = m_file->write(m_buffer.constData() + done, chunk);
        if (n <= 0)
            fail(m_file->errorString());
        done += qsizetype(n);
        m_written += n;
    }
    m_buffer.resize(0); // keeps the capacity
}

void ReplacingFile::commit()
{
    flushBuffer();
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        fail(m_file->errorString());
    if (!m_file->commit())
        throw ExportWriteError(m_path, m_file->errorString());
}

} // namespace workspace
