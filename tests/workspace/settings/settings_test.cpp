#include "workspace/settings/settings.h"

#include "platform/core/datetime.h"
#include "platform/ini/ini_file.h"
#include "platform/registry/registry.h"
#include "workspace/settings/date_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace {

using workspace::MainWindowState;
using workspace::Settings;

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglishUs(QLocale::English, QLocale::UnitedStates);

double dateValue(int y, int m, int d, QTime time = QTime(0, 0))
{
    return platform::toDateTimeValue(QDate(y, m, d), time);
}

// Every stored field in one text, so that a failed comparison shows what differs.
std::string describe(const Settings &s)
{
    const workspace::IniOptionTyp &o = s.IniOption;
    return QStringLiteral(
               "Firma=%1\nAbteilung=%2\nAnf=%3\nMin=%4\nEnd=%5\nLPI=%6\nLPN=%7\nLPO=%8\n"
               "CPI=%9\nCPN=%10\nCPO=%11\nToolTips=%12\nStellweg=%13\nRutschZeit=%14\n"
               "Seriell=%15\nSeriellName=%16\nDeleteCount=%17\nStatus=%18\nListe=%19\nIndex=%20\n")
        .arg(o.Firma, o.Abteilung)
        .arg(o.AnfDateTime, 0, 'g', 17)
        .arg(o.MinDateTime, 0, 'g', 17)
        .arg(o.EndDateTime, 0, 'g', 17)
        .arg(o.ListePrinterIndex)
        .arg(o.ListePrinterName)
        .arg(o.ListePrinterOption)
        .arg(o.ChartPrinterIndex)
        .arg(o.ChartPrinterName)
        .arg(o.ChartPrinterOption)
        .arg(o.ToolTips)
        .arg(o.Stellweg)
        .arg(o.RutschZeit)
        .arg(o.Seriell, o.SeriellName)
        .arg(o.DeleteCount)
        .arg(static_cast<int>(s.windowState))
        .arg(s.listHeight)
        .arg(s.languageIndex)
        .toStdString();
}

Settings defaults()
{
    Settings s;
    workspace::IniOptionTyp &o = s.IniOption;
    o.Firma = QStringLiteral("Zelvo Industrietechnik GmbH, Quellbrink");
    o.Abteilung = QStringLiteral("Vertrieb");
    o.MinDateTime = workspace::kBaseDate;
    o.ListePrinterIndex = -1;
    o.ListePrinterName = QStringLiteral("Standarddrucker");
    o.ListePrinterOption = false;
    o.ChartPrinterIndex = -1;
    o.ChartPrinterName = QStringLiteral("Standarddrucker");
    o.ChartPrinterOption = false;
    o.ToolTips = true;
    o.Stellweg = 160;
    o.RutschZeit = 1;
    o.Seriell = QStringLiteral("COM0");
    o.SeriellName = QStringLiteral("BthModem0");
    o.DeleteCount = 0;
    s.windowState = MainWindowState::Normal;
    s.listHeight = 162;
    s.languageIndex = 1;
    return s;
}

// The file a fresh start writes, under German regional settings.
const QByteArray kDefaultFile = "[Betreiber]\r\n"
                                "Firma=Zelvo Industrietechnik GmbH, Quellbrink\r\n"
                                "Abteilung=Vertrieb\r\n"
                                "[Vorgaben]\r\n"
                                "ToolTips=1\r\n"
                                "Stellweg=160\r\n"
                                "RutschZeit=1\r\n"
                                "[Zeitachse]\r\n"
                                "MinDateTime=01.01.1995\r\n"
                                "[Drucker]\r\n"
                                "ListePrinterIndex=-1\r\n"
                                "ListePrinterName=Standarddrucker\r\n"
                                "ListePrinterOption=0\r\n"
                                "ChartPrinterIndex=-1\r\n"
                                "ChartPrinterName=Standarddrucker\r\n"
                                "ChartPrinterOption=0\r\n"
                                "[Verbindung]\r\n"
                                "Seriell=COM0\r\n"
                                "SeriellName=BthModem0\r\n"
                                "[Datenbank]\r\n"
                                "DeleteCount=0\r\n"
                                "[Fenster]\r\n"
                                "Status=0\r\n"
                                "Liste=162\r\n"
                                "[Sprache]\r\n"
                                "Index=1\r\n";

// ---------------------------------------------------------------------------------------------
// Reading: one settings file per case, the expected record as changes to the defaults.

struct FileCase {
    const char *name;
    std::optional<QByteArray> content; // nothing: no file at all
    std::function<void(Settings &)> expect;
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

class SettingsFileRead : public testing::TestWithParam<FileCase> {
protected:
    QTemporaryDir dir;
};

TEST_P(SettingsFileRead, GivesTheExpectedRecord)
{
    ASSERT_TRUE(dir.isValid());
    const FileCase &c = GetParam();
    const QString path = dir.filePath("Pelmora.ini");
    if (c.content)
        writeBytes(path, *c.content);

    Settings read;
    workspace::readSettingsFile(read, path, kGerman);
    Settings expected = defaults();
    if (c.expect)
        c.expect(expected);
    EXPECT_EQ(describe(read), describe(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileRead,
    testing::Values(
        FileCase{"MissingFile", std::nullopt, nullptr},
        FileCase{"EmptyFile", QByteArray(), nullptr},
        FileCase{"SectionsWithoutKeys", "[Betreiber]\r\n[Vorgaben]\r\n[Fenster]\r\n", nullptr},
        FileCase{"OtherSectionsOnly", "[Fremd]\r\nStellweg=200\r\nFirma=X\r\n", nullptr},
        FileCase{"DefaultFileReadsAsDefaults", kDefaultFile, nullptr},
        FileCase{"BadIntegers",
                 "[Vorgaben]\r\nStellweg=abc\r\nRutschZeit=\r\n"
                 "[Drucker]\r\nListePrinterIndex=2.5\r\nChartPrinterIndex=0x10\r\n"
                 "[Datenbank]\r\nDeleteCount=99999999999\r\n"
                 "[Fenster]\r\nListe=hoch\r\n[Sprache]\r\nIndex=de\r\n",
                 nullptr},
        FileCase{"IntegersWithBlanksAndSigns",
                 "[Drucker]\r\nListePrinterIndex= 3 \r\nChartPrinterIndex=-1\r\n"
                 "[Datenbank]\r\nDeleteCount=+512\r\n",
                 [](Settings &s) {
                     s.IniOption.ListePrinterIndex = 3;
                     s.IniOption.DeleteCount = 512;
                 }},
        // Line ends of old Mac editors (CR only) and a mix of all three.
        FileCase{"CarriageReturnOnlyLineEnds",
                 "[Vorgaben]\rToolTips=0\rStellweg=220\rRutschZeit=2\r"
                 "[Datenbank]\rDeleteCount=17\r[Sprache]\rIndex=3\r",
                 [](Settings &s) {
                     s.IniOption.ToolTips = false;
                     s.IniOption.Stellweg = 220;
                     s.IniOption.RutschZeit = 2;
                     s.IniOption.DeleteCount = 17;
                     s.languageIndex = 3;
                 }},
        FileCase{"MixedLineEnds",
                 "[Vorgaben]\r\nStellweg=220\rRutschZeit=2\n[Fenster]\rStatus=2\r\n",
                 [](Settings &s) {
                     s.IniOption.Stellweg = 220;
                     s.IniOption.RutschZeit = 2;
                     s.windowState = MainWindowState::Maximized;
                 }},
        FileCase{"BooleansAnyNonZeroIsTrue",
                 "[Vorgaben]\r\nToolTips=0\r\n"
                 "[Drucker]\r\nListePrinterOption=1\r\nChartPrinterOption=-7\r\n",
                 [](Settings &s) {
                     s.IniOption.ToolTips = false;
                     s.IniOption.ListePrinterOption = true;
                     s.IniOption.ChartPrinterOption = true;
                 }},
        FileCase{"BooleanNotANumberIsDefault", "[Vorgaben]\r\nToolTips=nein\r\n[Drucker]\r\nListePrinterOption=ja\r\n",
                 nullptr},
        FileCase{"DateOnly", "[Zeitachse]\r\nMinDateTime=01.04.2023\r\n",
                 [](Settings &s) { s.IniOption.MinDateTime = dateValue(2023, 4, 1); }},
        FileCase{"DateWithoutLeadingZeros", "[Zeitachse]\r\nMinDateTime=1.4.2023\r\n",
                 [](Settings &s) { s.IniOption.MinDateTime = dateValue(2023, 4, 1); }},
        FileCase{"DateAndTime", "[Zeitachse]\r\nMinDateTime=31.12.2019 13:45:10\r\n",
                 [](Settings &s) { s.IniOption.MinDateTime = dateValue(2019, 12, 31, QTime(13, 45, 10)); }},
        FileCase{"DateOfAnotherLocale", "[Zeitachse]\r\nMinDateTime=4/1/2023\r\n", nullptr},
        FileCase{"DateEmpty", "[Zeitachse]\r\nMinDateTime=\r\n", nullptr},
        FileCase{"DateGarbage", "[Zeitachse]\r\nMinDateTime=gestern\r\n", nullptr},
        FileCase{"DateImpossible", "[Zeitachse]\r\nMinDateTime=31.02.2023\r\n", nullptr},
        FileCase{"LanguageOutsideOneToThreeIsKept", "[Sprache]\r\nIndex=7\r\n",
                 [](Settings &s) { s.languageIndex = 7; }},
        FileCase{"LanguageRomanian", "[Sprache]\r\nIndex=3\r\n", [](Settings &s) { s.languageIndex = 3; }},
        FileCase{"StatusMinimisedStartsNormal", "[Fenster]\r\nStatus=1\r\n", nullptr},
        FileCase{"StatusMaximised", "[Fenster]\r\nStatus=2\r\n",
                 [](Settings &s) { s.windowState = MainWindowState::Maximized; }},
        FileCase{"StatusUnknown", "[Fenster]\r\nStatus=9\r\n", nullptr},
        FileCase{"ListHeightBelowMinimum", "[Fenster]\r\nListe=100\r\n", [](Settings &s) { s.listHeight = 150; }},
        FileCase{"ListHeightNegative", "[Fenster]\r\nListe=-5\r\n", [](Settings &s) { s.listHeight = 150; }},
        FileCase{"ListHeightAtMinimum", "[Fenster]\r\nListe=150\r\n", [](Settings &s) { s.listHeight = 150; }},
        FileCase{"ListHeightTall", "[Fenster]\r\nListe=420\r\n", [](Settings &s) { s.listHeight = 420; }},
        FileCase{"StellwegBelowRange", "[Vorgaben]\r\nStellweg=0\r\n", nullptr},
        FileCase{"StellwegAboveRange", "[Vorgaben]\r\nStellweg=261\r\n", nullptr},
        FileCase{"StellwegBounds", "[Vorgaben]\r\nStellweg=40\r\n", [](Settings &s) { s.IniOption.Stellweg = 40; }},
        FileCase{"StellwegUpperBound", "[Vorgaben]\r\nStellweg=260\r\n",
                 [](Settings &s) { s.IniOption.Stellweg = 260; }},
        FileCase{"RutschZeitZero", "[Vorgaben]\r\nRutschZeit=0\r\n", nullptr},
        FileCase{"RutschZeitThree", "[Vorgaben]\r\nRutschZeit=3\r\n", nullptr},
        FileCase{"RutschZeitTwo", "[Vorgaben]\r\nRutschZeit=2\r\n", [](Settings &s) { s.IniOption.RutschZeit = 2; }},
        FileCase{"TextsExactlyAsWritten",
                 "[Betreiber]\r\nFirma=M\xFCller & S\xF6hne, Werk \\Nord\\\r\n"
                 "Abteilung=\"Pr\xFC" "fstelle\"; Halle 3\r\n"
                 "[Drucker]\r\nListePrinterName=\\\\server\\HP LaserJet, Etage 2\r\n"
                 "ChartPrinterName=\r\n"
                 "[Verbindung]\r\nSeriell=/dev/ttyUSB0\r\nSeriellName=rfcomm0,BthModem1\r\n",
                 [](Settings &s) {
                     s.IniOption.Firma = QStringLiteral(u"Müller & Söhne, Werk \\Nord\\");
                     s.IniOption.Abteilung = QStringLiteral(u"\"Prüfstelle\"; Halle 3");
                     s.IniOption.ListePrinterName = QStringLiteral("\\\\server\\HP LaserJet, Etage 2");
                     s.IniOption.ChartPrinterName = QString();
                     s.IniOption.Seriell = QStringLiteral("/dev/ttyUSB0");
                     s.IniOption.SeriellName = QStringLiteral("rfcomm0,BthModem1");
                 }},
        FileCase{"KeysMatchWhateverTheirCase", "[vorgaben]\nSTELLWEG=200\ntooltips=0\n",
                 [](Settings &s) {
                     s.IniOption.Stellweg = 200;
                     s.IniOption.ToolTips = false;
                 }}),
    [](const testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Writing

class SettingsFileWrite : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath("Pelmora.ini"); }
    QTemporaryDir dir;
};

Settings everyFieldChanged()
{
    Settings s;
    workspace::IniOptionTyp &o = s.IniOption;
    o.Firma = QStringLiteral(u"Müller & Söhne, Werk \\Nord\\");
    o.Abteilung = QStringLiteral(u"Qualität; Prüfung \"A\"");
    o.AnfDateTime = dateValue(2001, 1, 1);   // not stored
    o.MinDateTime = dateValue(2021, 7, 1, QTime(8, 30, 15));
    o.EndDateTime = dateValue(2024, 1, 1);   // not stored
    o.ListePrinterIndex = 3;
    o.ListePrinterName = QStringLiteral("\\\\server\\HP LaserJet, Etage 2");
    o.ListePrinterOption = true;
    o.ChartPrinterIndex = 0;
    o.ChartPrinterName = QStringLiteral("PDF");
    o.ChartPrinterOption = true;
    o.ToolTips = false;
    o.Stellweg = 220;
    o.RutschZeit = 2;
    o.Seriell = QStringLiteral("/dev/ttyUSB0");
    o.SeriellName = QStringLiteral("BthModem3,x");
    o.DeleteCount = 512;
    s.windowState = MainWindowState::Maximized;
    s.listHeight = 300;
    s.languageIndex = 7;
    return s;
}

TEST_F(SettingsFileWrite, FreshFileHoldsEveryKeyInOrder)
{
    workspace::writeSettingsFile(defaults(), path(), kGerman);
    EXPECT_EQ(readBytes(path()), kDefaultFile);
}

TEST_F(SettingsFileWrite, EveryKeyRoundTripsUnderSeveralLocales)
{
    const QLocale locales[] = {kGerman, kEnglishUs, QLocale(QLocale::Romanian, QLocale::Romania),
                               QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c()};
    for (const QLocale &locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        for (QTime time : {QTime(8, 30, 15), QTime(0, 0)}) {
            Settings written = everyFieldChanged();
            written.IniOption.MinDateTime = dateValue(2021, 7, 1, time);
            workspace::writeSettingsFile(written, path(), locale);

            Settings read;
            workspace::readSettingsFile(read, path(), locale);
            written.IniOption.AnfDateTime = 0;
            written.IniOption.EndDateTime = 0;
            EXPECT_EQ(describe(read), describe(written));
            // Four-digit years; no time text at midnight.
            const QString text = QString::fromLatin1(readBytes(path()));
            const qsizetype start = text.indexOf(QStringLiteral("MinDateTime="));
            const QString dateLine = text.mid(start, text.indexOf(u'\r', start) - start);
            EXPECT_TRUE(dateLine.contains(QStringLiteral("2021"))) << dateLine.toStdString();
            EXPECT_EQ(dateLine.contains(QStringLiteral("30")), time != QTime(0, 0)) << dateLine.toStdString();
        }
    }
}

TEST_F(SettingsFileWrite, ReadingAndWritingAgainKeepsTheFileByteForByte)
{
    const QByteArray file = "[Betreiber]\r\n"
                            "Firma=M\xFCller & S\xF6hne, Werk \\Nord\\\r\n"
                            "Abteilung=Qualit\xE4t, \xC4nderungen \x80 \x84" "Zitat\x93\r\n"
                            "[Vorgaben]\r\n"
                            "ToolTips=0\r\n"
                            "Stellweg=220\r\n"
                            "RutschZeit=2\r\n"
                            "[Zeitachse]\r\n"
                            "MinDateTime=01.07.2021 08:30:15\r\n"
                            "[Drucker]\r\n"
                            "ListePrinterIndex=3\r\n"
                            "ListePrinterName=\\\\server\\HP, Etage 2\r\n"
                            "ListePrinterOption=1\r\n"
                            "ChartPrinterIndex=-1\r\n"
                            "ChartPrinterName=\r\n"
                            "ChartPrinterOption=0\r\n"
                            "[Verbindung]\r\n"
                            "Seriell=/dev/ttyUSB0\r\n"
                            "SeriellName=rfcomm0,BthModem1\r\n"
                            "[Datenbank]\r\n"
                            "DeleteCount=17\r\n"
                            "[Fenster]\r\n"
                            "Status=2\r\n"
                            "Liste=210\r\n"
                            "[Sprache]\r\n"
                            "Index=7\r\n";
    writeBytes(path(), file);
    Settings settings;
    workspace::readSettingsFile(settings, path(), kGerman);
    workspace::writeSettingsFile(settings, path(), kGerman);
    EXPECT_EQ(readBytes(path()), file);
}

TEST_F(SettingsFileWrite, ForeignContentOfTheFileStays)
{
    writeBytes(path(), "; Einstellungen von Pelmora\r\n"
                       "[Fenster]\r\n"
                       "Breite=800\r\n"
                       "Status=2\r\n"
                       "\r\n"
                       "[Eigenes]\r\n"
                       "Notiz=bitte nicht l\xF6schen\r\n");
    Settings settings = defaults();
    settings.windowState = MainWindowState::Minimized;   // minimised at close is stored as such
    workspace::writeSettingsFile(settings, path(), kGerman);

    const QByteArray bytes = readBytes(path());
    EXPECT_TRUE(bytes.startsWith("; Einstellungen von Pelmora\r\n"
                                 "[Fenster]\r\n"
                                 "Breite=800\r\n"
                                 "Status=1\r\n"
                                 "Liste=162\r\n"
                                 "\r\n"
                                 "[Eigenes]\r\n"
                                 "Notiz=bitte nicht l\xF6schen\r\n"
                                 "[Betreiber]\r\n"))
        << bytes.toStdString();
}

// The settings file lies in a folder others can write. What another user puts at its name (a
// link to a file of ours, a hard link to one where the system allows such links, a pipe nobody
// writes to, a file too large to be settings) is taken
// for no file: read as the defaults without waiting, and replaced at the end without carrying
// anything of the link's target into the shared folder.
TEST_F(SettingsFileWrite, WhatIsNoSettingsFileAtTheNameIsNeitherReadNorCarriedOver)
{
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("secret.ini"));
    writeBytes(secret, "[Betreiber]\r\nFirma=Geheim\r\n[Schluessel]\r\nWert=geheim\r\n");
    const QString fifo = elsewhere.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = elsewhere.filePath(QStringLiteral("big"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(platform::IniFile::kMaxFileSize + 1)); // sparse
    }
    using platform::FileProblem;
    struct Case {
        const char *name;
        std::function<void()> put;
        FileProblem problem; // recorded for the message at start
    };
    const Case cases[] = {
        {"link to a file", [&] { ASSERT_TRUE(QFile::link(secret, path())); }, FileProblem::Link},
        {"link to a pipe", [&] { ASSERT_TRUE(QFile::link(fifo, path())); }, FileProblem::Link},
        {"hard link to a file",
         [&] { ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(path()).constData()), 0); },
         FileProblem::SeveralNames},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0); }, FileProblem::NotRegularFile},
        {"oversized file", [&] { ASSERT_TRUE(QFile::copy(big, path())); }, FileProblem::TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        c.put();
        Settings read = defaults();
        workspace::readSettingsFile(read, path(), kGerman);
        EXPECT_NE(read.IniOption.Firma, QStringLiteral("Geheim"));
        ASSERT_TRUE(read.fileRefusal.has_value());
        EXPECT_EQ(read.fileRefusal->path, path());
        EXPECT_EQ(read.fileRefusal->problem, c.problem);
        workspace::writeSettingsFile(defaults(), path(), kGerman);
        EXPECT_FALSE(QFileInfo(path()).isSymLink());
        EXPECT_EQ(readBytes(path()), kDefaultFile);
        EXPECT_EQ(readBytes(secret), QByteArray("[Betreiber]\r\nFirma=Geheim\r\n[Schluessel]\r\nWert=geheim\r\n"));
    }
}

// Another user's link on the way to the settings file is not followed, and the refusal names it.
TEST_F(SettingsFileWrite, AnotherUsersLinkOnTheWayIsNamedNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    QTemporaryDir elsewhere;
    writeBytes(elsewhere.filePath(QStringLiteral("Pelmora.ini")), "[Betreiber]\r\nFirma=Geheim\r\n");
    const QString way = dir.filePath(QStringLiteral("daten"));
    const QByteArray native = QFile::encodeName(way);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), native.constData()), 0);
    ASSERT_EQ(::lchown(native.constData(), 65534, gid_t(-1)), 0);
    Settings read = defaults();
    workspace::readSettingsFile(read, way + QStringLiteral("/Pelmora.ini"), kGerman);
    EXPECT_NE(read.IniOption.Firma, QStringLiteral("Geheim"));
    ASSERT_TRUE(read.fileRefusal.has_value());
    EXPECT_EQ(read.fileRefusal->problem, platform::FileProblem::Link);
    EXPECT_EQ(read.fileRefusal->refusedLink, way);
}

TEST_F(SettingsFileWrite, FailureCarriesTheFullPathAndChangesNothing)
{
    struct Case {
        const char *name;
        QString dataPath;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"missing folder", dir.filePath("fehlt") + u'/', nullptr},
        {"file name taken by a folder", dir.filePath("belegt") + u'/',
         [this] { ASSERT_TRUE(QDir(dir.path()).mkpath("belegt/Pelmora.ini/inner")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare();
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        Settings settings = defaults();
        settings.DataPath = c.dataPath;
        const QString fullPath = c.dataPath + QStringLiteral("Pelmora.ini");
        try {
            workspace::saveSettings(settings, kGerman);
            ADD_FAILURE() << "no error";
        } catch (const workspace::SettingsWriteError &error) {
            EXPECT_EQ(error.path(), fullPath);
            EXPECT_TRUE(QString::fromStdString(error.what()).startsWith(QStringLiteral("Schreib-Fehler bei: ") + fullPath));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
    EXPECT_TRUE(QDir(dir.filePath("belegt/Pelmora.ini/inner")).exists());
}

// A file that is there and read, or no file at all, is nothing to tell; reading again forgets an
// earlier refusal.
TEST_F(SettingsFileWrite, OnlyAFileThatIsThereAndNotReadIsRecorded)
{
    Settings read = defaults();
    read.fileRefusal = workspace::SettingsFileRefusal{path(), platform::FileProblem::Link, {}, {}};
    workspace::readSettingsFile(read, path(), kGerman);
    EXPECT_FALSE(read.fileRefusal.has_value());
    writeBytes(path(), "[Vorgaben]\r\nStellweg=200\r\n");
    workspace::readSettingsFile(read, path(), kGerman);
    EXPECT_FALSE(read.fileRefusal.has_value());
    EXPECT_EQ(read.IniOption.Stellweg, 200);
}

TEST(SettingsMessages, RefusedFileTextByLanguage)
{
    using platform::FileProblem;
    const QString path = QStringLiteral("/daten/Pelmora.ini");
    struct Case {
        FileProblem problem;
        const char *systemReason;
        int language;
        const char *text;
        const char *refusedLink = "";
    } cases[] = {
        {FileProblem::TooLarge, "", 1,
         "Die Einstellungs-Datei \"/daten/Pelmora.ini\" wird nicht gelesen: die Datei ist größer als 16 MB. Es gelten "
         "die Voreinstellungen."},
        {FileProblem::TooLarge, "", 2,
         "Settings file \"/daten/Pelmora.ini\" is not read: the file is larger than 16 MB. The default settings apply."},
        {FileProblem::TooLarge, "", 3,
         "Fisierul de setari \"/daten/Pelmora.ini\" nu este citit: fisierul este mai mare de 16 MB. Se folosesc setarile "
         "implicite."},
        {FileProblem::Link, "", 7,
         "Die Einstellungs-Datei \"/daten/Pelmora.ini\" wird nicht gelesen: der Name ist ein Verweis (Link) auf eine "
         "andere Datei. Es gelten die Voreinstellungen."},
        {FileProblem::NotRegularFile, "", 2,
         "Settings file \"/daten/Pelmora.ini\" is not read: not a regular file but a folder, pipe or device. The default "
         "settings apply."},
        {FileProblem::SeveralNames, "", 2,
         "Settings file \"/daten/Pelmora.ini\" is not read: the file has more than one name (hard link). The default "
         "settings apply."},
        {FileProblem::Failed, "Permission denied", 2,
         "Settings file \"/daten/Pelmora.ini\" is not read: read error: Permission denied. The default settings apply."},
        {FileProblem::Failed, "", 1,
         "Die Einstellungs-Datei \"/daten/Pelmora.ini\" wird nicht gelesen: kein Lesezugriff. Es gelten die "
         "Voreinstellungen."},
        {FileProblem::Link, "", 1,
         "Die Einstellungs-Datei \"/daten/Pelmora.ini\" wird nicht gelesen: ein Verweis (Link) auf dem Weg dorthin "
         "wird nicht verfolgt: /daten. Es gelten die Voreinstellungen.",
         "/daten"},
        {FileProblem::Link, "", 3,
         "Fisierul de setari \"/daten/Pelmora.ini\" nu este citit: o legatura (link) pe drum nu este urmata: /daten. "
         "Se folosesc setarile implicite.",
         "/daten"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workspace::settingsReadRefusedMessage(
                      {path, c.problem, QString::fromUtf8(c.systemReason), QString::fromUtf8(c.refusedLink)}, c.language)
                      .toStdString(),
                  c.text);
}

TEST(SettingsMessages, WriteErrorTextByLanguage)
{
    const QString path = QStringLiteral("/daten/Pelmora.ini");
    EXPECT_EQ(workspace::settingsWriteErrorMessage(path), QStringLiteral("Schreib-Fehler bei: /daten/Pelmora.ini"));
    EXPECT_EQ(workspace::settingsWriteErrorMessage(path, 2), QStringLiteral("Write error by: /daten/Pelmora.ini"));
    EXPECT_EQ(workspace::settingsWriteErrorMessage(path, 3), QStringLiteral("Eroare de scriere la:/daten/Pelmora.ini"));
    EXPECT_EQ(workspace::settingsWriteErrorMessage(path, 7), QStringLiteral("Schreib-Fehler bei: /daten/Pelmora.ini"));
    EXPECT_EQ(workspace::effectiveLanguage(7), 1);
    EXPECT_EQ(workspace::effectiveLanguage(0), 1);
    EXPECT_EQ(workspace::effectiveLanguage(3), 3);
}

TEST(SettingsDateText, FourDigitYearsInEveryLocale)
{
    const QLocale locales[] = {kGerman, kEnglishUs, QLocale(QLocale::Romanian, QLocale::Romania),
                               QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c()};
    for (const QLocale &locale : locales) {
        EXPECT_TRUE(workspace::dateFormat4(locale).contains(QStringLiteral("yyyy")))
            << locale.name().toStdString();
        EXPECT_FALSE(workspace::dateFormat4(locale).contains(QStringLiteral("yyyyy")));
        EXPECT_FALSE(workspace::timeFormatLong(locale).contains(u't'));
    }
    EXPECT_EQ(workspace::dateTimeText(dateValue(2024, 3, 5), kGerman), QStringLiteral("05.03.2024"));
    EXPECT_EQ(workspace::dateTimeText(dateValue(2024, 3, 5, QTime(7, 8, 9)), kGerman),
              QStringLiteral("05.03.2024 07:08:09"));
    EXPECT_EQ(workspace::dateTimeText(dateValue(2024, 3, 5), kEnglishUs), QStringLiteral("3/5/2024"));
    // A two-digit year is not guessed into some century.
    EXPECT_FALSE(workspace::parseDateTimeText(QStringLiteral("05.03.24"), kGerman));
}

// ---------------------------------------------------------------------------------------------
// Loading at start: data folder from the machine settings, then the file.

class SettingsLoad : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("daten"));
        wasSet = qEnvironmentVariableIsSet(platform::kMachineConfigVariable);
        saved = qgetenv(platform::kMachineConfigVariable);
        qputenv(platform::kMachineConfigVariable, dir.filePath("machine.conf").toUtf8());
    }
    void TearDown() override
    {
        if (wasSet)
            qputenv(platform::kMachineConfigVariable, saved);
        else
            qunsetenv(platform::kMachineConfigVariable);
    }
    void setDataValue(const QString &value)
    {
        writeBytes(dir.filePath("machine.conf"),
                   QStringLiteral("[Software\\Zelvo\\Pelmora]\nData=%1\n").arg(value).toUtf8());
    }
    QString dataFolder() const { return dir.filePath("daten"); }

    QTemporaryDir dir;
    bool wasSet = false;
    QByteArray saved;
};

TEST_F(SettingsLoad, ReadsTheFileInTheRegisteredDataFolder)
{
    setDataValue(dataFolder());
    writeBytes(dataFolder() + "/Pelmora.ini", "[Vorgaben]\r\nStellweg=200\r\n");

    const Settings settings = workspace::loadSettings(QStringLiteral("/opt/pelmora/bin"), kGerman);
    EXPECT_EQ(settings.ProgramPath, QStringLiteral("/opt/pelmora/bin/"));
    EXPECT_EQ(settings.DataPath, dataFolder() + u'/');
    EXPECT_EQ(settings.settingsFilePath(), dataFolder() + QStringLiteral("/Pelmora.ini"));
    EXPECT_EQ(settings.BaseDate, 34700.0);
    EXPECT_EQ(platform::dateOf(settings.BaseDate), QDate(1995, 1, 1));
    EXPECT_EQ(settings.IniOption.Stellweg, 200);
    EXPECT_EQ(settings.IniOption.MinDateTime, settings.BaseDate);
}

TEST_F(SettingsLoad, ValueEndingInASeparatorStillGetsOne)
{
    setDataValue(dataFolder() + u'/');
    writeBytes(dataFolder() + "/Pelmora.ini", "[Vorgaben]\r\nStellweg=200\r\n");
    const Settings settings = workspace::loadSettings(QStringLiteral("/opt/pelmora/bin"), kGerman);
    EXPECT_EQ(settings.DataPath, dataFolder() + QStringLiteral("//"));
    EXPECT_EQ(settings.IniOption.Stellweg, 200);
}

TEST_F(SettingsLoad, MissingRegistryValueMeansTheRootFolder)
{
    for (const QByteArray &machineFile : {QByteArray(), QByteArray("[Software\\Zelvo\\Pelmora]\nAnders=x\n")}) {
        if (!machineFile.isNull())
            writeBytes(dir.filePath("machine.conf"), machineFile);
        const Settings settings = workspace::loadSettings(QStringLiteral("/opt/pelmora/bin"), kGerman);
        EXPECT_EQ(settings.DataPath, QStringLiteral("/"));
        EXPECT_EQ(settings.settingsFilePath(), QStringLiteral("/Pelmora.ini"));
    }
}

TEST_F(SettingsLoad, CreatesNothingInTheDataFolder)
{
    setDataValue(dataFolder());
    const Settings settings = workspace::loadSettings(QStringLiteral("/opt/pelmora/bin"), kGerman);
    EXPECT_EQ(describe(settings), describe(defaults()));
    EXPECT_TRUE(QDir(dataFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
