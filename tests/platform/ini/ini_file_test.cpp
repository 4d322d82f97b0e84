#include "platform/ini/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/safe_file.h"
#include "tests/support/private_mount.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

using platform::IniFile;

// A file as users and other programs leave it: LF and CR LF mixed, comments, blanks around
// "=", a key before any section, duplicate keys and sections.
const QByteArray kMessyFile =
    "; written by hand\n"
    "orphan=ignored\r\n"
    "[Betreiber]\r\n"
    "Firma=M\xFCller & S\xF6hne, Werk 2\r\n"
    "  Abteilung  =  Pr\xFC" "fstelle  \n"
    "Pfad=C:\\Daten\\Pelmora\\\r\n"
    "Liste=a,b,\"c\"\r\n"
    "Formel=x=y\r\n"
    "Firma=second occurrence\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "# another comment\n"
    "[vorgaben]\n"
    "Stellweg=160\n"
    "[Betreiber]\n"
    "Ort=later duplicate section\n";

TEST(IniFileRead, ValuesAreReadExactlyAsWritten)
{
    const IniFile ini = IniFile::parse(kMessyFile);
    struct Case {
        const char *section;
        const char *key;
        QString expected;
    };
    const Case cases[] = {
        {"Betreiber", "Firma", QStringLiteral(u"Müller & Söhne, Werk 2")},
        {"Betreiber", "Abteilung", QStringLiteral(u"Prüfstelle")},
        {"Betreiber", "Pfad", QStringLiteral("C:\\Daten\\Pelmora\\")},
        {"Betreiber", "Liste", QStringLiteral("a,b,\"c\"")},
        {"Betreiber", "Formel", QStringLiteral("x=y")},
        {"BETREIBER", "firma", QStringLiteral(u"Müller & Söhne, Werk 2")},
        {"Vorgaben", "STELLWEG", QStringLiteral("160")},
    };
    for (const Case &c : cases) {
        const auto value = ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key));
        ASSERT_TRUE(value.has_value()) << c.section << "/" << c.key;
        EXPECT_EQ(*value, c.expected) << c.section << "/" << c.key;
    }
}

TEST(IniFileRead, MissingAndIgnoredLinesGiveNothing)
{
    const IniFile ini = IniFile::parse(kMessyFile);
    EXPECT_FALSE(ini.value("Betreiber", "Ort"));        // only in the duplicate section
    EXPECT_FALSE(ini.value("Betreiber", "orphan"));
    EXPECT_FALSE(ini.value("Betreiber", "no equals sign here"));
    EXPECT_FALSE(ini.value("Fehlt", "Firma"));
    EXPECT_FALSE(ini.value("Vorgaben", "RutschZeit"));
    EXPECT_EQ(ini.readString("Vorgaben", "RutschZeit", "1"), "1");
    EXPECT_FALSE(ini.hasKey("# another comment", "x"));
    EXPECT_EQ(ini.sections(), QStringList({"Betreiber", "vorgaben"}));
    const QList<IniFile::Entry> expected = {
        {"Firma", QStringLiteral(u"Müller & Söhne, Werk 2")},
        {"Abteilung", QStringLiteral(u"Prüfstelle")},
        {"Pfad", "C:\\Daten\\Pelmora\\"},
        {"Liste", "a,b,\"c\""},
        {"Formel", "x=y"},
    };
    EXPECT_EQ(ini.entries("betreiber"), expected);
}

TEST(IniFileRead, Utf8FilesAndByteOrderMark)
{
    const QByteArray utf8 = QStringLiteral(u"[K]\nPfad=/home/jürgen/daten\n").toUtf8();
    EXPECT_EQ(IniFile::parse(utf8, platform::IniEncoding::Utf8).readString("K", "Pfad"),
              QStringLiteral(u"/home/jürgen/daten"));
    // Not valid UTF-8: read as Windows-1252 rather than losing the character.
    EXPECT_EQ(IniFile::parse("[K]\nPfad=/home/j\xFCrgen\n", platform::IniEncoding::Utf8)
                  .readString("K", "Pfad"),
              QStringLiteral(u"/home/jürgen"));
    EXPECT_EQ(IniFile::parse("\xEF\xBB\xBF[K]\r\nFirma=M\xC3\xBCller\r\n").readString("K", "Firma"),
              QStringLiteral(u"Müller"));
}

TEST(IniFileWrite, UntouchedLinesStayByteForByte)
{
    IniFile ini = IniFile::parse(kMessyFile);
    QByteArray expected = kMessyFile;
    expected.replace("\r\n", "\n");
    expected.replace("\n", "\r\n");
    EXPECT_EQ(ini.serialize(), expected);
}

TEST(IniFileWrite, ChangesKeepOrderAndForms)
{
    IniFile ini = IniFile::parse("[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    ini.writeString("a", "X", "C:\\neu, mit Komma");   // existing key, other case: in place
    ini.writeString("A", "w", QStringLiteral(u"Größe"));  // new key: end of its section
    ini.writeString("C", "k", "\"quoted\"");              // new section: end of file
    ini.writeString("B", "z", "");
    EXPECT_EQ(ini.serialize(), QByteArray("[A]\r\n"
                                          "x=C:\\neu, mit Komma\r\n"
                                          "y=2\r\n"
                                          "w=Gr\xF6\xDF" "e\r\n"
                                          "\r\n"
                                          "[B]\r\n"
                                          "z=\r\n"
                                          "[C]\r\n"
                                          "k=\"quoted\"\r\n"));
    EXPECT_EQ(IniFile::parse(ini.serialize()).entries("A"),
              (QList<IniFile::Entry>{{"x", "C:\\neu, mit Komma"}, {"y", "2"}, {"w", QStringLiteral(u"Größe")}}));
    EXPECT_EQ(ini.serialize(platform::IniEncoding::Utf8),
              QStringLiteral(u"[A]\nx=C:\\neu, mit Komma\ny=2\nw=Größe\n\n[B]\nz=\n[C]\nk=\"quoted\"\n").toUtf8());
}

TEST(IniFileWrite, ValuesStayOnOneLineAndBadNamesAreRefused)
{
    IniFile ini;
    ini.writeString("S", "k", "zwei\r\nZeilen\nund\rmehr");
    EXPECT_EQ(ini.serialize(), QByteArray("[S]\r\nk=zwei Zeilen und mehr\r\n"));
    const char *badKeys[] = {"", "a=b", "a\nb", ";k", "#k", "[k"};
    for (const char *key : badKeys)
        EXPECT_THROW(ini.writeString("S", key, "v"), std::invalid_argument) << key;
    const char *badSections[] = {"", "a]b", "a\nb"};
    for (const char *section : badSections)
        EXPECT_THROW(ini.writeString(section, "k", "v"), std::invalid_argument) << section;
    EXPECT_EQ(ini.serialize(), QByteArray("[S]\r\nk=zwei Zeilen und mehr\r\n"));
}

TEST(IniFileWrite, RemoveKey)
{
    IniFile ini = IniFile::parse("[S]\nk=1\nl=2\nK=3\n");
    ini.removeKey("s", "K");
    ini.removeKey("S", "missing");
    EXPECT_EQ(ini.serialize(), QByteArray("[S]\r\nl=2\r\n"));
}

class IniFileSave : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList folderContents(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(IniFileSave, WritesAndReplacesTheFile)
{
    ASSERT_TRUE(dir.isValid());
    IniFile ini;
    ini.writeString("S", "Firma", QStringLiteral(u"Müller"));
    ini.save(path("a.ini"));
    EXPECT_EQ(readBytes(path("a.ini")), QByteArray("[S]\r\nFirma=M\xFCller\r\n"));

    ini.writeString("S", "Firma", "Neu");
    ini.save(path("a.ini"));
    EXPECT_EQ(readBytes(path("a.ini")), QByteArray("[S]\r\nFirma=Neu\r\n"));
    EXPECT_EQ(folderContents(dir.path()), QStringList{"a.ini"});   // no temporary file left

    EXPECT_EQ(IniFile::load(path("a.ini")).readString("s", "firma"), "Neu");
    EXPECT_FALSE(IniFile::load(path("missing.ini")).hasSection("S"));
    EXPECT_FALSE(IniFile::load(dir.path()).hasSection("S"));          // a folder reads as empty
}

TEST_F(IniFileSave, FailuresRaiseAnErrorWithThePathAndChangeNothing)
{
    ASSERT_TRUE(dir.isValid());
    IniFile ini;
    ini.writeString("S", "k", "v");

    // The target is a folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath("target.ini/inner"));
    try {
        ini.save(path("target.ini"));
        FAIL() << "no error";
    } catch (const platform::IniWriteError &error) {
        EXPECT_EQ(error.path(), path("target.ini"));
    }
    EXPECT_TRUE(QDir(path("target.ini/inner")).exists());

    // The folder does not exist.
    const QString missing = path("no-such-folder/a.ini");
    try {
        ini.save(missing);
        FAIL() << "no error";
    } catch (const platform::IniWriteError &error) {
        EXPECT_EQ(error.path(), missing);
        EXPECT_FALSE(error.reason().isEmpty());
    }
    EXPECT_FALSE(QDir(path("no-such-folder")).exists());
    EXPECT_EQ(folderContents(dir.path()), QStringList{"target.ini"});
}

// A write that stops after some bytes (the seam stands in for a disk that fills up at that
// point), including the first byte and the last: the old file stays byte-identical, no
// temporary file is left, and the error names the file.
TEST_F(IniFileSave, AWriteThatStopsAnywhereChangesNothing)
{
    ASSERT_TRUE(dir.isValid());
    const QByteArray old = "[S]\r\nk=old\r\n";
    writeBytes(path("a.ini"), old);
    IniFile ini = IniFile::load(path("a.ini"));
    ini.writeString("S", "k", "new value");
    ini.writeString("T", "other", "x");
    const QByteArray wanted = ini.serialize();

    for (qint64 limit : {qint64(0), qint64(1), qint64(wanted.size() / 2), qint64(wanted.size() - 1)}) {
        SCOPED_TRACE(limit);
        platform::setWriteLimitForTesting(limit);
        try {
            ini.save(path("a.ini"));
            ADD_FAILURE() << "no error";
        } catch (const platform::IniWriteError &error) {
            EXPECT_EQ(error.path(), path("a.ini"));
            EXPECT_FALSE(error.reason().isEmpty());
        }
        platform::setWriteLimitForTesting(-1);
        EXPECT_EQ(readBytes(path("a.ini")), old);
        EXPECT_EQ(folderContents(dir.path()), QStringList{"a.ini"});
    }
    // Exactly enough room: written.
    platform::setWriteLimitForTesting(wanted.size());
    EXPECT_NO_THROW(ini.save(path("a.ini")));
    platform::setWriteLimitForTesting(-1);
    EXPECT_EQ(readBytes(path("a.ini")), wanted);
    EXPECT_EQ(folderContents(dir.path()), QStringList{"a.ini"});
}

// A really full file system: a small tmpfs in a private mount namespace, filled up, then a
// settings-sized file (small enough to sit in a write buffer) saved over the old one.
TEST_F(IniFileSave, FullFileSystemKeepsTheOldFile)
{
    const QString folder = privateMountFolder();
    if (folder.isEmpty()) {
        const QString why = privateMountUnavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        runInPrivateMount(QStringLiteral("IniFileSave.FullFileSystemKeepsTheOldFile"),
                          tmpfsMount(dir.path(), 64), dir.path());
        return;
    }
    const QString target = folder + QStringLiteral("/Pelmora.ini");
    const QByteArray old = "[Vorgaben]\r\nStellweg=160\r\n";
    writeBytes(target, old);
    {
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    const QStringList before = folderContents(folder);
    IniFile ini = IniFile::load(target);
    ini.writeString("Vorgaben", "Stellweg", "220");
    ini.writeString("Betreiber", "Firma", "Zelvo");
    EXPECT_THROW(ini.save(target), platform::IniWriteError);
    EXPECT_EQ(readBytes(target), old);
    EXPECT_EQ(folderContents(folder), before);
}

#ifdef Q_OS_UNIX
// A write that fails half-way (here: the process may write only 4 KiB per file) must leave
// the previous file complete.
TEST_F(IniFileSave, AFailedWriteLeavesTheOldFileIntact)
{
    ASSERT_TRUE(dir.isValid());
    const QByteArray old = "[S]\r\nk=old\r\n";
    writeBytes(path("a.ini"), old);

    IniFile ini = IniFile::load(path("a.ini"));
    ini.writeString("S", "k", QString(20000, u'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    try {
        ini.save(path("a.ini"));
    } catch (const platform::IniWriteError &) {
        thrown = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(readBytes(path("a.ini")), old);
    EXPECT_EQ(folderContents(dir.path()), QStringList{"a.ini"});
}
#endif

} // namespace
