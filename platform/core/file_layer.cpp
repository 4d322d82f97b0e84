#include "platform/core/file_layer.h"
#include "platform/core/system_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstring>

#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

using detail::errnoText;
using detail::retrying;

QString problemText(FileProblem problem)
{
    switch (problem) {
    case FileProblem::Missing:
        return QStringLiteral("the file does not exist");
    case FileProblem::Link:
        return QStringLiteral("the name is a link");
    case FileProblem::NotRegularFile:
        return QStringLiteral("not a regular file (a folder, pipe or device)");
    case FileProblem::SeveralNames:
        return QStringLiteral("the file has more than one name (a hard link)");
    case FileProblem::TooLarge:
        return QStringLiteral("the file is too large");
    case FileProblem::Failed:
        break;
    }
    return QStringLiteral("the file cannot be read");
}

[[noreturn]] void refuse(const QString &path, FileProblem problem, const QString &reason = {})
{
    throw FileError(FileError::Doing::Reading, path, problem, reason.isEmpty() ? problemText(problem) : reason);
}

// A descriptor that closes itself unless released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

FileProblem problemOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileProblem::Missing;
    case ELOOP:
#ifdef EMLINK
    case EMLINK: // O_NOFOLLOW on a link, on some systems
#endif
        return FileProblem::Link;
    default:
        return FileProblem::Failed;
    }
}

// A refusal on the way along a path: `path` is where the walk stopped.
FileError walkError(const QString &path, const QString &reason, int error)
{
    return FileError(FileError::Doing::Writing, path, problemOfErrno(error), reason, error);
}

// Opens `name` in the folder `dirFd` (or AT_FDCWD) as a regular file with one name of at most
// `maxSize` bytes, without following a link and without waiting; `flags` is O_RDONLY or O_RDWR.
// What stands at the name is looked at first, so a pipe or device is never opened at all, and
// the opened file must be the one looked at.
int openRegular(int dirFd, const QString &name, const QString &shownPath, qint64 maxSize, int flags,
                struct stat *opened)
{
    const QByteArray native = QFile::encodeName(name);
    struct stat seen {};
    if (::fstatat(dirFd, native.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        refuse(shownPath, problemOfErrno(errno), errno == ENOENT ? QString() : errnoText(errno));
    if (S_ISLNK(seen.st_mode))
        refuse(shownPath, FileProblem::Link);
    if (!S_ISREG(seen.st_mode))
        refuse(shownPath, FileProblem::NotRegularFile);
    Descriptor fd(retrying([&] {
        return ::openat(dirFd, native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (fd.get() < 0) {
        const int error = errno;
        refuse(shownPath, problemOfErrno(error), problemOfErrno(error) == FileProblem::Failed ? errnoText(error) : QString());
    }
    if (::fstat(fd.get(), opened) != 0)
        refuse(shownPath, FileProblem::Failed, errnoText(errno));
    if (!S_ISREG(opened->st_mode) || opened->st_dev != seen.st_dev || opened->st_ino != seen.st_ino)
        refuse(shownPath, FileProblem::NotRegularFile);
    if (opened->st_nlink != 1)
        refuse(shownPath, FileProblem::SeveralNames);
    if (maxSize >= 0 && opened->st_size > maxSize)
        refuse(shownPath, FileProblem::TooLarge,
               QStringLiteral("the file is larger than %1 bytes").arg(maxSize));
    // Reads of a regular file may block as usual.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0)
        ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return fd.release();
}

} // namespace

// --- The walk along a path ---------------------------------------------------------------------
//
// One rule for every link on the way to a file or folder that the programs reach for a user: a
// link is followed only when it belongs to the administrator or to the user running the program;
// a link of anyone else is never followed, whatever folder it lies in, and the refusal names it.
// Nor is a link of theirs followed where someone else can have put it: renamed there from a
// folder others can write, or given a second name (a hard link, where the system allows it
// for other users' files); see linkPlacement.
// The kernel's fs.protected_symlinks is not enough: it covers sticky folders only and follows a
// link whose owner owns the folder, so another user's own folder put in place of the user's,
// holding a link of theirs, would still lead outside. A real folder put in place of the user's
// leads nowhere else and is walked on. The link's owner and its target are read from one open
// descriptor of the link itself, so the link cannot be swapped between the two.

namespace detail {

namespace {

bool administratorOrMe(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
}

// Whether the group `gid` has no member but the user `owner`, so that a folder of the owner's
// writable by that group is still the owner's alone. Judged as Debian's OpenSSH judges a
// group-writable file (secure_permissions): the group must have exactly one member, the owner,
// counting both the users whose primary group it is (the user list) and the names of the
// group's member list. Several groups may share one number (groupadd -o): the member lists of
// all of them count, not only the first one's. A group with no member at all does not count:
// such groups serve setgid programs, which write as the group.
bool groupIsOwnersAlone(gid_t gid, uid_t owner)
{
    // getgrent and getpwent walk one list per process.
    static std::mutex listMutex;
    const std::lock_guard lock(listMutex);
    std::vector<char> userBuffer(1 << 16);
    struct passwd userEntry {};
    struct passwd *user = nullptr;
    if (::getpwuid_r(owner, &userEntry, userBuffer.data(), userBuffer.size(), &user) != 0 || !user)
        return false;
    bool found = false;
    bool member = false;
    bool someoneElse = false;
    ::setgrent();
    while (const struct group *entry = ::getgrent()) {
        if (entry->gr_gid != gid)
            continue;
        found = true;
        for (char **name = entry->gr_mem; name && *name; ++name) {
            if (std::strcmp(*name, user->pw_name) != 0)
                someoneElse = true;
            else
                member = true;
        }
    }
    ::endgrent();
    if (!found || someoneElse)
        return false;
    ::setpwent();
    while (const struct passwd *entry = ::getpwent()) {
        if (entry->pw_gid != gid)
            continue;
        if (entry->pw_uid != owner) {
            someoneElse = true;
            break;
        }
        member = true;
    }
    ::endpwent();
    return member && !someoneElse;
}

// One entry of a POSIX access list.
struct AccessEntry {
    quint16 tag;
    quint16 permissions;
    quint32 id;
};

// The access list of the file open on `fd` (system.posix_acl_access: a version 2 header and
// entries of tag, permissions and id, little-endian); empty when it has none beyond its mode,
// nothing when it cannot be read.
std::optional<QList<AccessEntry>> accessList(int fd)
{
    static constexpr const char *kName = "system.posix_acl_access";
    QByteArray bytes(4 + 8 * 64, '\0');
    const auto read = [&](ssize_t *size) {
        // A descriptor opened only to walk (O_PATH) has no attributes of its own to read; its
        // name under /proc has.
        *size = ::fgetxattr(fd, kName, bytes.data(), size_t(bytes.size()));
        if (*size < 0 && errno == EBADF)
            *size = ::getxattr(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), kName, bytes.data(),
                               size_t(bytes.size()));
    };
    ssize_t size = -1;
    read(&size);
    if (size < 0 && errno == ERANGE) {
        bytes.resize(1 << 16);
        read(&size);
    }
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? std::optional(QList<AccessEntry>())
                                                                           : std::nullopt;
    if (size < 4 || (size - 4) % 8 != 0 || qFromLittleEndian<quint32>(bytes.constData()) != 2)
        return std::nullopt;
    QList<AccessEntry> entries;
    for (ssize_t at = 4; at < size; at += 8)
        entries.append({qFromLittleEndian<quint16>(bytes.constData() + at),
                        qFromLittleEndian<quint16>(bytes.constData() + at + 2),
                        qFromLittleEndian<quint32>(bytes.constData() + at + 4)});
    return entries;
}

// Whether someone but the owner of the folder open on `fd` (`st`) or the administrator can
// make, rename or remove names in it: through its mode, or through an access list entry that
// lets another user, or a group that is not its owner's alone, write.
bool othersCanWrite(int fd, const struct stat &st)
{
    if (st.st_mode & S_IWOTH)
        return true;
    // With an access list these are the bits of its mask, which bounds every entry for a named
    // user or group and the owning group's: without the write bit no one of them can write.
    if (!(st.st_mode & S_IWGRP))
        return false;
    const std::optional<QList<AccessEntry>> entries = accessList(fd);
    if (!entries)
        return true; // not known: counted as open to others
    if (entries->isEmpty())
        return !groupIsOwnersAlone(st.st_gid, st.st_uid);
    enum : quint16 { UserObject = 0x01, User = 0x02, GroupObject = 0x04, Group = 0x08, Mask = 0x10 };
    constexpr quint16 kWrite = 2;
    quint16 mask = kWrite;
    for (const AccessEntry &entry : *entries)
        if (entry.tag == Mask)
            mask = entry.permissions;
    for (const AccessEntry &entry : *entries) {
        if (!(entry.permissions & mask & kWrite))
            continue;
        if (entry.tag == User && entry.id != st.st_uid && entry.id != 0)
            return true;
        if (entry.tag == GroupObject && !groupIsOwnersAlone(st.st_gid, st.st_uid))
            return true;
        if (entry.tag == Group && !groupIsOwnersAlone(gid_t(entry.id), st.st_uid))
            return true;
    }
    return false;
}

// Why the link `link` that lies in the folder `folder` may have been put there by someone but
// its owner, the user and the administrator, or empty when it cannot: a link is followed only
// where no one else can have put it. As the kernel's protected_symlinks judges a link in a
// sticky folder: the folder is written by no one but the link's owner, the user and the
// administrator, or it is sticky (only the owner of a name moves it) and the link is the
// folder owner's or the user's. A link with a second name may have been made by anyone who
// could write that name's folder, wherever the original lies, so it is never followed.
enum class LinkPlacement { Safe, SeveralNames, FolderOfAnotherUser, FolderOthersCanWrite };

LinkPlacement linkPlacement(const struct stat &link, int folderFd, const struct stat &folder)
{
    if (link.st_nlink > 1)
        return LinkPlacement::SeveralNames;
    const bool ownersFolder = administratorOrMe(folder.st_uid) || folder.st_uid == link.st_uid;
    if (ownersFolder && !othersCanWrite(folderFd, folder))
        return LinkPlacement::Safe;
    if ((folder.st_mode & S_ISVTX) && (link.st_uid == folder.st_uid || link.st_uid == ::geteuid()))
        return LinkPlacement::Safe;
    return ownersFolder ? LinkPlacement::FolderOthersCanWrite : LinkPlacement::FolderOfAnotherUser;
}

QString folderTrustProblem(int fd, const struct stat &st, bool last)
{
    if (!administratorOrMe(st.st_uid))
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if (!last && !(st.st_mode & S_ISVTX) && othersCanWrite(fd, st))
        return QStringLiteral("other users can write to it");
    return {};
}

// The descriptor N of a path "/proc/self/fd/N/..." (a folder held open by this process), and
// the names after it; or -1.
int heldDescriptorOf(const QString &location, QStringList *rest)
{
    static const QString prefix = QStringLiteral("/proc/self/fd/");
    if (!location.startsWith(prefix))
        return -1;
    QStringList names = location.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool ok = false;
    const int fd = names.isEmpty() ? -1 : names.first().toInt(&ok);
    if (!ok || fd < 0)
        return -1;
    names.removeFirst();
    *rest = names;
    return fd;
}

} // namespace

namespace {

Walked walkAlong(const QString &path, const Walk &how)
{
    const QString location = QDir::cleanPath(QDir(path).absolutePath());
    QStringList pending;
    // A folder this process holds open is taken as it is held, never by its name.
    const int held = heldDescriptorOf(location, &pending);
    QString heldLocation;
    if (held >= 0)
        heldLocation = QStringLiteral("/proc/self/fd/%1").arg(held);
    else
        pending = location.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Walked out;
    if (how.toFolderHolding) {
        if (pending.isEmpty())
            throw walkError(location, QStringLiteral("not a file name"), EISDIR);
        out.name = pending.takeLast();
        out.folder = QDir::cleanPath(location + QStringLiteral("/.."));
    } else {
        out.folder = location;
    }
    Descriptor fd;
    QString walked;
    int linksFollowed = 0;
    const auto shown = [&] { return walked.isEmpty() ? QStringLiteral("/") : walked; };
    const auto judge = [&](bool last) {
        if (!how.judgeTrust)
            return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            throw walkError(shown(), errnoText(errno), errno);
        const QString problem = folderTrustProblem(fd.get(), st, last);
        if (!problem.isEmpty())
            throw walkError(shown(), last ? problem : QStringLiteral("a folder on the way to %1: %2").arg(location, problem),
                            EACCES);
    };
    const auto start = [&](int from, const QString &at) {
        fd.reset(retrying([&] { return ::fcntl(from, F_DUPFD_CLOEXEC, 0); }));
        if (fd.get() < 0)
            throw walkError(location, errnoText(errno), errno);
        walked = at;
        judge(pending.isEmpty() && !how.toFolderHolding);
    };
    const auto startAtRoot = [&] {
        const Descriptor root(retrying([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (root.get() < 0)
            throw walkError(location, errnoText(errno), errno);
        start(root.get(), QString());
    };
    // The target of the link open on `link` (found at `here` in the folder `walked`) as a path
    // from the root, when the link may be followed.
    const auto target = [&](int link, const QString &here, bool atName) {
        struct stat st {};
        struct stat folder {};
        if (::fstat(link, &st) != 0 || ::fstat(fd.get(), &folder) != 0)
            throw walkError(here, errnoText(errno), errno);
        if (!administratorOrMe(st.st_uid))
            throw walkError(here,
                            atName ? QStringLiteral("the name is a link of another user (uid %1)").arg(st.st_uid)
                                   : QStringLiteral("a link on the way to %1 belongs to another user (uid %2)")
                                         .arg(location)
                                         .arg(st.st_uid),
                            ELOOP);
        switch (linkPlacement(st, fd.get(), folder)) {
        case LinkPlacement::Safe:
            break;
        case LinkPlacement::SeveralNames:
            throw walkError(here,
                            atName ? QStringLiteral("the name is a link with more than one name (a hard link)")
                                   : QStringLiteral("a link on the way to %1 has more than one name (a hard link)")
                                         .arg(location),
                            ELOOP);
        case LinkPlacement::FolderOfAnotherUser:
            throw walkError(here,
                            atName ? QStringLiteral("the name is a link in a folder of another user (uid %1)")
                                         .arg(folder.st_uid)
                                   : QStringLiteral("a link on the way to %1 lies in a folder of another user (uid %2)")
                                         .arg(location)
                                         .arg(folder.st_uid),
                            ELOOP);
        case LinkPlacement::FolderOthersCanWrite:
            throw walkError(here,
                            atName ? QStringLiteral("the name is a link in a folder other users can write")
                                   : QStringLiteral("a link on the way to %1 lies in a folder other users can write")
                                         .arg(location),
                            ELOOP);
        }
        QByteArray text(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(link, "", text.data(), size_t(text.size()));
        if (length <= 0 || length >= text.size() || ++linksFollowed > 40)
            throw walkError(here, QStringLiteral("a link on the way cannot be followed"), ELOOP);
        text.truncate(length);
        const QString to = QFile::decodeName(text);
        // `walked` holds no link, so ".." in the target can be taken away by the text.
        return QDir::cleanPath(to.startsWith(QLatin1Char('/')) ? to : shown() + QLatin1Char('/') + to);
    };
    if (held >= 0)
        start(held, heldLocation);
    else
        startAtRoot();
    for (;;) {
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            const bool last = pending.isEmpty() && !how.toFolderHolding;
            const QString here = walked + QLatin1Char('/') + name;
            const QByteArray native = QFile::encodeName(name);
            const auto openName = [&] {
                return retrying([&] { return ::openat(fd.get(), native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
            };
            Descriptor next(openName());
            if (next.get() < 0 && errno == ENOENT && how.create) {
                if (::mkdirat(fd.get(), native.constData(), 0777) != 0 && errno != EEXIST)
                    throw walkError(here, errnoText(errno), errno);
                next.reset(openName());
            }
            if (next.get() < 0)
                throw walkError(here, errnoText(errno), errno);
            struct stat st {};
            if (::fstat(next.get(), &st) != 0)
                throw walkError(here, errnoText(errno), errno);
            if (S_ISLNK(st.st_mode)) {
                if (last && !how.followLinkAtName)
                    throw walkError(here, QStringLiteral("the name is a link"), ELOOP);
                pending = target(next.get(), here, last).split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
                startAtRoot();
                continue;
            }
            if (!S_ISDIR(st.st_mode))
                throw walkError(here, QStringLiteral("not a folder"), ENOTDIR);
            fd.reset(next.release());
            walked = here;
            judge(last);
        }
        if (!how.toFolderHolding || !how.followLinkAtName)
            break;
        // A link at a file's name is followed only in a folder that no one else can write.
        const QByteArray native = QFile::encodeName(out.name);
        const Descriptor at(
            retrying([&] { return ::openat(fd.get(), native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        struct stat st {};
        struct stat folder {};
        if (at.get() < 0 || ::fstat(at.get(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        const QString here = walked + QLatin1Char('/') + out.name;
        if (::fstat(fd.get(), &folder) != 0 || othersCanWrite(fd.get(), folder))
            throw walkError(here, QStringLiteral("the name is a link in a folder other users can write"), ELOOP);
        pending = target(at.get(), here, true).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pending.isEmpty())
            throw walkError(here, QStringLiteral("the link leads to no file"), EISDIR);
        out.name = pending.takeLast();
        startAtRoot();
        out.folder = QString(); // set below from the walk
    }
    if (out.folder.isEmpty())
        out.folder = shown();
    // The folder reached is reopened to read through itself, never by its name.
    out.fd = retrying([&] { return ::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (out.fd < 0) {
        const int error = errno;
        // Reading a file needs no right to list its folder.
        if (error != EACCES || !how.toFolderHolding)
            throw walkError(out.folder, errnoText(error), error);
        out.fd = fd.release();
    }
    return out;
}

} // namespace

Walked walkPath(const QString &path, const Walk &how)
{
    try {
        return walkAlong(path, how);
    } catch (const FileError &e) {
        if (how.told == Told::WhereItStopped)
            throw;
        throw e.toldAbout(path, how.told);
    }
}

} // namespace detail

FileError FileError::toldAbout(const QString &asked, Told told) const
{
    switch (told) {
    case Told::WhereItStopped:
        break;
    case Told::AsRead: {
        // Whatever is missing on the way, for the reader the file is missing.
        if (m_problem == FileProblem::Missing)
            return FileError(Doing::Reading, asked, m_problem, problemText(m_problem), m_error);
        const bool onTheWay = m_problem == FileProblem::Link
                              && QDir::cleanPath(m_path) != QDir::cleanPath(QDir(asked).absolutePath());
        return FileError(Doing::Reading, asked, m_problem, whereAndWhy(), m_error, onTheWay ? m_path : QString());
    }
    case Told::AsWrite:
        return FileError(Doing::Writing, asked, m_problem, detailFor(asked), m_error);
    }
    return *this;
}

// --- Files by path: one walk to the folder that holds them, the rest through it ------------------

std::unique_ptr<QFile> openForReading(const QString &path, qint64 maxSize, NameLink atName)
{
    const auto held =
        FolderHandle::forFile(path, FolderHandle::Check::LinksOnly, atName, FolderHandle::Create::No, Told::AsRead);
    return held.folder->openForReading(held.name, maxSize, path);
}

QByteArray readWholeFile(const QString &path, qint64 maxSize, NameLink atName)
{
    const auto held =
        FolderHandle::forFile(path, FolderHandle::Check::LinksOnly, atName, FolderHandle::Create::No, Told::AsRead);
    return held.folder->readWholeFile(held.name, maxSize, path);
}

bool removeFile(const QString &path)
{
    try {
        const auto held = FolderHandle::forFile(path, FolderHandle::Check::LinksOnly, NameLink::Refuse);
        return held.folder->remove(held.name);
    } catch (const FileError &e) {
        return e.error() == ENOENT;
    }
}

PathKind pathKind(const QString &path)
{
    // Reached under the rule for links on the way: behind another user's link stands, for us,
    // only that link.
    try {
        const auto held = FolderHandle::forFile(path, FolderHandle::Check::LinksOnly, NameLink::Refuse);
        return held.folder->kindOf(held.name);
    } catch (const FileError &e) {
        switch (e.problem()) {
        case FileProblem::Missing:
            return PathKind::Missing;
        case FileProblem::Link:
            return PathKind::Link;
        default:
            return PathKind::Other;
        }
    }
}

// --- ReplacingWriter --------------------------------------------------------------------------

ReplacingWriter::ReplacingWriter(const QString &target) : m_target(target)
{
    m_name = QFileInfo(target).fileName();
    if (m_name.isEmpty())
        throw FileError::writing(target, QStringLiteral("not a file name"));
    // The target's folder is reached under the rule for links on the way and held from now on;
    // a link at the target's name is only a name, replaced at the end.
    const FolderHandle::FileInFolder held = FolderHandle::forFile(target, FolderHandle::Check::LinksOnly,
                                                                  NameLink::Refuse);
    // A folder of that name is never replaced.
    if (held.folder->kindOf(held.name) == PathKind::Folder)
        throw FileError::writing(target, QStringLiteral("the path is a folder"));
    m_folder = std::make_unique<PrivateFolder>(*held.folder, m_name);
    m_file = m_folder->createFile(m_name);
}

ReplacingWriter::~ReplacingWriter() = default;

void ReplacingWriter::write(const char *data, qint64 size)
{
    if (!m_file)
        throw FileError::writing(m_target, QStringLiteral("the file is already closed"));
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file->write(data + done, size - done);
        if (n <= 0)
            throw FileError::writing(m_target, m_file->errorString());
        done += n;
    }
}

void ReplacingWriter::commit()
{
    if (!m_file)
        throw FileError::writing(m_target, QStringLiteral("the file is already closed"));
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        throw FileError::writing(m_target, m_file->errorString());
    m_file->close();
    m_file.reset();
    m_folder->moveOut(m_name, m_target);
    m_folder.reset();
}

// --- FolderHandle -----------------------------------------------------------------------------

namespace {

// The folder held on `fd` as a name that no rename can redirect (/proc/self/fd/N); without
// /proc mounted its location.
QString pathThrough(int fd, const QString &location)
{
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat held {};
    struct stat viaProc {};
    const bool procWorks = ::fstat(fd, &held) == 0
                           && ::stat(QFile::encodeName(throughDescriptor).constData(), &viaProc) == 0
                           && viaProc.st_dev == held.st_dev && viaProc.st_ino == held.st_ino;
    return procWorks ? throughDescriptor : location;
}

bool isFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

} // namespace

FolderHandle::FolderHandle(const QString &path, Check check, Create create, Told told)
{
    m_location = QDir::cleanPath(QDir(path).absolutePath());
    detail::Walk how;
    how.judgeTrust = check == Check::WholePath;
    how.create = create == Create::Missing;
    how.told = told;
    m_fd = detail::walkPath(m_location, how).fd;
    m_path = pathThrough(m_fd, m_location);
}

FolderHandle::FolderHandle(int fd, const QString &location) : m_fd(fd), m_location(location)
{
    m_path = pathThrough(m_fd, m_location);
}

FolderHandle::FileInFolder FolderHandle::forFile(const QString &path, Check check, NameLink atName, Create create,
                                                  Told told)
{
    detail::Walk how;
    how.told = told;
    how.judgeTrust = check == Check::WholePath;
    how.create = create == Create::Missing;
    how.toFolderHolding = true;
    how.followLinkAtName = atName == NameLink::FollowOwn;
    const detail::Walked walked = detail::walkPath(path, how);
    FileInFolder out;
    out.folder.reset(new FolderHandle(walked.fd, walked.folder));
    out.name = walked.name;
    return out;
}

FolderHandle::FolderHandle(const FolderHandle &parent, const QString &name, Create create, uint newMode)
    : m_location(parent.locationOf(name))
{
    const QByteArray native = QFile::encodeName(name);
    if (!isFileName(name) || name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileError::writing(m_location, QStringLiteral("not a folder name"));
    if (create == Create::Missing && ::mkdirat(parent.descriptor(), native.constData(), mode_t(newMode)) != 0
        && errno != EEXIST)
        throw FileError::writing(m_location, errnoText(errno));
    const int fd = retrying([&] {
        return ::openat(parent.descriptor(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) {
        const int error = errno;
        throw FileError::writing(m_location, parent.kindOf(name) == PathKind::Link ? QStringLiteral("the name is a link")
                                                                               : errnoText(error));
    }
    m_fd = fd;
    m_path = pathThrough(m_fd, m_location);
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString FolderHandle::shown(const QString &text) const
{
    return shownAt(text, m_path, m_location);
}

PathKind FolderHandle::kindOf(const QString &name) const
{
    struct stat st {};
    if (::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

namespace {

// The regular file `name` in the folder open on `dirFd`, opened as openRegular does, on a QFile;
// its size when opened through `size`.
std::unique_ptr<QFile> fileToRead(int dirFd, const QString &name, const QString &shownPath, qint64 maxSize,
                                  qint64 *size)
{
    if (!isFileName(name))
        refuse(shownPath, FileProblem::Missing, QStringLiteral("not a file name"));
    struct stat st {};
    const int fd = openRegular(dirFd, name, shownPath, maxSize, O_RDONLY, &st);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(shownPath, FileProblem::Failed, file->errorString());
    }
    *size = qint64(st.st_size);
    return file;
}

} // namespace

std::unique_ptr<QFile> FolderHandle::openForReading(const QString &name, qint64 maxSize, const QString &shownAs) const
{
    qint64 size = 0;
    return fileToRead(m_fd, name, shownAs.isEmpty() ? locationOf(name) : shownAs, maxSize, &size);
}

QByteArray FolderHandle::readWholeFile(const QString &name, qint64 maxSize, const QString &shownAs) const
{
    const QString shownPath = shownAs.isEmpty() ? locationOf(name) : shownAs;
    qint64 size = 0;
    const std::unique_ptr<QFile> file = fileToRead(m_fd, name, shownPath, maxSize, &size);
    // The size when opened bounds the read: a file that grows meanwhile is not followed.
    QByteArray bytes = file->read(size);
    if (file->error() != QFileDevice::NoError)
        refuse(shownPath, FileProblem::Failed, file->errorString());
    return bytes;
}

bool FolderHandle::remove(const QString &name) const
{
    return ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

std::unique_ptr<QFile> FolderHandle::createFile(const QString &name, const QString &shownAs) const
{
    const QString shownPath = shownAs.isEmpty() ? locationOf(name) : shownAs;
    if (!isFileName(name))
        throw FileError::writing(shownPath, QStringLiteral("not a file name"));
    const int fd = retrying([&] {
        return ::openat(m_fd, QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
    });
    if (fd < 0)
        throw FileError::writing(shownPath, errnoText(errno));
    // The QFile has no name (messages name `shownPath`), so nothing done with it later, a
    // reopen or a change of its permissions, can act by name.
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError::writing(shownPath, file->errorString());
    }
    return file;
}

void FolderHandle::setGroupAndMode(uint group, uint mode) const
{
    if (::fchown(m_fd, uid_t(-1), gid_t(group)) != 0 || ::fchmod(m_fd, mode_t(mode)) != 0)
        throw FileError::writing(m_location, errnoText(errno));
}

bool FolderHandle::setFileGroupAndMode(const QString &name, uint group, uint mode) const
{
    const QString shown = locationOf(name);
    struct stat st {};
    int fd = -1;
    try {
        fd = openRegular(m_fd, name, shown, kAnySize, O_RDONLY, &st);
    } catch (const FileError &e) {
        if (e.problem() == FileProblem::Missing)
            return false;
        throw FileError::writing(shown, e.reason(), e.problem());
    }
    const Descriptor file(fd);
    if (::fchown(file.get(), uid_t(-1), gid_t(group)) != 0 || ::fchmod(file.get(), mode_t(mode)) != 0)
        throw FileError::writing(shown, errnoText(errno));
    return true;
}

} // namespace platform
