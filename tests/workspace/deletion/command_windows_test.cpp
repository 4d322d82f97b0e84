// The deletion's progress window and the bulk-edit window, offscreen, over the record list on
// a real database.
#include "commands_fixture.h"

#include "../windows/modal_helper.h"
#include "tests/support/message_log.h"
#include "tests/support/screenshots.h"
#include "workspace/windows/delete_window.h"
#include "workspace/windows/edit_window.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace workspace;
using namespace commandstest;

namespace {

class WindowsTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        startWithSixRuns();
    }
};

// ---- deletion window ------------------------------------------------------------------------

TEST_F(WindowsTest, DeleteWindowRunsTheDeletionAndClosesItself)
{
    TfrmDelete w(app);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Datensätze werden gelöscht..."));
    w.setLanguage(3);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Setul de date se sterge..."));
    w.setLanguage(2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Records are being deleted..."));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    std::vector<int> shown;
    host->runInWindow = [&](int maximum, const DeleteWork &work) {
        w.run(maximum, [&](const DeleteProgress &bar) {
            EXPECT_TRUE(w.isVisible()); // the window is up before the work starts
            EXPECT_EQ(w.barProzess()->maximum(), maximum);
            work([&](int p) {
                bar(p);
                shown.push_back(w.barProzess()->value());
            });
        });
    };
    mark({"W1", "W2", "W3", "W4", "W5"});
    EXPECT_EQ(btnDeleteClick(*host), 5);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored(), QStringList{"W6"});
}

TEST_F(WindowsTest, ARefusedDeletionClosesTheWindowAndRaisesOnce)
{
    app.database.LoggerBase().exec(QStringLiteral(
        "CREATE TRIGGER keep_w2 BEFORE DELETE ON Logger WHEN old.Bezeichner = 'W2' "
        "BEGIN SELECT RAISE(ABORT, 'W2 is protected'); END"));
    TfrmDelete w(app);
    host->runInWindow = [&](int maximum, const DeleteWork &work) { w.run(maximum, work); };
    mark({"W1", "W2", "W3"});
    try {
        btnDeleteClick(*host);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("W2 is protected"))) << e.what();
    }
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(app.DeletingRecords);
    EXPECT_EQ(stored(), (QStringList{"W2", "W3", "W4", "W5", "W6"}));
    EXPECT_EQ(listed(), (QStringList{"W6", "W5", "W4", "W3", "W2"}));
    EXPECT_EQ(app.settings.IniOption.DeleteCount, 1);
}

TEST_F(WindowsTest, DeleteWindowIgnoresEscAndTheCloseRequest)
{
    TfrmDelete w(app);
    bool stillOpen = false;
    w.run(2, [&](const DeleteProgress &) {
        w.close();
        QTest::keyClick(&w, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillOpen = w.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(w.isVisible());
}

// ---- bulk-edit window -----------------------------------------------------------------------

class EditWindowTest : public WindowsTest {
protected:
    std::unique_ptr<TfrmEditieren> w;
    void SetUp() override
    {
        WindowsTest::SetUp();
        w = std::make_unique<TfrmEditieren>(app);
    }
    // Opens the window for the list; `action` runs once it is shown.
    bool openWith(std::function<void()> action)
    {
        whenModalShown([action](QWidget *) { action(); });
        return w->execFor(*list);
    }
};

TEST_F(EditWindowTest, ShowsItsControlsInGermanInEveryLanguage)
{
    app.settings.IniOption.ToolTips = true;
    w->setLanguage(3);
    bool ok = openWith([this] {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Pelmora-Editieren"));
        EXPECT_EQ(w->btnUebernahme()->text(), QStringLiteral("Übernehmen"));
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("labSensor"))->text(), QStringLiteral("Sensoren"));
        EXPECT_EQ(w->cmbSensor()->count(), 11);
        EXPECT_EQ(w->cmbSensor()->currentIndex(), -1);
        EXPECT_EQ(w->cmbStellweg()->currentIndex(), 0);
        EXPECT_EQ(w->cmbStellweg()->count(), 14);
        EXPECT_FALSE(w->btnUebernahme()->isEnabled());
        EXPECT_TRUE(w->btnAbbrechen()->isEnabled());
        EXPECT_EQ(w->cmbSensor()->geometry(), QRect(112, 50, 75, 21));
        EXPECT_EQ(w->btnAbbrechen()->geometry(), QRect(281, 252, 90, 30));
        EXPECT_EQ(QApplication::focusWidget(), w->edtKommentar());
        EXPECT_TRUE(w->hintsShown());
        EXPECT_EQ(w->helpFile().left(11), QStringLiteral("Pelmora_rom"));
        w->cmbSensor()->setCurrentIndex(5); // E, a pressure sensor
        w->edtKommentar()->setText(QStringLiteral("Weiche geprüft"));
        EXPECT_TRUE(w->grab().save(screenshotPath(QStringLiteral("edit_window_ro.png"))));
        // Enter with the focus in the comment answers "Abbrechen".
        QTest::keyClick(w->edtKommentar(), Qt::Key_Return);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(stored(QStringLiteral("W1"), fld::Kommentar).toString(), QStringLiteral("alt"));
}

TEST_F(EditWindowTest, DropDownListsOpenSixLines)
{
    openWith([this] {
        for (QComboBox *c : {w->cmbSensor(), w->cmbMessart(), w->cmbStellweg()}) {
            SCOPED_TRACE(c->objectName().toStdString());
            ASSERT_GT(c->count(), 6);
            c->showPopup();
            QAbstractItemView *view = c->view();
            ASSERT_TRUE(view->isVisible());
            int shown = 0;
            for (int i = 0; i < c->count(); ++i)
                if (view->viewport()->rect().contains(view->visualRect(c->model()->index(i, 0))))
                    ++shown;
            EXPECT_EQ(shown, 6);
            EXPECT_TRUE(view->window()->grab().save(screenshotPath(c->objectName() + QStringLiteral("_open.png"))));
            c->hidePopup();
        }
        QTest::keyClick(w.get(), Qt::Key_Escape);
    });
}

TEST_F(EditWindowTest, ControlsFollowTheRules)
{
    openWith([this] {
        w->cmbSensor()->setCurrentIndex(w->cmbSensor()->findText(QStringLiteral("E")));
        EXPECT_FALSE(w->cmbMessart()->isEnabled());
        EXPECT_FALSE(w->cmbStellweg()->isEnabled());
        EXPECT_TRUE(w->btnUebernahme()->isEnabled());
        w->cmbSensor()->setCurrentIndex(0);
        EXPECT_TRUE(w->cmbMessart()->isEnabled());
        EXPECT_EQ(w->cmbMessart()->currentIndex(), 0);
        EXPECT_FALSE(w->btnUebernahme()->isEnabled());
        w->chkKommentar()->click();
        EXPECT_FALSE(w->edtKommentar()->isEnabled());
        EXPECT_TRUE(w->btnUebernahme()->isEnabled());
        w->chkKommentar()->click();
        QTest::keyClicks(w->edtKommentar(), QStringLiteral("x"));
        EXPECT_FALSE(w->chkKommentar()->isEnabled());
        QTest::keyClick(w.get(), Qt::Key_Escape);
    });
    EXPECT_FALSE(w->isVisible());
}

TEST_F(EditWindowTest, ApplyChangesTheMarkedRecordsAndClosesWithOk)
{
    mark({"W2", "W5"});
    QStringList curves;
    bool ok = openWith([this] {
        QTest::keyClicks(w->edtKommentar(), QStringLiteral("  neu  "));
        w->btnUebernahme()->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(w->edtKommentar()->text(), QStringLiteral("neu"));
    EXPECT_EQ(stored(QStringLiteral("W2"), fld::Kommentar).toString(), QStringLiteral("neu"));
    EXPECT_EQ(stored(QStringLiteral("W5"), fld::Kommentar).toString(), QStringLiteral("neu"));
    EXPECT_EQ(stored(QStringLiteral("W3"), fld::Kommentar).toString(), QStringLiteral("alt"));
    EXPECT_EQ(w->barProgress()->value(), 1);
    EXPECT_EQ(w->barProgress()->maximum(), 1);
    EXPECT_TRUE(app.UpdatesEnabled);
}

TEST_F(EditWindowTest, OneRecordShowsNoBusyBar)
{
    mark({"W3"});
    bool ok = openWith([this] {
        w->cmbStellweg()->setCurrentIndex(w->cmbStellweg()->findText(QStringLiteral("220")));
        w->btnUebernahme()->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(w->form().c.barMaximum, 0);
    EXPECT_GT(w->barProgress()->maximum(), w->barProgress()->minimum()); // no busy indicator
    EXPECT_EQ(stored(QStringLiteral("W3"), fld::Stellweg).toDouble(), 220.0);
}

TEST_F(EditWindowTest, ARefusedRecordClosesTheWindowWithOneMessage)
{
    MessageLog log;
    app.database.LoggerBase().exec(QStringLiteral(
        "CREATE TRIGGER keep_w4 BEFORE UPDATE ON Logger WHEN old.Bezeichner = 'W4' "
        "BEGIN SELECT RAISE(ABORT, 'W4 is protected'); END"));
    mark({"W5", "W4", "W3"});
    bool ok = openWith([this] {
        QTest::keyClicks(w->edtKommentar(), QStringLiteral("neu"));
        w->btnUebernahme()->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(w->isVisible());
    const QStringList messages = log.lines();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("W4 is protected")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("W4")));
    EXPECT_EQ(stored(QStringLiteral("W5"), fld::Kommentar).toString(), QStringLiteral("neu"));
    EXPECT_EQ(stored(QStringLiteral("W3"), fld::Kommentar).toString(), QStringLiteral("alt"));
    EXPECT_TRUE(app.UpdatesEnabled);
    EXPECT_TRUE(w->btnAbbrechen()->isEnabled() || !w->isVisible());
}

TEST_F(EditWindowTest, EditierenClickRedrawsTheCurrentRecordAfterOk)
{
    mark({"W1"});
    int repaints = 0, mainRepaints = 0, focus = 0;
    whenModalShown([this](QWidget *) {
        w->cmbSensor()->setCurrentIndex(w->cmbSensor()->findText(QStringLiteral("B")));
        w->btnUebernahme()->click();
    });
    TfrmEditieren::btnEditierenClick(*w, *list, chart.get(), [&] { ++repaints; }, [&] { ++mainRepaints; },
                                     [&] { ++focus; });
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(mainRepaints, 1);
    EXPECT_EQ(focus, 1);
    EXPECT_TRUE(chart->hasRecord());
    EXPECT_EQ(stored(QStringLiteral("W1"), fld::Sensor).toString(), QStringLiteral("B"));
}

} // namespace
