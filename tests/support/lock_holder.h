#pragma once
// Starts the db_lock_holder test helper on a database file and waits until it holds its lock;
// the lock is released when the object goes.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

class LockHolder {
public:
    // mode: "shared" (a reader inside a transaction) or "exclusive".
    LockHolder(const QString &program, const QString &file, const QString &mode)
    {
        m_process.start(program, {file, mode});
        // Waits for the helper's own signal, not for a fixed time.
        while (m_process.waitForReadyRead(10000)) {
            m_output += m_process.readAllStandardOutput();
            if (m_output.contains("locked\n"))
                return;
        }
        ADD_FAILURE() << "lock holder did not lock: " << m_process.readAllStandardError().toStdString();
    }
    ~LockHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

private:
    QProcess m_process;
    QByteArray m_output;
};
