// Display texts, cell hints and marks of the record list, and the filter bar's conditions,
// on a real database.
#include "list_fixture.h"

#include "workspace/list/display_text.h"
#include "workspace/list/grid_filter.h"

#include <gtest/gtest.h>

using namespace workspace;
using namespace listtest;

namespace {

// ---- number patterns ------------------------------------------------------------------------

struct PatternCase {
    double value;
    int decimals;
    const char *german;
    const char *english;
};

class FormatPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FormatPatternTest, ShowsNearestDecimalsWithTheLocalesSeparator)
{
    const PatternCase &c = GetParam();
    EXPECT_EQ(formatPattern(c.value, 1, c.decimals, german()), QString::fromUtf8(c.german));
    EXPECT_EQ(formatPattern(c.value, 1, c.decimals, english()), QString::fromUtf8(c.english));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatPatternTest,
                         ::testing::Values(PatternCase{1.25, 2, "1,25", "1.25"},
                                           PatternCase{0.0, 2, "0,00", "0.00"},
                                           PatternCase{0.004, 2, "0,00", "0.00"},
                                           PatternCase{-0.004, 2, "0,00", "0.00"},
                                           PatternCase{-3.456, 2, "-3,46", "-3.46"},
                                           PatternCase{12345.5, 2, "12345,50", "12345.50"},
                                           PatternCase{160.4, 0, "160", "160"},
                                           PatternCase{0.4, 0, "0", "0"},
                                           PatternCase{4.25, 1, "4,3", "4.3"},
                                           PatternCase{2.675, 2, "2,67", "2.67"},
                                           PatternCase{1e20, 1, "100000000000000000000,0",
                                                       "100000000000000000000.0"}));

// ---- texts of the fields --------------------------------------------------------------------

struct TextCase {
    const char *what;
    TestRun run;
    int column;
    const char *german;
    const char *english;
};

TestRun runWith(std::function<void(TestRun &)> change)
{
    TestRun r;
    r.Bezeichner = QStringLiteral("W1");
    r.DatumZeit = at(2020, 5, 17, 14, 30, 5);
    change(r);
    return r;
}

class DisplayTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayTextTest, ShowsTheFieldAsTheListDoes)
{
    const TextCase &c = GetParam();
    ListDb data;
    data.add(c.run);
    platform::db::DataSet q(data.db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    const LoggerFields f(q);
    EXPECT_EQ(displayText(f, c.column, DisplayContext{&data.units, german()}), QString::fromUtf8(c.german)) << c.what;
    EXPECT_EQ(displayText(f, c.column, DisplayContext{&data.units, english()}), QString::fromUtf8(c.english))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DisplayTextTest,
    ::testing::Values(
        TextCase{"kN peak", runWith([](TestRun &r) { r.Maxwert = 1.25; }), colMaxwert, "1,25 kN", "1.25 kN"},
        TextCase{"H travel inverted", runWith([](TestRun &r) { r.Maxwert = 1.25; r.Sensor = "H"; }), colMaxwert,
                 "2,75 mm", "2.75 mm"},
        TextCase{"G travel as stored", runWith([](TestRun &r) { r.Maxwert = 1.25; r.Sensor = "G"; }), colMaxwert,
                 "1,25 mm", "1.25 mm"},
        TextCase{"pressure", runWith([](TestRun &r) { r.Maxwert = 7.5; r.Sensor = "E"; }), colMaxwert, "7,50 bar",
                 "7.50 bar"},
        TextCase{"letter outside the lookup", runWith([](TestRun &r) { r.Sensor = "K"; }), colMaxwert, "", ""},
        TextCase{"Null peak reads 0", runWith([](TestRun &r) { r.Maxwert = QVariant(); }), colMaxwert, "0,00 kN",
                 "0.00 kN"},
        TextCase{"Null temperature", runWith([](TestRun &r) { r.Temperatur = QVariant(); }), colTemperatur, "", ""},
        TextCase{"temperature", runWith([](TestRun &r) { r.Temperatur = -3.25; }), colTemperatur, "-3,3 °C",
                 "-3.3 °C"},
        TextCase{"Null residual force", runWith([](TestRun &r) { r.Restwert = QVariant(); }), colRestwert, "", ""},
        TextCase{"residual force", runWith([](TestRun &r) { r.Restwert = 0.5; }), colRestwert, "0,50 kN", "0.50 kN"},
        TextCase{"travel", runWith([](TestRun &) {}), colStellweg, "160 mm", "160 mm"},
        TextCase{"throwing time", runWith([](TestRun &) {}), colStellzeit, "4,2 s", "4.2 s"},
        TextCase{"sliding force", runWith([](TestRun &) {}), colMittelwert, "1,50 kN", "1.50 kN"},
        TextCase{"logger", runWith([](TestRun &r) { r.LoggerID = -3; }), colLogger, "-3", "-3"},
        TextCase{"type as stored", runWith([](TestRun &r) { r.Messart = "7"; }), colMessart, "7", "7"},
        TextCase{"designation as stored", runWith([](TestRun &r) { r.Bezeichner = "ab 12"; }), colBezeichner, "ab 12",
                 "ab 12"},
        TextCase{"date midnight without time", runWith([](TestRun &r) { r.DatumZeit = at(2021, 1, 2); }), colDatum,
                 "02.01.2021", "02/01/2021"}));

TEST(DisplayTextDate, FourDigitYearAndLongTimeWithoutZone)
{
    ListDb data;
    data.add(runWith([](TestRun &) {}));
    platform::db::DataSet q(data.db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    const LoggerFields f(q);
    EXPECT_EQ(displayText(f, colDatum, DisplayContext{&data.units, german()}), QStringLiteral("17.05.2020 14:30:05"));
    const QString en = displayText(f, colDatum, DisplayContext{&data.units, english()});
    EXPECT_TRUE(en.startsWith(QStringLiteral("17/05/2020 14:30:05"))) << en.toStdString();
    EXPECT_FALSE(en.contains(QStringLiteral("UTC")) || en.contains(QStringLiteral("GMT")) || en.contains(QStringLiteral("CE")))
        << en.toStdString();
}

// ---- hints and marks ------------------------------------------------------------------------

struct HintCase {
    const char *what;
    TestRun run;
    int column;
    const char *cellText;
    int language;
    const char *hint;
};

class CellHintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(CellHintTest, GivesTheHintOfTheCell)
{
    const HintCase &c = GetParam();
    ListDb data;
    data.add(c.run);
    platform::db::DataSet q(data.db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    const LoggerFields f(q);
    const MasterTextLookup lookup(data.db);
    EXPECT_EQ(LoggerGridCellHint(c.column, QString::fromUtf8(c.cellText), f, &lookup, c.language),
              QString::fromUtf8(c.hint))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellHintTest,
    ::testing::Values(
        HintCase{"sensor in German", runWith([](TestRun &) {}), colSensor, "A", 1, "Kraftsensor A"},
        HintCase{"sensor in English", runWith([](TestRun &) {}), colSensor, "H", 2, "Travel sensor H (inverted)"},
        HintCase{"type in Romanian", runWith([](TestRun &) {}), colMessart, "2", 3, "Forta de retinere"},
        HintCase{"quote in the code", runWith([](TestRun &) {}), colSensor, "A'", 1, ""},
        HintCase{"letter the table lacks", runWith([](TestRun &) {}), colSensor, "K", 1, ""},
        HintCase{"one blank stays", runWith([](TestRun &) {}), colSensor, " ", 1, " "},
        HintCase{"gradient too high", runWith([](TestRun &r) { r.Marke_F = -1; r.Marke_E = -1; }), colRestwert,
                 "0,50 kN", 2, "Nachlauf-Gradient zu hoch"},
        HintCase{"after-run too short", runWith([](TestRun &r) { r.Marke_F = 0; r.Marke_E = -1; }), colRestwert,
                 "0,50 kN", 3, "Nachlauf kleiner 2 Sekunden"},
        HintCase{"evaluated run", runWith([](TestRun &) {}), colRestwert, "0,50 kN", 1, "0,50 kN"},
        HintCase{"other column", runWith([](TestRun &) {}), colKommentar, "long remark", 1, "long remark"}));

TEST(CellHintMaster, TableWithoutLanguageColumnSaysSoInTheLanguage)
{
    ListDb data;
    data.add(runWith([](TestRun &) {}));
    // A master table kept with German texts only.
    data.db.exec(QStringLiteral("CREATE TABLE Sensor2 AS SELECT Sensor, German, Einheit FROM Sensor; "
                                "DROP TABLE Sensor; ALTER TABLE Sensor2 RENAME TO Sensor"));
    platform::db::DataSet q(data.db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    const LoggerFields f(q);
    const MasterTextLookup lookup(data.db);
    EXPECT_EQ(LoggerGridCellHint(colSensor, QStringLiteral("A"), f, &lookup, 2), QStringLiteral("Table not found!"));
    EXPECT_EQ(LoggerGridCellHint(colSensor, QStringLiteral("A"), f, &lookup, 1), QStringLiteral("Kraftsensor A"));
    data.db.exec(QStringLiteral("CREATE TABLE Sensor2 AS SELECT Sensor, Einheit FROM Sensor; "
                                "DROP TABLE Sensor; ALTER TABLE Sensor2 RENAME TO Sensor"));
    EXPECT_EQ(LoggerGridCellHint(colSensor, QStringLiteral("A"), f, &lookup, 1),
              QStringLiteral("Tabelle nicht gefunden!"));
}

TEST(RestwertMarks, NegativeMarkersGiveTheMarksNullReadsZero)
{
    EXPECT_EQ(restwertMark(-1, -1), RestwertMark::GradientTooHigh);
    EXPECT_EQ(restwertMark(5, -0.01), RestwertMark::GradientTooHigh);
    EXPECT_EQ(restwertMark(-1, 0), RestwertMark::TooShort);
    EXPECT_EQ(restwertMark(0, 0), RestwertMark::None);
    EXPECT_EQ(restwertMarkText(RestwertMark::GradientTooHigh), QStringLiteral("---__"));
    EXPECT_EQ(restwertMarkText(RestwertMark::TooShort), QStringLiteral("|---|"));
}

TEST(KurveCell, WhiteUnmarkedCurveColourOrTheGridsOwn)
{
    const SeriesColorLookup chart = [](int id) -> std::optional<QColor> {
        if (id == 3)
            return QColor(Qt::red);
        return std::nullopt;
    };
    EXPECT_EQ(kurveCellColor(false, 3, chart), QColor(Qt::white));
    EXPECT_EQ(kurveCellColor(true, 3, chart), QColor(Qt::red));
    EXPECT_EQ(kurveCellColor(true, 4, chart), std::nullopt);
}

// ---- filter parts ---------------------------------------------------------------------------

struct NumberCase {
    const char *filter;
    std::optional<double> number;
};

class ParseFilterNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseFilterNumberTest, ReadsTheNumberInSinglePrecision)
{
    EXPECT_EQ(ParseFilterNumber(QString::fromUtf8(GetParam().filter)), GetParam().number) << GetParam().filter;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFilterNumberTest,
    ::testing::Values(NumberCase{"<0,1", double(0.1f)}, NumberCase{">0.1", 0.100000001490116119384765625},
                      NumberCase{"<1E1", 10.0}, NumberCase{"<1e1", 10.0}, NumberCase{"> 5 \t", 5.0},
                      NumberCase{"<-2.5E-1", -0.25}, NumberCase{"<+3", 3.0}, NumberCase{"<.5", 0.5},
                      NumberCase{"<5.", 5.0}, NumberCase{"<", std::nullopt}, NumberCase{"<abc", std::nullopt},
                      NumberCase{"<=5", std::nullopt}, NumberCase{">1,2,3", std::nullopt},
                      NumberCase{"<1E", std::nullopt}, NumberCase{"<2,5 kN", std::nullopt}));

struct WildcardCase {
    const char *text;
    const char *pattern;
    bool matches;
};

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesWholeText)
{
    const WildcardCase &c = GetParam();
    EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
        << c.text << " ~ " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WildcardTest,
    ::testing::Values(WildcardCase{"A11", "*?1", true}, WildcardCase{"W155", "*?5", true},
                      WildcardCase{"123", "1*", true}, WildcardCase{"1", "1*", true},
                      WildcardCase{"21", "1*", false}, WildcardCase{"5", "?", true},
                      WildcardCase{"12", "?", false}, WildcardCase{"", "?", false},
                      WildcardCase{"", "*", true}, WildcardCase{"", "***", true},
                      WildcardCase{"ABC", "A?C", true}, WildcardCase{"ABC", "a?c", false},
                      WildcardCase{"ABCD", "A*D", true}, WildcardCase{"ABCD", "A*C", false},
                      WildcardCase{"AXBXC", "*X*X*", true}, WildcardCase{"AXB", "*X*X*", false},
                      WildcardCase{"AAB", "*AB", true}, WildcardCase{"A*B", "A*B", true},
                      WildcardCase{"ABAB", "*B?B", true}, WildcardCase{"ABAC", "*B?B", false}, WildcardCase{"ABAB", "*A?", true}));

TEST(FilterTexts, KurveBecomesBlanksAndDelDesignationAndSensorUpperCased)
{
    QStringList texts(kListColumnCount, QString());
    EXPECT_FALSE(normalizeFilterTexts(texts));
    texts[colKurve] = QStringLiteral("x");
    texts[colBezeichner] = QStringLiteral("b12ä");
    texts[colSensor] = QStringLiteral("h");
    texts[colKommentar] = QStringLiteral("ok");
    EXPECT_TRUE(normalizeFilterTexts(texts));
    EXPECT_EQ(texts[colKurve], QStringLiteral("      \x7f"));
    EXPECT_EQ(texts[colBezeichner], QStringLiteral("B12ä"));
    EXPECT_EQ(texts[colSensor], QStringLiteral("H"));
    EXPECT_EQ(texts[colKommentar], QStringLiteral("ok"));
}

// ---- whole filter over real rows ------------------------------------------------------------

struct FilterCase {
    int column;
    const char *filter;
    const char *kept; // designations of the rows kept, comma-separated
};

class GridFilterTest : public ::testing::TestWithParam<FilterCase> {
protected:
    static void fill(ListDb &data)
    {
        auto run = [](const char *name, double when, int logger, QVariant peak, const char *sensor,
                      QVariant type, QVariant rest, bool dia) {
            TestRun r;
            r.Bezeichner = QString::fromUtf8(name);
            r.DatumZeit = when;
            r.LoggerID = logger;
            r.Maxwert = peak;
            r.Sensor = QString::fromUtf8(sensor);
            r.Messart = type;
            r.Restwert = rest;
            r.DiaMarke = dia;
            return r;
        };
        data.add(run("AB123", at(2020, 5, 17, 14, 30), 123, 12.5, "A", "1", QVariant(), false));
        data.add(run("ab12x", at(2020, 6, 3, 8, 0), 5, 2.0, "A", "2", 0.5, true));
        data.add(run("W155", at(2021, 5, 10, 9, 15), 17, 1.25, "H", "5", 3.0, false));
        data.add(run("A11", at(2020, 4, 5, 10, 0), 1, 9.0, "E", QVariant(), -1.0, false));
    }
};

TEST_P(GridFilterTest, KeepsTheRowsMeetingTheCondition)
{
    const FilterCase &c = GetParam();
    ListDb data;
    fill(data);
    platform::db::DataSet q(data.db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    GridFilter filter;
    QStringList texts(kListColumnCount, QString());
    texts[c.column] = QString::fromUtf8(c.filter);
    normalizeFilterTexts(texts);
    filter.setTexts(texts);
    const DisplayContext ctx{&data.units, german()};
    const LoggerFields f(q);
    QStringList kept;
    for (q.first(); !q.eof(); q.next())
        if (filter.MatchesGridFilter(f, ctx))
            kept << f.Bezeichner.asString();
    QStringList want = QString::fromUtf8(c.kept).split(QLatin1Char(','), Qt::SkipEmptyParts);
    kept.sort();
    want.sort();
    EXPECT_EQ(kept.join(QLatin1Char(',')), want.join(QLatin1Char(','))) << "column " << c.column << " filter " << c.filter;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, GridFilterTest,
    ::testing::Values(FilterCase{colKurve, "anything", "ab12x"},
                      FilterCase{colBezeichner, "b12", "AB123,ab12x"},
                      FilterCase{colBezeichner, "*?1", "A11"},
                      FilterCase{colBezeichner, "*?5", "W155"},
                      FilterCase{colMaxwert, ">2,5", "AB123,A11"},
                      FilterCase{colMaxwert, "<1e1", "ab12x,W155,A11"},
                      FilterCase{colMaxwert, "2,5", "AB123"},
                      FilterCase{colMaxwert, "2,75 mm", "W155"},
                      FilterCase{colMaxwert, "<", ""},
                      FilterCase{colMaxwert, "<abc", ""},
                      FilterCase{colMaxwert, ">", "AB123,ab12x,W155,A11"},
                      FilterCase{colMaxwert, ">abc", "AB123,ab12x,W155,A11"},
                      FilterCase{colMaxwert, "<=5", ""},
                      FilterCase{colMaxwert, ">1,2,3", "AB123,ab12x,W155,A11"},
                      FilterCase{colLogger, "1*", "AB123,W155,A11"},
                      FilterCase{colLogger, "?", "ab12x,A11"},
                      FilterCase{colLogger, "*", "AB123,ab12x,W155,A11"},
                      FilterCase{colLogger, ">16,5", "AB123,W155"},
                      FilterCase{colDatum, ".05.2020", "AB123"},
                      FilterCase{colDatum, "2020", "AB123,ab12x,A11"},
                      FilterCase{colRestwert, "<1", "AB123,ab12x,A11"},
                      FilterCase{colRestwert, ">0", "ab12x,W155"},
                      FilterCase{colRestwert, "*", "AB123,ab12x,W155,A11"},
                      FilterCase{colRestwert, "**", "AB123,ab12x,W155,A11"},
                      FilterCase{colRestwert, "?*", "ab12x,W155,A11"},
                      FilterCase{colRestwert, "5", "ab12x"},
                      FilterCase{colMessart, ">1", "ab12x,W155"},
                      FilterCase{colMessart, "<3", "AB123,ab12x,A11"},
                      FilterCase{colSensor, "h", "W155"},
                      FilterCase{colSensor, "a", "AB123,ab12x"}));

TEST(GridFilterColumns, AllConditionsMustHold)
{
    ListDb data;
    TestRun a = runWith([](TestRun &r) { r.Bezeichner = "W1"; r.Maxwert = 5.0; });
    TestRun b = runWith([](TestRun &r) { r.Bezeichner = "W1"; r.Maxwert = 1.0; r.DatumZeit += 1; });
    TestRun c = runWith([](TestRun &r) { r.Bezeichner = "X1"; r.Maxwert = 5.0; });
    data.add(a);
    data.add(b);
    data.add(c);
    platform::db::DataSet q(data.db);
    q.setSql(QStringLiteral("SELECT * FROM Logger"));
    q.open();
    GridFilter filter;
    QStringList texts(kListColumnCount, QString());
    texts[colBezeichner] = QStringLiteral("w");
    texts[colMaxwert] = QStringLiteral(">2");
    filter.setTexts(texts);
    int kept = 0;
    for (q.first(); !q.eof(); q.next())
        kept += filter.MatchesGridFilter(q, DisplayContext{&data.units, german()}) ? 1 : 0;
    EXPECT_EQ(kept, 1);
}

} // namespace
