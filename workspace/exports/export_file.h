#pragma once
// Where the export writers put their bytes. ReplacingFile streams into a new file in a private
// folder beside the target and renames it over the target only when everything was written;
// every write is checked, so a full disk or a vanished folder never leaves a cut file under the
// chosen name and an existing file stays byte-identical. A link at the chosen name is replaced,
// never written through.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <stdexcept>

namespace platform {
class ReplacingWriter;
}

namespace workspace {

// The file could not be written; the target is untouched.
class ExportWriteError : public std::runtime_error {
public:
    ExportWriteError(const QString &path, const QString &reason);
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// An output stream of bytes.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const char *data, qsizetype size) = 0;
    void write(QByteArrayView bytes) { write(bytes.data(), bytes.size()); }
};

// Collects the bytes in memory (tests, small outputs).
class BufferSink : public ByteSink {
public:
    using ByteSink::write;
    void write(const char *data, qsizetype size) override { bytes.append(data, size); }
    QByteArray bytes;
};

class ReplacingFile : public ByteSink {
public:
    // Creates the new file; throws ExportWriteError when the folder refuses it.
    explicit ReplacingFile(const QString &path);
    // Without commit() the new file is removed and the target left alone.
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    using ByteSink::write;
    void write(const char *data, qsizetype size) override;
    // Writes what is buffered, checks it and renames the file over the target.
    void commit();
    const QString &path() const { return m_path; }

    // Test seam: every file written from now on accepts only `bytes` bytes and then fails as on
    // a full disk; a negative value switches the limit off.
    static void setWriteLimitForTesting(qint64 bytes);

private:
    void flushBuffer();
    [[noreturn]] void fail(const QString &reason);

    QString m_path;
    std::unique_ptr<platform::ReplacingWriter> m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
};

} // namespace workspace
