#pragma once
// The one way the programs reach a file or folder whose name a user chose or that lies in a
// folder other users can write. Such a name can be renamed, linked or replaced by another user
// at any moment, so:
// - a file is read only after it is opened without following a link at its name and without
//   waiting on a pipe or device, and only if the opened file is a regular file with one name
//   (a hard link to someone else's file has two) and no larger than the caller's limit;
// - a file is written by building it in a private folder beside it and renaming it over the
//   name (ReplacingWriter, writeFileReplacing): a link there is replaced, never written through;
// - a folder that is changed is opened once (FolderHandle) and everything done to it and in it
//   goes through that descriptor;
// - every path is walked one name at a time from the root, and a link on the way is followed
//   only when it is the administrator's or the user's own (see NameLink).
#include "platform/core/file_error.h"
#include "platform/core/private_folder.h"
#include "platform/core/safe_file.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class QFile;

namespace platform {

// No size limit: the file is read as far as its size when it was opened.
inline constexpr qint64 kAnySize = -1;

// Every path the layer is given is walked from the root one name at a time, and a link on the
// way is followed only when it belongs to the administrator or to the user running the
// program; a link of anyone else is refused, naming it and its owner, wherever it lies. The
// file is then reached through the folder held open. What happens at the file's own name:
enum class NameLink {
    // A link at the name is refused (files in folders others can write, files a user picks).
    Refuse,
    // A link of the administrator's or the user's at the name is followed where it lies in a
    // folder no one else can write (files the administrator or the user set up); elsewhere it
    // is refused.
    FollowOwn,
};

// Opens the file `path` to read (see above). The QFile works on the checked descriptor (its
// fileName() is empty: messages name `path`). Throws FileError: a link of another user on
// the way is a FileProblem::Link whose reason names it.
std::unique_ptr<QFile> openForReading(const QString &path, qint64 maxSize, NameLink atName = NameLink::Refuse);

// The whole file `path`, opened as openForReading does; never more than `maxSize` bytes (nor
// more than the size it had when opened), even when it grows meanwhile. Throws FileError.
QByteArray readWholeFile(const QString &path, qint64 maxSize, NameLink atName = NameLink::Refuse);

// Removes the name `path` (reached under the rule for links on the way): a link there goes
// itself, never what it points to; a folder is not removed. True when the name is gone (or was
// never there).
bool removeFile(const QString &path);

// What stands at a name, without following a link there.
enum class PathKind { Missing, RegularFile, Link, Folder, Other };
// What stands at `path`, reached under the rule for links on the way: behind a link that is
// not followed stands, for the caller, only that link (Link); a way that cannot be walked for
// another reason is Other.
PathKind pathKind(const QString &path);

// Streams a new file that replaces `target` once complete: the bytes go into a new file in a
// private folder beside the target; commit() checks the last write and renames the file over
// the target. Without commit() the target is left as it was and nothing stays behind.
// Throws FileError naming the target.
class ReplacingWriter {
public:
    explicit ReplacingWriter(const QString &target);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter &) = delete;
    ReplacingWriter &operator=(const ReplacingWriter &) = delete;

    // Writes all of `size` bytes or throws FileError.
    void write(const char *data, qint64 size);
    void commit();
    const QString &target() const { return m_target; }

private:
    QString m_target;
    QString m_name;
    std::unique_ptr<PrivateFolder> m_folder;
    std::unique_ptr<QFile> m_file;
};

// A folder opened once, without following a link at its name, and then used only through its
// descriptor: a rename of the folder or a link put under its name afterwards changes nothing.
class FolderHandle {
public:
    // Either way a link on the way or at the folder's own name is followed only when it is the
    // administrator's or this user's; a link of anyone else is refused, naming it.
    enum class Check {
        // Folders on the way are the caller's choice: only the rule for links.
        LinksOnly,
        // As OpenSSH judges the files it trusts: the folder and every folder above it belong
        // to the administrator or to this user, and none above it can be written by anyone
        // else unless it is sticky (like /tmp); a folder writable by its group counts as its
        // owner's when no group of that number has a member but the owner, and an entry of its
        // access list that lets anyone else write counts as writable by others. A link followed lies in a folder
        // that passed, and where it leads is judged the same way, so no one else can redirect
        // the way. For a program run by the administrator on a folder it is about to give away.
        WholePath,
    };
    enum class Create { No, Missing };

    // The one walk: every path the layer is given goes here, and everything else is done
    // through the folder it holds. A refusal on the way throws FileError told as `told` says.

    // Opens `path` (missing folders made with the umask when `create` says so).
    FolderHandle(const QString &path, Check check, Create create = Create::No, Told told = Told::WhereItStopped);
    // The folder that holds the file `path` and the file's name in it: the folder is reached
    // as above, and a link at the file's name is refused or followed as `atName` says. The
    // folder's location is the one `path` names, or where a link at the name led.
    struct FileInFolder {
        std::unique_ptr<FolderHandle> folder;
        QString name;
    };
    static FileInFolder forFile(const QString &path, Check check, NameLink atName, Create create = Create::No,
                                Told told = Told::WhereItStopped);
    // Opens the folder `name` inside the held folder `parent` without following a link; when
    // `create` says so a missing one is made first, with `newMode` (and the umask). Throws
    // FileError naming the folder.
    FolderHandle(const FolderHandle &parent, const QString &name, Create create = Create::No, uint newMode = 0777);
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    int descriptor() const { return m_fd; }
    // Where the folder was opened, for messages.
    const QString &location() const { return m_location; }
    QString locationOf(const QString &name) const { return m_location + QLatin1Char('/') + name; }
    // The folder through the held descriptor (on Linux /proc/self/fd/N): a name under it stays
    // in this folder whatever is renamed meanwhile. For libraries that open files by name.
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }
    // `text` (for example an engine's message) with path() replaced by location().
    QString shown(const QString &text) const;

    // Everything below works on a name in the held folder (never a path): the folder is not
    // looked up by name again. Messages name the file `shownAs`, or by the folder's location.

    // What stands at `name`, without following a link: the one question of the layer.
    PathKind kindOf(const QString &name) const;
    // Opens the file `name` to read as openForReading(path) does. Throws FileError.
    std::unique_ptr<QFile> openForReading(const QString &name, qint64 maxSize, const QString &shownAs = {}) const;
    // The whole file `name`, as readWholeFile(path) reads it. Throws FileError.
    QByteArray readWholeFile(const QString &name, qint64 maxSize, const QString &shownAs = {}) const;
    // Removes the name `name`: a link goes itself; a folder is not removed. True when the name
    // is gone (or was never there).
    bool remove(const QString &name) const;
    // Creates `name` as a new, empty file opened for writing (never an existing name, never
    // through a link), with the permissions the user's umask gives a new file. The QFile works on
    // the descriptor (its fileName() is empty). Throws FileError.
    std::unique_ptr<QFile> createFile(const QString &name, const QString &shownAs = {}) const;
    // Gives the folder to `group` with `mode` (fchown, fchmod). Throws FileError.
    void setGroupAndMode(uint group, uint mode) const;
    // Gives the regular file `name` in the folder to `group` with `mode`; a missing file is
    // passed over (false). A link, anything but a regular file, or a file with more than one
    // name is refused, never followed. Throws FileError.
    bool setFileGroupAndMode(const QString &name, uint group, uint mode) const;

private:
    friend class PrivateFolder; // holds the folder it made and its parent as FolderHandles
    FolderHandle(int fd, const QString &location);

    int m_fd = -1;
    QString m_location;
    QString m_path;
};

} // namespace platform
