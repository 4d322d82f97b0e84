// The file dialogs of both programs list a folder without opening a file in it: a pipe there,
// and names another real user keeps turning between a regular file and a pipe, neither hang a
// dialog nor are looked into. Each dialog runs, as a user reaches it, in a process of its own
// (file_dialog_scenario) that the test ends when it does not close in time.
#include "platform/dialogs/file_dialog.h"
#include "platform/translation/dialog_translator.h"
#include "tests/support/other_user.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <utility>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Listing = std::map<QString, QString>; // name shown, its type text

// What a scenario process said, and whether it closed its dialog in time.
struct DialogRun {
    bool finished = false;
    int exitCode = -1;
    Listing listed;
    QString output;
};

// Generous for a loaded machine; a dialog that hangs waits on a pipe for ever.
constexpr int kDialogDeadlineMs = 60000;

DialogRun runDialog(const QString &dialog, const QString &folder, int listings, int language,
                    const QString &picture = {})
{
    static QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The toolkit keeps the last folder of its file dialogs in the user's settings; these runs
    // keep theirs apart.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PELMORA_MESSAGE_LOG"), home.filePath(QStringLiteral("messages.log")));
    env.insert(QStringLiteral("ODBCINI"), home.filePath(QStringLiteral("odbc.ini")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{dialog, folder, QString::number(listings), QString::number(language)};
    if (!picture.isEmpty())
        args << picture;
    process.start(QStringLiteral(PELMORA_BINARY_DIR "/tests/platform/dialogs/file_dialog_scenario"), args);
    DialogRun run;
    if (!process.waitForStarted(30000))
        return run;
    run.finished = process.waitForFinished(kDialogDeadlineMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(30000);
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    for (const QString &line : run.output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("listed ")))
            continue;
        const QString entry = line.mid(7);
        run.listed[entry.section(QLatin1Char('\t'), 0, 0)] = entry.section(QLatin1Char('\t'), 1);
    }
    return run;
}

// The names of files in a folder that anybody opened while it lives (inotify reports every
// open of an entry; opening the folder itself, to list it, is no file's).
class OpenWatch {
public:
    explicit OpenWatch(const QString &folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ONLYDIR), 0);
    }
    ~OpenWatch() { ::close(m_fd); }
    QStringList openedFiles() const
    {
        QStringList names;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    names << QFile::decodeName(event->name);
            }
        }
        return names;
    }

private:
    int m_fd;
};

void makeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// A folder as users keep them: files of the programs' types, one of another type, one without
// a suffix, a subfolder, a link of the user's to one of the files, and pipes named like files
// of each type.
void fillFolder(const QString &folder)
{
    const QDir dir(folder);
    for (const char *name : {"a.abs", "b.csv", "c.xlsx", "e.xyz", "noext"})
        writeBytes(dir.filePath(QString::fromLatin1(name)), "Wü1;45000;1,5\r\n");
    ASSERT_TRUE(dir.mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(QStringLiteral("b.csv"), dir.filePath(QStringLiteral("link.csv"))));
    for (const char *name : {"pipe.abs", "pipe.csv", "pipe"})
        makeFifo(dir.filePath(QString::fromLatin1(name)));
}

struct DialogCase {
    const char *dialog;
    int language;
    Listing listed; // what the dialog shows of fillFolder's folder
};

std::ostream &operator<<(std::ostream &out, const DialogCase &c)
{
    return out << c.dialog << '/' << c.language;
}

Listing listing(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Listing l;
    for (const auto &[name, type] : entries)
        l[QString::fromUtf8(name)] = QString::fromUtf8(type);
    return l;
}

// Every file dialog of both programs: the exchange import and export and the CSV export of the
// evaluation program (the Excel export's dialog is the export's), "Sammeln" and the target of
// "Übernahme" in the import tool, one the toolkit makes by itself (as the print dialog's button
// for its output file does), and the print dialog's completion of its output file's name as the
// folder is typed into it. No pipe is shown: the dialogs list folders and files only.
const DialogCase kDialogs[] = {
    {"import", 1, listing({{"a.abs", "ABS-Datei"}, {"sub", "Ordner"}})},
    {"export", 2, listing({{"a.abs", "ABS File"}, {"sub", "Folder"}})},
    {"csv", 3, listing({{"b.csv", "Fisier CSV"}, {"link.csv", "Scurtatura"}, {"sub", "Dosar"}})},
    {"sammeln", 1, listing({{"b.csv", "CSV-Datei"}, {"link.csv", "Verknüpfung"}, {"sub", "Ordner"}})},
    {"uebernahme", 1, listing({{"a.abs", "ABS-Datei"}, {"sub", "Ordner"}})},
    {"toolkit", 1,
     listing({{"a.abs", "ABS-Datei"}, {"b.csv", "CSV-Datei"}, {"c.xlsx", "XLSX-Datei"}, {"e.xyz", "XYZ-Datei"},
              {"link.csv", "Verknüpfung"}, {"noext", "Datei"}, {"sub", "Ordner"}})},
    {"print", 3,
     listing({{"a.abs", "Fisier ABS"}, {"b.csv", "Fisier CSV"}, {"c.xlsx", "Fisier XLSX"}, {"e.xyz", "Fisier XYZ"},
              {"link.csv", "Scurtatura"}, {"noext", "Fisier"}, {"sub", "Dosar"}})},
};

class FileDialogListing : public ::testing::TestWithParam<DialogCase> {};

// The dialog lists the folder, shows files and folders with their type from the name, opens
// none of the files (the pipes would hang it, the others are nobody's business) and closes.
TEST_P(FileDialogListing, ShowsFilesAndFoldersWithoutOpeningAny)
{
    const DialogCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fillFolder(dir.path());
    const OpenWatch opens(dir.path());
    const DialogRun run = runDialog(QString::fromLatin1(c.dialog), dir.path(), 1, c.language);
    ASSERT_TRUE(run.finished) << "the dialog did not close within " << kDialogDeadlineMs / 1000 << " s:\n"
                              << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("closed\n"))) << run.output.toStdString();
    EXPECT_EQ(run.listed, c.listed) << run.output.toStdString();
    EXPECT_EQ(opens.openedFiles(), QStringList()) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, FileDialogListing, ::testing::ValuesIn(kDialogs),
                         [](const auto &info) { return std::string(info.param.dialog); });

class FileDialogRace : public ::testing::TestWithParam<DialogCase> {};

// Another real user keeps turning names in a folder both can write between a regular file and
// a pipe while the dialog lists the folder again and again (each turn changes the folder, and
// the dialog lists it anew): the dialog shows the steady entries and closes. A dialog that
// looked into a file it listed would find a pipe there sooner or later and wait on it for good.
TEST_P(FileDialogRace, NamesTurningIntoPipesDoNotHangTheDialog)
{
    SKIP_WITHOUT_OTHER_USER();
    const DialogCase &c = GetParam();
    SharedScene scene;
    const QString folder = scene.shared();
    for (const char *name : {"a.abs", "b.csv", "c.xlsx", "e.xyz", "noext"})
        writeBytes(scene.sharedPath(QString::fromLatin1(name)), "Wü1;45000;1,5\r\n");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    QStringList turning;
    for (const char *suffix : {".abs", ".csv", "", ".xyz", ".dat", ".xlsx"})
        for (int i = 0; i < 2; ++i)
            turning << QStringLiteral("turn%1%2").arg(i).arg(QString::fromLatin1(suffix));
    OtherUser other;
    ASSERT_TRUE(other.flip(folder, turning));
    // A dialog that looks into the files it lists meets a pipe within a few dozen listings here;
    // 300 take about two seconds.
    const DialogRun run = runDialog(QString::fromLatin1(c.dialog), folder, 300, c.language);
    const long turned = other.unflip();
    ASSERT_TRUE(run.finished) << "the dialog hung on a name turned into a pipe (" << turned << " turns):\n"
                              << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_GT(turned, 0);
    for (const auto &[name, type] : c.listed) {
        if (name == QLatin1String("link.csv"))
            continue; // not made here
        EXPECT_EQ(run.listed.count(name), 1u) << name.toStdString() << "\n" << run.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, FileDialogRace, ::testing::ValuesIn(kDialogs),
                         [](const auto &info) { return std::string(info.param.dialog); });

// The provider's answers for what stands at a name, read without following a link and without
// opening anything: a pipe reads as "unknown", never as a file to look into.
TEST(ListingIconProvider, TellsTheTypeFromTheNameAndWhatStandsThere)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    writeBytes(d.filePath(QStringLiteral("Daten.CSV")), "x");
    writeBytes(d.filePath(QStringLiteral("ohne")), "x");
    ASSERT_TRUE(d.mkdir(QStringLiteral("Ordner.csv")));
    makeFifo(d.filePath(QStringLiteral("pipe.csv")));
    ASSERT_TRUE(QFile::link(QStringLiteral("Ordner.csv"), d.filePath(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("pipe.csv"), d.filePath(QStringLiteral("zur-pipe.csv"))));
    platform::translation::DialogTranslator texts;
    texts.setLanguage(1);
    QCoreApplication::installTranslator(&texts);
    using platform::dialogs::ListedKind;
    const struct {
        const char *name;
        ListedKind kind;
        const char *type;
        bool icon;
    } cases[] = {
        {"Daten.CSV", ListedKind::File, "CSV-Datei", true},  {"ohne", ListedKind::File, "Datei", true},
        {"Ordner.csv", ListedKind::Folder, "Ordner", true},  {"pipe.csv", ListedKind::Other, "Unbekannt", false},
        {"link", ListedKind::Link, "Verknüpfung", true},     {"zur-pipe.csv", ListedKind::Link, "Verknüpfung", true},
        {"fehlt.csv", ListedKind::Missing, "Unbekannt", false},
    };
    platform::dialogs::ListingIconProvider &provider = platform::dialogs::listingIconProvider();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QFileInfo info(d.filePath(QString::fromLatin1(c.name)));
        EXPECT_EQ(platform::dialogs::listedKind(info), c.kind);
        EXPECT_EQ(provider.type(info), QString::fromUtf8(c.type));
        EXPECT_EQ(!provider.icon(info).isNull(), c.icon);
    }
    EXPECT_EQ(provider.type(QFileInfo(QDir::rootPath())), QStringLiteral("Laufwerk"));
    QCoreApplication::removeTranslator(&texts);
}

} // namespace
