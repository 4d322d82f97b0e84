#include "platform/core/shared_folder.h"

#include "platform/core/file_layer.h"
#include "platform/core/safe_file.h"

#include <vector>

#include <grp.h>

namespace platform {

namespace {

// The group's number, from its name or as a number.
bool groupId(const QString &group, uint *gid)
{
    const QByteArray name = group.toLocal8Bit();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group *found = nullptr;
    if (::getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        *gid = uint(found->gr_gid);
        return true;
    }
    bool ok = false;
    const uint number = group.toUInt(&ok);
    if (ok && number < uint(-1))
        *gid = number;
    return ok && number < uint(-1);
}

} // namespace

std::optional<uint> groupNumber(const QString &group)
{
    uint gid = 0;
    if (!groupId(group, &gid))
        return std::nullopt;
    return gid;
}

void shareFolderWithGroup(const FolderHandle &folder, uint gid, const QStringList &files)
{
    folder.setGroupAndMode(gid, 02770);
    for (const QString &name : files)
        folder.setFileGroupAndMode(name, gid, 0660);
}

} // namespace platform
