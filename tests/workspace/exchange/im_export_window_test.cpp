// The exchange window on the offscreen platform: layout, texts in three languages, button
// states, and imports and exports started by clicking its buttons.
#include "exchange_fixture.h"
#include "tests/support/message_log.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_files.h"
#include "workspace/windows/im_export_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace exchange_test;
using workspace::FileDialogRequest;
using workspace::TfrmImExport;

namespace {

class ImExportWindowTest : public ::testing::Test {
protected:
    Installation inst;
    QTemporaryDir out;
    QList<FileDialogRequest> requests;
    QString answer; // what the file dialog returns; empty = cancel

    std::unique_ptr<TfrmImExport> makeWindow(int language = 1)
    {
        auto w = std::make_unique<TfrmImExport>(inst.app);
        w->setHost(inst.host.get());
        w->setLanguage(language);
        w->setFileDialogs([this](QWidget *, const FileDialogRequest &r) {
            requests << r;
            return answer;
        });
        return w;
    }
    std::vector<QWidget *> components(TfrmImExport &w)
    {
        return {w.btnABSImport(), w.labRecords(), w.barTabelle(), w.btnABSExport(),
                w.btnXLSExport(), w.btnCSVExport(), w.btnClose()};
    }
};

TEST_F(ImExportWindowTest, LayoutIsAColumnOfEqualWidthInADialogWithoutCloseBox)
{
    auto w = makeWindow();
    w->show();
    EXPECT_EQ(w->size(), QSize(123, 258));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->isModal());
    int lastTop = -1;
    for (QWidget *c : components(*w)) {
        EXPECT_EQ(c->x(), 15) << c->objectName().toStdString();
        EXPECT_EQ(c->width(), 93) << c->objectName().toStdString();
        EXPECT_GT(c->y(), lastTop) << c->objectName().toStdString();
        EXPECT_LE(c->geometry().bottom(), 258);
        lastTop = c->geometry().bottom();
    }
    EXPECT_TRUE(w->labRecords()->font().bold());
    EXPECT_EQ(w->labRecords()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(w->labRecords()->isVisible());
    EXPECT_EQ(w->barTabelle()->value(), 0);
}

TEST_F(ImExportWindowTest, TextsFollowTheLanguage)
{
    struct Case {
        int language;
        const char *import, *exportText, *close, *importHint, *labHint, *helpFile;
    } cases[] = {
        {1, "Pelmora-Import", "Pelmora-Export", "Schließen", "Import Datenaustausch / Datensicherung", "gelesen : vorhanden",
         "Pelmora_deu.html"},
        {2, "Pelmora-import", "Pelmora-export", "Close", "Import data exchange/backup", "Read : existing", "Pelmora_eng.html"},
        {3, "Import Pelmora", "Export Pelmora", "Inchide", "Import schimb de date / salvare date", "citit : efectuat",
         "Pelmora_rom.html"},
        {9, "Pelmora-Import", "Pelmora-Export", "Schließen", "Import Datenaustausch / Datensicherung", "gelesen : vorhanden",
         "Pelmora_deu.html"},
    };
    inst.app.settings.IniOption.ToolTips = true;
    auto w = makeWindow();
    for (const Case &c : cases) {
        w->setLanguage(c.language);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Im-/Export"));
        EXPECT_EQ(w->btnABSImport()->text(), QString::fromUtf8(c.import)) << c.language;
        EXPECT_EQ(w->btnABSExport()->text(), QString::fromUtf8(c.exportText)) << c.language;
        EXPECT_EQ(w->btnClose()->text(), QString::fromUtf8(c.close)) << c.language;
        EXPECT_EQ(w->btnABSImport()->toolTip(), QString::fromUtf8(c.importHint)) << c.language;
        EXPECT_EQ(w->labRecords()->toolTip(), QString::fromUtf8(c.labHint)) << c.language;
        EXPECT_EQ(w->helpFile(), QString::fromUtf8(c.helpFile)) << c.language;
    }
    // Hints only while the setting asks for them; the window applies it each time it is shown.
    inst.app.settings.IniOption.ToolTips = false;
    w->show();
    EXPECT_TRUE(w->btnABSImport()->toolTip().isEmpty());
    EXPECT_TRUE(w->labRecords()->toolTip().isEmpty());
}

TEST_F(ImExportWindowTest, ExportButtonsNeedRowsInTheList)
{
    auto w = makeWindow();
    inst.host->open();
    struct Case {
        int records;
        bool enable;
        bool exports;
    } cases[] = {{0, true, false}, {0, false, false}, {3, true, true}, {3, false, false}};
    for (const Case &c : cases) {
        inst.db().exec(QStringLiteral("DELETE FROM Logger"), QVariantList{});
        insertRecords(inst.db(), 0, c.records);
        inst.host->open();
        w->EnableButtons(c.enable);
        EXPECT_EQ(w->btnABSImport()->isEnabled(), c.enable);
        EXPECT_EQ(w->btnClose()->isEnabled(), c.enable);
        for (QPushButton *b : {w->btnABSExport(), w->btnXLSExport(), w->btnCSVExport()})
            EXPECT_EQ(b->isEnabled(), c.exports) << b->objectName().toStdString() << " records " << c.records;
        if (!c.enable) {
            EXPECT_EQ(w->labRecords()->text(), workspace::kLabRecordsIdle);
        }
    }
}

TEST_F(ImExportWindowTest, ButtonsAskForAFileAndRunTheExchange)
{
    insertRecords(inst.db(), 0, 5);
    inst.host->open();
    auto w = makeWindow(3);
    w->show();

    // Cancelled dialogs change nothing.
    QTest::mouseClick(w->btnABSImport(), Qt::LeftButton);
    QTest::mouseClick(w->btnABSExport(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, QStringLiteral("Importul listei de date Pelmora"));
    EXPECT_TRUE(requests[1].save);
    EXPECT_EQ(requests[1].title, QStringLiteral("Exportul listei de date Pelmora"));
    for (const FileDialogRequest &r : requests) {
        EXPECT_EQ(r.filter, QStringLiteral("Lista de date Pelmora (*.abs)|*.abs"));
        EXPECT_EQ(r.defaultSuffix, QStringLiteral("abs"));
        EXPECT_EQ(r.proposedName, QStringLiteral("Pelmora-ImExp.abs"));
    }
    EXPECT_TRUE(inst.host->calls.isEmpty());
    EXPECT_FALSE(w->labRecords()->isVisible());

    // A name typed without extension gets ".abs".
    answer = out.filePath(QStringLiteral("sicherung"));
    QTest::mouseClick(w->btnABSExport(), Qt::LeftButton);
    const QString file = out.filePath(QStringLiteral("sicherung.abs"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(openFile(file)->scalar(QStringLiteral("SELECT count(*) FROM Logger")).toInt(), 5);

    // Importing it back: nothing new, the label tells "0 : 5"; the window stays open even when
    // asked to close while the records move.
    answer = file;
    int rejects = 0;
    auto shown = w->transfer().displayChanged;
    w->transfer().displayChanged = [&] {
        shown();
        if (w->busy() && rejects++ == 0) {
            QTest::keyClick(w.get(), Qt::Key_Escape);
            w->reject();
        }
    };
    QTest::mouseClick(w->btnABSImport(), Qt::LeftButton);
    EXPECT_GT(rejects, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->labRecords()->isVisible());
    EXPECT_EQ(w->labRecords()->text(), QStringLiteral("0 : 5"));
    EXPECT_EQ(w->barTabelle()->value(), 0);
    EXPECT_TRUE(w->btnClose()->isEnabled());
    EXPECT_TRUE(w->btnABSExport()->isEnabled());
    EXPECT_TRUE(inst.app.UpdatesEnabled);

    QTest::mouseClick(w->btnClose(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ImExportWindowTest, ABadFileIsReportedOnceAndTheWindowStaysUsable)
{
    MessageLog log;
    insertRecords(inst.db(), 0, 2);
    inst.host->open();
    auto w = makeWindow(1);
    w->show();
    answer = out.filePath(QStringLiteral("kaputt.abs"));
    writeBytes(answer, QByteArray(5000, 'z'));
    QTest::mouseClick(w->btnABSImport(), Qt::LeftButton);

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("warning\tIm-/Export\tDie Datei %1 kann nicht importiert werden").arg(answer)))
        << lines[0].toStdString();
    EXPECT_EQ(w->labRecords()->text(), workspace::kLabRecordsIdle);
    for (QPushButton *b : {w->btnABSImport(), w->btnABSExport(), w->btnClose()})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(inst.host->list.isOpen());
    EXPECT_EQ(inst.host->list.recordCount(), 2);
}

// Screenshots for a look at the layout in German and Romanian, written only when asked.
TEST_F(ImExportWindowTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("PELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "PELMORA_SCREENSHOT_DIR not set";
    insertRecords(inst.db(), 0, 3);
    inst.host->open();
    inst.app.settings.IniOption.ToolTips = true;
    for (int language : {1, 3}) {
        auto w = makeWindow(language);
        w->show();
        w->labRecords()->setText(QStringLiteral("1234 : 99999"));
        w->labRecords()->show();
        w->barTabelle()->setValue(40);
        EXPECT_TRUE(w->grab().save(screenshotPath(QStringLiteral("im_export_%1.png").arg(language))));
    }
}

} // namespace
