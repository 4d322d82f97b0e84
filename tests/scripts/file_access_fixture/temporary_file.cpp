// A declaration of a QTemporaryFile: it is made in a folder others can write.
#include <QTemporaryFile>

bool makeTemporary()
{
    QTemporaryFile file;
    return file.open();
}
