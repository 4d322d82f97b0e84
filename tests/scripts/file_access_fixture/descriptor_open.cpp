// Safe: a QFile without a name opened on a descriptor the caller has checked.
#include <QFile>

bool openOnDescriptor(QFile &file, int fd)
{
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}
