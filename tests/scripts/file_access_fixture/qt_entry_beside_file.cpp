// A lock file bound to a name, which an entry may allow, beside a QFile bound to a name, which
// that entry must not allow.
#include <QFile>
#include <QLockFile>

bool lockAndWrite(const QString &lockName, const QString &name)
{
    QLockFile lock(lockName);
    QFile file(name);
    return lock.tryLock(0) && file.open(QIODevice::WriteOnly);
}
