// The program's own worksheet file: BIFF records byte for byte, the row limit checked before
// anything is written, and the file read back by an independent reader (python3-xlrd).
#include "export_fixture.h"
#include "tests/support/test_files.h"
#include "workspace/exports/csv_export.h"
#include "workspace/exports/export_file.h"
#include "workspace/exports/xls_export.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace exporttest;
using workspace::ExportXlsFile;
using workspace::XlsWriteLabel;

namespace {

const QByteArray kBof = QByteArray::fromHex("090808000000100000000000");
const QByteArray kEof = QByteArray::fromHex("0a000000");

// The reference runs as the worksheet holds them (German locale), in Windows-1252.
const std::vector<std::vector<QByteArray>> kGermanCells = {
    {"Bezeichner", "DatumZeit", "Maxwert", "Mittelwert", "Restwert", "Messart", "Sensor", "Stellweg", "Stellzeit",
     "LoggerID", "Temperatur", "Kommentar"},
    {"W1", "05.03.2024 14:07:09", "1,25 kN", "", "0,50 kN", "1", "A", "120 mm", "2,3 s", "4711", "21,5 \xB0" "C", "a;b"},
    {"W2", "06.03.2024", "2,75 mm", "3,14 kN", "", "2", "H", "", "1,3 s", "-3", "0,0 \xB0" "C", "Sagt \"hallo\""},
    {"W\xFC" "3", "07.03.2024 08:00:00", "", "0,00 kN", "2,00 kN", "9", "Z", "160 mm", "10,0 s", "1", "", "? Test"},
};

TEST(XlsExport, ThreeRowsGiveBofFortyEightLabelsAndEof)
{
    ExportDb db;
    db.addReferenceRuns();
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.xls"));
    int maximum = -1, steps = 0;
    workspace::ExportProgress progress;
    progress.start = [&](int m) { maximum = m; };
    progress.step = [&] { ++steps; };
    ExportXlsFile(db.open(), path, 11, db.context(german()), progress);
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(steps, 3);

    const QByteArray bytes = readBytes(path);
    EXPECT_EQ(bytes.left(12), kBof);
    EXPECT_EQ(bytes.right(4), kEof);
    const std::vector<Record> recs = records(bytes);
    ASSERT_EQ(recs.size(), size_t(50));
    int index = 1;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 12; ++col, ++index) {
            const Record &r = recs[size_t(index)];
            ASSERT_EQ(r.id, 0x0204) << row << "," << col;
            const QByteArray &want = kGermanCells[size_t(row)][size_t(col)];
            EXPECT_EQ(r.data.size(), 8 + want.size());
            EXPECT_EQ(word(r.data, 0), row);
            EXPECT_EQ(word(r.data, 2), col);
            EXPECT_EQ(word(r.data, 4), 0);
            EXPECT_EQ(word(r.data, 6), want.size());
            EXPECT_EQ(r.data.mid(8), want) << row << "," << col;
        }
    }
}

// A Null peak: the list (and so the CSV) shows it as 0,00 with its unit, the worksheet holds an
// empty cell as for every Null field.
TEST(XlsExport, ANullPeakIsAnEmptyCell)
{
    ExportDb db;
    db.add({{fld::Bezeichner, QStringLiteral("N")}, {fld::DatumZeit, at(2024, 5, 1, 10)},
            {fld::Sensor, QStringLiteral("A")}, {fld::LoggerID, 2}});
    workspace::BufferSink sheet, csv;
    workspace::writeXls(db.open(), sheet, 11, db.context(german()));
    workspace::writeCsv(db.open(), csv, 12, db.context(german()));
    const std::vector<Record> recs = records(sheet.bytes);
    ASSERT_EQ(recs.size(), size_t(2 + 24));
    const Record &peak = recs[1 + 12 + 2];
    EXPECT_EQ(word(peak.data, 0), 1);
    EXPECT_EQ(word(peak.data, 2), 2);
    EXPECT_EQ(peak.data.size(), 8);
    EXPECT_TRUE(csv.bytes.endsWith("\r\nN;01.05.2024 10:00:00;0,00 kN;;;;A;;;2;;;\r\n")) << csv.bytes.toStdString();
}

TEST(XlsExport, LabelRecordLayoutAndLimits)
{
    struct Case {
        int row, column, length;
        bool accepted;
    } cases[] = {
        {0, 0, 0, true},          {65535, 11, 3, true},    {65536, 0, 1, false}, {-1, 0, 1, false},
        {1, 65535, 1, true},      {1, 65536, 1, false},    {2, 3, 8216, true},   {2, 3, 8217, false},
        {2, 3, 32768, false},     {2, 3, 65527, false},
    };
    for (const Case &c : cases) {
        workspace::BufferSink sink;
        const QByteArray text(c.length, 'x');
        if (!c.accepted) {
            EXPECT_THROW(XlsWriteLabel(sink, c.row, c.column, text), std::range_error) << c.row << " " << c.length;
            EXPECT_TRUE(sink.bytes.isEmpty());
            continue;
        }
        XlsWriteLabel(sink, c.row, c.column, text);
        ASSERT_EQ(sink.bytes.size(), 12 + c.length);
        EXPECT_EQ(word(sink.bytes, 0), 0x0204);
        EXPECT_EQ(word(sink.bytes, 2), 8 + c.length); // 8224, a whole record, at the longest text
        EXPECT_EQ(word(sink.bytes, 4), c.row);
        EXPECT_EQ(word(sink.bytes, 6), c.column);
        EXPECT_EQ(word(sink.bytes, 8), 0);
        EXPECT_EQ(word(sink.bytes, 10), c.length);
        EXPECT_EQ(sink.bytes.mid(12), text);
    }
}

void addRuns(ExportDb &db, int from, int to)
{
    platform::db::Transaction tx(db.db);
    for (int i = from; i < to; ++i)
        db.add({{fld::Bezeichner, QStringLiteral("R%1").arg(i)}, {fld::DatumZeit, at(2020, 1, 1) + i * 0.001},
                {fld::LoggerID, 7}, {fld::Sensor, QStringLiteral("A")}, {fld::Maxwert, 1.5}});
    tx.commit();
}

TEST(XlsExport, SixtyFiveThousandFiveHundredThirtyFiveRowsFitOneMoreIsRefusedBeforeWriting)
{
    ExportDb db;
    addRuns(db, 0, workspace::kXlsMaxRows);
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.xls"));
    ExportXlsFile(db.open(), path, 11, db.context(english()));
    const QByteArray full = readBytes(path);
    const std::vector<Record> recs = records(full);
    ASSERT_EQ(recs.size(), size_t(2 + 12 * 65536));
    const Record &last = recs[recs.size() - 2];
    EXPECT_EQ(word(last.data, 0), 65535);
    EXPECT_EQ(word(last.data, 2), 11);

    addRuns(db, workspace::kXlsMaxRows, workspace::kXlsMaxRows + 1);
    int started = 0;
    workspace::ExportProgress progress;
    progress.start = [&](int) { ++started; };
    try {
        ExportXlsFile(db.open(), path, 11, db.context(english()), progress);
        ADD_FAILURE() << "65536 rows were accepted";
    } catch (const workspace::ExportRowLimitError &e) {
        EXPECT_EQ(e.rows(), 65536);
        EXPECT_EQ(e.limit(), 65535);
    }
    EXPECT_EQ(started, 0);
    EXPECT_EQ(readBytes(path), full);
    EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("Pelmora.xls*")}, QDir::Files),
              QStringList{QStringLiteral("Pelmora.xls")});
}

TEST(XlsExport, AFailedWriteLeavesTheOldFile)
{
    ExportDb db;
    addRuns(db, 0, 20000);
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.xls"));
    writeBytes(path, QByteArray("old"));
    workspace::ReplacingFile::setWriteLimitForTesting(400 * 1024);
    EXPECT_THROW(ExportXlsFile(db.open(), path, 11, db.context(german())), workspace::ExportWriteError);
    workspace::ReplacingFile::setWriteLimitForTesting(-1);
    EXPECT_EQ(readBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("Pelmora.xls*")}, QDir::Files).size(), 1);
}

// The cells of a worksheet file as Debian's xlrd reads them (Windows-1252), row by row; xlrd
// reads a bare BIFF record stream and knows nothing of our writer.
QJsonArray readWithXlrd(const QString &path)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        ADD_FAILURE() << "python3 missing: run scripts/install-deps.sh";
        return {};
    }
    const char *script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252')
sheet = book.sheet_by_index(0)
rows = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
print(json.dumps(rows))
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "xlrd did not finish";
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                               << " (python3-xlrd missing? run scripts/install-deps.sh)";
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

TEST(XlsExport, AnIndependentReaderReadsTheWorksheet)
{
    ExportDb db;
    db.addReferenceRuns();
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.xls"));
    ExportXlsFile(db.open(), path, 11, db.context(german()));

    const QJsonArray rows = readWithXlrd(path);
    ASSERT_EQ(rows.size(), 4);
    for (int r = 0; r < 4; ++r) {
        const QJsonArray row = rows[r].toArray();
        ASSERT_EQ(row.size(), 12) << r;
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(row[c].toString(), QString::fromLatin1(kGermanCells[size_t(r)][size_t(c)]))
                << r << "," << c;
    }
}

// A cell text as long as one record holds is written and read back whole; a longer one (32 768 or
// 40 000 bytes were once written as one record that spreadsheet programs may refuse) is refused
// before the file replaces the old one. Every record of a written file is within the format's
// size.
TEST(XlsExport, ATextLongerThanOneRecordIsRefusedAndEveryRecordFits)
{
    struct Case {
        int length;
        bool accepted;
    } cases[] = {{8216, true}, {8217, false}, {32768, false}, {40000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ExportDb db;
        const QString text = QString(c.length - 1, u'x') + QStringLiteral("\u00FC"); // ü: one byte
        db.add({{fld::Bezeichner, QStringLiteral("L1")}, {fld::DatumZeit, at(2024, 5, 1, 10)}, {fld::LoggerID, 3},
                {fld::Kommentar, QStringLiteral("kurz")}});
        db.add({{fld::Bezeichner, QStringLiteral("L2")}, {fld::DatumZeit, at(2024, 5, 2, 10)}, {fld::LoggerID, 3},
                {fld::Kommentar, text}});
        const QString path = db.dir.filePath(QStringLiteral("Pelmora.xls"));
        writeBytes(path, QByteArray("alt"));
        if (!c.accepted) {
            EXPECT_THROW(ExportXlsFile(db.open(), path, 11, db.context(german())), std::range_error);
            EXPECT_EQ(readBytes(path), QByteArray("alt"));
            EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("Pelmora.xls*")}, QDir::Files),
                      QStringList{QStringLiteral("Pelmora.xls")});
            continue;
        }
        ExportXlsFile(db.open(), path, 11, db.context(german()));
        const std::vector<Record> recs = records(readBytes(path));
        ASSERT_EQ(recs.size(), size_t(2 + 3 * 12));
        EXPECT_EQ(recs[1 + 2 * 12 + 11].data.size(), kBiffMaxRecordData);
        const QJsonArray rows = readWithXlrd(path);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[1].toArray()[11].toString(), QStringLiteral("kurz"));
        EXPECT_EQ(rows[2].toArray()[11].toString(), text);
    }
}

} // namespace
