#include "workspace/frame/version_text.h"

#include <QStringList>

namespace workspace {

QString versionText(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (version.isEmpty() || parts.size() > 4)
        return {};
    QStringList numbers;
    for (const QString &part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        if (!ok || n > 0xFFFF)
            return {};
        numbers << QString::number(n);
    }
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    return numbers.join(QLatin1Char('.'));
}

} // namespace workspace
