#pragma once
// New files are built where no one else can put a link: in a folder that only this user can
// enter (made with a random name, mode 0700), inside the folder the finished file goes to.
// The finished file is renamed into place, which replaces a file or a link of that name and
// never writes through it. The folder goes with everything in it when the object goes, on
// every path; a crash leaves at most a folder with a random name that later runs ignore.
#include <QString>

#include <memory>

class QFile;

namespace platform {

class PrivateFolder {
public:
    // Makes the folder inside `parent` (named "." + `stem` + "." + random letters). Throws
    // FileWriteError(parent, reason) when the folder cannot be made.
    explicit PrivateFolder(const QString &parent, const QString &stem = QStringLiteral("pelmora"));
    // A private folder in the system's temporary folder.
    static std::unique_ptr<PrivateFolder> inTemporaryFolder(const QString &stem = QStringLiteral("pelmora"));
    // Removes the folder and every file in it.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;

    // Creates the new, empty file `name` in the folder (never an existing name, never through a
    // link), with the permissions the user's umask gives a new file, and opens it for writing.
    // Throws FileWriteError.
    std::unique_ptr<QFile> createFile(const QString &name) const;
    // Renames the file `name` of the folder to `target`: a file or link of that name is
    // replaced, never followed. Throws FileWriteError(target, reason).
    void moveOut(const QString &name, const QString &target) const;

    // The folder and its files stay when the object goes (work that could not be moved out
    // and must not be lost).
    void keep() { m_keep = true; }

private:
    QString m_path;
    bool m_keep = false;
};

// Creates `path` as a new, empty file opened for writing: O_CREAT|O_EXCL|O_NOFOLLOW, with the
// permissions the user's umask gives a new file. Throws FileWriteError.
std::unique_ptr<QFile> createNewFile(const QString &path);

// Copies the regular file `source` (a link the caller chose is followed) to `target`, a name
// created new. Reads nothing but `source` and never blocks on a pipe or device. Throws
// FileWriteError naming the file that failed.
void copyRegularFile(const QString &source, const QString &target);

// What stands at `path` without following a link there.
enum class PathKind { Missing, RegularFile, Link, Other };
PathKind pathKind(const QString &path);

// Moves `from` to `to` by rename: a file or link at `to` is replaced, never followed.
// Throws FileWriteError(to, reason).
void renameReplacing(const QString &from, const QString &to);

} // namespace platform
