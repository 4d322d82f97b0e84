// A declaration of a QLockFile is all it takes: it is bound to its name.
#include <QLockFile>

bool lockByName(const QString &name)
{
    QLockFile lock(name);
    return lock.tryLock(0);
}
