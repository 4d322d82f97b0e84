// The import tool end to end over a real Access file: a Jet 4 .mdb written by the fixture
// writer and named by an ODBC file, read in database mode by the tool's window (offscreen)
// through our Jet 4 reader into a real exchange file, checked field by field, and taken over
// into an installed measurement database by the evaluation program's exchange import.
#include "ruxa_import/ruxa_table.h"
#include "ruxa_import/windows/import_ruxa_window.h"
#include "tools/mdb_writer/jet4_writer.h"
#include "tool_window_fixture.h"
#include "replaced_input.h"
#include "access_fixture.h"

#include "evaluation/record.h"
#include "platform/codec/windows1252.h"
#include "platform/core/datetime.h"
#include "platform/db/db_error.h"
#include "ruxa_import/csv_file.h"
#include "ruxa_import/exchange_file.h"
#include "ruxa_import/input_files.h"
#include "ruxa_import/record_building.h"
#include "tests/support/other_user.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_files.h"
#include "tests/workspace/exchange/exchange_fixture.h"
#include "workspace/exchange/exchange_transfer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include <unistd.h>

namespace {

using mdbwriter::ColumnDef;
using mdbwriter::ColumnType;
using mdbwriter::Jet4Writer;
using mdbwriter::MemoPlacement;
using mdbwriter::Value;
using ruxa::TfrmImportRuxa;
namespace fld = evaluation::fld;

// One run of the older software, its numbers as the texts a CSV file would hold; the .mdb gets
// the same numbers as doubles.
struct RuxaRun {
    qint64 serial = 0;
    QString switchId;
    QString sens = QStringLiteral("A");
    QString lra = QStringLiteral("L");
    QDateTime time;
    QString temp = QStringLiteral("21.3");
    QString values = QStringLiteral("0.5 1.25 2.5 3");
    QString maxvalue = QStringLiteral("2450.1");
    QString comment;
    QString offset = QStringLiteral("0.35");
    QString end = QStringLiteral("4.8");
    QString dist = QStringLiteral("160.7");
    QString slipforce = QStringLiteral("1519.3");
    QString slipfrom = QStringLiteral("1.1");
    QString slipto = QStringLiteral("2.3");
};

double num(const QString &text)
{
    return std::strtod(text.toLatin1().constData(), nullptr);
}

QList<Value> cellsOf(const RuxaRun &r)
{
    return {Value(), r.serial, qint64(1), r.switchId, r.sens, r.lra,
            platform::toDateTimeValue(r.time), num(r.temp), qint64(100), r.values, num(r.maxvalue),
            r.comment, num(r.offset), num(r.end), num(r.dist), 0.0, num(r.slipforce),
            num(r.slipfrom), num(r.slipto), 0.0};
}

QByteArray csvLineOf(int id, const RuxaRun &r)
{
    auto q = [](const QString &t) { return "'" + platform::toWindows1252(t) + "'"; };
    const QString time = r.time.toString(QStringLiteral("d/M/yyyy HH:mm:ss"));
    return QByteArray::number(id) + "," + QByteArray::number(r.serial) + ",1," + q(r.switchId) + ","
           + r.sens.toLatin1() + "," + r.lra.toLatin1() + "," + q(time) + "," + r.temp.toLatin1()
           + ",100," + q(r.values) + "," + r.maxvalue.toLatin1() + "," + q(r.comment) + ","
           + r.offset.toLatin1() + "," + r.end.toLatin1() + "," + r.dist.toLatin1() + ",0,"
           + r.slipforce.toLatin1() + "," + r.slipfrom.toLatin1() + "," + r.slipto.toLatin1() + ",0";
}

// The curve a samples text must give: each number narrowed to a little-endian 4-byte float.
QByteArray curveOf(const QString &values)
{
    QByteArray blob;
    for (const QString &token : values.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const float v = static_cast<float>(num(token));
        blob.append(reinterpret_cast<const char *>(&v), 4);
    }
    return blob;
}

// A samples text long enough that its memo is chained over several long-value pages.
QString longSamples(int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1.%2").arg((i * 37) % 2900 - 150).arg(i % 100, 2, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

double f4(const QString &text)
{
    return static_cast<double>(static_cast<float>(num(text)));
}

// Every row of table Logger of a database file by field name, in row order; Null stays an
// invalid QVariant, numbers keep their storage class.
using Row = std::map<QString, QVariant>;

std::vector<Row> rowsOfFile(const QString &path)
{
    platform::db::Database db;
    db.setFileName(path);
    db.open();
    std::vector<Row> rows;
    sqlite3_stmt *s = db.prepare(QStringLiteral("SELECT * FROM Logger ORDER BY rowid"));
    while (sqlite3_step(s) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s, c));
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: row[name] = qint64(sqlite3_column_int64(s, c)); break;
            case SQLITE_FLOAT: row[name] = sqlite3_column_double(s, c); break;
            case SQLITE_TEXT:
                row[name] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
                break;
            case SQLITE_BLOB:
                row[name] = QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
                break;
            default: row[name] = QVariant(); break;
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(s);
    return rows;
}

// A double field with exactly these bits (a float field stored as its 8-byte value).
void expectDouble(const Row &row, const QString &name, double want)
{
    const auto it = row.find(name);
    ASSERT_NE(it, row.end()) << name.toStdString();
    ASSERT_EQ(it->second.metaType().id(), QMetaType::Double)
        << name.toStdString() << " is " << it->second.toString().toStdString();
    const double got = it->second.toDouble();
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
        << name.toStdString() << ": " << got << " vs " << want;
}

void expectNull(const Row &row, const QString &name)
{
    const auto it = row.find(name);
    ASSERT_NE(it, row.end()) << name.toStdString();
    EXPECT_TRUE(it->second.isNull()) << name.toStdString() << " = " << it->second.toString().toStdString();
}

// The values every imported record carries, whatever its source.
void expectFixedValues(const Row &row)
{
    expectDouble(row, fld::Marke_E, 0.0);
    expectDouble(row, fld::Marke_F, 0.0);
    EXPECT_EQ(row.at(fld::DiaMarke), QVariant(qint64(0)));
    EXPECT_EQ(row.at(fld::DiaNummer), QVariant(qint64(-1)));
    for (const QString &name : {fld::Restwert, fld::Pruefer, fld::MBA, fld::MBE, fld::Schwelle, fld::Vorlauf})
        expectNull(row, name);
    expectDouble(row, fld::Stellzeit, row.at(fld::Marke_B).toDouble() - row.at(fld::Marke_A).toDouble());
}

class MdbEndToEndTest : public ruxa_test::ToolWindowTest {
protected:
    // Writes the Ruxa database and the ODBC entry naming it.
    QString writeRuxa(const QList<RuxaRun> &runs, const QString &name = QStringLiteral("ruxa.mdb"))
    {
        const QString mdb = dir.filePath(name);
        Jet4Writer writer(mdb, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (const RuxaRun &r : runs)
            writer.addRow(0, cellsOf(r));
        writer.finish();
        nameInOdbc(mdb);
        return mdb;
    }

    // The window as the program builds it: table "log" read by our Jet 4 reader.
    void openWindow()
    {
        window = std::make_unique<TfrmImportRuxa>([](const QString &path) {
            return std::make_unique<ruxa::RuxaTable>(path);
        });
        window->targetFileAnswer = [this] { return target; };
        window->show();
    }

    // One run in database mode into `file` of the test folder; returns its path.
    QString runDatabase(const QString &file)
    {
        target = dir.filePath(file);
        EXPECT_TRUE(window->grpDateienItems[0]->isEnabled());
        QTest::mouseClick(window->grpDateienItems[0], Qt::LeftButton);
        EXPECT_TRUE(window->grpDateienItems[0]->isChecked());
        QTest::mouseClick(window->btnUebernahme, Qt::LeftButton);
        return target;
    }

    QString runCsv(const QByteArray &bytes, const QString &file)
    {
        const QString csv = dir.filePath(QStringLiteral("runs.csv"));
        writeBytes(csv, bytes);
        QTest::mouseClick(window->grpDateienItems[1], Qt::LeftButton);
        window->csvFilesAnswer = [csv] { return QStringList{csv}; };
        QTest::mouseClick(window->btnSammeln, Qt::LeftButton);
        target = dir.filePath(file);
        QTest::mouseClick(window->btnUebernahme, Qt::LeftButton);
        return target;
    }

    // A run in database mode into "out.abs", where an exchange file of an earlier run waits,
    // that the Ruxa database named in the ODBC file makes fail: one message naming the file
    // once and `reason`, the window idle, the earlier file as it was, nothing left beside it.
    void expectRefusedLeavingNothing(const QString &mdb, const QString &reason)
    {
        const QByteArray earlier("exchange file of last week");
        writeBytes(dir.filePath(QStringLiteral("out.abs")), earlier);
        openWindow();
        runDatabase(QStringLiteral("out.abs"));
        const QStringList m = messages();
        ASSERT_EQ(m.size(), 1);
        EXPECT_TRUE(m[0].contains(reason)) << m[0].toStdString();
        EXPECT_EQ(m[0].count(mdb), 1) << m[0].toStdString();
        expectIdleDatabaseMode();
        EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("out.abs"))), earlier);
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(QLatin1String(".out.abs"))) << name.toStdString();
    }

    // Controls of the idle window in database mode.
    void expectIdleDatabaseMode()
    {
        EXPECT_TRUE(window->btnUebernahme->isEnabled());
        EXPECT_TRUE(window->grpDateien->isEnabled());
        EXPECT_TRUE(window->grpDateienItems[0]->isEnabled());
        EXPECT_FALSE(window->boxDateien->isEnabled());
        EXPECT_FALSE(window->btnSammeln->isEnabled());
        EXPECT_TRUE(window->btnSchliessen->isEnabled());
        EXPECT_TRUE(window->logic().FormCloseQuery());
        EXPECT_EQ(window->barLine->value(), 0);
    }

};

const QDateTime kTime(QDate(2024, 3, 4), QTime(8, 15, 30));

// ---- every field of every run -----------------------------------------------------------

TEST_F(MdbEndToEndTest, DatabaseModeWritesEveryFieldOfEveryRun)
{
    QList<RuxaRun> runs(7);
    // 0: a full run; its comment is longer than the 50 characters of Kommentar.
    runs[0].serial = 1201;
    runs[0].switchId = QStringLiteral("  Weiche 12a ");
    runs[0].time = kTime;
    runs[0].values = QStringLiteral("120 248.71 320.14 -5 1E2");
    runs[0].comment = QStringLiteral("Prüfung nach Umbau der Zungenvorrichtung, Gleis 3 links außen, Herzstück");
    runs[0].offset = QStringLiteral("0.01");
    runs[0].end = QStringLiteral("0.04");
    runs[0].slipfrom = QStringLiteral("0.01");
    runs[0].slipto = QStringLiteral("0.9");
    // 1: the same run once more: equal after the identifier's 9th character and in case.
    runs[1] = runs[0];
    runs[1].switchId = QStringLiteral("weiche 12b-Nord");
    runs[1].comment = QStringLiteral("Duplikat");
    // 2: no identifier: blanks only.
    runs[2].serial = 1201;
    runs[2].switchId = QStringLiteral("   ");
    runs[2].time = kTime.addSecs(60);
    // 3: Null in every column but serial and identifier (written separately below).
    // 4: a memo chained over several pages, an end mark before the start mark, and a serial
    //    above 32767 as its 16-bit pattern.
    runs[4].serial = 40000 - 65536;
    runs[4].switchId = QStringLiteral("W4");
    runs[4].time = kTime.addDays(1);
    runs[4].values = longSamples(1500);
    runs[4].offset = QStringLiteral("2.5");
    runs[4].end = QStringLiteral("1.5");
    runs[4].comment = QStringLiteral("lang");
    // 5: umlauts spelled out; a mean force of exactly half the peak discards the window.
    runs[5].serial = 7;
    runs[5].switchId = QStringLiteral("Übergang Süd");
    runs[5].sens = QStringLiteral("H");
    runs[5].lra = QStringLiteral("R");
    runs[5].time = kTime.addSecs(3600);
    runs[5].maxvalue = QStringLiteral("2000");
    runs[5].slipforce = QStringLiteral("1000");
    // 6: a duplicate of 5 that writes the umlaut the other way.
    runs[6] = runs[5];
    runs[6].switchId = QStringLiteral("uebergang-x");

    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    {
        Jet4Writer writer(mdb, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (int i = 0; i < runs.size(); ++i) {
            if (i == 3) {
                QList<Value> cells(20);
                cells[1] = qint64(-3);
                cells[3] = QStringLiteral("Leer");
                writer.addRow(0, cells);
            } else {
                writer.addRow(0, cellsOf(runs[i]));
            }
        }
        writer.finish();
    }
    nameInOdbc(mdb);
    openWindow();
    EXPECT_TRUE(window->logic().RuxaDatabaseFound);
    EXPECT_EQ(window->logic().RuxaDatabasePath, mdb);
    const QString file = runDatabase(QStringLiteral("Pelmora-ImExp.abs"));

    EXPECT_EQ(messages(), QStringList{QStringLiteral("3 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("4 : 7"));
    expectIdleDatabaseMode();
    EXPECT_EQ(window->boxDateien->count(), 1);
    EXPECT_EQ(window->boxDateien->item(0)->text(), QStringLiteral("...\\ruxa.mdb"));

    // The file: method 4, the one table of 27 fields, the primary key refusing a second record.
    {
        platform::db::Database db;
        db.setFileName(file);
        db.open();
        EXPECT_EQ(db.encryptionMethod(), platform::db::method::Current);
        EXPECT_EQ(db.tableNames(), QStringList{QStringLiteral("Logger")});
        QStringList names;
        for (const auto &f : db.fieldDefs(evaluation::kLoggerTable))
            names << f.name;
        QStringList want;
        for (const auto &f : ruxa::importFieldDefs())
            want << f.name;
        EXPECT_EQ(names.size(), 27);
        EXPECT_EQ(names, want);
        EXPECT_FALSE(names.contains(fld::Minwert));
        const auto index = db.findIndex(evaluation::kLoggerTable, ruxa::kImportIndexName);
        ASSERT_TRUE(index.has_value());
        EXPECT_TRUE(index->unique);
        EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO Logger (Bezeichner, DatumZeit, LoggerID) VALUES (?, ?, ?)"),
                             {QStringLiteral("WEICHE 12"), platform::toDateTimeValue(kTime), qint64(1201)}),
                     platform::db::ConstraintError);
    }

    const auto rows = rowsOfFile(file);
    ASSERT_EQ(rows.size(), 4u);
    for (const Row &row : rows) {
        EXPECT_EQ(row.size(), 27u);
        expectFixedValues(row);
    }

    {
        SCOPED_TRACE("full run");
        const Row &r = rows[0];
        EXPECT_EQ(r.at(fld::Bezeichner), QVariant(QStringLiteral("WEICHE 12")));
        expectDouble(r, fld::DatumZeit, platform::toDateTimeValue(kTime));
        EXPECT_EQ(r.at(fld::LoggerID), QVariant(qint64(1201)));
        EXPECT_EQ(r.at(fld::Sensor), QVariant(QStringLiteral("A")));
        EXPECT_EQ(r.at(fld::Messart), QVariant(QStringLiteral("L")));
        EXPECT_EQ(r.at(fld::Kommentar), QVariant(runs[0].comment.left(50)));
        EXPECT_EQ(r.at(fld::Messwerte).toByteArray(), curveOf(runs[0].values));
        EXPECT_EQ(r.at(fld::Messwerte).toByteArray().size(), 5 * 4);
        EXPECT_DOUBLE_EQ(r.at(fld::Dauer).toDouble(), 0.05);
        // Kept with all 8 bytes.
        expectDouble(r, fld::Temperatur, 21.3);
        expectDouble(r, fld::Stellweg, 160.7);
        expectDouble(r, fld::Mittelwert, 1519.3);
        // Narrowed to 4 bytes.
        expectDouble(r, fld::Maxwert, f4(QStringLiteral("2450.1")));
        EXPECT_NE(r.at(fld::Maxwert).toDouble(), 2450.1);
        expectDouble(r, fld::Marke_A, f4(QStringLiteral("0.01")));
        expectDouble(r, fld::Marke_B, f4(QStringLiteral("0.04")));
        expectDouble(r, fld::Marke_C, f4(QStringLiteral("0.01")));
        expectDouble(r, fld::Marke_D, f4(QStringLiteral("0.9")));
    }
    {
        SCOPED_TRACE("Nulls");
        const Row &r = rows[1];
        EXPECT_EQ(r.at(fld::Bezeichner), QVariant(QStringLiteral("LEER")));
        EXPECT_EQ(r.at(fld::LoggerID), QVariant(qint64(-3)));
        expectDouble(r, fld::DatumZeit, 0.0);
        expectDouble(r, fld::Temperatur, 0.0);
        expectDouble(r, fld::Stellweg, 0.0);
        expectDouble(r, fld::Maxwert, 0.0);
        expectDouble(r, fld::Dauer, 0.0);
        EXPECT_TRUE(r.at(fld::Messwerte).toByteArray().isEmpty());
        EXPECT_TRUE(r.at(fld::Kommentar).toString().isEmpty());
        EXPECT_TRUE(r.at(fld::Sensor).toString().isEmpty());
        // End mark not after the start mark in a recording without samples: 0 - 0.1 as 4 bytes.
        expectDouble(r, fld::Marke_B, -0.10000000149011612);
        expectDouble(r, fld::Marke_C, 0.0);
        expectDouble(r, fld::Marke_D, 0.0);
        expectNull(r, fld::Mittelwert);
    }
    {
        SCOPED_TRACE("memo over several pages");
        const Row &r = rows[2];
        EXPECT_EQ(r.at(fld::Bezeichner), QVariant(QStringLiteral("W4")));
        EXPECT_EQ(r.at(fld::LoggerID), QVariant(qint64(40000 - 65536)));
        EXPECT_GT(runs[4].values.size(), 2 * 4096); // more than two long-value pages
        EXPECT_EQ(r.at(fld::Messwerte).toByteArray(), curveOf(runs[4].values));
        EXPECT_EQ(r.at(fld::Messwerte).toByteArray().size(), 1500 * 4);
        EXPECT_DOUBLE_EQ(r.at(fld::Dauer).toDouble(), 15.0);
        expectDouble(r, fld::Marke_A, 2.5);
        expectDouble(r, fld::Marke_B, static_cast<double>(14.9f));
    }
    {
        SCOPED_TRACE("umlauts and a mean force of half the peak");
        const Row &r = rows[3];
        EXPECT_EQ(r.at(fld::Bezeichner), QVariant(QStringLiteral("UEBERGANG")));
        EXPECT_EQ(r.at(fld::Sensor), QVariant(QStringLiteral("H")));
        EXPECT_EQ(r.at(fld::Messart), QVariant(QStringLiteral("R")));
        expectDouble(r, fld::Maxwert, 2000.0);
        expectNull(r, fld::Mittelwert);
        expectDouble(r, fld::Marke_C, 0.0);
        expectDouble(r, fld::Marke_D, 0.0);
    }
}

// Rows Access deleted are no runs, and rows it moved to another page are read in their place.
TEST_F(MdbEndToEndTest, DeletedRowsAreNotCountedAndMovedRowsAreImported)
{
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    {
        Jet4Writer writer(mdb, {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
        for (int i = 0; i < 6; ++i) {
            RuxaRun run;
            run.serial = 5;
            run.switchId = QStringLiteral("W%1").arg(i);
            run.time = kTime.addSecs(i);
            run.values = longSamples(100 + i);
            if (i == 1 || i == 4)
                writer.addDeletedRow(0, cellsOf(run));
            else if (i == 2 || i == 3)
                writer.addMovedRow(0, cellsOf(run), i == 3 ? 3 : 1); // 3: over a chain
            else
                writer.addRow(0, cellsOf(run));
        }
        writer.finish();
    }
    nameInOdbc(mdb);
    openWindow();
    const QString file = runDatabase(QStringLiteral("out.abs"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("4 : 4"));
    QStringList names;
    for (const Row &r : rowsOfFile(file)) {
        names << r.at(fld::Bezeichner).toString();
        const int i = r.at(fld::Bezeichner).toString().mid(1).toInt();
        EXPECT_EQ(r.at(fld::Messwerte).toByteArray(), curveOf(longSamples(100 + i))) << i;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("W0"), QStringLiteral("W2"), QStringLiteral("W3"), QStringLiteral("W5")}));
}

// ---- a file written by an independent Jet 4 library -------------------------------------

// Its 77 rows (deleted and updated ones among the 90 written) as that library reads them
// back become the 76 records the import rules make of them (one has no identifier), in the
// table's order, field for field.
TEST_F(MdbEndToEndTest, IndependentWritersFileGivesEveryRecordFieldForField)
{
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    ASSERT_TRUE(QFile::copy(ruxa_test::movedRowsMdb(), mdb)) << qPrintable(ruxa_test::movedRowsMdb());
    nameInOdbc(mdb);
    openWindow();
    const QString file = runDatabase(QStringLiteral("Pelmora-ImExp.abs"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("1 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("76 : 77"));
    expectIdleDatabaseMode();

    const std::vector<ruxa::RuxaLogRow> source = ruxa_test::movedRowsExpected();
    ASSERT_EQ(source.size(), 77u);
    const auto rows = rowsOfFile(file);
    ASSERT_EQ(rows.size(), 76u);
    size_t next = 0;
    for (const ruxa::RuxaLogRow &r : source) {
        const QString id = ruxa::MakeBezeichner(r.log_switch_id);
        if (id.isEmpty())
            continue;
        ASSERT_LT(next, rows.size());
        const Row &row = rows[next++];
        SCOPED_TRACE(testing::Message() << "log_id " << r.log_id);
        EXPECT_EQ(row.at(fld::Bezeichner).toString(), id);
        EXPECT_NEAR(row.at(fld::DatumZeit).toDouble(), r.log_time, ruxa_test::kHalfSecond);
        EXPECT_EQ(row.at(fld::LoggerID), QVariant(qint64(r.log_serial)));
        EXPECT_EQ(row.at(fld::Sensor).toString(), r.log_switch_sens);
        EXPECT_EQ(row.at(fld::Messart).toString(), r.log_switch_lra);
        EXPECT_EQ(row.at(fld::Kommentar).toString(), r.log_comment.left(50));
        expectDouble(row, fld::Temperatur, r.log_temp);
        expectDouble(row, fld::Stellweg, r.log_dist);
        const QByteArray curve = curveOf(QString::fromLatin1(r.log_values));
        EXPECT_EQ(row.at(fld::Messwerte).toByteArray(), curve);
        EXPECT_DOUBLE_EQ(row.at(fld::Dauer).toDouble(), double(curve.size() / 4) * 0.01);
        // The marker check on the 4-byte values: an end not after the start becomes 0.1 s
        // before the recording's end; a window of 0.75 s or less, or a mean force not above
        // half the peak, is dropped.
        const float a = float(r.log_offset);
        float b = float(r.log_end);
        const float c = float(r.log_slipfrom);
        const float d = float(r.log_slipto);
        const float peak = float(r.log_maxvalue);
        if (!(b > a))
            b = float(double(float(row.at(fld::Dauer).toDouble())) - 0.1);
        const bool window = double(d) - double(c) > 0.75 && r.log_slipforce > double(peak) * 0.5;
        expectDouble(row, fld::Maxwert, peak);
        expectDouble(row, fld::Marke_A, a);
        expectDouble(row, fld::Marke_B, b);
        expectDouble(row, fld::Marke_C, window ? c : 0.0);
        expectDouble(row, fld::Marke_D, window ? d : 0.0);
        if (window)
            expectDouble(row, fld::Mittelwert, r.log_slipforce);
        else
            expectNull(row, fld::Mittelwert);
        expectFixedValues(row);
    }
    EXPECT_EQ(next, rows.size());
}

// A damaged copy of that file: one message naming the file once, the window idle again, an
// earlier exchange file of the chosen name untouched and nothing left beside it.
struct DamageCase {
    const char *name;
    qsizetype offset; // in the file
    QByteArray bytes;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class MdbDamagedFileTest : public MdbEndToEndTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(MdbDamagedFileTest, OneMessageAndNothingLeftBehind)
{
    QByteArray bytes = readBytes(ruxa_test::movedRowsMdb());
    ASSERT_GT(bytes.size(), 60 * 4096);
    // The pages the cases touch: the catalog's data page, the definition of "log" and its
    // first data page.
    ASSERT_EQ(bytes[14 * 4096], 0x01);
    ASSERT_EQ(bytes[50 * 4096], 0x02);
    ASSERT_EQ(bytes[52 * 4096], 0x01);
    bytes.replace(GetParam().offset, GetParam().bytes.size(), GetParam().bytes);
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    writeBytes(mdb, bytes);
    nameInOdbc(mdb);
    expectRefusedLeavingNothing(mdb, QStringLiteral("kann nicht gelesen werden"));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MdbDamagedFileTest,
    ::testing::Values(
        DamageCase{"catalog_row_count", 14 * 4096 + 12, QByteArray("\xFF\xFF", 2)},
        DamageCase{"catalog_definition_page_type", 2 * 4096, QByteArray("\x01", 1)},
        DamageCase{"log_row_count", 52 * 4096 + 12, QByteArray("\xFF\xFF", 2)},
        DamageCase{"log_first_row_offset", 52 * 4096 + 14, QByteArray("\xFF\x1F", 2)},
        DamageCase{"log_column_count", 50 * 4096 + 45, QByteArray("\xFF\xFF", 2)},
        DamageCase{"log_index_count", 50 * 4096 + 51, QByteArray("\xFF\xFF\xFF\x7F", 4)},
        DamageCase{"log_usage_map_pointer", 50 * 4096 + 55, QByteArray("\x01\xFF\xFF\xFF", 4)},
        DamageCase{"log_definition_loops", 50 * 4096 + 4, QByteArray("\x32\x00\x00\x00", 4)}),
    [](const auto &info) { return std::string(info.param.name); });

// The independent writer's file cut short: after 127 pages two data pages of "log" are gone,
// after 195 only long-value pages that memos of its last rows need. Each run ends with one
// message naming the file and saying it cannot be read, never a count of duplicates; the
// records stored before the error stay. A run over the whole file in the same window then
// takes every record over.
TEST_F(MdbEndToEndTest, FileCutShortEndsTheRunAndTheToolStaysUsable)
{
    const QByteArray whole = readBytes(ruxa_test::movedRowsMdb());
    ASSERT_EQ(whole.size(), 199 * 4096);
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    nameInOdbc(mdb);
    writeBytes(mdb, whole); // the window looks for the file when it opens
    openWindow();
    struct Cut {
        int pages;
        bool recordsBefore; // the error comes after rows were stored
    };
    int shown = 0;
    for (const Cut cut : {Cut{127, false}, Cut{195, true}}) {
        SCOPED_TRACE(testing::Message() << "cut after " << cut.pages << " pages");
        writeBytes(mdb, whole.left(qsizetype(cut.pages) * 4096));
        const QString file = runDatabase(QStringLiteral("cut%1.abs").arg(cut.pages));
        const QStringList m = messages();
        ASSERT_EQ(m.size(), ++shown) << m.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(m.last().count(mdb), 1) << m.last().toStdString();
        EXPECT_TRUE(m.last().contains(QLatin1String("kann nicht gelesen werden"))) << m.last().toStdString();
        expectIdleDatabaseMode();
        EXPECT_EQ(QFileInfo::exists(file), cut.recordsBefore);
        if (cut.recordsBefore) {
            const size_t stored = rowsOfFile(file).size();
            EXPECT_GT(stored, 0u);
            EXPECT_LT(stored, 76u);
        }
    }
    writeBytes(mdb, whole);
    const QString file = runDatabase(QStringLiteral("whole.abs"));
    EXPECT_EQ(messages().mid(shown), QStringList{QStringLiteral("1 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("76 : 77"));
    EXPECT_EQ(rowsOfFile(file).size(), 76u);
}

// ---- the ODBC entry ----------------------------------------------------------------------

struct NameCase {
    const char *fileName;
    bool accepted;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.fileName;
}

class MdbNameTest : public MdbEndToEndTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MdbNameTest, OnlyAFileNamedRuxaMdbInAnyCaseOffersDatabaseMode)
{
    RuxaRun run;
    run.serial = 9;
    run.switchId = QStringLiteral("W1");
    run.time = kTime;
    writeRuxa({run}, QString::fromUtf8(GetParam().fileName));
    openWindow();
    EXPECT_EQ(window->logic().RuxaDatabaseFound, GetParam().accepted);
    EXPECT_EQ(window->grpDateienItems[0]->isEnabled(), GetParam().accepted);
    if (!GetParam().accepted)
        return;
    const QString file = runDatabase(QStringLiteral("out.abs"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("1 : 1"));
    EXPECT_EQ(window->boxDateien->item(0)->text(), QStringLiteral("...\\") + QString::fromUtf8(GetParam().fileName));
    ASSERT_EQ(rowsOfFile(file).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, MdbNameTest,
                         ::testing::Values(NameCase{"ruxa.mdb", true}, NameCase{"RUXA.MDB", true},
                                           NameCase{"Ruxa.Mdb", true}, NameCase{"ruxa2.mdb", false},
                                           NameCase{"ruxa.mdb.bak", false}, NameCase{"xruxa.mdb", false}),
                         [](const auto &info) {
                             QString n = QString::fromUtf8(info.param.fileName);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// An entry as people write it by hand: blanks around "=", a folder with blanks and umlauts.
TEST_F(MdbEndToEndTest, OdbcEntryWithBlanksNamingAFolderWithUmlauts)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Daten Süd")));
    RuxaRun run;
    run.serial = 9;
    run.switchId = QStringLiteral("W1");
    run.time = kTime;
    const QString mdb = writeRuxa({run}, QStringLiteral("Daten Süd/ruxa.mdb"));
    writeBytes(dir.filePath(QStringLiteral("odbc.ini")),
               "[ODBC Data Sources]\nRUXA = MDBTools\n\n[RUXA]\nDescription = Ruxa\nDBQ = " + mdb.toUtf8() + "  \n");
    openWindow();
    EXPECT_EQ(window->logic().RuxaDatabasePath, mdb);
    ASSERT_TRUE(window->logic().RuxaDatabaseFound);
    const QString file = runDatabase(QStringLiteral("out.abs"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rowsOfFile(file).size(), 1u);
}

// The database disappears between the start of the tool and the run.
TEST_F(MdbEndToEndTest, DatabaseRemovedAfterTheStartEndsTheRunNamingIt)
{
    RuxaRun run;
    run.serial = 9;
    run.switchId = QStringLiteral("W1");
    run.time = kTime;
    const QString mdb = writeRuxa({run});
    openWindow();
    ASSERT_TRUE(window->logic().RuxaDatabaseFound);
    ASSERT_TRUE(QFile::remove(mdb));
    runDatabase(QStringLiteral("out.abs"));
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].count(mdb), 1) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QLatin1String("nicht gefunden"))) << m[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.abs"))));
    expectIdleDatabaseMode();
}

// The Ruxa database lies in a folder another real user can write. After the tool found it, that
// user puts something else at its name: a pipe, a link to /dev/zero or to another database; or
// the name becomes a second name of a file of ours, or the file grows past what a Jet 4 file can
// be. The run ends at once with one message naming the database and saying why; the earlier
// exchange file stays as it was, nothing is left beside it or changed of ours, the window is
// idle, and a run after the database was put back takes its records over.
TEST_F(MdbEndToEndTest, DatabaseReplacedAfterTheStartEndsTheRunNamingIt)
{
    SKIP_WITHOUT_OTHER_USER();
    RuxaRun run;
    run.serial = 9;
    run.switchId = QStringLiteral("W1");
    run.time = kTime;
    const QString good = writeRuxa({run}, QStringLiteral("good.mdb"));
    const QByteArray goodBytes = readBytes(good);
    OtherUser other;
    const QByteArray earlier("exchange file of last week");
    for (const ReplacedInput &c : replacedInputs(ruxa::kRuxaDatabaseMaxSize)) {
        SCOPED_TRACE(c.name);
        SharedScene scene;
        const QString mdb = scene.sharedPath(QStringLiteral("ruxa.mdb"));
        writeBytes(mdb, goodBytes);
        nameInOdbc(mdb);
        writeBytes(dir.filePath(QStringLiteral("out.abs")), earlier);
        openWindow();
        ASSERT_TRUE(window->logic().RuxaDatabaseFound);
        c.replace(other, mdb, good);
        runDatabase(QStringLiteral("out.abs"));
        const QStringList m = messages();
        ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m[0], QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).").arg(mdb, c.reason));
        expectIdleDatabaseMode();
        EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("out.abs"))), earlier);
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(name.startsWith(QLatin1String(".out.abs"))) << name.toStdString();
        EXPECT_EQ(readBytes(good), goodBytes);
        EXPECT_TRUE(scene.untouched()) << scene.snapshot().toStdString();

        // Put back, the database is read as before, in the same window.
        QFile::remove(mdb);
        writeBytes(mdb, goodBytes);
        const QString file = runDatabase(QStringLiteral("out.abs"));
        EXPECT_EQ(messages().size(), 1) << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rowsOfFile(file).size(), 1u);
        expectIdleDatabaseMode();
        window.reset();
        QFile::remove(messageLog);
    }
}

// The Ruxa database's folder lies in a folder open to all; another user renames it aside and
// puts a link to a folder of root's alone, holding a Ruxa database of the same name, in its
// place. The run ends with one message naming the database: root's rows never reach the
// exchange file.
TEST_F(MdbEndToEndTest, DatabaseFolderSwappedForALinkToRootsFolderIsNotReadThrough)
{
    SKIP_WITHOUT_OTHER_USER();
    RuxaRun run;
    run.serial = 9;
    run.switchId = QStringLiteral("ROOT");
    run.time = kTime;
    const QString roots = writeRuxa({run}, QStringLiteral("roots.mdb"));
    QTemporaryDir rootsOnly;
    ASSERT_EQ(::chmod(QFile::encodeName(rootsOnly.path()).constData(), 0700), 0);
    ASSERT_TRUE(QFile::copy(roots, rootsOnly.filePath(QStringLiteral("ruxa.mdb"))));
    OtherUser other;
    SharedScene scene;
    const QString work = scene.sharedPath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkdir(work));
    const QString mdb = work + QStringLiteral("/ruxa.mdb");
    ASSERT_TRUE(QFile::copy(roots, mdb));
    nameInOdbc(mdb);
    openWindow();
    ASSERT_TRUE(window->logic().RuxaDatabaseFound);
    ASSERT_TRUE(other.swap(work, rootsOnly.path()));
    runDatabase(QStringLiteral("out.abs"));
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m[0], QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).")
                        .arg(mdb, QStringLiteral("ein Verweis (Link) auf dem Weg dorthin wird nicht verfolgt: %1").arg(work)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.abs"))));
    expectIdleDatabaseMode();
}

// ---- a table the import cannot read -------------------------------------------------------

struct TableCase {
    const char *name;
    std::function<QList<ColumnDef>()> columns;
    const char *named; // what the message must name
};

void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

QList<ColumnDef> withoutColumn(const char *name)
{
    auto columns = mdbwriter::ruxaLogColumns();
    columns.removeIf([&](const ColumnDef &c) { return c.name == QLatin1String(name); });
    return columns;
}

class MdbBadTableTest : public MdbEndToEndTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(MdbBadTableTest, EndsTheRunWithOneMessageNamingFileAndColumn)
{
    RuxaRun run;
    run.serial = 9;
    run.switchId = QStringLiteral("W1");
    run.time = kTime;
    const QList<ColumnDef> columns = GetParam().columns();
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    {
        Jet4Writer writer(mdb, {{QStringLiteral("log"), columns}});
        writer.addRow(0, {});
        writer.finish();
    }
    nameInOdbc(mdb);
    expectRefusedLeavingNothing(mdb, QString::fromUtf8(GetParam().named));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MdbBadTableTest,
    ::testing::Values(TableCase{"missing_log_dist", [] { return withoutColumn("log_dist"); }, "\"log_dist\""},
                      TableCase{"missing_log_values", [] { return withoutColumn("log_values"); }, "\"log_values\""},
                      TableCase{"serial_as_text",
                                [] {
                                    auto c = mdbwriter::ruxaLogColumns();
                                    c[1].type = ColumnType::Text;
                                    c[1].maxChars = 10;
                                    return c;
                                },
                                "\"log_serial\""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MdbEndToEndTest, MissingTableLogEndsTheRunNamingIt)
{
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    {
        Jet4Writer writer(mdb, {{QStringLiteral("messungen"), mdbwriter::ruxaLogColumns()}});
        writer.finish();
    }
    nameInOdbc(mdb);
    openWindow();
    runDatabase(QStringLiteral("out.abs"));
    const QStringList m = messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QLatin1String("\"log\""))) << m[0].toStdString();
    expectIdleDatabaseMode();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.abs"))));
}

// ---- 8 against 4 bytes: the database road and the CSV road --------------------------------

TEST_F(MdbEndToEndTest, DatabaseKeepsEightBytesWhereCsvNarrowsToFour)
{
    QList<RuxaRun> runs(3);
    runs[0].serial = 42;
    runs[0].switchId = QStringLiteral("Weiche Nord");
    runs[0].time = QDateTime(QDate(2003, 2, 1), QTime(10, 0));
    runs[0].comment = QStringLiteral("Prüfung");
    runs[1].serial = 42;
    runs[1].switchId = QStringLiteral("W2");
    runs[1].time = QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59));
    runs[1].temp = QStringLiteral("-7.77");
    runs[1].dist = QStringLiteral("123.456789");
    runs[1].slipforce = QStringLiteral("1234.56789");
    runs[1].values = longSamples(600);
    runs[1].end = QStringLiteral("5.9");
    runs[2].serial = 43;
    runs[2].switchId = QStringLiteral("W3");
    runs[2].time = runs[1].time;
    runs[2].temp = QStringLiteral("0.1");
    runs[2].dist = QStringLiteral("0");

    writeRuxa(runs);
    QByteArray csv = QByteArray(ruxa::kCsvHeader) + "\r\n";
    for (int i = 0; i < runs.size(); ++i)
        csv += csvLineOf(i + 1, runs[i]) + "\r\n";
    openWindow();
    const auto fromDb = rowsOfFile(runDatabase(QStringLiteral("db.abs")));
    const auto fromCsv = rowsOfFile(runCsv(csv, QStringLiteral("csv.abs")));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(fromDb.size(), 3u);
    ASSERT_EQ(fromCsv.size(), 3u);

    // Both roads store the runs in source order (one file, its lines in order).
    const QStringList eightBytes{fld::Temperatur, fld::Stellweg, fld::Mittelwert};
    for (size_t i = 0; i < fromDb.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        const Row &d = fromDb[i];
        const Row &c = fromCsv[i];
        for (const auto &[name, value] : d) {
            if (eightBytes.contains(name))
                continue;
            EXPECT_TRUE(exchange_test::sameValue(value, c.at(name)))
                << name.toStdString() << ": " << value.toString().toStdString() << " vs "
                << c.at(name).toString().toStdString();
        }
        const RuxaRun &run = runs[int(i)];
        expectDouble(d, fld::Temperatur, num(run.temp));
        expectDouble(c, fld::Temperatur, f4(run.temp));
        expectDouble(d, fld::Stellweg, num(run.dist));
        expectDouble(c, fld::Stellweg, f4(run.dist));
        expectDouble(d, fld::Mittelwert, num(run.slipforce));
        expectDouble(c, fld::Mittelwert, f4(run.slipforce));
    }
    EXPECT_NE(fromDb[1].at(fld::Stellweg), fromCsv[1].at(fld::Stellweg));
    EXPECT_EQ(fromDb[1].at(fld::Messwerte).toByteArray().size(), 600 * 4);
}

// ---- on into the measurement database ------------------------------------------------------

TEST_F(MdbEndToEndTest, ExchangeImportTakesTheToolsFileOver)
{
    QList<RuxaRun> runs(3);
    for (int i = 0; i < 3; ++i) {
        runs[i].serial = 1201;
        runs[i].switchId = QStringLiteral("Weiche %1").arg(i);
        runs[i].time = kTime.addSecs(90 * i);
        runs[i].values = longSamples(600);
        runs[i].end = QStringLiteral("5.5");
    }
    runs[1].dist = QStringLiteral("0"); // what the older software stored for travel sensors
    runs[2].dist = QStringLiteral("150.25");
    writeRuxa(runs);
    openWindow();
    const QString file = runDatabase(QStringLiteral("Pelmora-ImExp.abs"));
    ASSERT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('\n')).toStdString();
    const auto exchanged = rowsOfFile(file);
    ASSERT_EQ(exchanged.size(), 3u);
    expectDouble(exchanged[1], fld::Stellweg, 0.0); // the tool copies it unchanged

    exchange_test::Installation inst;
    workspace::ExchangeTransfer transfer(inst.app, inst.host.get());
    const workspace::ExchangeOutcome first = transfer.importFile(file, 1);
    ASSERT_TRUE(first.moved) << first.message.toStdString();
    EXPECT_EQ(first.result.appended, 3);
    EXPECT_EQ(transfer.labRecords, QStringLiteral("3 : 3"));
    EXPECT_TRUE(first.message.contains(QStringLiteral("Stellweg"))) << first.message.toStdString();

    const auto stored = rowsOfFile(inst.livePath());
    ASSERT_EQ(stored.size(), 3u);
    const QVariant minDefault = inst.db().fieldDef(evaluation::kLoggerTable, fld::Minwert).defaultValue;
    std::map<QString, const Row *> byName;
    for (const Row &r : stored)
        byName[r.at(fld::Bezeichner).toString()] = &r;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        const QString name = QStringLiteral("WEICHE %1").arg(i);
        ASSERT_TRUE(byName.count(name));
        const Row &r = *byName[name];
        const Row &e = exchanged[size_t(i)];
        for (const QString &f : {fld::DatumZeit, fld::LoggerID, fld::Messwerte, fld::Dauer, fld::Maxwert,
                                 fld::Mittelwert, fld::Temperatur, fld::Kommentar, fld::Marke_A, fld::Marke_B,
                                 fld::Marke_C, fld::Marke_D, fld::Stellzeit, fld::Sensor, fld::Messart})
            EXPECT_TRUE(exchange_test::sameValue(r.at(f), e.at(f))) << f.toStdString();
        EXPECT_EQ(r.at(fld::DiaMarke), QVariant(qint64(0)));
        EXPECT_EQ(r.at(fld::DiaNummer), QVariant(qint64(-1)));
        EXPECT_TRUE(exchange_test::sameValue(r.at(fld::Minwert), minDefault));
    }
    expectDouble(*byName[QStringLiteral("WEICHE 0")], fld::Stellweg, 160.7);
    expectNull(*byName[QStringLiteral("WEICHE 1")], fld::Stellweg);
    expectDouble(*byName[QStringLiteral("WEICHE 2")], fld::Stellweg, 150.25);

    // The same file again adds nothing.
    const workspace::ExchangeOutcome second = transfer.importFile(file, 1);
    ASSERT_TRUE(second.moved);
    EXPECT_EQ(second.result.appended, 0);
    EXPECT_EQ(transfer.labRecords, QStringLiteral("0 : 3"));
    EXPECT_EQ(rowsOfFile(inst.livePath()).size(), 3u);
}

// ---- the demo data of the run script ------------------------------------------------------

// The run script writes the demo ruxa.mdb with the writer program from its example description
// and names it in an ODBC file; database mode must find it and import its runs. Pictures of the
// window after an import in each mode are left in the temporary folder for a look by eye.
TEST_F(MdbEndToEndTest, DemoDatabaseOfTheRunScriptImportsInBothModes)
{
    const QString mdb = dir.filePath(QStringLiteral("ruxa.mdb"));
    QProcess writer;
    writer.start(QStringLiteral(PELMORA_BINARY_DIR "/tools/mdb_writer/pelmora_mdb_writer"),
                 {QStringLiteral(PELMORA_SOURCE_DIR "/tools/mdb_writer/example_ruxa.json"), mdb});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    writeBytes(dir.filePath(QStringLiteral("odbc.ini")), "[RUXA]\nDescription=Ruxa\nDBQ=" + mdb.toUtf8() + "\n");

    openWindow();
    ASSERT_TRUE(window->logic().RuxaDatabaseFound);
    const QString file = runDatabase(QStringLiteral("demo-db.abs"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("2 doppelte bzw. unvollständige Datensätze!")});
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("4 : 6"));
    QStringList names;
    for (const Row &r : rowsOfFile(file))
        names << r.at(fld::Bezeichner).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("WEICHE 12"), QStringLiteral("WEICHE 12"),
                                  QStringLiteral("WEICHE 13"), QStringLiteral("W 7 SUED")}));
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("pelmora_ruxa_db_after_import.png"))));

    QTest::mouseClick(window->grpDateienItems[1], Qt::LeftButton);
    const QDir demo(QStringLiteral(PELMORA_SOURCE_DIR "/scripts/demo/ruxa"));
    const QString other = demo.filePath(QStringLiteral("notizen.csv"));
    window->csvFilesAnswer = [&] {
        return QStringList{demo.filePath(QStringLiteral("ruxa_nord_2009.csv")), other,
                           demo.filePath(QStringLiteral("ruxa_sued_2009.csv"))};
    };
    QTest::mouseClick(window->btnSammeln, Qt::LeftButton);
    target = dir.filePath(QStringLiteral("demo-csv.abs"));
    QTest::mouseClick(window->btnUebernahme, Qt::LeftButton);
    EXPECT_EQ(window->labRecords->text(), QStringLiteral("8 : 9"));
    EXPECT_EQ(window->logic().ImportFiles, QStringList{other});
    EXPECT_EQ(rowsOfFile(target).size(), 8u);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("pelmora_ruxa_csv_after_import.png"))));
}

} // namespace
