#include "platform/report/printer_choice.h"

namespace platform::report {

std::optional<QString> choosePrinter(const QStringList &installed, const QString &wanted, const QString &previous)
{
    if (installed.isEmpty())
        return std::nullopt;
    for (const QString &name : installed)
        if (name == wanted)
            return name;
    // "name on port": the longest installed name that fits wins, so "HP" does not take
    // "HP Laser on LPT1".
    const QString *best = nullptr;
    for (const QString &name : installed)
        if (wanted.startsWith(name + QStringLiteral(" on ")) && (!best || name.size() > best->size()))
            best = &name;
    if (best)
        return *best;
    return previous;
}

} // namespace platform::report
