// QSettings on a file name.
#include <QSettings>

QVariant readSetting(const QString &file)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("key"));
}
