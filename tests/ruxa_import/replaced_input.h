#pragma once
// What another user puts at the name of an input of the import tool after the tool found it,
// and the reason the tool's message then gives.
#include "ruxa_import/input_files.h"
#include "tests/support/other_user.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <functional>
#include <vector>

#include <unistd.h>

struct ReplacedInput {
    const char *name;
    // Puts the replacement at `path`; `ours` is a file of ours the replacement may name.
    std::function<void(OtherUser &, const QString &path, const QString &ours)> replace;
    QString reason;
};

// A pipe (opening it would wait for a writer for ever), a link to /dev/zero (reading it would
// never end) or to a file of ours, the name as a second name of a file of ours (where the
// system lets anyone link a file of another user: no protected hard links), and the file grown
// past `limit`.
inline std::vector<ReplacedInput> replacedInputs(qint64 limit)
{
    const QString link = QStringLiteral("der Name ist ein Verweis (Link) auf eine andere Datei");
    return {
        {"Pipe",
         [](OtherUser &other, const QString &path, const QString &) {
             ASSERT_TRUE(other.remove(path));
             ASSERT_TRUE(other.fifo(path));
         },
         QStringLiteral("keine gewöhnliche Datei, sondern ein Ordner, eine Pipe oder ein Gerät")},
        {"LinkToDevZero",
         [](OtherUser &other, const QString &path, const QString &) {
             ASSERT_TRUE(other.remove(path));
             ASSERT_TRUE(other.link(QStringLiteral("/dev/zero"), path));
         },
         link},
        {"LinkToOurFile",
         [](OtherUser &other, const QString &path, const QString &ours) {
             ASSERT_TRUE(other.remove(path));
             ASSERT_TRUE(other.link(ours, path));
         },
         link},
        {"SecondNameOfOurFile",
         [](OtherUser &other, const QString &path, const QString &ours) {
             ASSERT_TRUE(other.remove(path));
             ASSERT_EQ(::link(QFile::encodeName(ours).constData(), QFile::encodeName(path).constData()), 0);
         },
         QStringLiteral("die Datei hat mehr als einen Namen (harter Link)")},
        {"TooLarge",
         [limit](OtherUser &, const QString &path, const QString &) {
             QFile file(path);
             ASSERT_TRUE(file.resize(limit + 1)); // sparse: takes no room
         },
         QStringLiteral("die Datei ist größer als %1 MB").arg(limit >> 20)},
    };
}
