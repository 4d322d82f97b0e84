// Runs scripts/check-file-access.sh over the objects of tests/scripts/file_access_fixture: every
// way of reaching a file by name there is reported, naming its source file and the call, and
// the forms that reach no file by name are not.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kFixture = QStringLiteral("tests/scripts/file_access_fixture");

struct CheckRun {
    int exitCode = -1;
    QString errors;
};

CheckRun runCheck(const QString &allowList, const QString &only = kFixture)
{
    QProcess check;
    check.start(QStringLiteral("bash"),
                {QStringLiteral(PELMORA_SOURCE_DIR "/scripts/check-file-access.sh"), QStringLiteral("--allowed"),
                 allowList, QStringLiteral("--only"), only, QStringLiteral(PELMORA_BINARY_DIR)});
    if (!check.waitForFinished(120000))
        return {};
    return {check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1,
            QString::fromUtf8(check.readAllStandardError())};
}

QString writeAllowList(const QTemporaryDir &dir, const QByteArray &entries)
{
    const QString path = dir.filePath(QStringLiteral("allowed.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("# entries of the test\n" + entries) < 0)
        return {};
    return path;
}

QString reportOf(const QString &source, const QString &symbol)
{
    return QStringLiteral("not through the file layer: ") + kFixture + QLatin1Char('/') + source +
           QStringLiteral(": ") + symbol;
}

struct Form {
    const char *source;
    const char *symbol; // the start of the reported call
};

// One source per form; each is found by the call its object makes.
const Form kReported[] = {
    {"pointer_open.cpp", "QFile::QFile(QString const&)"},
    {"line_break_open.cpp", "QFile::open(QFlags<QIODeviceBase::OpenModeFlag>"},
    {"member_remove.cpp", "QFile::remove()"},
    {"rename.cpp", "rename"},
    {"unlink.cpp", "unlink"},
    {"openat.cpp", "openat"},
    {"creat.cpp", "creat"},
    {"filesystem_remove.cpp", "std::filesystem::remove("},
    {"image_writer.cpp", "QImageWriter::QImageWriter(QString const&"},
    {"settings.cpp", "QSettings::QSettings(QString const&"},
    {"lock_file.cpp", "QLockFile::QLockFile(QString const&)"},
    {"temporary_file.cpp", "QTemporaryFile::QTemporaryFile("},
    {"stream.cc", "std::basic_filebuf<char, std::char_traits<char> >::open("},
    {"inline_user.cpp", "open"},
};

const char *const kNeverReported[] = {"descriptor_open.cpp", "path_only.cpp"};

class FileAccessCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString empty = writeAllowList(dir, {});
        ASSERT_FALSE(empty.isEmpty());
        s_run = runCheck(empty);
    }
    static CheckRun s_run;
};

CheckRun FileAccessCheck::s_run;

TEST_F(FileAccessCheck, ReportsEveryFormOfTheFixtureAndFails)
{
    EXPECT_EQ(s_run.exitCode, 1) << s_run.errors.toStdString();
    for (const Form &form : kReported) {
        const QString report = reportOf(QString::fromLatin1(form.source), QString::fromLatin1(form.symbol));
        EXPECT_TRUE(s_run.errors.contains(report))
            << form.source << ": no report starting \"" << report.toStdString() << "\" in:\n"
            << s_run.errors.toStdString();
    }
}

TEST_F(FileAccessCheck, ReportsNothingForFormsThatReachNoFileByName)
{
    for (const char *source : kNeverReported) {
        const QString file = kFixture + QLatin1Char('/') + QString::fromLatin1(source);
        EXPECT_FALSE(s_run.errors.contains(file)) << source << " reported:\n" << s_run.errors.toStdString();
    }
}

TEST_F(FileAccessCheck, NamesTheHeaderLineOfAnInlineCall)
{
    EXPECT_TRUE(s_run.errors.contains(reportOf(QStringLiteral("inline_user.cpp"), QStringLiteral("open")) +
                                      QStringLiteral(" (at ") + kFixture + QStringLiteral("/inline_open.hpp:8)")))
        << s_run.errors.toStdString();
}

TEST(FileAccessCheckList, AnEntrySilencesItsCallAndAnEntryMatchingNothingFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = writeAllowList(
        dir, "tests/scripts/file_access_fixture/rename.cpp | rename | the test allows it\n"
             "tests/scripts/file_access_fixture/descriptor_open.cpp | QFile::open(int | reaches no file by name\n");
    const CheckRun run = runCheck(list);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.errors.contains(reportOf(QStringLiteral("rename.cpp"), QStringLiteral("rename"))))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("stale entry in ") + list +
                                    QStringLiteral(": tests/scripts/file_access_fixture/descriptor_open.cpp")))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(reportOf(QStringLiteral("unlink.cpp"), QStringLiteral("unlink"))))
        << run.errors.toStdString();
}

TEST(FileAccessCheckList, FailsWhenItFindsNoObjectToRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CheckRun run = runCheck(writeAllowList(dir, {}), QStringLiteral("tests/scripts/no_such_folder"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("no object to read"))) << run.errors.toStdString();
}

} // namespace
