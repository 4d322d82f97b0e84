// Help by file and context: lookup on the help path, the address opened, F1 on real widgets.
#include "platform/help/help.h"

#include "../../support/test_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace platform::help;

namespace {

// Each test gets a fresh temporary folder as its help path, a message log inside it, and a URL
// opener that records URLs instead of opening them.
class HelpTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Every URL passed to the opener, in order, so that a test can count and inspect the openings.
    QList<QUrl> opened;
    QString log;

    void SetUp() override
    {
        // With the help path on dir, lookup finds Pelmora_rom.html, which is written below, and
        // misses any other name such as Pelmora_deu.html.
        qputenv(kHelpPathVariable, dir.path().toUtf8());
        log = dir.filePath(QStringLiteral("messages.log"));
        // Reports go to this file; a test reads it back, and a missing file means nothing was
        // reported.
        qputenv("PELMORA_MESSAGE_LOG", log.toUtf8());
        setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        writeBytes(dir.filePath(QStringLiteral("Pelmora_rom.html")), "<html></html>");
    }
    void TearDown() override
    {
        qunsetenv(kHelpPathVariable);
        qunsetenv("PELMORA_MESSAGE_LOG");
        // The recording opener captures this fixture, so it is replaced before the fixture goes,
        // and no later call reaches a dead object.
        setUrlOpener([](const QUrl &) { return true; });
    }
};

// helpContextOf walks up the parents: button has its own 1010, while inner and panel have none, so
// inner gets the window's 1000 and then panel's 1002. A widget with no context on its chain gives
// 0.
TEST_F(HelpTest, ContextOfTheNearestParentThatHasOne)
{
    QWidget window;
    setHelpContext(&window, 1000);
    auto *panel = new QWidget(&window);
    auto *inner = new QWidget(panel);
    auto *button = new QPushButton(inner);
    setHelpContext(button, 1010);
    EXPECT_EQ(helpContextOf(button), 1010);
    EXPECT_EQ(helpContextOf(inner), 1000);
    setHelpContext(panel, 1002);
    EXPECT_EQ(helpContextOf(inner), 1002);
    QWidget lonely;
    EXPECT_EQ(helpContextOf(&lonely), 0);
}

TEST_F(HelpTest, OpensTheFileFoundOnTheHelpPathAtTheContextAnchor)
{
    EXPECT_TRUE(showHelp(nullptr, QStringLiteral("Pelmora-Daten"), QStringLiteral("Pelmora_rom.html"), 1000, 3));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    // Canonical paths are compared, because the temporary path may pass through links.
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).canonicalFilePath(),
              QFileInfo(dir.filePath(QStringLiteral("Pelmora_rom.html"))).canonicalFilePath());
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("ctx1000"));
    // A successful opening writes nothing to the log.
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(HelpTest, AMissingFileIsReportedByNameInTheLanguage)
{
    struct Case {
        int language;
        const char *text;
    } cases[] = {
        {1, "Hilfe-Datei \"Pelmora_deu.html\" nicht gefunden!"},
        {2, "Help file \"Pelmora_deu.html\" not found!"},
        {3, "Fisierul de ajutor \"Pelmora_deu.html\" nu s-a gasit!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // The log is removed for each case, so the read shows only this language's single line.
        QFile::remove(log);
        EXPECT_FALSE(showHelp(nullptr, QStringLiteral("Pelmora-Daten"), QStringLiteral("Pelmora_deu.html"), 1001, c.language));
        EXPECT_EQ(QString::fromUtf8(readBytes(log)),
                  QStringLiteral("warning\tPelmora-Daten\t") + QString::fromUtf8(c.text) + QLatin1Char('\n'));
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpTest, ARefusedOpeningIsReportedNotThrown)
{
    // When the opener refuses, showHelp returns false and logs the German text for language 1.
    setUrlOpener([](const QUrl &) { return false; });
    EXPECT_FALSE(showHelp(nullptr, QStringLiteral("T"), QStringLiteral("Pelmora_rom.html"), 3000, 1));
    EXPECT_TRUE(QString::fromUtf8(readBytes(log)).contains(QStringLiteral("konnte nicht geöffnet werden")));
}

TEST_F(HelpTest, F1OpensTheContextOfTheFocusedControl)
{
    QWidget window;
    setHelpContext(&window, 1000);
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Verbinden"), &window);
    setHelpContext(button, 1010);
    auto *edit = new QLineEdit(&window); // no context of its own: the window's counts
    layout->addWidget(button);
    layout->addWidget(edit);
    // The filter asks for the file name and the language at each key press.
    HelpKeyFilter filter([] { return QStringLiteral("Pelmora_rom.html"); }, [] { return 3; });
    qApp->installEventFilter(&filter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    struct Case {
        QWidget *focus;
        const char *fragment;
    } cases[] = {{button, "ctx1010"}, {edit, "ctx1000"}};
    for (const Case &c : cases) {
        opened.clear();
        c.focus->setFocus();
        // The test waits until focus has really moved, so each case checks the focused control's
        // context.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.focus; }));
        QTest::keyClick(c.focus, Qt::Key_F1);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].fragment(), QString::fromLatin1(c.fragment));
    }
    // Removed so that later tests' key presses no longer pass through this filter.
    qApp->removeEventFilter(&filter);
}

} // namespace
