#pragma once
// Replacing a file so that a failure never leaves it half-written: the new contents go to a
// new file in a private folder (PrivateFolder) inside the target's folder, every write and the
// final flush are checked, and only a complete file is renamed over the old one. A link at the
// target's name is replaced, never written through. On any failure the old file stays
// byte-identical and the private folder is removed.
#include "platform/core/file_error.h"

#include <QByteArrayView>
#include <QString>

namespace platform {

// Writes `bytes` as the new contents of `path`. Throws FileError.
void writeFileReplacing(const QString &path, QByteArrayView bytes);

// Test seam: from now on every file written by writeFileReplacing accepts only `bytes` bytes and
// then fails as on a full disk; a negative value switches the limit off.
void setWriteLimitForTesting(qint64 bytes);

} // namespace platform
