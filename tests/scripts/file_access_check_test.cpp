// Runs scripts/check-file-access.sh over the objects of tests/scripts/file_access_fixture: every
// way of reaching a file by name there is reported, naming its source file and the call, and
// the forms that reach no file by name are not; an allow-list entry allows only the symbol it
// names whole, and only the sources named as the file layer's are left unchecked.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <vector>

namespace {

const QString kFixture = QStringLiteral("tests/scripts/file_access_fixture");

struct CheckRun {
    int exitCode = -1;
    QString errors;
};

CheckRun runCheck(const QString &allowList, const QString &only = kFixture, const QStringList &layer = {})
{
    QStringList arguments{QStringLiteral(PELMORA_SOURCE_DIR "/scripts/check-file-access.sh"),
                          QStringLiteral("--allowed"), allowList, QStringLiteral("--only"), only};
    for (const QString &source : layer)
        arguments << QStringLiteral("--layer") << source;
    arguments << QStringLiteral(PELMORA_BINARY_DIR);
    QProcess check;
    check.start(QStringLiteral("bash"), arguments);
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

// Whether the check reported exactly `call` (whole, not as the start of a longer name) in
// `source` of the fixture.
bool reportedWhole(const CheckRun &run, const QString &source, const QString &call)
{
    const QString report = reportOf(source, call);
    const QStringList lines = run.errors.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line == report || line.startsWith(report + QStringLiteral(" (at ")))
            return true;
    }
    return false;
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

struct Call {
    const char *source;
    const char *call;
};

// Runs of the check with an allow-list of the fixture (and the sources it names as the file
// layer's): which calls are reported whole, which are not, which entries are stale.
struct ListCase {
    const char *name;
    const char *entries; // "source | symbol | why" lines, the source relative to the fixture
    std::vector<const char *> layer;
    std::vector<Call> reported;
    std::vector<Call> notReported;
    std::vector<const char *> stale; // the start of each stale entry (and no other), relative to the fixture
};

const ListCase kListCases[] = {
    {"AnEntryForOpenAllowsOpenOnly",
     "open_family.cpp | open | the test allows it\n",
     {},
     {{"open_family.cpp", "openat"},
      {"open_family.cpp", "fopen"},
      {"open_family.cpp", "opendir"},
      {"open_family.cpp", "std::basic_filebuf<char, std::char_traits<char> >::open(char const*, std::_Ios_Openmode)"},
      {"open_family.cpp", "QFile::open(QFlags<QIODeviceBase::OpenModeFlag>)"}},
     {{"open_family.cpp", "open"}},
     {}},
    {"AnEntryWithoutItsParametersAllowsNothing",
     "open_family.cpp | QFile::open(QFlags<QIODeviceBase::OpenModeFlag> | the test allows it\n"
     "open_family.cpp | QFile::QFile(QString const&) | the test allows it\n",
     {},
     {{"open_family.cpp", "QFile::open(QFlags<QIODeviceBase::OpenModeFlag>)"}},
     {{"open_family.cpp", "QFile::QFile(QString const&)"}},
     {"open_family.cpp | QFile::open(QFlags<QIODeviceBase::OpenModeFlag> |"}},
    {"AQFileBoundToANameIsCaughtBesideAnotherQtEntry",
     "qt_entry_beside_file.cpp | QLockFile::QLockFile(QString const&) | the test allows it\n"
     "qt_entry_beside_file.cpp | File(QString const&) | a part of the lock file's name\n",
     {},
     {{"qt_entry_beside_file.cpp", "QFile::QFile(QString const&)"},
      {"qt_entry_beside_file.cpp", "QFile::open(QFlags<QIODeviceBase::OpenModeFlag>)"}},
     {{"qt_entry_beside_file.cpp", "QLockFile::QLockFile(QString const&)"}},
     {"qt_entry_beside_file.cpp | File(QString const&) |"}},
    {"OtherNamesOfACallAreReportedAsTheCallWritten",
     "large_file_open.cpp | open | the test allows it\n"
     "large_file_open.cpp | openat | the test allows it\n",
     {},
     {},
     {{"large_file_open.cpp", "open"},
      {"large_file_open.cpp", "openat"},
      {"large_file_open.cpp", "__open64_2"},
      {"large_file_open.cpp", "__openat64_2"}},
     {}},
    {"OnlyTheLayersOwnSourcesAreLeftUnchecked",
     "",
     {"layer/file_layer.cpp"},
     {{"layer/datetime.cpp", "fopen"}},
     {{"layer/file_layer.cpp", "open"}, {"layer/file_layer.cpp", "rename"}},
     {}},
};

void PrintTo(const ListCase &c, std::ostream *out)
{
    *out << c.name;
}

class FileAccessEntries : public ::testing::TestWithParam<ListCase> {};

TEST_P(FileAccessEntries, ReportsWhatNoEntryNamesWhole)
{
    const ListCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray entries;
    for (const QByteArray &line : QByteArray(c.entries).split('\n')) {
        if (!line.isEmpty())
            entries += kFixture.toUtf8() + '/' + line + '\n';
    }
    const QString list = writeAllowList(dir, entries);
    ASSERT_FALSE(list.isEmpty());
    QStringList layer;
    for (const char *source : c.layer)
        layer << kFixture + QLatin1Char('/') + QString::fromLatin1(source);
    const CheckRun run = runCheck(list, kFixture, layer);

    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    for (const Call &call : c.reported) {
        EXPECT_TRUE(reportedWhole(run, QString::fromLatin1(call.source), QString::fromLatin1(call.call)))
            << call.source << ": " << call.call << " not reported in:\n"
            << run.errors.toStdString();
    }
    for (const Call &call : c.notReported) {
        EXPECT_FALSE(reportedWhole(run, QString::fromLatin1(call.source), QString::fromLatin1(call.call)))
            << call.source << ": " << call.call << " reported:\n"
            << run.errors.toStdString();
    }
    for (const char *entry : c.stale) {
        EXPECT_TRUE(run.errors.contains(QStringLiteral("stale entry in ") + list + QStringLiteral(": ") + kFixture +
                                        QLatin1Char('/') + QString::fromLatin1(entry)))
            << entry << " not stale in:\n"
            << run.errors.toStdString();
    }
    EXPECT_EQ(run.errors.count(QStringLiteral("stale entry in ")), qsizetype(c.stale.size()))
        << run.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FileAccessEntries, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST(FileAccessCheckList, FailsWhenALayerSourceIsNotCompiled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = kFixture + QStringLiteral("/layer/file_layer.h");
    const CheckRun run = runCheck(writeAllowList(dir, {}), kFixture, {missing});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains(missing + QStringLiteral(" is listed as a source of the file layer but this build "
                                                             "compiles no such file")))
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
