// A QFile made with a name and opened through a pointer with a mode held in a variable: the
// open, when it stays virtual, leaves no symbol; the name given at construction does.
#include <QFile>

#include <memory>

std::unique_ptr<QFile> openThroughPointer(const QString &name, QIODevice::OpenMode mode)
{
    auto f = std::make_unique<QFile>(name);
    f->open(mode);
    return f;
}
