// Lines, fields and times of the older software's CSV files.
#include "ruxa_import/csv_file.h"
#include "ruxa_import/number_text.h"

#include "platform/core/datetime.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

using namespace ruxa;

// SplitCsvLine returns views and is given scratch as extra storage; the views are copied into
// owning arrays before line and scratch go away.
QList<QByteArray> fieldsOf(const QByteArray &line)
{
    QList<QByteArrayView> fields;
    QList<QByteArray> scratch;
    SplitCsvLine(line, fields, scratch);
    QList<QByteArray> out;
    for (QByteArrayView f : fields)
        out << f.toByteArray();
    return out;
}

// Blanks and tabs separate fields as commas do, but only outside apostrophe quotes. A doubled
// apostrophe inside quotes stands for one apostrophe, a trailing comma adds no field, a NUL byte
// ends the line, and an empty or blank-only line gives no fields.
TEST(CsvSplitTest, FieldsOfALine)
{
    const struct {
        const char *name;
        QByteArray line;
        QList<QByteArray> fields;
    } cases[] = {
        {"Plain", "a,b,c", {"a", "b", "c"}},
        {"EmptyBetweenCommas", "a,,c", {"a", "", "c"}},
        {"BlanksAroundCommas", " a , b ,c ", {"a", "b", "c"}},
        {"EmptyWithBlanks", "a, ,c", {"a", "", "c"}},
        {"LeadingComma", ",a", {"", "a"}},
        {"TrailingCommaAddsNothing", "a,b,", {"a", "b"}},
        {"TrailingCommaAndBlanks", "a,b,  ", {"a", "b"}},
        {"BlankSeparatesOutsideQuotes", "a b,c", {"a", "b", "c"}},
        {"TabSeparates", "a\tb", {"a", "b"}},
        {"QuotedCommaAndBlank", "'a, b',c", {"a, b", "c"}},
        {"DoubledApostrophe", "'it''s',x", {"it's", "x"}},
        {"OnlyDoubledApostrophes", "''''", {"'"}},
        {"EmptyQuoted", "'',x", {"", "x"}},
        {"ApostropheInsideUnquoted", "it's,x", {"it's", "x"}},
        {"TextRightAfterClosingQuote", "'ab'cd,e", {"ab", "cd", "e"}},
        {"UnclosedQuoteRunsToEnd", "a,'b c, d", {"a", "b c, d"}},
        {"DecimalCommaUnquotedSplits", "1,5", {"1", "5"}},
        {"DecimalCommaQuoted", "'1,5'", {"1,5"}},
        {"EightBitBytesAreText", "\xe4\xdf,\xfc", {"\xe4\xdf", "\xfc"}},
        {"NulCharacterEndsTheLine", QByteArray("a,b\0,c", 7), {"a", "b"}},
        {"EmptyLine", "", {}},
        {"BlanksOnly", "   ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fieldsOf(c.line), c.fields) << c.name;
}

TEST(CsvSplitTest, SamplesAndTimeMustBeQuoted)
{
    // This quoted line has 20 fields, which the next check requires to equal kCsvFieldCount.
    QByteArray quoted = "1,42,3,'W 12',A,1,'24/12/2009 10:11:12',21.5,100,'1.5 2 3',4,'',0.5,1.5,160,0,2,1,2,0";
    EXPECT_EQ(fieldsOf(quoted).size(), kCsvFieldCount);
    QByteArray unquoted = quoted;
    unquoted.replace("'1.5 2 3'", "1.5 2 3");
    // Unquoted, the samples "1.5 2 3" split at their two blanks into three fields, so the line
    // gains 2.
    EXPECT_EQ(fieldsOf(unquoted).size(), kCsvFieldCount + 2);
    QByteArray unquotedTime = quoted;
    unquotedTime.replace("'24/12/2009 10:11:12'", "24/12/2009 10:11:12");
    // Unquoted, the time splits at the blank between date and clock, so the line gains 1.
    EXPECT_EQ(fieldsOf(unquotedTime).size(), kCsvFieldCount + 1);
}

// CR, LF and CRLF each count as one break, so CR CR LF gives one empty line and LF CR gives two
// breaks. A single final break adds no line, while a second one adds an empty line.
TEST(CsvLinesTest, LineBreaks)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QList<QByteArray> lines;
    } cases[] = {
        {"Empty", "", {}},
        {"NoBreakAtEnd", "a\r\nb", {"a", "b"}},
        {"BreakAtEnd", "a\r\nb\r\n", {"a", "b"}},
        {"TwoBreaksAtEnd", "a\r\nb\r\n\r\n", {"a", "b", ""}},
        {"CrOnlyAndLfOnly", "a\rb\nc", {"a", "b", "c"}},
        {"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        {"LfCr", "a\n\rb", {"a", "", "b"}},
        {"OnlyABreak", "\n", {""}},
    };
    for (const auto &c : cases) {
        QList<CsvLine> lines;
        splitLines(c.bytes, lines);
        QList<QByteArray> got;
        for (CsvLine l : lines)
            got << l.toByteArray();
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// The day comes first, and / and . may be mixed. Seconds and the clock are optional, fractions of
// a second are kept, and blanks around the text are ignored. 30/12/1899 is value 0.0, and a
// two-digit year equal to the current year's last two digits reads as the current year.
TEST(ParseCsvDateTimeTest, DayMonthYearAndTime)
{
    using platform::toDateTimeValue;
    const int thisYear = QDate::currentDate().year();
    const struct {
        QString text;
        double value;
    } cases[] = {
        {QStringLiteral("24/12/2009 10:11:12"), toDateTimeValue(QDate(2009, 12, 24), QTime(10, 11, 12))},
        {QStringLiteral("24.12.2009 10:11:12"), toDateTimeValue(QDate(2009, 12, 24), QTime(10, 11, 12))},
        {QStringLiteral("24/12.2009 10:11"), toDateTimeValue(QDate(2009, 12, 24), QTime(10, 11))},
        {QStringLiteral("1/2/2003"), toDateTimeValue(QDate(2003, 2, 1))},
        {QStringLiteral(" 01/02/2003  7:05:09 "), toDateTimeValue(QDate(2003, 2, 1), QTime(7, 5, 9))},
        {QStringLiteral("24/12/2009 10:11:12.5"), toDateTimeValue(QDate(2009, 12, 24), QTime(10, 11, 12, 500))},
        {QStringLiteral("30/12/1899"), 0.0},
        {QStringLiteral("1/1/%1").arg(thisYear % 100, 2, 10, QLatin1Char('0')), toDateTimeValue(QDate(thisYear, 1, 1))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseCsvDateTime(c.text), c.value) << c.text.toStdString();
}

TEST(ParseCsvDateTimeTest, UnreadableTextsAreErrors)
{
    // Each text is refused with ConversionError: it is empty, lacks a day, uses dashes, puts the
    // year first, names an impossible day or hour, has an extra part or trailing text, is a word,
    // or uses a T separator.
    for (const char *bad : {"", "/12/2009", "24-12-2009", "2009/12/24 10:00", "31/2/2009", "24/12/2009 25:00",
                            "24/12/2009/10", "24/12/2009 10:11:12 x", "heute", "24/12/2009T10:11"})
        EXPECT_THROW(ParseCsvDateTime(QString::fromLatin1(bad)), ConversionError) << bad;
}

} // namespace
