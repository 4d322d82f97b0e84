#pragma once
// The one error of the file layer: which file or folder, what was wrong with it, and why.
#include <QString>

#include <stdexcept>

namespace platform {

// What was wrong with a file or folder.
enum class FileProblem {
    Missing,        // nothing at the name, or a name on the way missing or no folder
    Link,           // a symbolic link at the name, or one on the way, that is not followed
    NotRegularFile, // a folder, pipe, device or socket where a regular file was wanted
    SeveralNames,   // a regular file with more than one name (a hard link)
    TooLarge,       // larger than the caller's limit
    Failed,         // no right to it, a folder that failed a check, or the system failed
};

// How a refusal on the way to a file or folder is told (FolderHandle, FolderHandle::forFile).
enum class Told {
    // path() is where the walk stopped (a missing name, a link not followed, a folder that
    // failed a check), reason() why there, error() the errno value.
    WhereItStopped,
    // As a file that cannot be read: path() is the path asked for, reason() is led by where
    // the walk stopped; a name missing on the way is the file missing, and with
    // FileProblem::Link refusedLink() names a link on the way.
    AsRead,
    // As a file or folder that cannot be written: path() is the path asked for, reason() is led
    // by where the walk stopped unless that is the path itself.
    AsWrite,
};

class FileError : public std::runtime_error {
public:
    // What the layer was doing: what() reads "Cannot read <path>: <reason>" or "Cannot write …".
    enum class Doing { Reading, Writing };

    FileError(Doing doing, const QString &path, FileProblem problem, const QString &reason, int error = 0,
              const QString &refusedLink = {})
        : std::runtime_error(
              QStringLiteral("Cannot %1 %2: %3")
                  .arg(doing == Doing::Reading ? QStringLiteral("read") : QStringLiteral("write"), path, reason)
                  .toStdString()),
          m_doing(doing), m_path(path), m_problem(problem), m_reason(reason), m_error(error), m_refusedLink(refusedLink)
    {
    }
    // A failure to write, make or change `path`.
    static FileError writing(const QString &path, const QString &reason, FileProblem problem = FileProblem::Failed)
    {
        return FileError(Doing::Writing, path, problem, reason);
    }

    Doing doing() const { return m_doing; }
    // The file or folder as the caller named it, or, for a refusal on the way told where it
    // stopped (Told::WhereItStopped), the name on the way that was refused.
    const QString &path() const { return m_path; }
    FileProblem problem() const { return m_problem; }
    // The reason in English (the system's text where it gave one).
    const QString &reason() const { return m_reason; }
    // The errno value of a refusal on the way (ENOENT or ENOTDIR: a name missing or no
    // folder; ELOOP: a link not followed); 0 where none was given.
    int error() const { return m_error; }
    // With FileProblem::Link on a read: the link on the way to the file that was not followed,
    // or empty when the link stands at the file's own name.
    const QString &refusedLink() const { return m_refusedLink; }
    // "<path>: <reason>", for a message about a file that was reached by way of path().
    QString whereAndWhy() const { return m_path + QStringLiteral(": ") + m_reason; }
    // The reason as told about `asked`: led by the path where it failed unless that is `asked`.
    QString detailFor(const QString &asked) const { return m_path == asked ? m_reason : whereAndWhy(); }
    // This refusal on the way to `asked`, told as `told` says: the one translation of a refusal
    // on the way into the caller's error.
    FileError toldAbout(const QString &asked, Told told) const;

private:
    Doing m_doing;
    QString m_path;
    FileProblem m_problem;
    QString m_reason;
    int m_error;
    QString m_refusedLink;
};

} // namespace platform
