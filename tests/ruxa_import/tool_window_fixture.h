#pragma once
// Base fixture of the import tool's window tests: a temporary folder, the message log and the
// ODBC file of the test (both in that folder), the target exchange file the window is answered
// with, and the window itself.
#include "ruxa_import/windows/import_ruxa_window.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ruxa_test {

class ToolWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        messageLog = dir.filePath(QStringLiteral("messages.log"));
        qputenv("PELMORA_MESSAGE_LOG", messageLog.toLocal8Bit());
        qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    }
    void TearDown() override
    {
        window.reset();
        qunsetenv("PELMORA_MESSAGE_LOG");
        qunsetenv("ODBCINI");
    }

    // Writes the ODBC entry that names the Ruxa database `mdb`.
    void nameInOdbc(const QString &mdb)
    {
        writeBytes(dir.filePath(QStringLiteral("odbc.ini")),
                   "[RUXA]\nDriver=MDBTools\nDBQ=" + mdb.toUtf8() + "\n");
    }

    // The texts of the messages shown so far, oldest first.
    QStringList messages() const
    {
        QStringList texts;
        const QString log = QString::fromUtf8(readBytes(messageLog));
        for (const QString &line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            texts << line.section(QLatin1Char('\t'), 2);
        return texts;
    }

    QTemporaryDir dir;
    QString messageLog;
    QString target;
    std::unique_ptr<ruxa::TfrmImportRuxa> window;
};

} // namespace ruxa_test
