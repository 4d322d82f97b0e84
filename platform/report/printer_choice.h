#pragma once
// Which installed printer a stored printer name selects.
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::report {

// The printer among `installed` (the names the system lists) whose name equals `wanted`, or
// whose name followed by " on " and its port is `wanted` (the form older settings stored).
// When none matches, the selection stays `previous` (the system's default printer at start),
// so a stored name of a printer that is gone, or "Standarddrucker", prints on that one.
// Nothing when no printer is installed at all.
std::optional<QString> choosePrinter(const QStringList &installed, const QString &wanted, const QString &previous);

} // namespace platform::report
