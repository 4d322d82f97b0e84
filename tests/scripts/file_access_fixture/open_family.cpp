// open beside the calls whose names contain it: an entry for open allows none of the others.
#include <QFile>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>

int openFamily(const char *name, int folder, const QString &qtName)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    fd += openat(folder, name, O_RDONLY | O_CLOEXEC);
    FILE *stream = fopen(name, "r");
    DIR *list = opendir(name);
    std::filebuf buffer;
    buffer.open(name, std::ios::in);
    QFile file(qtName);
    file.open(QIODevice::ReadOnly);
    return fd + (stream != nullptr) + (list != nullptr);
}
