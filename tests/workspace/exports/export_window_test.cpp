// The CSV and Excel export buttons of the exchange window on the offscreen platform: the file
// dialogs by language and spreadsheet version, the list detached and the chart held during an
// export, the files written, and a window that stays usable after a failure.
#include "tests/support/screenshots.h"
#include "tests/support/test_files.h"
#include "tests/workspace/exchange/exchange_fixture.h"
#include "platform/excel/excel_export.h"
#include "platform/translation/dialog_translator.h"
#include "workspace/exports/export_file.h"
#include "workspace/exports/export_texts.h"
#include "workspace/windows/im_export_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace exchange_test;
using workspace::FileDialogRequest;
using workspace::TfrmImExport;

namespace {

// Runs `action` once on the first modal window of type T that is shown (polled on the event
// loop of whatever window is modal then).
template <typename T>
void whenShown(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start();
}

QPushButton *dialogButton(QFileDialog *d, QDialogButtonBox::ButtonRole role)
{
    auto *box = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == role)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

QString shotFolder()
{
    return screenshotFolder();
}

// The toolkit's dialog texts in a language while it lives.
class DialogLanguage {
public:
    explicit DialogLanguage(int language)
    {
        m_texts.setLanguage(language);
        QCoreApplication::installTranslator(&m_texts);
    }
    ~DialogLanguage() { QCoreApplication::removeTranslator(&m_texts); }

private:
    platform::translation::DialogTranslator m_texts;
};

// The program's file dialog, as a user sees it: its labels and buttons, and the question before
// an existing file is replaced, in the interface language; "No" goes back to the dialog.
TEST(FileDialog, SpeaksTheInterfaceLanguageAndAsksBeforeReplacing)
{
    struct Case {
        int language;
        const char *lookIn, *fileName, *fileType, *save, *cancel, *size, *question, *yes, *no;
    } cases[] = {
        {1, "Suchen in:", "Datei&name:", "Dateityp:", "&Speichern", "Abbrechen", "Größe",
         "Pelmora.csv ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?", "&Ja", "&Nein"},
        {2, "Look in:", "File &name:", "Files of type:", "&Save", "Cancel", "Size",
         "Pelmora.csv already exists.\nDo you want to replace it?", "Yes", "No"},
        {3, "Cauta in:", "&Nume fisier:", "Tip fisier:", "&Salveaza", "Anulare", "Marime",
         "Pelmora.csv exista deja.\nDoriti sa inlocuiti fisierul?", "&Da", "&Nu"},
    };
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("Pelmora.csv"));
    writeBytes(existing, QByteArray("alt"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        const DialogLanguage language(c.language);
        workspace::FileDialogRequest r;
        r.save = true;
        r.title = workspace::exportText(workspace::ExportText::IDS_17, c.language);
        r.filter = workspace::exportText(workspace::ExportText::IDS_16, c.language);
        r.defaultSuffix = QStringLiteral("csv");
        r.proposedName = existing;
        QStringList questions;
        bool openAfterNo = false;
        whenShown<QFileDialog>([&](QFileDialog *d) {
            EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QString::fromUtf8(c.lookIn));
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), QString::fromUtf8(c.fileName));
            EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(), QString::fromUtf8(c.fileType));
            QPushButton *accept = dialogButton(d, QDialogButtonBox::AcceptRole);
            ASSERT_NE(accept, nullptr);
            EXPECT_EQ(accept->text(), QString::fromUtf8(c.save));
            EXPECT_EQ(dialogButton(d, QDialogButtonBox::RejectRole)->text(), QString::fromUtf8(c.cancel));
            auto *model = d->findChild<QFileSystemModel *>();
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(c.size));
            d->grab().save(shotFolder() + QStringLiteral("/file_dialog_%1.png").arg(c.language));
            const auto answer = [&](QMessageBox::StandardButton button) {
                return [&, button](QMessageBox *m) {
                    questions << m->text();
                    EXPECT_EQ(m->button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
                    EXPECT_EQ(m->button(QMessageBox::No)->text(), QString::fromUtf8(c.no));
                    if (button == QMessageBox::No)
                        m->grab().save(shotFolder() + QStringLiteral("/overwrite_question_%1.png").arg(c.language));
                    m->button(button)->click();
                };
            };
            whenShown<QMessageBox>(answer(QMessageBox::No));
            accept->click();
            openAfterNo = d->isVisible();
            whenShown<QMessageBox>(answer(QMessageBox::Yes));
            accept->click();
        });
        const workspace::FileDialogAnswer chosen = workspace::showFileDialog(nullptr, r);
        EXPECT_EQ(chosen.path, existing);
        EXPECT_EQ(chosen.filterIndex, 0);
        EXPECT_TRUE(openAfterNo);
        EXPECT_EQ(questions, QStringList(2, QString::fromUtf8(c.question)));
    }
}

// A spreadsheet layer that cannot be reached: the program uses its own worksheet writer.
class UnreachableExcel : public platform::excel::ExcelExport {
public:
    void connect() override { throw platform::excel::ExcelError(QStringLiteral("no spreadsheet program")); }
    int version() const override { return 0; }
    void exportTable(platform::excel::Table) override { ADD_FAILURE() << "exportTable without connection"; }
    void saveAs(const QString &, int) override { ADD_FAILURE() << "saveAs without connection"; }
    void disconnect() override { ++disconnects; }
    int disconnects = 0;
};

// The real layer, counting how it is connected and closed.
class CountingExcel : public platform::excel::XlsxExcelExport {
public:
    void connect() override
    {
        ++connects;
        XlsxExcelExport::connect();
    }
    void disconnect() override
    {
        ++disconnects;
        XlsxExcelExport::disconnect();
    }
    int connects = 0;
    int disconnects = 0;
};

// The real layer, but saving fails as on a full disk; notes whether a message was already shown
// when it is closed.
class FailingSaveExcel : public CountingExcel {
public:
    QString log;
    QList<bool> reportedBeforeDisconnect;
    void saveAs(const QString &, int) override
    {
        throw platform::excel::ExcelError(QStringLiteral("Kein Platz auf dem Datenträger"));
    }
    void disconnect() override
    {
        reportedBeforeDisconnect << QFileInfo::exists(log);
        CountingExcel::disconnect();
    }
};

// Records the batch flag whenever the list is detached, re-attached and stepped.
class WatchingHost : public ListHost {
public:
    using ListHost::ListHost;
    workspace::AppState *app = nullptr;
    void detachListControls() override
    {
        ListHost::detachListControls();
        updatesAtDetach << app->UpdatesEnabled;
    }
    void attachListControls() override
    {
        ListHost::attachListControls();
        updatesAtAttach << app->UpdatesEnabled;
    }
    QList<bool> updatesAtDetach, updatesAtAttach;
};

class ExportWindowTest : public ::testing::Test {
protected:
    Installation inst;
    QTemporaryDir out;
    QString log = out.filePath(QStringLiteral("messages.log"));
    std::unique_ptr<WatchingHost> host;
    QList<FileDialogRequest> requests;
    QString answer;
    CountingExcel *excel = nullptr;

    void SetUp() override
    {
        qputenv("PELMORA_MESSAGE_LOG", log.toUtf8());
        host = std::make_unique<WatchingHost>(inst.db());
        host->app = &inst.app;
        inst.app.UpdatesEnabled = true;
    }
    void TearDown() override
    {
        qunsetenv("PELMORA_MESSAGE_LOG");
        workspace::ReplacingFile::setWriteLimitForTesting(-1);
    }

    std::unique_ptr<TfrmImExport> makeWindow(int language, bool reachable = true)
    {
        auto w = std::make_unique<TfrmImExport>(inst.app);
        w->setHost(host.get());
        w->setLanguage(language);
        if (reachable) {
            auto layer = std::make_unique<CountingExcel>();
            excel = layer.get();
            w->setExcelExport(std::move(layer));
        } else {
            w->setExcelExport(std::make_unique<UnreachableExcel>());
        }
        w->setFileDialogs([this](QWidget *, const FileDialogRequest &r) {
            requests << r;
            return answer;
        });
        return w;
    }
    void expectUsable(TfrmImExport &w)
    {
        for (QPushButton *b : {w.btnABSImport(), w.btnABSExport(), w.btnXLSExport(), w.btnCSVExport(), w.btnClose()})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_FALSE(w.busy());
        EXPECT_TRUE(inst.app.UpdatesEnabled);
        EXPECT_EQ(w.barTabelle()->value(), 0);
        EXPECT_EQ(host->calls.count(QStringLiteral("detach")), host->calls.count(QStringLiteral("attach")));
    }
    QString messages() { return QString::fromUtf8(readBytes(log)); }
};

TEST_F(ExportWindowTest, DialogsFollowLanguageAndSpreadsheetVersion)
{
    struct Case {
        int language;
        bool reachable;
        const char *title, *filter, *suffix, *name;
    } cases[] = {
        {1, false, "Export Excel-Datenliste", "Excel < 2007 (*.xls)|*.xls", "xls", "Pelmora.xls"},
        {2, true, "Export Excel data list", "Excel >= 2007 (*.xlsx)|*.xlsx|Excel < 2007 (*.xls)|*.xls", "xlsx", "Pelmora.xlsx"},
        {3, true, "Exportul listei de date Excel", "Excel >= 2007 (*.xlsx)|*.xlsx|Excel < 2007 (*.xls)|*.xls", "xlsx",
         "Pelmora.xlsx"},
        {3, false, "Exportul listei de date Excel", "Excel < 2007 (*.xls)|*.xls", "xls", "Pelmora.xls"},
    };
    insertRecords(inst.db(), 0, 2);
    host->open();
    for (const Case &c : cases) {
        requests.clear();
        auto w = makeWindow(c.language, c.reachable);
        w->show();
        QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton); // cancelled
        ASSERT_EQ(requests.size(), 1);
        EXPECT_TRUE(requests[0].save);
        EXPECT_EQ(requests[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(requests[0].filter, QString::fromUtf8(c.filter));
        EXPECT_EQ(requests[0].defaultSuffix, QString::fromUtf8(c.suffix));
        EXPECT_EQ(requests[0].proposedName, QString::fromUtf8(c.name));
        if (c.reachable) {
            // A cancelled dialog closes the connection made for the version.
            EXPECT_EQ(excel->connects, 1);
            EXPECT_EQ(excel->disconnects, 1);
        }
    }
    struct CsvCase {
        int language;
        const char *title, *filter;
    } csv[] = {{1, "Export CSV-Datenliste", "CSV-Datenliste(*.csv)|*.csv"},
               {2, "Export CSV data list", "CSV data list(*.csv)|*.csv"},
               {3, "Exportul listei de date CSV", "Lista de date CSV (*.csv)|*.csv"}};
    for (const CsvCase &c : csv) {
        requests.clear();
        auto w = makeWindow(c.language);
        w->show();
        QTest::mouseClick(w->btnCSVExport(), Qt::LeftButton);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(requests[0].filter, QString::fromUtf8(c.filter));
        EXPECT_EQ(requests[0].defaultSuffix, QStringLiteral("csv"));
        EXPECT_EQ(requests[0].proposedName, QStringLiteral("Pelmora.csv"));
    }
    EXPECT_TRUE(host->calls.isEmpty()); // cancelled: the list was never touched
}

TEST_F(ExportWindowTest, CaptionsAndHintsInThreeLanguages)
{
    struct Case {
        int language;
        const char *xls, *csv, *xlsHint, *csvHint;
    } cases[] = {
        {1, "XLS-Export", "CSV-Export", "Excel-Export ohne Messwerte", "CSV-Export mit Messwerten"},
        {2, "XLS-export", "CSV-export", "Excel-export without measurements", "CSV-export with measurements"},
        {3, "Export XLS", "Export CSV", "Export Excel fara vlori de masurare", "Export CSV cu valori de masurare"},
    };
    inst.app.settings.IniOption.ToolTips = true;
    for (const Case &c : cases) {
        auto w = makeWindow(c.language);
        EXPECT_EQ(w->btnXLSExport()->text(), QString::fromUtf8(c.xls));
        EXPECT_EQ(w->btnCSVExport()->text(), QString::fromUtf8(c.csv));
        EXPECT_EQ(w->btnXLSExport()->toolTip(), QString::fromUtf8(c.xlsHint));
        EXPECT_EQ(w->btnCSVExport()->toolTip(), QString::fromUtf8(c.csvHint));
    }
}

TEST_F(ExportWindowTest, EachExportWritesItsFileWithTheListHeldAndRestored)
{
    insertRecords(inst.db(), 0, 7);
    host->open();
    host->list.moveTo(4);
    struct Case {
        bool reachable;
        QPushButton *(TfrmImExport::*button)() const;
        const char *typed, *written;
        QByteArray head;
    } cases[] = {
        {true, &TfrmImExport::btnCSVExport, "liste", "liste.csv", QByteArray("Bezeichner;DatumZeit;")},
        {false, &TfrmImExport::btnXLSExport, "blatt", "blatt.xls", QByteArray::fromHex("090808000000100000000000")},
        {true, &TfrmImExport::btnXLSExport, "mappe", "mappe.xlsx", QByteArray("PK")},
    };
    for (const Case &c : cases) {
        host->calls.clear();
        host->updatesAtDetach.clear();
        host->updatesAtAttach.clear();
        auto w = makeWindow(1, c.reachable);
        w->show();
        answer = out.filePath(QString::fromLatin1(c.typed));
        QTest::mouseClick((w.get()->*c.button)(), Qt::LeftButton);
        const QByteArray bytes = readBytes(out.filePath(QString::fromLatin1(c.written)));
        EXPECT_TRUE(bytes.startsWith(c.head)) << c.written;
        EXPECT_EQ(host->calls, QStringList({QStringLiteral("detach"), QStringLiteral("attach")})) << c.written;
        EXPECT_EQ(host->updatesAtDetach, QList<bool>{false}) << c.written;
        EXPECT_EQ(host->updatesAtAttach, QList<bool>{false}) << c.written; // chart held until the end
        EXPECT_EQ(host->list.recNo(), 0) << c.written;
        expectUsable(*w);
        if (c.reachable && c.button == &TfrmImExport::btnXLSExport) {
            EXPECT_EQ(excel->disconnects, 1);
        }
        host->list.moveTo(4);
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().toStdString();
    EXPECT_EQ(readBytes(out.filePath(QStringLiteral("liste.csv"))).count("\r\n"), 8);
    // The worksheet: BOF, 8 rows of 12 labels, EOF.
    const QByteArray sheet = readBytes(out.filePath(QStringLiteral("blatt.xls")));
    int labels = 0;
    qsizetype p = 12;
    while (p + 4 <= sheet.size() - 4) {
        EXPECT_EQ(quint8(sheet[p]) | quint8(sheet[p + 1]) << 8, 0x0204);
        p += 4 + (quint8(sheet[p + 2]) | quint8(sheet[p + 3]) << 8);
        ++labels;
    }
    EXPECT_EQ(p, sheet.size() - 4);
    EXPECT_EQ(labels, 8 * 12);
}

TEST_F(ExportWindowTest, TheXlsTypeWritesTheOwnWorksheetAlsoWhenTheWorkbookWriterIsThere)
{
    insertRecords(inst.db(), 0, 3);
    host->open();
    struct Case {
        const char *typed;
        int filterIndex;
        const char *written;
        QByteArray head;
    } cases[] = {
        {"blatt.xls", 0, "blatt.xls", QByteArray::fromHex("090808000000100000000000")},
        {"blatt2", 1, "blatt2.xls", QByteArray::fromHex("090808000000100000000000")},
        {"mappe", 0, "mappe.xlsx", QByteArray("PK")},
    };
    for (const Case &c : cases) {
        auto w = makeWindow(1, true);
        w->setFileDialogs([&](QWidget *, const FileDialogRequest &r) {
            requests << r;
            return workspace::FileDialogAnswer(out.filePath(QString::fromLatin1(c.typed)), c.filterIndex);
        });
        w->show();
        QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
        const QByteArray bytes = readBytes(out.filePath(QString::fromLatin1(c.written)));
        EXPECT_TRUE(bytes.startsWith(c.head)) << c.written;
        EXPECT_EQ(excel->connects, 1) << c.written;
        EXPECT_EQ(excel->disconnects, 1) << c.written; // closed whichever writer made the file
        expectUsable(*w);
    }
    // The worksheet of our own writer: BOF, 4 rows of 12 labels, EOF.
    const QByteArray sheet = readBytes(out.filePath(QStringLiteral("blatt.xls")));
    EXPECT_TRUE(sheet.endsWith(QByteArray::fromHex("0a000000")));
    EXPECT_TRUE(sheet.contains(QByteArray("Bezeichner")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("blatt2.xlsx"))));
    EXPECT_TRUE(messages().isEmpty()) << messages().toStdString();
}

TEST_F(ExportWindowTest, TheExcelDialogOffersBothTypesAndTheOlderOneWritesTheOwnWorksheet)
{
    // The real dialog: ".xlsx" proposed, ".xls" chosen in "Dateityp:", the name follows the type,
    // and the file is our own worksheet.
    insertRecords(inst.db(), 0, 3);
    host->open();
    const DialogLanguage language(3);
    auto w = makeWindow(3, true);
    w->setFileDialogs(workspace::showFileDialog);
    w->show();
    QStringList filters, names;
    whenShown<QFileDialog>([&](QFileDialog *d) {
        filters = d->nameFilters();
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(edit && types);
        names << d->selectedNameFilter() << edit->text();
        d->grab().save(shotFolder() + QStringLiteral("/excel_dialog_3.png"));
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        names << d->selectedNameFilter() << edit->text();
        edit->setText(out.filePath(edit->text()));
        dialogButton(d, QDialogButtonBox::AcceptRole)->click();
    });
    QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
    EXPECT_EQ(filters, QStringList({QStringLiteral("Excel >= 2007 (*.xlsx)"), QStringLiteral("Excel < 2007 (*.xls)")}));
    EXPECT_EQ(names, QStringList({QStringLiteral("Excel >= 2007 (*.xlsx)"), QStringLiteral("Pelmora.xlsx"),
                                  QStringLiteral("Excel < 2007 (*.xls)"), QStringLiteral("Pelmora.xls")}));
    EXPECT_TRUE(readBytes(out.filePath(QStringLiteral("Pelmora.xls"))).startsWith(QByteArray::fromHex("090808000000100000000000")));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("Pelmora.xlsx"))));
    EXPECT_EQ(excel->disconnects, 1);
    expectUsable(*w);
}

TEST_F(ExportWindowTest, TheBarStepsOncePerRow)
{
    insertRecords(inst.db(), 0, 9);
    host->open();
    for (QPushButton *(TfrmImExport::*button)() const : {&TfrmImExport::btnCSVExport, &TfrmImExport::btnXLSExport}) {
        auto w = makeWindow(1, false);
        w->show();
        QList<int> values, maxima;
        QProgressBar *bar = w->barTabelle();
        QObject::connect(bar, &QProgressBar::valueChanged, [&, bar](int v) {
            values << v;
            maxima << bar->maximum();
        });
        answer = out.filePath(QStringLiteral("balken"));
        QTest::mouseClick((w.get()->*button)(), Qt::LeftButton);
        EXPECT_EQ(maxima.value(0), 9);
        EXPECT_EQ(maxima.value(8), 9);
        EXPECT_EQ(values, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
        EXPECT_EQ(w->barTabelle()->maximum(), 100); // ready for the percentages of an import
    }
}

TEST_F(ExportWindowTest, AFailingWorkbookIsReportedOnceAfterEverythingIsRestored)
{
    insertRecords(inst.db(), 0, 3);
    host->open();
    auto w = makeWindow(1);
    auto layer = std::make_unique<FailingSaveExcel>();
    FailingSaveExcel *failing = layer.get();
    failing->log = log;
    w->setExcelExport(std::move(layer));
    w->show();
    answer = out.filePath(QStringLiteral("mappe.xlsx"));
    QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
    EXPECT_EQ(failing->connects, 1);
    EXPECT_EQ(failing->reportedBeforeDisconnect, QList<bool>{false});
    expectUsable(*w);
    const QString shown = messages();
    EXPECT_EQ(shown.count(QStringLiteral("fehlgeschlagen")), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Kein Platz auf dem Datenträger"))) << shown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(answer));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportWindowTest, TheMeasurementDatabaseIsNeverAnExportTarget)
{
    insertRecords(inst.db(), 0, 3);
    host->open();
    const QByteArray before = readBytes(inst.livePath());
    for (bool reachable : {false, true}) {
        auto w = makeWindow(1, reachable);
        w->show();
        answer = inst.livePath();
        QTest::mouseClick(w->btnCSVExport(), Qt::LeftButton);
        QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
        expectUsable(*w);
        if (reachable) {
            EXPECT_EQ(excel->disconnects, 1);
        }
    }
    EXPECT_EQ(readBytes(inst.livePath()), before);
    EXPECT_TRUE(host->calls.isEmpty());
    EXPECT_EQ(messages().count(QStringLiteral("Die Datenbank des Programms")), 4) << messages().toStdString();
}

TEST_F(ExportWindowTest, AListLongerThanTheWorksheetIsRefusedWithTheLimit)
{
    {
        platform::db::Transaction tx(inst.db());
        for (int i = 0; i < 65536; ++i)
            inst.db().exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES (?, ?, ?)"),
                           {QStringLiteral("R%1").arg(i), 40000.0 + i * 0.001, 5});
        tx.commit();
    }
    host->open();
    const QString path = out.filePath(QStringLiteral("Pelmora.xls"));
    writeBytes(path, QByteArray("alt"));
    auto w = makeWindow(2, false);
    w->show();
    answer = path;
    QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
    EXPECT_EQ(readBytes(path), QByteArray("alt"));
    expectUsable(*w);
    const QString shown = messages();
    EXPECT_EQ(shown.count(QStringLiteral("The list has 65536 rows; this file holds at most 65535.")), 1)
        << shown.toStdString();
}

// A text longer than the file takes (a cell of the workbook holds 32 767 characters, a record of
// the own worksheet 8 216 bytes of text) is refused with one message wholly in the interface
// language, and the old file stays.
TEST_F(ExportWindowTest, ATextTooLongForTheFileIsRefusedInTheInterfaceLanguage)
{
    insertRecords(inst.db(), 0, 2);
    inst.db().exec(QStringLiteral("UPDATE Logger SET Kommentar = ? WHERE rowid = (SELECT max(rowid) FROM Logger)"),
                   {QString(32768, u'x')});
    host->open();
    for (int language : {1, 2, 3}) {
        for (const char *name : {"mappe.xlsx", "blatt.xls"}) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(language);
            QFile::remove(log);
            const QString path = out.filePath(QString::fromLatin1(name));
            writeBytes(path, QByteArray("alt"));
            auto w = makeWindow(language);
            w->show();
            answer = path;
            QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
            EXPECT_EQ(readBytes(path), QByteArray("alt"));
            expectUsable(*w);
            const QString shown = messages();
            const QString tooLong = workspace::exportText(workspace::ExportText::TextTooLong, language).arg(path);
            EXPECT_EQ(shown.count(tooLong), 1) << shown.toStdString();
            for (const char *english : {"String exceeds", "characters of a cell", "longer than"})
                EXPECT_FALSE(shown.contains(QLatin1String(english))) << shown.toStdString();
        }
    }
}

TEST_F(ExportWindowTest, EmptyListDisablesBothExports)
{
    host->open();
    auto w = makeWindow(1);
    w->show();
    EXPECT_FALSE(w->btnCSVExport()->isEnabled());
    EXPECT_FALSE(w->btnXLSExport()->isEnabled());
    QTest::mouseClick(w->btnCSVExport(), Qt::LeftButton);
    QTest::mouseClick(w->btnXLSExport(), Qt::LeftButton);
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(ExportWindowTest, AFailureInTheMiddleLeavesTheWindowUsableAndTheOldFile)
{
    insertRecords(inst.db(), 0, 400);
    host->open();
    const QString path = out.filePath(QStringLiteral("Pelmora.csv"));
    writeBytes(path, QByteArray("alt\r\n"));
    auto w = makeWindow(2);
    w->show();
    answer = path;
    workspace::ReplacingFile::setWriteLimitForTesting(300 * 1024);
    QTest::mouseClick(w->btnCSVExport(), Qt::LeftButton);
    workspace::ReplacingFile::setWriteLimitForTesting(-1);
    EXPECT_EQ(readBytes(path), QByteArray("alt\r\n"));
    EXPECT_EQ(QDir(out.path()).entryList({QStringLiteral("Pelmora.csv*")}, QDir::Files),
              QStringList{QStringLiteral("Pelmora.csv")});
    expectUsable(*w);
    const QString shown = messages();
    EXPECT_EQ(shown.count(QStringLiteral("Export to ")), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(path)) << shown.toStdString();

    // The same window exports again once the disk has room.
    QTest::mouseClick(w->btnCSVExport(), Qt::LeftButton);
    EXPECT_EQ(readBytes(path).count("\r\n"), 401);
    expectUsable(*w);
}

} // namespace

namespace {

// Screenshots of the window before and during an export, written only when asked.
TEST_F(ExportWindowTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("PELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "PELMORA_SCREENSHOT_DIR not set";
    insertRecords(inst.db(), 0, 10);
    host->open();
    inst.app.settings.IniOption.ToolTips = true;
    for (int language : {1, 3}) {
        auto w = makeWindow(language);
        w->show();
        EXPECT_TRUE(w->grab().save(screenshotPath(QStringLiteral("export_idle_%1.png").arg(language))));
        QProgressBar *bar = w->barTabelle();
        QObject::connect(bar, &QProgressBar::valueChanged, [&, bar](int v) {
            if (v == 4) {
                EXPECT_TRUE(w->grab().save(screenshotPath(QStringLiteral("export_running_%1.png").arg(language))));
            }
        });
        answer = out.filePath(QStringLiteral("bild.csv"));
        QTest::mouseClick(w->btnCSVExport(), Qt::LeftButton);
    }
}

} // namespace
