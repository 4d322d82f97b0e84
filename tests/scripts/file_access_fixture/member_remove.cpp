// QFile::remove() on an object, not the static form.
#include <QFile>

bool removeThroughObject(QFile &file)
{
    return file.remove();
}
