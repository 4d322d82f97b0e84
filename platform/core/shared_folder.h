#pragma once
// A data folder that the members of one group share: the folder is the group's, setgid (so
// new files in it are the group's too), open to the group and closed to everyone else (2770),
// and the named files in it are the group's and writable by it (0660).
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class FolderHandle;

// The number of the group named `group` (a name or a number), or nothing when there is none.
std::optional<uint> groupNumber(const QString &group);

// Shares the held `folder` and its files `files` (names in it; a missing one is passed over)
// with the group numbered `gid` (see groupNumber). A link, anything but a regular file or a
// file with more than one name among `files` is refused, never followed. Needs the right to
// change the folder's group (its owner in the group, or an administrator). Throws
// FileError naming the folder or file.
void shareFolderWithGroup(const FolderHandle &folder, uint gid, const QStringList &files);

} // namespace platform
