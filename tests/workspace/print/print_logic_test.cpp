// The print data set, the legend and the value table over a real measurement database.
#include "print_fixture.h"

#include "workspace/print/print_texts.h"

using namespace printtest;
using workspace::print::copyMarkedRecords;
using workspace::print::printFieldNames;

namespace {

// Fixture for copyMarkedRecords, which copies the list's rows whose designation the isMarked hook
// accepts into a separate data set of the twelve print fields.
class PrintDataSetTest : public PrintFixture {};

TEST_F(PrintDataSetTest, CopiesMarkedRecordsInListOrderByKey)
{
    // "Alt" is marked and has the highest peak, but its minute 0 lies before the limit set below,
    // so it must not reach the copy.
    add(QStringLiteral("Alt"), 0, QStringLiteral("A"), QStringLiteral("1"), {{fld::Maxwert, 9.0}});
    add(QStringLiteral("A1"), 1, QStringLiteral("A"), QStringLiteral("0"),
        {{fld::Maxwert, 5.5}, {fld::Mittelwert, 1.5}, {fld::Kommentar, QStringLiteral("Zunge links")}});
    // Sensor H with a stored peak of 1.25 is expected back as 2.75 below, while G1 with the same
    // 1.25 keeps it.
    add(QStringLiteral("H1"), 2, QStringLiteral("H"), QStringLiteral("2"), {{fld::Maxwert, 1.25}});
    // An explicit Null peak must stay Null in the copy rather than become a number.
    add(QStringLiteral("H2"), 3, QStringLiteral("H"), QStringLiteral("2"), {{fld::Maxwert, QVariant()}});
    add(QStringLiteral("G1"), 4, QStringLiteral("G"), QStringLiteral("2"),
        {{fld::Maxwert, 1.25}, {fld::Temperatur, QVariant()}});
    // Within the date limit but never put into `marked`, so the copy leaves it out.
    add(QStringLiteral("frei"), 5, QStringLiteral("A"), QStringLiteral("0"));
    openList(minuteValue(1)); // "Alt" lies before the date limit
    // The cursor is set away from the first row so the check below can tell whether the copy moved
    // it.
    list.moveTo(2);
    int scrolls = 0;
    // Counting scroll events shows that copying walks the rows without scrolling the list, so
    // nothing bound to AfterScroll, such as a chart, reacts to a print.
    list.setHandler(DataSet::Event::AfterScroll, [&](DataSet &) { ++scrolls; });
    marked = {QStringLiteral("Alt"), QStringLiteral("A1"), QStringLiteral("H1"), QStringLiteral("H2"),
              QStringLiteral("G1")};

    const auto out = copyMarkedRecords(db.app.database.LoggerBase(), list, printing.hooks.isMarked);

    // The list's cursor stays where it was.
    EXPECT_EQ(list.recNo(), 2);
    EXPECT_EQ(scrolls, 0);
    // The copy holds exactly the print fields, each with the name, type and size of its column in
    // the Logger table.
    ASSERT_EQ(out.columnCount(), 12);
    for (int c = 0; c < 12; ++c) {
        const auto def = db.app.database.LoggerBase().fieldDef(evaluation::kLoggerTable, printFieldNames()[c]);
        EXPECT_EQ(out.fieldDefs()[c].name, def.name);
        EXPECT_EQ(out.fieldDefs()[c].type, def.type);
        EXPECT_EQ(out.fieldDefs()[c].size, def.size);
    }
    const int iBez = out.columnIndex(fld::Bezeichner), iMax = out.columnIndex(fld::Maxwert);
    // Four rows: Alt is cut by the date limit and frei is not marked; A1, H1, H2 and G1 remain.
    ASSERT_EQ(out.rowCount(), 4);
    struct Row {
        const char *name;
        QVariant maxwert;
    };
    // Newest first as the list orders them: G1 (minute 4), H2 (3), H1 (2), A1 (1); only H1's peak
    // differs from the stored value.
    const Row expected[] = {{"G1", 1.25}, {"H2", QVariant()}, {"H1", 2.75}, {"A1", 5.5}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(out.value(r, iBez).toString(), QString::fromLatin1(expected[r].name)) << r;
        EXPECT_EQ(out.value(r, iMax), expected[r].maxwert) << r;
    }
    // G1's Temperatur was written as Null and must come back invalid, not as 0.
    EXPECT_FALSE(out.value(0, out.columnIndex(fld::Temperatur)).isValid());
    EXPECT_EQ(out.value(3, out.columnIndex(fld::Mittelwert)).toDouble(), 1.5);
    EXPECT_EQ(out.value(3, out.columnIndex(fld::Kommentar)).toString(), QStringLiteral("Zunge links"));
    EXPECT_EQ(out.value(3, out.columnIndex(fld::Messart)).toString(), QStringLiteral("0"));
    EXPECT_EQ(out.value(3, out.columnIndex(fld::LoggerID)).toLongLong(), 7);
    // DatumZeit is stored as a day-number value and is read back from the copy as a QDateTime;
    // minute 1 gives 10:01:00.
    EXPECT_EQ(out.value(3, out.columnIndex(fld::DatumZeit)).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 1, 0)));
}

// A designation may begin with U+FEFF (an imported text keeps it): the marked run is found by
// its key as stored and printed with it; the run without it is another one.
TEST_F(PrintDataSetTest, ADesignationBeginningWithAByteOrderMarkIsFoundByItsKey)
{
    const QString withMark = QChar(0xFEFF) + QStringLiteral("W1");
    // Two runs whose designations differ only by the leading U+FEFF; only the first is marked.
    add(withMark, 1, QStringLiteral("A"), QStringLiteral("0"));
    add(QStringLiteral("W1"), 2, QStringLiteral("A"), QStringLiteral("0"));
    openList();
    marked = {withMark};
    const auto out = copyMarkedRecords(db.app.database.LoggerBase(), list, printing.hooks.isMarked);
    // One row: the plain "W1" must not match the marked key, so the mark is not stripped when
    // comparing.
    ASSERT_EQ(out.rowCount(), 1);
    EXPECT_EQ(out.value(0, out.columnIndex(fld::Bezeichner)).toString(), withMark);
}

TEST_F(PrintDataSetTest, NoMarksGiveAnEmptySet)
{
    add(QStringLiteral("A1"), 1, QStringLiteral("A"), QStringLiteral("0"));
    openList();
    // With `marked` empty the hook rejects every row, so the copy is empty but still built.
    EXPECT_EQ(copyMarkedRecords(db.app.database.LoggerBase(), list, printing.hooks.isMarked).rowCount(), 0);
    // An empty hook gives the same empty result as one that rejects everything, instead of being
    // called.
    EXPECT_EQ(copyMarkedRecords(db.app.database.LoggerBase(), list, {}).rowCount(), 0);
}

TEST_F(PrintDataSetTest, FollowsTheOrderOfAnyListStatement)
{
    // Names and times are chosen so each ordering below gives a different string: B at minute 1, C
    // at 2, A at 3.
    add(QStringLiteral("B"), 1, QStringLiteral("A"), QStringLiteral("0"));
    add(QStringLiteral("C"), 2, QStringLiteral("A"), QStringLiteral("0"));
    add(QStringLiteral("A"), 3, QStringLiteral("A"), QStringLiteral("0"));
    marked = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // Expected orders: date descending gives A, C, B; by designation A, B, C; by designation
    // descending C, B, A; without ORDER BY the expected B, C, A matches insertion order.
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit ORDER BY DatumZeit DESC", "ACB"},
        {"select * from Logger where DatumZeit >= :DatumZeit order by Logger.Bezeichner", "ABC"},
        {"SELECT * FROM Logger ORDER BY Bezeichner DESC, DatumZeit", "CBA"},
        {"SELECT * FROM Logger WHERE DatumZeit >= :DatumZeit", "BCA"},
    };
    for (const auto &[sql, order] : cases) {
        list.close();
        list.setSql(QString::fromLatin1(sql));
        // The parameter is set even for the statement that has no :DatumZeit, so the loop runs
        // every case the same way.
        list.setParam(QStringLiteral("DatumZeit"), minuteValue(1));
        list.open();
        const auto out = copyMarkedRecords(db.app.database.LoggerBase(), list, printing.hooks.isMarked);
        QString names;
        for (int r = 0; r < out.rowCount(); ++r)
            names += out.value(r, 0).toString();
        EXPECT_EQ(names, QString::fromLatin1(order)) << sql;

        // The chart's print query keeps the same order for the marked curves.
        printing.hooks.chartSeriesCount = [] { return 4; };
        // Every run is marked for the chart so that OpenQueryPrint selects all three, and its
        // order can be compared with the list's.
        db.app.database.LoggerBase().exec(QStringLiteral("UPDATE Logger SET DiaMarke = 1"));
        printing.OpenQueryPrint();
        names.clear();
        for (printing.QueryPrint.first(); !printing.QueryPrint.eof(); printing.QueryPrint.next())
            names += printing.QueryPrint.field(fld::Bezeichner).asString();
        EXPECT_EQ(names, QString::fromLatin1(order)) << sql;
        // Closed before the next case, since OpenQueryPrint is called again with a new list
        // statement.
        printing.CloseQueryPrint();
    }
}

// ---- legend -------------------------------------------------------------------------------

class LegendTest : public PrintFixture {};

// The legend is four rows of six cells: cell 0 holds a title, cells 1 to 5 the entries; sensors A
// to J fill rows 0 and 1, type digits 0 to 9 rows 2 and 3.
TEST_F(LegendTest, SensorsAndTypesInThreeLanguages)
{
    struct Case {
        int language;
        const char *typeTitle, *a, *j, *type0;
    };
    // Languages 1, 2 and 3 are German, English and Romanian; the sensor title stays "Sensor:" in
    // all three, only the type title is translated.
    const Case cases[] = {
        {1, "Messart:", "A = Kraftsensor A", "J = Kraftsensor J", "0 = "},
        {2, "Measurement type:", "A = Force sensor A", "J = Force sensor J", "0 = "},
        {3, "tipuri masurare", "A = Senzor de forta A", "J = Senzor de forta J", "0 = "},
    };
    for (const Case &c : cases) {
        printing.setLanguage(c.language);
        const QList<QStringList> rows = legend();
        ASSERT_EQ(rows.size(), 4);
        for (const QStringList &r : rows)
            ASSERT_EQ(r.size(), 6);
        // Only the first row of each pair carries a title; the second row's cell 0 stays empty.
        EXPECT_EQ(rows[0][0], QStringLiteral("Sensor:"));
        EXPECT_EQ(rows[1][0], QString());
        EXPECT_EQ(rows[2][0], QString::fromUtf8(c.typeTitle));
        EXPECT_EQ(rows[3][0], QString());
        EXPECT_EQ(rows[0][1], QString::fromUtf8(c.a));
        EXPECT_TRUE(rows[0][5].startsWith(QStringLiteral("E = ")));
        EXPECT_TRUE(rows[1][1].startsWith(QStringLiteral("F = ")));
        EXPECT_EQ(rows[1][5], QString::fromUtf8(c.j));
        EXPECT_TRUE(rows[2][1].startsWith(QString::fromUtf8(c.type0))) << qPrintable(rows[2][1]);
        EXPECT_TRUE(rows[3][5].startsWith(QStringLiteral("9 = ")));
        // Building the legend must leave the table it reads from closed.
        EXPECT_FALSE(printing.TableNote.isOpen());
        EXPECT_EQ(printing.ReportRow, 1);
    }
}

TEST_F(LegendTest, NoColumnForTheLanguageAndShortTables)
{
    // Table Sensor without a column for English.
    db.app.database.LoggerBase().exec(
        QStringLiteral("CREATE TABLE S2 AS SELECT Sensor, German, Romania, Einheit FROM Sensor ORDER BY rowid; "
                       "DROP TABLE Sensor; ALTER TABLE S2 RENAME TO Sensor"));
    // Removing types 7, 8 and 9 leaves the last legend row shorter than its five slots.
    db.app.database.LoggerBase().exec(QStringLiteral("DELETE FROM Messart WHERE Messart IN ('7', '8', '9')"));
    // Type 3 keeps its row but its German text is blank, to test an empty text separately from a
    // missing row.
    db.app.database.LoggerBase().exec(QStringLiteral("UPDATE Messart SET German = '' WHERE Messart = '3'"));

    printing.setLanguage(2);
    QList<QStringList> rows = legend();
    // English now has no column in Sensor, so both sensor rows are empty apart from the title.
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Sensor:"), {}, {}, {}, {}, {}}));
    EXPECT_EQ(rows[1], (QStringList{{}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(rows[2][0], QStringLiteral("Measurement type:"));
    EXPECT_TRUE(rows[2][1].startsWith(QStringLiteral("0 = ")));
    // Slots past the table's last row stay empty instead of repeating its last entry.
    EXPECT_TRUE(rows[3][2].startsWith(QStringLiteral("6 = ")));
    EXPECT_EQ(rows[3].mid(3), (QStringList{{}, {}, {}}));

    printing.setLanguage(1);
    rows = legend();
    EXPECT_TRUE(rows[0][1].startsWith(QStringLiteral("A = ")));
    // Type 3 sits in row 2, cell 4 (0 in cell 1, so 3 in cell 4); its blank German text gives an
    // empty cell, not "3 = ".
    EXPECT_EQ(rows[2][4], QString()); // an empty text gives an empty entry
    EXPECT_TRUE(rows[2][5].startsWith(QStringLiteral("4 = ")));
}

// ---- value table --------------------------------------------------------------------------

class ValueTableTest : public PrintFixture {
protected:
    // n records marked as comparison curves 10, 11, ... and one unmarked record.
    void addCurves(int n)
    {
        // Curve i gets DiaNummer 10 + i, the series ids that chartWith colours; K1 is the oldest
        // and K{n} the newest.
        for (int i = 0; i < n; ++i)
            add(QStringLiteral("K%1").arg(i + 1), i, QStringLiteral("A"), QStringLiteral("0"),
                {{fld::DiaMarke, true}, {fld::DiaNummer, 10 + i}});
        // An unmarked run at minute 30 is the newest of all, so it is the list's first row but
        // must never reach the value table.
        add(QStringLiteral("frei"), 30, QStringLiteral("A"), QStringLiteral("0"));
    }
    void chartWith(int curves)
    {
        // The chart reports one series more than the marked curves, which switches the print query
        // to the marked records.
        printing.hooks.chartSeriesCount = [curves] { return curves + 1; };
        printing.hooks.seriesColor = [](int id) {
            static const QColor colors[] = {QColor(255, 0, 0), QColor(0, 128, 0),     QColor(128, 0, 0),
                                            QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 0, 0)};
            // Ids 10 to 15 map to six fixed colours whose names the value table prints; any other
            // id gets an invalid QColor.
            return id >= 10 && id < 16 ? colors[id - 10] : QColor();
        };
    }
};

TEST_F(ValueTableTest, LinesAndColumnsByNumberOfCurves)
{
    struct Case {
        int curves;
        int lines;
        int perRecord;
    };
    // Lines per record follow min(12, 24 / records) with integer division: 3 records give 8 each
    // (24), 5 give 4 each (20, not 24), 6 give 4 each.
    const Case cases[] = {{1, 12, 12}, {2, 24, 12}, {3, 24, 8}, {4, 24, 6}, {5, 20, 4}, {6, 24, 4}};
    const char *colours[] = {"clRed", "clGreen", "clMaroon", "clGray", "clFuchsia", "clBlack"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.curves);
        db.app.database.LoggerBase().exec(QStringLiteral("DELETE FROM Logger"));
        addCurves(c.curves);
        openList();
        chartWith(c.curves);
        printing.OpenQueryPrint();
        const QList<QStringList> lines = valueTable();
        ASSERT_EQ(lines.size(), c.lines);
        for (int i = 0; i < c.lines; ++i) {
            // Record 0 is the newest curve K{n}, whose DiaNummer 10 + n − 1 picks colour n − 1 −
            // record; for 3 curves record 0 is K3 in clMaroon.
            const int record = i / c.perRecord; // list order: newest first
            const int column = i % c.perRecord + 1;
            EXPECT_EQ(lines[i][0], QString::fromLatin1(colours[c.curves - 1 - record])) << i;
            // Captions are the German ones (language 1) followed by a colon, numbered from 1
            // within each record.
            EXPECT_EQ(lines[i][1], workspace::print::valueColumnCaption(column, 1) + QLatin1Char(':')) << i;
            if (column == 1) {
                EXPECT_EQ(lines[i][2], QStringLiteral("K%1").arg(c.curves - record)) << i;
            }
        }
        printing.CloseQueryPrint();
    }
}

TEST_F(ValueTableTest, SingleRecordIsTheCurrentOneByItsKey)
{
    // A quote in the designation and a time with milliseconds select the record exactly.
    add(QStringLiteral("W'12"), 1, QStringLiteral("A"), QStringLiteral("0"),
        {{fld::DatumZeit, minuteValue(1) + 0.123 / 86400.0}});
    add(QStringLiteral("W'12"), 2, QStringLiteral("A"), QStringLiteral("0"));
    add(QStringLiteral("andere"), 3, QStringLiteral("A"), QStringLiteral("0"));
    openList();
    ASSERT_TRUE(list.locate({fld::DatumZeit}, {minuteValue(1) + 0.123 / 86400.0}));
    const int cursor = list.recNo();
    printing.OpenQueryPrint();
    // Without a chartSeriesCount hook only the current record is printed, and it is found by
    // designation and exact time: one record, though two share "W'12".
    ASSERT_EQ(printing.QueryPrint.recordCount(), 1);
    const QList<QStringList> lines = valueTable();
    ASSERT_EQ(lines.size(), 12);
    // The single current record prints in blue and with all twelve lines.
    EXPECT_EQ(lines[0], (QStringList{QStringLiteral("clBlue"), QStringLiteral("Bezeichner:"), QStringLiteral("W'12")}));
    // The value table shows the time to the second, so the milliseconds do not appear.
    EXPECT_EQ(lines[1][2], QStringLiteral("05.03.2024 10:01:00"));
    EXPECT_EQ(list.recNo(), cursor);
    printing.CloseQueryPrint();
    EXPECT_FALSE(printing.QueryPrint.isOpen());
    // Closing also removes the filter used to select the record, so a later open starts
    // unfiltered.
    EXPECT_FALSE(printing.QueryPrint.filtered());
}

TEST_F(ValueTableTest, StaleMarkFilterAndNoRecord)
{
    addCurves(3);
    // A marked run whose DiaNummer 99 belongs to no series; at minute 40 it is the newest marked
    // record.
    add(QStringLiteral("stale"), 40, QStringLiteral("A"), QStringLiteral("0"),
        {{fld::DiaMarke, true}, {fld::DiaNummer, 99}});
    openList();
    chartWith(3);
    printing.OpenQueryPrint();
    QList<QStringList> lines = valueTable();
    // The stale record still counts: four records give 24 / 4 = 6 lines each, so the split depends
    // on the marked records found, not on chartSeriesCount.
    ASSERT_EQ(lines.size(), 24); // four records, six lines each
    EXPECT_EQ(lines[0][2], QStringLiteral("stale"));
    EXPECT_EQ(lines[0][0], QString()); // no series carries its number
    EXPECT_EQ(lines[6][0], QStringLiteral("clMaroon"));

    // The list's filter bar applies on top: two records left, twelve lines each.
    printing.hooks.gridFilter = [](DataSet &ds) {
        const QString b = ds.field(fld::Bezeichner).asString();
        // Only rows passing this filter are printed, in addition to the mark.
        return b == QLatin1String("K1") || b == QLatin1String("K3");
    };
    printing.OpenQueryPrint();
    lines = valueTable();
    ASSERT_EQ(lines.size(), 24);
    EXPECT_EQ(lines[0][2], QStringLiteral("K3"));
    EXPECT_EQ(lines[12][2], QStringLiteral("K1"));
    EXPECT_EQ(lines[23][1], QStringLiteral("Bemerkung:"));

    // The filter hides every marked record: no line, no division by zero.
    printing.hooks.gridFilter = [](DataSet &) { return false; };
    printing.OpenQueryPrint();
    EXPECT_EQ(valueTable().size(), 0);
    // Reading a row past the end yields three empty strings instead of failing.
    EXPECT_EQ(printing.RvDiaCustomGetRow(), (QStringList{{}, {}, {}}));

    // An empty list with the chart print enabled: no current record, no line.
    printing.hooks.gridFilter = {};
    // With one series only the current record would be printed, and on an empty list there is
    // none.
    printing.hooks.chartSeriesCount = [] { return 1; };
    db.app.database.LoggerBase().exec(QStringLiteral("DELETE FROM Logger"));
    openList();
    printing.OpenQueryPrint();
    EXPECT_EQ(valueTable().size(), 0);
    printing.CloseQueryPrint();
}

TEST_F(ValueTableTest, TextsOfTheValues)
{
    // The text is cut to 50 characters before it is stored, and the line must show it whole.
    const QString longText = QStringLiteral("Zunge rechts klemmt, Gleitstuhlplatten nachschmieren!").left(50);
    add(QStringLiteral("V1"), 7, QStringLiteral("H"), QStringLiteral("2"),
        {{fld::Maxwert, 1.25}, {fld::Mittelwert, 1.005}, {fld::Restwert, QVariant()}, {fld::Stellweg, 160.4},
         {fld::Stellzeit, 3.25}, {fld::Temperatur, -5.0}, {fld::Kommentar, longText}});
    openList();
    list.first();
    printing.OpenQueryPrint();
    QList<QStringList> lines = valueTable();
    ASSERT_EQ(lines.size(), 12);
    QStringList values;
    for (const QStringList &l : lines)
        values << l[2];
    EXPECT_EQ(values[0], QStringLiteral("V1"));
    EXPECT_EQ(values[1], QStringLiteral("05.03.2024 10:07:00"));
    // Sensor H's stored 1.25 is printed as 2,75 mm, with a German decimal comma and two decimals.
    EXPECT_EQ(values[2], QStringLiteral("2,75 mm"));
    EXPECT_EQ(values[4], QString());        // Null
    // The type digit "2" is printed as the German text of the third default type, not as the
    // digit.
    EXPECT_EQ(values[5], QString::fromUtf8(install::defaultMessarten()[2].german));
    EXPECT_EQ(values[6], QStringLiteral("Wegsensor H (invertiert)"));
    // Stellweg 160.4 has no decimals in the text, Stellzeit 3.25 one decimal and is rounded up to
    // 3,3.
    EXPECT_EQ(values[7], QStringLiteral("160 mm"));
    EXPECT_EQ(values[8], QStringLiteral("3,3 s"));
    EXPECT_EQ(values[9], QStringLiteral("7"));
    EXPECT_EQ(values[10], QStringLiteral("-5,0 °C"));
    EXPECT_EQ(values[11], longText);
    EXPECT_EQ(lines[11][1], QStringLiteral("Bemerkung:"));

    // Romanian captions and long texts; the engine's numbers keep the locale's comma.
    printing.setLanguage(3);
    lines = valueTable();
    EXPECT_EQ(lines[2][1], QStringLiteral("Varf:"));
    EXPECT_EQ(lines[6][2], QStringLiteral("Senzor de cursa H (inversat)"));
    EXPECT_EQ(lines[3][2], QStringLiteral("1,00 kN")); // 1.005 is stored just below the half
    printing.CloseQueryPrint();
}

TEST_F(ValueTableTest, PeakByUnit)
{
    // Giving sensor G the unit mm shows that only H is inverted, not every millimetre sensor.
    db.app.database.LoggerBase().exec(QStringLiteral("UPDATE Sensor SET Einheit = 'mm' WHERE Sensor = 'G'"));
    // The unit cache is reloaded from the database so the changed unit is used.
    db.app.sensorUnits.LoadSensorUnits(db.app.database.LoggerBase());
    struct Case {
        const char *sensor;
        QVariant maxwert;
        const char *text;
    };
    // Peaks with two decimals and the sensor's unit: H 1.25 gives 4 − 1.25 = 2,75 mm, a Null peak
    // gives 0,00 kN for A and 4,00 mm for H; K, absent from the table, still gets kN.
    const Case cases[] = {
        {"H", 1.25, "2,75 mm"}, {"G", 1.25, "1,25 mm"},   {"E", 2.5, "2,50 bar"},
        {"A", 2.5, "2,50 kN"},  {"K", 2.5, "2,50 kN"},    {"A", QVariant(), "0,00 kN"},
        {"H", QVariant(), "4,00 mm"},
    };
    int minute = 0;
    for (const Case &c : cases) {
        db.app.database.LoggerBase().exec(QStringLiteral("DELETE FROM Logger"));
        // Each case replaces the only run, so the current record after list.first() is always the
        // case's run.
        add(QStringLiteral("P"), minute++, QString::fromLatin1(c.sensor), QStringLiteral("0"),
            {{fld::Maxwert, c.maxwert}});
        openList();
        list.first();
        printing.OpenQueryPrint();
        EXPECT_EQ(printing.QueryPrintMaxwertGetText(), QString::fromUtf8(c.text)) << c.sensor;
        if (QString::fromLatin1(c.sensor) == QLatin1String("K")) {
            EXPECT_EQ(valueTable()[6][2], QString()); // no row for the letter: empty long text
        }
        printing.CloseQueryPrint();
    }
}

} // namespace
