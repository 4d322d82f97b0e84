#pragma once
// Replacing a file so that a failure never leaves it half-written: the new contents go to a
// new file in a private folder (PrivateFolder) inside the target's folder, every write and the
// final flush are checked, and only a complete file is renamed over the old one. A link at the
// target's name is replaced, never written through. On any failure the old file stays
// byte-identical and the private folder is removed.
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

namespace platform {

class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString &path, const QString &reason);
    // Full path of the file that could not be written.
    const QString &path() const { return path_; }
    const QString &reason() const { return reason_; }
    // "<path>: <reason>", for a message about a file that was reached by way of path().
    QString whereAndWhy() const { return path_ + QStringLiteral(": ") + reason_; }
    // The reason as told about `asked`: led by the path where it failed unless that is `asked`.
    QString detailFor(const QString &asked) const { return path_ == asked ? reason_ : whereAndWhy(); }

private:
    QString path_;
    QString reason_;
};

// A path the file layer did not go along to its end: path() names where it stopped (a missing
// name, a link of another user, a folder that failed a check), error() is the errno value
// (ENOENT or ENOTDIR: a name on the way is missing or no folder; ELOOP: a link not followed).
class WalkError : public FileWriteError {
public:
    WalkError(const QString &path, const QString &reason, int error) : FileWriteError(path, reason), m_error(error) {}
    int error() const { return m_error; }

private:
    int m_error;
};

// Writes `bytes` as the new contents of `path`. Throws FileWriteError.
void writeFileReplacing(const QString &path, QByteArrayView bytes);

// Test seam: from now on every file written by writeFileReplacing accepts only `bytes` bytes and
// then fails as on a full disk; a negative value switches the limit off.
void setWriteLimitForTesting(qint64 bytes);

} // namespace platform
