// The open's argument on the next line.
#include <QFile>

bool openWithLineBreak(const QString &name)
{
    QFile file(name);
    return file.open(
        QIODevice::ReadOnly);
}
