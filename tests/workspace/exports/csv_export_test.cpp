// The CSV export compared byte for byte with committed reference files, in a German and an
// English locale; quoting; the file replaced only when complete.
#include "export_fixture.h"
#include "tests/support/test_files.h"
#include "workspace/exports/csv_export.h"
#include "platform/codec/windows1252.h"
#include "workspace/exports/export_file.h"
#include "workspace/exports/xls_export.h"
#include "tests/support/other_user.h"

#include <QDir>

using namespace exporttest;
using workspace::ExportCsvFile;

namespace {

QString reference(const char *name)
{
    return QStringLiteral(PELMORA_SOURCE_DIR "/tests/workspace/exports/data/") + QLatin1String(name);
}

// Shows the first differing line of two CSV files.
std::string firstDifference(const QByteArray &got, const QByteArray &want)
{
    const QList<QByteArray> a = got.split('\n'), b = want.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray x = a.value(i), y = b.value(i);
        if (x != y)
            return "line " + std::to_string(i + 1) + "\n got: " + x.toHex(' ').toStdString() + "\nwant: "
                + y.toHex(' ').toStdString();
    }
    return {};
}

struct LocaleCase {
    const char *name;
    QLocale locale;
    const char *file;
};

class CsvReferenceTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(CsvReferenceTest, MatchesTheReferenceFileByteForByte)
{
    ExportDb db;
    db.addReferenceRuns();
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.csv"));
    int maximum = -1, steps = 0, finished = 0;
    workspace::ExportProgress progress;
    progress.start = [&](int m) { maximum = m; };
    progress.step = [&] { ++steps; };
    progress.finish = [&] { ++finished; };
    ExportCsvFile(db.open(), path, 12, db.context(GetParam().locale), progress);

    const QByteArray got = readBytes(path);
    const QByteArray want = readBytes(reference(GetParam().file));
    ASSERT_FALSE(want.isEmpty());
    EXPECT_EQ(got, want) << firstDifference(got, want);
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(finished, 1);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("Pelmora.csv*")}, QDir::Files),
              QStringList{QStringLiteral("Pelmora.csv")});
}

INSTANTIATE_TEST_SUITE_P(Locales, CsvReferenceTest,
                         ::testing::Values(LocaleCase{"German", german(), "list_de.csv"},
                                           LocaleCase{"English", english(), "list_en.csv"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyWouldBreakTheLine)
{
    struct Case {
        const char *text;
        const char *written;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"'single'", "'single'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workspace::csvField(QString::fromUtf8(c.text)), QString::fromUtf8(c.written)) << c.text;
}

TEST(CsvExport, AnEmptyListGivesTheHeaderOnly)
{
    ExportDb db;
    const QString path = db.dir.filePath(QStringLiteral("leer.csv"));
    ExportCsvFile(db.open(), path, 12, db.context(german()));
    EXPECT_EQ(readBytes(path), QByteArray("Bezeichner;DatumZeit;Maxwert;Mittelwert;Restwert;Messart;Sensor;Stellweg;"
                                          "Stellzeit;LoggerID;Temperatur;Kommentar;Messwerte;\r\n"));
}

TEST(CsvExport, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    ExportDb db;
    db.addReferenceRuns();
    for (int i = 0; i < 50; ++i)
        db.add({{fld::Bezeichner, QStringLiteral("R%1").arg(i)}, {fld::DatumZeit, at(2024, 1, 1) + i},
                {fld::Messwerte, floats(std::vector<float>(3000, 1.5f))}});
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.csv"));
    writeBytes(path, QByteArray("old contents\r\n"));
    struct Limit {
        Limit() { workspace::ReplacingFile::setWriteLimitForTesting(300 * 1024); }
        ~Limit() { workspace::ReplacingFile::setWriteLimitForTesting(-1); }
    } limit;
    int steps = 0;
    workspace::ExportProgress progress;
    progress.step = [&] { ++steps; };
    EXPECT_THROW(ExportCsvFile(db.open(), path, 12, db.context(german()), progress), workspace::ExportWriteError);
    EXPECT_GT(steps, 0); // failed in the middle, not before the first row
    EXPECT_EQ(readBytes(path), QByteArray("old contents\r\n"));
    EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("Pelmora.csv*")}, QDir::Files),
              QStringList{QStringLiteral("Pelmora.csv")});
}

// The reference runs and one whose comment the other user's tests look for.
void addRunsForTheOtherUsersTests(ExportDb &db)
{
    db.addReferenceRuns();
    db.add({{fld::Bezeichner, QStringLiteral("R")}, {fld::DatumZeit, at(2024, 1, 1)},
            {fld::Kommentar, QStringLiteral("from the other user")}});
}

// The two exports that write a file of their own, for the tests that treat them alike.
using FileWriter = void (*)(platform::db::DataSet &, const QString &, int, const workspace::DisplayContext &,
                            const workspace::ExportProgress &);
const struct {
    const char *name;
    FileWriter write;
    int lastIndex;
} kFileWriters[] = {{"csv", &ExportCsvFile, 12}, {"xls", &workspace::ExportXlsFile, 12}};

// Another user put a link at the name the export is written to, pointing at a file of ours or at
// a new name in a folder of ours: the link is replaced by the export, nothing behind it is
// written or created.
TEST(CsvAndXlsExport, ALinkAnotherUserPutAtTheNameIsReplacedNotWrittenThrough)
{
    SKIP_WITHOUT_OTHER_USER();
    for (const auto &writer : kFileWriters) {
        for (const bool toMissing : {false, true}) {
            SCOPED_TRACE(std::string(writer.name) + (toMissing ? " link to a missing name" : " link to a file"));
            ExportDb db;
            addRunsForTheOtherUsersTests(db);
            SharedScene scene;
            OtherUser other;
            const QString target = scene.sharedPath(QStringLiteral("list.") + QLatin1String(writer.name));
            ASSERT_TRUE(other.link(toMissing ? scene.victimMissing() : scene.victimFile(), target));
            writer.write(db.open(), target, writer.lastIndex, db.context(german()), {});
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_GT(QFileInfo(target).size(), 0);
            EXPECT_TRUE(scene.untouched());
            EXPECT_EQ(QDir(scene.shared()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QFileInfo(target).fileName()});
        }
    }
}

// The folder the export is written to lies in a folder open to all; another user renames it
// aside and puts a link to a folder of root's alone in its place, before the dialog opens or
// the moment the dialog first looks into it. The export is refused; nothing is made or
// replaced in root's folder (before, a new file landed there with texts the other user chose,
// and an existing one was replaced).
TEST(CsvAndXlsExport, AFolderAnotherUserSwappedForALinkIsNotWrittenThrough)
{
    SKIP_WITHOUT_OTHER_USER();
    for (const auto &writer : kFileWriters) {
        for (const bool whenLookedInto : {false, true}) {
            for (const char *name : {"a.txt", "new"}) {
                SCOPED_TRACE(std::string(writer.name) + (whenLookedInto ? " swapped when looked into" : " swapped before")
                             + " " + name);
                ExportDb db;
                addRunsForTheOtherUsersTests(db);
                SharedScene scene;
                OtherUser other;
                const QString work = scene.sharedPath(QStringLiteral("work"));
                ASSERT_TRUE(QDir().mkdir(work));
                if (whenLookedInto) {
                    ASSERT_TRUE(other.swapWhenOpened(work, scene.victimFolder()));
                    QDir(work).entryList();
                    ASSERT_EQ(other.stop(), 1);
                } else {
                    ASSERT_TRUE(other.swap(work, scene.victimFolder()));
                }
                const QString target = work + QLatin1Char('/') + QLatin1String(name);
                try {
                    writer.write(db.open(), target, writer.lastIndex, db.context(german()), {});
                    ADD_FAILURE() << "written through the link";
                } catch (const workspace::ExportWriteError &e) {
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(work)) << e.what();
                }
                EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();
            }
        }
    }
}

TEST(CsvExport, AMissingFolderIsReportedAndCreatesNothing)
{
    ExportDb db;
    db.addReferenceRuns();
    const QString path = db.dir.filePath(QStringLiteral("fehlt/Pelmora.csv"));
    EXPECT_THROW(ExportCsvFile(db.open(), path, 12, db.context(german())), workspace::ExportWriteError);
    EXPECT_FALSE(QFileInfo::exists(db.dir.filePath(QStringLiteral("fehlt"))));
}

} // namespace

namespace {

// The direct copy of Latin-1 texts gives the codec's bytes for every kind of character.
TEST(CsvExport, EightBitTextsMatchTheCodec)
{
    const char16_t *texts[] = {u"", u"plain", u"21,5 °C", u"Wü3 ßÄÖÜ", u"ÿ\u00A0\u00AD", u"€ 5", u"\u0080\u0081\u009D",
                               u"Ω Test", u"Zeile\r\n", u"„Zitat“ – ok", u"\U0001F600"};
    for (const char16_t *t : texts) {
        const QString text = QString::fromUtf16(t);
        EXPECT_EQ(workspace::to8Bit(text), platform::toWindows1252(text)) << text.toStdString();
    }
}

} // namespace
