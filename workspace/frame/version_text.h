#pragma once
#include <QString>

namespace workspace {

// The program's version as four numbers joined by "." ("1.0.0" gives "1.0.0.0"); empty for
// an empty or unreadable version.
QString versionText(const QString &version);

} // namespace workspace
