// The workbook written by the spreadsheet layer, read back with unzip and QXmlStreamReader (no
// code shared with the writer): sheet name, title row, texts, date serials, numbers with "."
// while the C library's numeric locale is German, font, no auto filter.
#include "export_fixture.h"
#include "tests/support/test_files.h"
#include "workspace/exports/csv_export.h"
#include "workspace/exports/export_file.h"
#include "workspace/exports/workbook_export.h"
#include "workspace/exports/xls_export.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <clocale>
#include <sys/stat.h>
#include <map>

using namespace exporttest;
using platform::excel::XlsxExcelExport;

namespace {

// A member of the zip file; an optional one that is absent gives nothing.
QByteArray unzipMember(const QString &file, const QString &member, bool required = true)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "unzip missing: run scripts/install-deps.sh";
        return {};
    }
    p.waitForFinished(60000);
    if (!required && p.exitCode() == 11) // "filename not matched"
        return {};
    EXPECT_EQ(p.exitCode(), 0) << member.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

struct XmlCell {
    QString type;  // attribute t
    QString value; // <v> text, or the inline or shared string
};

// Cells of a worksheet by reference ("A1"), with shared strings resolved.
std::map<QString, XmlCell> readCells(const QByteArray &sheet, const QByteArray &sharedStrings, bool *autoFilter)
{
    QStringList shared;
    {
        QXmlStreamReader x(sharedStrings);
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi) {
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                shared << current;
                inSi = false;
            }
        }
    }
    std::map<QString, XmlCell> cells;
    QXmlStreamReader x(sheet);
    QString ref;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"autoFilter")
            *autoFilter = true;
        if (x.name() == u"c") {
            ref = x.attributes().value(QLatin1String("r")).toString();
            cells[ref].type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.name() == u"v") {
            XmlCell &c = cells[ref];
            c.value = x.readElementText();
            if (c.type == u"s")
                c.value = shared.value(c.value.toInt());
        } else if (x.name() == u"t") {
            cells[ref].value += x.readElementText();
        }
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return cells;
}

// What an OOXML reader makes of a text: every _xHHHH_ (a capital X too, as some readers take it)
// is the character of that code, read from left to right.
QString undoEscapes(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral("_[xX]([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUInt(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

// The attribute `name` of every element `element` in a part, in document order; the part must be
// well-formed XML.
QStringList attributeValues(const QByteArray &part, QStringView element, const QString &name)
{
    QStringList values;
    QXmlStreamReader x(part);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == element)
            values << x.attributes().value(name).toString();
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return values;
}

QString sheetName(const QByteArray &workbook)
{
    QXmlStreamReader x(workbook);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"sheet")
            return x.attributes().value(QLatin1String("name")).toString();
    }
    return {};
}

// The C library's numeric locale German while it lives; the test fails when it cannot be had.
class GermanNumericLocale {
public:
    GermanNumericLocale()
    {
        ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        comma = QByteArray(buf) == "1,5";
    }
    ~GermanNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    bool ok = false;
    bool comma = false;
};

TEST(WorkbookExport, ReadBackIndependently)
{
    ExportDb db;
    db.addReferenceRuns();
    db.add({{fld::Bezeichner, QStringLiteral("Mittag")}, {fld::DatumZeit, at(2024, 3, 8, 12)}, {fld::LoggerID, -32768},
            {fld::Sensor, QStringLiteral("E")}, {fld::Maxwert, 1.5}});
    const QString path = db.dir.filePath(QStringLiteral("Pelmora.xlsx"));
    platform::db::DataSet &list = db.open();
    {
        GermanNumericLocale german;
        ASSERT_TRUE(german.ok) << "locale de_DE.UTF-8 missing: run scripts/install-deps.sh";
        ASSERT_TRUE(german.comma);
        XlsxExcelExport excel;
        excel.connect();
        EXPECT_EQ(excel.version(), 16);
        excel.exportTable(workspace::workbookTable(list, 11, db.context(exporttest::german())));
        excel.saveAs(path, platform::excel::kFormatOpenXml);
        excel.disconnect();
    }
    EXPECT_EQ(sheetName(unzipMember(path, QStringLiteral("xl/workbook.xml"))), QStringLiteral("Pelmora-Daten"));
    bool autoFilter = false;
    const auto cells = readCells(unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")),
                                 unzipMember(path, QStringLiteral("xl/sharedStrings.xml"), false), &autoFilter);
    EXPECT_FALSE(autoFilter);
    EXPECT_TRUE(unzipMember(path, QStringLiteral("xl/styles.xml")).contains("<name val=\"Tahoma\"/>"));

    const char *titles[] = {"Bezeichner", "Datum", "Spitzenwert", "Rutschkraft", "Restkraft", "Messart",
                            "Sensor", "Stellweg", "Stellzeit", "Logger", "Temperatur", "Kommentar"};
    for (int c = 0; c < 12; ++c) {
        const QString ref = QChar(u'A' + c) + QStringLiteral("1");
        ASSERT_TRUE(cells.count(ref)) << ref.toStdString();
        EXPECT_EQ(cells.at(ref).value, QString::fromLatin1(titles[c])) << ref.toStdString();
    }
    // Texts as the list shows them, the original characters kept.
    struct TextCase {
        const char *ref;
        const char *text;
    } texts[] = {{"A2", "W1"},      {"C2", "1,25 kN"}, {"E2", "0,50 kN"}, {"F2", "1"},
                 {"G2", "A"},       {"H2", "120 mm"},  {"I2", "2,3 s"},   {"K2", "21,5 °C"},
                 {"L2", "a;b"},     {"C3", "2,75 mm"}, {"L3", "Sagt \"hallo\""}, {"A4", "Wü3"},
                 {"L4", "Ω Test"}, {"C5", "1,50 bar"}};
    for (const TextCase &t : texts) {
        ASSERT_TRUE(cells.count(QString::fromLatin1(t.ref))) << t.ref;
        EXPECT_EQ(cells.at(QString::fromLatin1(t.ref)).value, QString::fromUtf8(t.text)) << t.ref;
        EXPECT_NE(cells.at(QString::fromLatin1(t.ref)).type, QString()) << t.ref << " is a number";
    }
    // Null fields and empty list texts are empty cells.
    for (const char *ref : {"D2", "E3", "H3", "C4", "K4"})
        EXPECT_TRUE(!cells.count(QString::fromLatin1(ref)) || cells.at(QString::fromLatin1(ref)).value.isEmpty()) << ref;
    // Dates are numbers whose serial is the stored value; logger numbers are numbers.
    struct NumberCase {
        const char *ref;
        double value;
    } numbers[] = {{"B2", at(2024, 3, 5, 14, 7, 9)}, {"B3", at(2024, 3, 6)}, {"B5", at(2024, 3, 8, 12)},
                   {"J2", 4711}, {"J3", -3}, {"J5", -32768}};
    for (const NumberCase &n : numbers) {
        const XmlCell &cell = cells.at(QString::fromLatin1(n.ref));
        EXPECT_TRUE(cell.type.isEmpty() || cell.type == u"n") << n.ref;
        EXPECT_FALSE(cell.value.contains(u',')) << n.ref << " " << cell.value.toStdString();
        bool ok = false;
        const double v = cell.value.toDouble(&ok);
        ASSERT_TRUE(ok) << n.ref << " " << cell.value.toStdString();
        // The writer keeps 16 significant digits: whole days, noon and integers come back exactly,
        // a time with seconds to within a microsecond.
        if (n.value == std::floor(n.value * 2) / 2)
            EXPECT_EQ(v, n.value) << n.ref;
        else
            EXPECT_NEAR(v, n.value, 1e-11) << n.ref;
    }
    EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("Pelmora.xlsx*")}, QDir::Files),
              QStringList{QStringLiteral("Pelmora.xlsx")});
}

TEST(WorkbookExport, OnlyTheOpenXmlFormatIsWrittenAndAnOldFileSurvivesAFailure)
{
    ExportDb db;
    db.addReferenceRuns();
    const QString path = db.dir.filePath(QStringLiteral("alt.xls"));
    writeBytes(path, QByteArray("old"));
    XlsxExcelExport excel;
    EXPECT_EQ(excel.version(), 0);
    EXPECT_THROW(excel.exportTable(workspace::workbookTable(db.open(), 11, db.context(german()))),
                 platform::excel::ExcelError);
    excel.connect();
    excel.exportTable(workspace::workbookTable(db.open(), 11, db.context(german())));
    EXPECT_THROW(excel.saveAs(path, platform::excel::kFormatExcel97), platform::excel::ExcelError);
    EXPECT_THROW(excel.saveAs(db.dir.filePath(QStringLiteral("fehlt/x.xlsx")), platform::excel::kFormatOpenXml),
                 platform::excel::ExcelError);
    EXPECT_EQ(readBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(db.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("Pelmora.abs"), QStringLiteral("alt.xls")}));
}

// The workbook is built in a private folder and renamed into place: it follows the user's umask
// like every other new file, and nothing else is left in the folder.
TEST(WorkbookExport, TheWorkbookFollowsTheUmaskAndLeavesNothingElse)
{
    ExportDb db;
    db.addReferenceRuns();
    const QString path = db.dir.filePath(QStringLiteral("liste.xlsx"));
    const struct {
        mode_t umask;
        QFile::Permissions expected;
    } cases[] = {
        {022, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {027, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
        {077, QFile::ReadOwner | QFile::WriteOwner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.umask);
        const mode_t old = ::umask(c.umask);
        XlsxExcelExport excel;
        excel.connect();
        excel.exportTable(workspace::workbookTable(db.open(), 11, db.context(german())));
        excel.saveAs(path, platform::excel::kFormatOpenXml);
        ::umask(old);
        const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFileInfo(path).permissions() & all, c.expected);
        EXPECT_EQ(QDir(db.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({QStringLiteral("Pelmora.abs"), QStringLiteral("liste.xlsx")}));
    }
}

TEST(WorkbookExport, MoreRowsThanAWorksheetHoldsAreRefusedBeforeWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gross.xlsx"));
    writeBytes(path, QByteArray("old"));
    for (int rows : {platform::excel::kMaxWorkbookRows + 1, 2000000}) {
        platform::excel::Table table;
        table.sheetName = QStringLiteral("Pelmora-Daten");
        table.titles = {QStringLiteral("Bezeichner")};
        table.rowCount = rows;
        table.row = [](int, std::vector<platform::excel::Cell> &) { ADD_FAILURE() << "a row was read"; };
        EXPECT_THROW(platform::excel::writeXlsxWorkbook(table, path), platform::excel::ExcelError) << rows;
    }
    EXPECT_EQ(readBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("gross.xlsx")});
    EXPECT_EQ(platform::excel::kMaxWorkbookRows, 1048575);
}

TEST(WorkbookExport, NullPeakIsWrittenAsTheListAndTheCsvShowIt)
{
    // A Null peak reads as zero with the unit of its sensor, in the list, the CSV file and the
    // workbook alike; a sensor without unit has no text. The other Null fields stay empty.
    struct Case {
        const char *sensor;
        const char *text;
    } cases[] = {{"A", "0,00 kN"}, {"G", "0,00 mm"}, {"H", "4,00 mm"}, {"E", "0,00 bar"}, {"Z", ""}};
    ExportDb db;
    for (size_t i = 0; i < std::size(cases); ++i)
        db.add({{fld::Bezeichner, QStringLiteral("N%1").arg(i)}, {fld::DatumZeit, at(2024, 4, 1, 8, int(i))},
                {fld::Sensor, QString::fromLatin1(cases[i].sensor)}, {fld::LoggerID, 7},
                {fld::Messwerte, QByteArray()}});
    const QString book = db.dir.filePath(QStringLiteral("Pelmora.xlsx"));
    const QString csv = db.dir.filePath(QStringLiteral("Pelmora.csv"));
    const workspace::DisplayContext context = db.context(german());
    XlsxExcelExport excel;
    excel.connect();
    excel.exportTable(workspace::workbookTable(db.open(), 11, context));
    excel.saveAs(book, platform::excel::kFormatOpenXml);
    excel.disconnect();
    workspace::ExportCsvFile(db.open(), csv, 12, context);

    bool autoFilter = false;
    const auto cells = readCells(unzipMember(book, QStringLiteral("xl/worksheets/sheet1.xml")),
                                 unzipMember(book, QStringLiteral("xl/sharedStrings.xml"), false), &autoFilter);
    const QList<QByteArray> lines = readBytes(csv).split('\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].sensor);
        const QString row = QString::number(i + 2);
        const QString peak = cells.count(QStringLiteral("C") + row) ? cells.at(QStringLiteral("C") + row).value : QString();
        EXPECT_EQ(peak, QString::fromUtf8(cases[i].text));
        // The CSV line shows the same text in the same column.
        EXPECT_EQ(QString::fromLatin1(lines.value(qsizetype(i + 1)).split(';').value(2)), QString::fromUtf8(cases[i].text));
        for (const char *column : {"D", "E", "H", "I", "K", "L"}) {
            const QString ref = QString::fromLatin1(column) + row;
            EXPECT_TRUE(!cells.count(ref) || cells.at(ref).value.isEmpty()) << ref.toStdString();
        }
    }
}

// Texts as they are stored, with what the 8-bit exports make of them (Windows-1252, "?" for a
// character the code page lacks).
struct StoredText {
    const char *what;
    QString text;
    QByteArray windows1252;
};

const std::vector<StoredText> &storedTexts()
{
    static const std::vector<StoredText> cases = {
        {"zero inside", QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B"), QByteArray("A\0B", 3)},
        {"zero alone", QString(QChar(u'\0')), QByteArray(1, '\0')},
        {"U+FFFE", QStringLiteral("x") + QChar(0xFFFE) + QStringLiteral("y"), "x?y"},
        {"U+FFFF alone", QString(QChar(0xFFFF)), "?"},
        {"literal escape", QStringLiteral("_x0041_"), "_x0041_"},
        {"literal escapes, capital X and of the underscore", QStringLiteral("_X004a_ und _x005F_x0041_"),
         "_X004a_ und _x005F_x0041_"},
        {"no escapes", QStringLiteral("_x00_ _x12345_ _xGGGG_ x0041_ _x0041"), "_x00_ _x12345_ _xGGGG_ x0041_ _x0041"},
        {"control characters", QStringLiteral("a\x01" "b\x1b" "c\x1f"), "a\x01" "b\x1b" "c\x1f"},
        {"line ends and tab", QStringLiteral("Zeile\r\nzwei\rdrei\nvier\tfünf"), "Zeile\r\nzwei\rdrei\nvier\tf\xFC" "nf"},
        {"outside the code page", QStringLiteral("Ω 😀 €"), "? ? \x80"},
        {"blanks at the ends", QStringLiteral("  Rand  "), "  Rand  "},
        {"markup", QStringLiteral("<&>\"'"), "<&>\"'"},
        {"escape-like text before a carriage return", QStringLiteral("_x0041\r"), "_x0041\r"},
    };
    return cases;
}

// The CSV field of a text of the table: quoted when it holds ";", '"', CR or LF.
QByteArray csvBytes(const QByteArray &windows1252)
{
    for (char c : {';', '"', '\r', '\n'})
        if (windows1252.contains(c))
            return '"' + QByteArray(windows1252).replace("\"", "\"\"") + '"';
    return windows1252;
}

// Every stored character reaches the workbook and reads back the same from the sheet's XML; the
// 8-bit exports hold the same comments in Windows-1252.
TEST(WorkbookExport, EveryStoredCharacterReadsBackFromTheSheet)
{
    ExportDb db;
    const std::vector<StoredText> &cases = storedTexts();
    for (size_t i = 0; i < cases.size(); ++i)
        db.add({{fld::Bezeichner, QStringLiteral("T%1").arg(i)}, {fld::DatumZeit, at(2024, 6, 1, 8, int(i))},
                {fld::Sensor, QStringLiteral("A")}, {fld::LoggerID, 7}, {fld::Kommentar, cases[i].text},
                {fld::Messwerte, QByteArray()}});
    const QString book = db.dir.filePath(QStringLiteral("Pelmora.xlsx"));
    const workspace::DisplayContext context = db.context(german());
    XlsxExcelExport excel;
    excel.connect();
    excel.exportTable(workspace::workbookTable(db.open(), 11, context));
    excel.saveAs(book, platform::excel::kFormatOpenXml);
    excel.disconnect();
    workspace::BufferSink xls, csv;
    workspace::writeXls(db.open(), xls, 11, context);
    workspace::writeCsv(db.open(), csv, 12, context);

    bool autoFilter = false;
    const auto cells = readCells(unzipMember(book, QStringLiteral("xl/worksheets/sheet1.xml")),
                                 unzipMember(book, QStringLiteral("xl/sharedStrings.xml"), false), &autoFilter);
    const std::vector<Record> labels = records(xls.bytes);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString ref = QStringLiteral("L%1").arg(i + 2);
        ASSERT_TRUE(cells.count(ref)) << ref.toStdString();
        EXPECT_EQ(undoEscapes(cells.at(ref).value), cases[i].text);
        EXPECT_EQ(cells.at(QStringLiteral("A%1").arg(i + 2)).value, QStringLiteral("T%1").arg(i));
        // The worksheet file: BOF, 12 titles, then 12 labels a row; Kommentar is the 12th.
        const size_t label = 1 + 12 * (i + 1) + 11;
        ASSERT_LT(label, labels.size());
        EXPECT_EQ(labels[label].data.mid(8), cases[i].windows1252);
        EXPECT_TRUE(csv.bytes.contains(";7;;" + csvBytes(cases[i].windows1252) + ";\r\n"));
    }
}

// Every text the workbook writer gets, the titles, the sheet's and the font's names included,
// reads back the same, and a text that is no valid UTF-16 (a surrogate without its partner) too.
TEST(WorkbookExport, EveryTextOfTheTableReadsBackFromTheWorkbook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texte.xlsx"));
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    const QStringList texts = {
        QString(high),
        QStringLiteral("a") + low + QStringLiteral("b"),
        QString(low) + high, // reversed: two lone halves
        QStringLiteral("x") + high + low + QStringLiteral("y"), // a pair stays one character
        QStringLiteral("A") + QChar(u'\0') + QStringLiteral("_x0000_"),
        QStringLiteral("\r\t\n"),
        // "_xHHHH" before a character written as an escape: the underscore needs its own.
        QStringLiteral("_x0041\r"),
        QStringLiteral("_x0041") + QChar(u'\x01'),
        QStringLiteral("_X004a") + QChar(u'\0'),
        QStringLiteral("_x0041") + QChar(0xFFFF),
        QStringLiteral("_x0041") + high,
        QStringLiteral("_x0041") + high + low, // a pair is written as it is
        QStringLiteral("__x0041\r_x00_x0041\x1f"),
        QStringLiteral("_x0041\t_x0041\n"), // tab and line feed are written as they are
    };
    platform::excel::Table table;
    table.sheetName = QStringLiteral("S_x0041_");
    table.fontName = QStringLiteral("T_x0041_");
    table.titles = texts;
    table.rowCount = 1;
    table.row = [&texts](int, std::vector<platform::excel::Cell> &cells) {
        for (const QString &t : texts) {
            platform::excel::Cell cell;
            cell.kind = platform::excel::Cell::Kind::Text;
            cell.text = t;
            cells.push_back(cell);
        }
    };
    platform::excel::writeXlsxWorkbook(table, path);

    const QStringList sheets = attributeValues(unzipMember(path, QStringLiteral("xl/workbook.xml")), u"sheet",
                                               QStringLiteral("name"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(undoEscapes(sheets[0]), table.sheetName);
    EXPECT_TRUE(attributeValues(unzipMember(path, QStringLiteral("xl/styles.xml")), u"name", QStringLiteral("val"))
                    .contains(QStringLiteral("T_x005F_x0041_")));
    bool autoFilter = false;
    const auto cells = readCells(unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")),
                                 unzipMember(path, QStringLiteral("xl/sharedStrings.xml"), false), &autoFilter);
    for (int c = 0; c < texts.size(); ++c) {
        SCOPED_TRACE(c);
        for (int row : {1, 2}) {
            const QString ref = QChar(u'A' + c) + QString::number(row);
            ASSERT_TRUE(cells.count(ref)) << ref.toStdString();
            EXPECT_EQ(undoEscapes(cells.at(ref).value), texts[c]) << ref.toStdString();
        }
    }
}

// The limit of a cell is on its characters, counted in UTF-16 units as spreadsheet programs
// count them, not on the written form: 5000 carriage returns (35 000 characters written) and
// "_x0041_" 4000 times (52 000 written) fit, in titles and cells, several in a row and in the
// last row. One unit more is refused, and the old file stays.
TEST(WorkbookExport, TheLimitOfACellIsOnItsCharacters)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char *what;
        QString text;
        bool accepted;
    } cases[] = {
        {"5000 carriage returns", QString(5000, u'\r'), true},
        {"_x0041_ 4000 times", QStringLiteral("_x0041_").repeated(4000), true},
        {"32767 carriage returns", QString(32767, u'\r'), true},
        {"32767 letters", QString(32767, u'a'), true},
        {"32767 zeros", QString(32767, QChar(u'\0')), true},
        {"32767 units, pairs included", emoji.repeated(16383) + QStringLiteral("a"), true},
        {"32768 letters", QString(32768, u'a'), false},
        {"32768 carriage returns", QString(32768, u'\r'), false},
        {"16384 characters beyond U+FFFF: 32768 units", emoji.repeated(16384), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lang.xlsx"));
        writeBytes(path, QByteArray("old"));
        for (bool inTitle : {false, true}) {
            platform::excel::Table table;
            table.sheetName = QStringLiteral("Pelmora-Daten");
            table.fontName = QStringLiteral("Tahoma");
            table.titles = {inTitle ? c.text : QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
            table.rowCount = 3;
            table.row = [&c, inTitle](int, std::vector<platform::excel::Cell> &cells) {
                for (const QString &t : {inTitle ? QStringLiteral("x") : c.text, QStringLiteral("kurz"), c.text}) {
                    platform::excel::Cell cell;
                    cell.kind = platform::excel::Cell::Kind::Text;
                    cell.text = t;
                    cells.push_back(cell);
                }
            };
            if (!c.accepted) {
                EXPECT_THROW(platform::excel::writeXlsxWorkbook(table, path), platform::excel::ExcelTextTooLong);
                EXPECT_EQ(readBytes(path), QByteArray("old"));
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                          QStringList{QStringLiteral("lang.xlsx")});
                continue;
            }
            platform::excel::writeXlsxWorkbook(table, path);
            bool autoFilter = false;
            const auto cells = readCells(unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")),
                                         unzipMember(path, QStringLiteral("xl/sharedStrings.xml"), false), &autoFilter);
            const auto expectCell = [&cells](const QString &ref, const QString &want) {
                const auto it = cells.find(ref);
                ASSERT_TRUE(it != cells.end()) << ref.toStdString();
                const QString got = undoEscapes(it->second.value);
                EXPECT_TRUE(got == want) << ref.toStdString() << ": " << got.size() << " characters read back, "
                                         << want.size() << " written";
            };
            expectCell(QStringLiteral("A1"), table.titles[0]);
            expectCell(QStringLiteral("C1"), QStringLiteral("C"));
            for (int row = 2; row <= 4; ++row) {
                expectCell(QStringLiteral("A%1").arg(row), inTitle ? QStringLiteral("x") : c.text);
                expectCell(QStringLiteral("B%1").arg(row), QStringLiteral("kurz"));
                expectCell(QStringLiteral("C%1").arg(row), c.text);
            }
        }
    }
}

TEST(WorkbookExport, TheChosenFileTypeDecidesTheWriter)
{
    using workspace::ExcelRoute;
    struct Case {
        ExcelRoute offered;
        const char *chosen;
        int filterIndex;
        ExcelRoute route;
        const char *path;
    } cases[] = {
        // Both types offered: the suffix of the name decides, else the chosen type.
        {ExcelRoute::OpenXml, "/d/Pelmora.xlsx", 0, ExcelRoute::OpenXml, "/d/Pelmora.xlsx"},
        {ExcelRoute::OpenXml, "/d/Pelmora.xls", 1, ExcelRoute::OwnWriter, "/d/Pelmora.xls"},
        {ExcelRoute::OpenXml, "/d/Liste.XLS", 0, ExcelRoute::OwnWriter, "/d/Liste.XLS"},
        {ExcelRoute::OpenXml, "/d/Liste.xlsx", 1, ExcelRoute::OpenXml, "/d/Liste.xlsx"},
        {ExcelRoute::OpenXml, "/d/Liste", 0, ExcelRoute::OpenXml, "/d/Liste.xlsx"},
        {ExcelRoute::OpenXml, "/d/Liste", 1, ExcelRoute::OwnWriter, "/d/Liste.xls"},
        {ExcelRoute::OpenXml, "/d/Liste.txt", 1, ExcelRoute::OwnWriter, "/d/Liste.txt"},
        {ExcelRoute::OpenXml, "/d/Liste.txt", 0, ExcelRoute::OpenXml, "/d/Liste.txt"},
        // Only ".xls" offered: its writer, whatever the name.
        {ExcelRoute::OwnWriter, "/d/Liste", 0, ExcelRoute::OwnWriter, "/d/Liste.xls"},
        {ExcelRoute::OwnWriter, "/d/Liste.xlsx", 0, ExcelRoute::OwnWriter, "/d/Liste.xlsx"},
        {ExcelRoute::Excel97, "/d/Liste", 0, ExcelRoute::Excel97, "/d/Liste.xls"},
    };
    for (const Case &c : cases) {
        const workspace::ExcelFileChoice choice =
            workspace::chooseExcelFile(c.offered, QString::fromLatin1(c.chosen), c.filterIndex);
        EXPECT_EQ(choice.route, c.route) << c.chosen << " " << c.filterIndex;
        EXPECT_EQ(choice.path, QString::fromLatin1(c.path)) << c.chosen << " " << c.filterIndex;
    }
    for (int language : {1, 2, 3, 7}) {
        EXPECT_EQ(workspace::excelDialogFilter(ExcelRoute::OpenXml, language),
                  QStringLiteral("Excel >= 2007 (*.xlsx)|*.xlsx|Excel < 2007 (*.xls)|*.xls"));
        EXPECT_EQ(workspace::excelDialogFilter(ExcelRoute::OwnWriter, language), QStringLiteral("Excel < 2007 (*.xls)|*.xls"));
    }
}

TEST(WorkbookExport, RouteByVersion)
{
    using workspace::ExcelRoute;
    struct Case {
        int version;
        ExcelRoute route;
    } cases[] = {{0, ExcelRoute::OwnWriter},  {3, ExcelRoute::OwnWriter}, {4, ExcelRoute::Excel97},
                 {11, ExcelRoute::Excel97},   {12, ExcelRoute::OpenXml},  {16, ExcelRoute::OpenXml},
                 {17, ExcelRoute::OpenXml},   {99, ExcelRoute::OpenXml},  {-1, ExcelRoute::OwnWriter}};
    for (const Case &c : cases)
        EXPECT_EQ(workspace::excelRoute(c.version), c.route) << c.version;
}

} // namespace
