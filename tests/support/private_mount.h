#pragma once
// Runs one test of the current test program again inside a private mount namespace, with a
// small file system (tmpfs) or a read-only view of a folder mounted where the test says. The
// parent half of a test calls runInPrivateMount(); the child half finds its folder in
// privateMountFolder(). Needs root and util-linux's unshare; otherwise the test is skipped
// with the reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

inline constexpr char kPrivateMountEnv[] = "PELMORA_PRIVATE_MOUNT";

// The folder prepared by the parent, or empty in the parent itself.
inline QString privateMountFolder()
{
    return qEnvironmentVariable(kPrivateMountEnv);
}

// Why the current machine cannot run a private mount test, or empty when it can.
inline QString privateMountUnavailable()
{
#ifdef Q_OS_UNIX
    if (geteuid() != 0)
        return QStringLiteral("private mounts need root");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare is not installed");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return QStringLiteral("no permission for a private mount namespace");
    return {};
#else
    return QStringLiteral("private mounts exist on Unix only");
#endif
}

// Mount commands for the child: a tmpfs of `kib` KiB on `folder`, or `folder` bound onto
// itself read-only.
inline QString tmpfsMount(const QString &folder, int kib)
{
    return QStringLiteral("mount -t tmpfs -o size=%1k tmpfs '%2'").arg(kib).arg(folder);
}
inline QString readOnlyMount(const QString &folder)
{
    return QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'").arg(folder);
}

// Runs the test `testName` ("Suite.Name") of this program in a private mount namespace after
// `mountCommand`; the child sees `folder` in privateMountFolder(). Fails the calling test with
// the child's output when the child fails.
inline void runInPrivateMount(const QString &testName, const QString &mountCommand,
                              const QString &folder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPrivateMountEnv), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 mountCommand + QStringLiteral(" && exec \"$0\" --gtest_filter=\"$1\""),
                 QCoreApplication::applicationFilePath(), testName});
    ASSERT_TRUE(child.waitForFinished(120000)) << "child did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
