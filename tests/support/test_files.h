#pragma once
// Whole-file reads and writes for tests that check bytes on disk.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

// The file's bytes, or nothing when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Everything a folder holds, without following links: each entry's name mapped to its bytes
// (a file), "link -> " and its target (a link), or "folder" (a subfolder, with its entries under
// "name/..."). Two snapshots are equal only when nothing in the folder was created, removed,
// written or replaced.
inline QMap<QString, QByteArray> folderSnapshot(const QString &folder, const QString &prefix = QString())
{
    QMap<QString, QByteArray> entries;
    const QFileInfoList list =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : list) {
        const QString name = prefix + info.fileName();
        if (info.isSymLink()) {
            entries.insert(name, "link -> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(name, "folder");
            entries.insert(folderSnapshot(info.filePath(), name + QLatin1Char('/')));
        } else {
            entries.insert(name, readBytes(info.filePath()));
        }
    }
    return entries;
}
