// Plain logic of the frame: question geometry, version text, help file names, the start-up
// report and the application's error box.
#include "workspace/frame/error_box.h"
#include "workspace/frame/help_files.h"
#include "workspace/frame/main_window_texts.h"
#include "workspace/frame/question_layout.h"
#include "workspace/frame/startup_report.h"
#include "workspace/frame/version_text.h"

#include "../../support/test_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

using namespace workspace;

namespace {

TEST(QuestionLayout, WidthAndPositionsFollowTheQuestion)
{
    struct Case {
        int labelWidth, labelLeftBefore;
        QuestionLayout expected;
    } cases[] = {
        {100, 23, {225, 62, 25, 125}},
        {175, 23, {225, 25, 25, 125}},
        {176, 23, {226, 23, 26, 126}},
        // A wide question keeps the position a short one left behind.
        {300, 62, {350, 62, 150, 250}},
        {101, 23, {225, 62, 25, 125}}, // 124 / 2: the fraction is dropped
        {0, 23, {225, 112, 25, 125}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.labelWidth);
        const QuestionLayout l = questionLayout(c.labelWidth, c.labelLeftBefore);
        EXPECT_EQ(l.windowWidth, c.expected.windowWidth);
        EXPECT_EQ(l.labelLeft, c.expected.labelLeft);
        EXPECT_EQ(l.neinLeft, c.expected.neinLeft);
        EXPECT_EQ(l.jaLeft, c.expected.jaLeft);
    }
}

TEST(VersionText, FourNumbers)
{
    struct Case {
        const char *version, *text;
    } cases[] = {
        {"1.0.0", "1.0.0.0"}, {"2.3.4.5", "2.3.4.5"}, {"7", "7.0.0.0"},
        {"", ""},             {"1.x.0", ""},          {"1.2.3.4.5", ""}, {"70000.1", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(versionText(QString::fromLatin1(c.version)), QString::fromLatin1(c.text)) << c.version;
}

TEST(HelpFiles, ByTheTranslatorsLanguage)
{
    EXPECT_EQ(helpFileForLanguage(1), QStringLiteral("Pelmora_deu.html"));
    EXPECT_EQ(helpFileForLanguage(2), QStringLiteral("Pelmora_eng.html"));
    EXPECT_EQ(helpFileForLanguage(3), QStringLiteral("Pelmora_rom.html"));
    EXPECT_EQ(helpFileForLanguage(0), QStringLiteral("Pelmora_eng.html"));
}

TEST(HelpFiles, EveryContextHasAnAnchorInEveryLanguage)
{
    const int contexts[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1020, 1021, 2000, 3000, 4000};
    for (const char *file : {"Pelmora_deu.html", "Pelmora_eng.html", "Pelmora_rom.html"}) {
        const QString html = QString::fromUtf8(readBytes(QStringLiteral(PELMORA_SOURCE_DIR "/apps/pelmora/help/") + QLatin1String(file)));
        ASSERT_FALSE(html.isEmpty()) << file;
        for (int c : contexts)
            EXPECT_TRUE(html.contains(QStringLiteral("id=\"ctx%1\"").arg(c))) << file << " " << c;
    }
    // Each button's context is one of them.
    for (const CommandButton &b : commandButtons())
        EXPECT_TRUE(std::find(std::begin(contexts), std::end(contexts), b.helpContext) != std::end(contexts)) << b.name;
}

class LoggedMessages : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString log;
    void SetUp() override
    {
        log = dir.filePath(QStringLiteral("messages.log"));
        qputenv("PELMORA_MESSAGE_LOG", log.toUtf8());
    }
    void TearDown() override { qunsetenv("PELMORA_MESSAGE_LOG"); }
    QString logged() const { return QString::fromUtf8(readBytes(log)); }
};

TEST_F(LoggedMessages, AnUncaughtErrorEndsTheActionWithOneBox)
{
    EXPECT_TRUE(deliverReportingErrors([] { return true; }, QStringLiteral("Pelmora-Daten"), [] { return 1; }));
    EXPECT_FALSE(QFile::exists(log));

    EXPECT_FALSE(deliverReportingErrors([]() -> bool { throw std::runtime_error("Datei /x/y.abs: gesperrt"); },
                                        QStringLiteral("Pelmora-Daten"), [] { return 1; }));
    EXPECT_EQ(logged(), QStringLiteral("critical\tPelmora-Daten\tDatei /x/y.abs: gesperrt\n"));

    QFile::remove(log);
    EXPECT_FALSE(deliverReportingErrors([]() -> bool { throw 42; }, QStringLiteral("Pelmora-Daten"), [] { return 2; }));
    EXPECT_EQ(logged(), QStringLiteral("critical\tPelmora-Daten\tUnknown error. The action was cancelled.\n"));
}

TEST(MainWindowTexts, MessagesOfTheStartupStates)
{
    platform::translation::Translator t;
    addMainWindowTexts(t);
    EXPECT_EQ(t.message(QStringLiteral("IDS_101"), 2), QStringLiteral("Database file \"Pelmora.abs\" not found! End program!"));
    EXPECT_EQ(t.message(QStringLiteral("IDS_99"), 1), QStringLiteral("Datenbank-Datei: Passwort ungültig! Programm wird beendet!"));
    EXPECT_EQ(t.message(QStringLiteral("IDS_100"), 2), QStringLiteral("Database file: Crypto method invalid! End program!"));
}

} // namespace
