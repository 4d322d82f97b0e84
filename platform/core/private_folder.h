#pragma once
// New files are built where no one else can put a link: in a folder that only this user can
// enter (made with a random name, mode 0700), inside the folder the finished file goes to.
//
// The folder usually lies in a folder that other users can write, who can rename it aside and
// put a link under its name at any moment. So everything is done through descriptors held from
// the moment it was made: the folder and its parent are open, files are made and removed
// relative to the folder's descriptor, the finished file is renamed from it into the parent,
// and libraries that open files by name get a path through the held descriptor that no rename
// can redirect (path()). The finished file replaces a file or a link of its name and never
// writes through it. When the object goes, the files in the folder go, and the folder itself
// if it still stands under its name; a folder renamed away or replaced is left alone, and
// nothing is ever followed. A crash leaves at most a folder with a random name.
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QFile;

namespace platform {

class FolderHandle;

class PrivateFolder {
public:
    // Makes the folder inside `parent` (named "." + `stem` + "." + random letters). Throws
    // FileError(parent, reason) when the folder cannot be made, and
    // FileError(folder, reason) when its name was taken over before it was opened.
    explicit PrivateFolder(const QString &parent, const QString &stem = QStringLiteral("pelmora"));
    // The same inside a folder already held open (nothing is looked up by name).
    explicit PrivateFolder(const FolderHandle &parent, const QString &stem = QStringLiteral("pelmora"));
    // A private folder in the system's temporary folder.
    static std::unique_ptr<PrivateFolder> inTemporaryFolder(const QString &stem = QStringLiteral("pelmora"));
    // Removes the files this program made in the folder, then the folder if it is still ours.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // The folder through the held descriptor (/proc/self/fd/N): a name under it stays in this
    // folder whatever is renamed meanwhile. For opening files by name.
    const QString &path() const;
    QString filePath(const QString &name) const;
    // Where the folder was made, for messages.
    const QString &location() const;
    QString locationOf(const QString &name) const;
    // `text` (for example an engine's message) with path() replaced by location().
    QString shown(const QString &text) const;
    // The folder that the folder was made in.
    const QString &parentFolder() const;
    // The folder itself, held open.
    const FolderHandle &folder() const { return *m_folder; }

    // Creates the new, empty file `name` in the folder (never an existing name, never through a
    // link), with the permissions the user's umask gives a new file, and opens it for writing.
    // Throws FileError.
    std::unique_ptr<QFile> createFile(const QString &name) const;
    // Renames the file `name` of the folder to `target`, a name in the parent folder: a file or
    // link of that name is replaced, never followed. Throws FileError(target, reason).
    void moveOut(const QString &name, const QString &target) const;
    // Copies the regular file `fromName` of the held folder `from` (opened as
    // FolderHandle::openForReading does: never through a link, never a file with a second name,
    // never waiting on a pipe or device) into the folder as the new file `name`. A copy that
    // does not fit the free space of the folder's file system is refused before anything is
    // copied. Throws FileError: a read refusal names the source as `shownAs` (or its location),
    // a failure to write names the parent folder or the new file.
    void copyIn(const FolderHandle &from, const QString &fromName, const QString &name,
                const QString &shownAs = {}) const;
    // Bytes the user may still write on the folder's file system, or -1 when unknown.
    qint64 freeSpace() const;

    // The folder and its files stay when the object goes (work that could not be moved out
    // and must not be lost).
    void keep() { m_keep = true; }

private:
    void makeIn(const QString &stem);

    std::unique_ptr<FolderHandle> m_parent; // the folder it was made in
    std::unique_ptr<FolderHandle> m_folder; // the folder itself
    QString m_name;                          // its name in the parent
    bool m_keep = false;
};

// Test seam: called with the folder's location right after a private folder is made, before
// it is opened (`opened` false), and right after it is opened (`opened` true); an empty
// function switches it off.
void setPrivateFolderHookForTesting(std::function<void(const QString &location, bool opened)> hook);

// Copies the regular file `source`, reached under the layer's rule for links on the way, into
// `folder` as the new file `name` (PrivateFolder::copyIn). Throws FileError: a refusal of the
// source names it as a file that cannot be read.
void copyRegularFile(const QString &source, const PrivateFolder &folder, const QString &name);

// `text` with the name `path` of a folder held open (/proc/self/fd/N) replaced by where the folder
// lies, `location`, for messages.
QString shownAt(const QString &text, const QString &path, const QString &location);

} // namespace platform
