#pragma once
// Messages go to a log file in a folder of its own instead of boxes while this object lives.
#include "tests/support/test_files.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class MessageLog {
public:
    MessageLog() { qputenv("PELMORA_MESSAGE_LOG", path().toUtf8()); }
    ~MessageLog() { qunsetenv("PELMORA_MESSAGE_LOG"); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QString path() const { return m_dir.filePath(QStringLiteral("messages.log")); }
    // The whole log as written.
    QString text() const { return QString::fromUtf8(readBytes(path())); }
    // One entry a line, empty lines left out.
    QStringList lines() const { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private:
    QTemporaryDir m_dir;
};
