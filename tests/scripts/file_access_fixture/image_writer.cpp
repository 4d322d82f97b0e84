// A picture written by QImageWriter to a name.
#include <QImage>
#include <QImageWriter>

bool writePicture(const QString &name, const QImage &image)
{
    QImageWriter writer(name);
    return writer.write(image);
}
