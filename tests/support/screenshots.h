#pragma once
// Where the tests put the screenshots they take for people to look at (German and Romanian
// windows): `shots/` in the build folder the test program was built in, or the folder named by
// PELMORA_SCREENSHOT_DIR. Either is the running user's own: never the shared temporary folder,
// where another user's pictures from an earlier run would stand at the same names.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// The folder, made when missing. A folder that is not a folder of the running user's (a link,
// another user's, or one every user can write) is refused: the test fails, naming it.
inline QString screenshotFolder()
{
    static const QString folder = [] {
        const QString named = qEnvironmentVariable("PELMORA_SCREENSHOT_DIR");
        // CTest starts each test program in a folder of its own: a relative name counts from
        // the build folder, so that every program finds the same folder.
        const QDir build(QStringLiteral(PELMORA_BINARY_DIR));
        return QDir::cleanPath(build.absoluteFilePath(named.isEmpty() ? QStringLiteral("shots") : named));
    }();
    // Several test programs make it at the same time: one that another made first is fine.
    QDir().mkpath(folder);
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(folder);
    if (::lstat(encoded.constData(), &st) != 0)
        ADD_FAILURE() << "screenshot folder " << encoded.constData() << " cannot be made";
    else if (!S_ISDIR(st.st_mode))
        ADD_FAILURE() << "screenshot folder " << encoded.constData() << " is not a folder (a link?)";
    else if (st.st_uid != ::geteuid())
        ADD_FAILURE() << "screenshot folder " << encoded.constData() << " belongs to another user (uid " << st.st_uid
                      << "); remove it or set PELMORA_SCREENSHOT_DIR";
    else if (st.st_mode & S_IWOTH)
        ADD_FAILURE() << "screenshot folder " << encoded.constData() << " can be written by every user";
    return folder;
}

// The path for the picture `name` (a file name) in that folder; a picture of an earlier run at
// that name is removed first, so the save never writes into an old file.
inline QString screenshotPath(const QString &name)
{
    const QString path = QDir(screenshotFolder()).filePath(name);
    QFile::remove(path);
    return path;
}
