// The question window on real widgets: geometry fitted to the question, focus and default
// button, answers by click, key and window close, texts by language.
#include "workspace/frame/question_layout.h"
#include "workspace/windows/question_window.h"

#include "modal_helper.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace workspace;

namespace {

// A question whose text is exactly `width` pixels wide in the window's font.
QString questionOfWidth(const QFontMetrics &fm, int width)
{
    const QString fillers[] = {QStringLiteral("i"), QStringLiteral("l"), QStringLiteral("."), QStringLiteral("x"),
                               QStringLiteral("m"), QStringLiteral("W")};
    for (const QString &big : fillers) {
        for (const QString &small : fillers) {
            for (int n = 0; n < 200; ++n) {
                QString text = big.repeated(n);
                while (fm.horizontalAdvance(text) < width)
                    text += small;
                if (fm.horizontalAdvance(text) == width)
                    return text;
                if (fm.horizontalAdvance(big.repeated(n)) > width)
                    break;
            }
        }
    }
    return {};
}

TEST(TfrmNachfrage, FitsItsWidthToTheQuestion)
{
    TfrmNachfrage w;
    const QFontMetrics fm = w.labNachfrage()->fontMetrics();
    struct Case {
        int labelWidth, windowWidth, labelLeft, nein, ja;
    } cases[] = {
        {100, 225, 62, 25, 125},
        {175, 225, 25, 25, 125},
        {176, 226, 25, 26, 126}, // wide: the label stays where the last question put it
        {250, 300, 25, 100, 200},
        {100, 225, 62, 25, 125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.labelWidth);
        const QString q = questionOfWidth(fm, c.labelWidth);
        ASSERT_FALSE(q.isEmpty());
        w.prepare(q);
        EXPECT_EQ(w.labNachfrage()->text(), q);
        EXPECT_EQ(w.labNachfrage()->width(), c.labelWidth);
        EXPECT_EQ(w.width(), c.windowWidth);
        EXPECT_EQ(w.labNachfrage()->x(), c.labelLeft);
        EXPECT_EQ(w.btnNein()->x(), c.nein);
        EXPECT_EQ(w.btnJa()->x(), c.ja);
        EXPECT_EQ(w.height(), 107);
        EXPECT_EQ(w.btnNein()->geometry(), QRect(c.nein, 67, 70, 30));
    }
}

TEST(TfrmNachfrage, AnswersByButtonKeyAndClose)
{
    struct Case {
        const char *name;
        std::function<void(TfrmNachfrage &)> act;
        bool answer;
    } cases[] = {
        {"Enter right away",
         [](TfrmNachfrage &w) {
             EXPECT_EQ(QApplication::focusWidget(), w.btnNein());
             EXPECT_TRUE(w.btnNein()->isDefault());
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         false},
        {"click on Ja", [](TfrmNachfrage &w) { QTest::mouseClick(w.btnJa(), Qt::LeftButton); }, true},
        {"click on Nein", [](TfrmNachfrage &w) { QTest::mouseClick(w.btnNein(), Qt::LeftButton); }, false},
        {"Space on Ja", [](TfrmNachfrage &w) {
             w.btnJa()->setFocus();
             QTest::keyClick(w.btnJa(), Qt::Key_Space);
         }, true},
        {"window closed", [](TfrmNachfrage &w) { w.close(); }, false},
        {"Escape", [](TfrmNachfrage &w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
    };
    TfrmNachfrage w;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        whenModalShown([&](QWidget *) { c.act(w); });
        EXPECT_EQ(w.Ask(QStringLiteral("Speicher des Loggers löschen?")), c.answer);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST(TfrmNachfrage, TextsByLanguage)
{
    TfrmNachfrage w;
    struct Case {
        int language;
        const char *caption, *ja, *nein;
    } cases[] = {{2, "Request", "Yes", "No"}, {3, "Intrebare", "Da", "Nu"}, {1, "Nachfrage", "Ja", "Nein"}};
    w.prepare(QStringLiteral("Frage?"));
    for (const Case &c : cases) {
        w.setLanguage(c.language);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w.btnJa()->text(), QString::fromUtf8(c.ja));
        EXPECT_EQ(w.btnNein()->text(), QString::fromUtf8(c.nein));
        // The question itself is the caller's: never translated.
        EXPECT_EQ(w.labNachfrage()->text(), QStringLiteral("Frage?"));
    }
}

} // namespace
