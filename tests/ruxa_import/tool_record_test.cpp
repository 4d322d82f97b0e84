// Record building shared by both imports: identifiers, markers, number reading, samples.
#include "ruxa_import/number_text.h"
#include "ruxa_import/record_building.h"
#include "ruxa_import/tokenizer.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using namespace ruxa;

// The cases show the rules in order: blanks and control characters are trimmed, German special
// letters become two letters, only a to z are upper-cased, and the result is cut to 9 characters.
// For example "Bärenstraße" becomes "BAERENSTRASSE" and is then cut to "BAERENSTR".
TEST(MakeBezeichnerTest, NormalisesAsTheKeyStoresIt)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("  w12a  "), QStringLiteral("W12A")},
        {QStringLiteral("\t\r\nw1\x01"), QStringLiteral("W1")},
        {QStringLiteral("Weiche Nord"), QStringLiteral("WEICHE NO")},     // cut to 9 after trimming
        {QStringLiteral("Bärenstraße"), QStringLiteral("BAERENSTR")},     // replaced before the cut
        {QStringLiteral("ÄÖÜ"), QStringLiteral("AEOEUE")},                // capitals too
        {QStringLiteral("ßx"), QStringLiteral("SSX")},
        {QStringLiteral("éa"), QStringLiteral("éA")},                     // only a to z change case
        {QStringLiteral("a b"), QStringLiteral("A B")},                   // inner blanks stay
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("123456789012"), QStringLiteral("123456789")},
        // A character of two UTF-16 units counts once and is never cut in two.
        {QStringLiteral("12345678\U0001F600x"), QStringLiteral("12345678\U0001F600")},
        {QStringLiteral("1234567\U0001F600xy"), QStringLiteral("1234567\U0001F600X")},
    };
    // The input text is streamed on failure so the failing case can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(MakeBezeichner(c.in), c.out) << c.in.toStdString();
    // Spellings that become one key.
    EXPECT_EQ(MakeBezeichner(QStringLiteral("wäx")), MakeBezeichner(QStringLiteral("WAEX")));
    // Both inputs are 10 characters long, so the cut to 9 leaves "123456789" for each and they
    // collide.
    EXPECT_EQ(MakeBezeichner(QStringLiteral("123456789A")), MakeBezeichner(QStringLiteral("123456789B")));
}

// The cases show three rules. First, an end mark B that is not after A, or is NaN, is replaced by
// Dauer minus 0.1. Second, the window C to D is zeroed unless it is wider than 0.75. Third, the
// mean is dropped unless it is above half of Max, and window and mean are dropped together. A and
// Max are never changed.
TEST(CheckMarkenTest, EndMarkAndSlidingWindow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        MarkierungTyp in;
        float b, c, d;
        std::optional<double> mittel;
    };
    // Builds a mark set from all seven values so each case fits on one line.
    auto m = [](float a, float b, float c, float d, float dauer, float max, std::optional<double> mittel) {
        MarkierungTyp t;
        t.MarkierungA = a;
        t.MarkierungB = b;
        t.MarkierungC = c;
        t.MarkierungD = d;
        t.MarkierungDauer = dauer;
        t.MarkierungMax = max;
        t.MarkierungMittel = mittel;
        return t;
    };
    // The expected replacement for B with Dauer 10: 10 - 0.1 taken in long double and then rounded
    // to float.
    const float b10 = static_cast<float>(10.0L - 0.1L);
    // NoSamples has Dauer 0, so B becomes the float nearest -0.1. MeanExactlyHalf has mean 2.0
    // against Max 4, which is not above half, so the mean and window both go.
    const Case cases[] = {
        {"AllKept", m(1, 5, 2, 3, 10, 4, 2.5), 5, 2, 3, 2.5},
        {"BEqualA", m(1, 1, 2, 3, 10, 4, 2.5), b10, 2, 3, 2.5},
        {"BBeforeA", m(3, 1, 2, 3, 10, 4, 2.5), b10, 2, 3, 2.5},
        {"BNotANumber", m(1, nan, 2, 3, 10, 4, 2.5), b10, 2, 3, 2.5},
        {"NoSamples", m(0, 0, 0, 0, 0, 0, 0.0), -0.10000000149011612f, 0, 0, std::nullopt},
        {"WindowExactly075", m(1, 5, 2.0f, 2.75f, 10, 4, 2.5), 5, 0, 0, std::nullopt},
        {"WindowJustAbove075", m(1, 5, 2.0f, 2.7500002f, 10, 4, 2.5), 5, 2.0f, 2.7500002f, 2.5},
        {"MeanExactlyHalf", m(1, 5, 2, 3, 10, 4, 2.0), 5, 0, 0, std::nullopt},
        {"MeanJustAboveHalf", m(1, 5, 2, 3, 10, 4, 2.000001), 5, 2, 3, 2.000001},
        {"MeanNull", m(1, 5, 2, 3, 10, 4, std::nullopt), 5, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        MarkierungTyp t = c.in;
        CheckMarken(t);
        EXPECT_EQ(t.MarkierungB, c.b) << c.name;
        EXPECT_EQ(t.MarkierungC, c.c) << c.name;
        EXPECT_EQ(t.MarkierungD, c.d) << c.name;
        EXPECT_EQ(t.MarkierungMittel, c.mittel) << c.name;
        EXPECT_EQ(t.MarkierungA, c.in.MarkierungA) << c.name;
        EXPECT_EQ(t.MarkierungMax, c.in.MarkierungMax) << c.name;
    }
    // The window's width is taken in at least double precision: 0.85f - 0.1f is 0.75 in float
    // arithmetic but a hair above it exactly, so the window stays.
    ASSERT_EQ(0.85f - 0.1f, 0.75f);
    MarkierungTyp t = m(1, 5, 0.1f, 0.85f, 10, 4, 2.5);
    CheckMarken(t);
    // Both window ends must come back unchanged, which would fail if the width were taken as float
    // 0.75.
    EXPECT_EQ(t.MarkierungC, 0.1f);
    EXPECT_EQ(t.MarkierungD, 0.85f);
}

// readNumber takes the longest prefix of the form: leading spaces, optional sign, digits, optional
// fraction, optional exponent. It returns 0 when no digit starts the text, ±infinity when the
// value is too large for a double, and 0 when it is too small.
TEST(NumberReadingTest, FormsOfTheNumberText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"12.5", 12.5},
        {"  12.5", 12.5},
        {"+3", 3},
        {"-3.25", -3.25},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5e+2", 250},
        {".5", 0.5},
        {"7.", 7},
        // Longest valid start of an incomplete number; 0 when there is none.
        {"12.5abc", 12.5},
        {"1e", 1},
        {"1e+", 1},
        {"3,75", 3},
        {"1.2.3", 1.2},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"12.5 ", 12.5},
        // strtod would take these; the number form does not.
        {"inf", 0},
        {"nan", 0},
        {"0x1A", 0},
        {"\t5", 0},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0},
        // Beyond a double: the magnitude decides, not the exponent's sign.
        {"1000e-5000", 0},
        {"-0.0001e400", -inf},
    };
    // Each case is checked on its own text, which is printed on failure.
    for (const auto &c : cases)
        EXPECT_EQ(readNumber(QByteArrayView(c.text)), c.value) << c.text;

    // Hundreds of zeros before the first digit, or as the integer part.
    const QByteArray zeros(400, '0');
    // The digits give 1e-401, below the smallest double, so the result is 0.
    EXPECT_EQ(readNumber("0." + zeros + "1"), 0.0);
    EXPECT_EQ(readNumber("0." + zeros + "1e-10"), 0.0);
    // A 1 followed by 400 zeros is 1e400; with e-10 it is still 1e390, which is beyond a double,
    // so the result is infinity.
    EXPECT_EQ(readNumber("1" + zeros + "e-10"), inf);
    EXPECT_EQ(readNumber("-1" + zeros), -inf);
    // Here 1e-401 times 1e500 gives 1e99, so leading zeros and exponent must be combined exactly
    // and not underflow first.
    EXPECT_EQ(readNumber("0." + zeros + "1e500"), 1e99);
    // In the same way, 1e400 times 1e-390 gives 1e10 and must not overflow first.
    EXPECT_EQ(readNumber("1" + zeros + "e-390"), 1e10);
}

// The quick path for short decimals must give the correctly rounded value, as the general
// conversion does.
TEST(NumberReadingTest, ShortDecimalsAgreeWithTheGeneralConversion)
{
    // A 64-bit linear congruential generator with a fixed seed makes every run test the same
    // texts.
    std::uint64_t state = 12345;
    auto nextRandom = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the upper 31 bits are returned, since the low bits of such a generator repeat with
        // short periods.
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        // Texts have up to 8 integer digits and up to 11 fraction digits.
        const int intDigits = int(nextRandom() % 9);
        const int fracDigits = int(nextRandom() % 12);
        QByteArray text;
        for (int d = 0; d < intDigits; ++d)
            text += char('0' + nextRandom() % 10);
        // With no integer digits the text starts with "0", so it never begins with a point.
        if (intDigits == 0)
            text += '0';
        if (fracDigits > 0) {
            text += '.';
            for (int d = 0; d < fracDigits; ++d)
                text += char('0' + nextRandom() % 10);
        }
        double expected = 0;
        // std::from_chars gives the correctly rounded value as the reference.
        std::from_chars(text.constData(), text.constData() + text.size(), expected);
        ASSERT_EQ(readNumber(text), expected) << text.constData();
        // The sign must not change the rounding, only flip the result.
        ASSERT_EQ(readNumber("-" + text), -expected) << text.constData();
    }
    // Fixed texts whose rounding is hard, or that lie at the ends of the double range.
    for (const char *text : {"0.1", "0.3", "123456789012345.6", "1234567890123456", "0.000000000000000000001",
                             "9007199254740993", "2.2250738585072011e-308", "1.7976931348623157e308"}) {
        double expected = 0;
        std::from_chars(text, text + std::strlen(text), expected);
        EXPECT_EQ(readNumber(QByteArrayView(text)), expected) << text;
    }
}

// readStrictInteger accepts only an optional sign and digits, with blanks around them, and the
// value must lie in the given range. Anything else, including the empty text, throws
// ConversionError.
TEST(StrictIntegerTest, WholeNumbersOnly)
{
    EXPECT_EQ(readStrictInteger("123", -32768, 65535), 123);
    EXPECT_EQ(readStrictInteger(" -5 ", -32768, 65535), -5);
    EXPECT_EQ(readStrictInteger("+7", -32768, 65535), 7);
    EXPECT_EQ(readStrictInteger("65535", -32768, 65535), 65535);
    // The 20-digit text must throw rather than wrap around.
    for (const char *bad : {"", " ", "1.0", "12a", "0x10", "-", "65536", "-32769", "99999999999999999999"})
        EXPECT_THROW(readStrictInteger(QByteArrayView(bad), -32768, 65535), ConversionError) << bad;
}

// Decodes a sample blob as consecutive 4-byte little-endian floats; a trailing group shorter than
// 4 bytes is ignored.
QList<float> floatsOf(const QByteArray &blob)
{
    QList<float> values;
    for (qsizetype i = 0; i + 4 <= blob.size(); i += 4) {
        const quint32 bits = qFromLittleEndian<quint32>(blob.constData() + i);
        float f;
        // memcpy moves the bit pattern into the float without changing its value.
        std::memcpy(&f, &bits, 4);
        values << f;
    }
    return values;
}

// setSamples splits the text at single spaces and reads each token with readNumber. So "1\t2" is
// one token worth 1, "4x" reads as 4 and "5,5" reads as 5. Each value takes 4 bytes in the blob,
// and Dauer follows from the count.
TEST(SamplesTest, TextBecomesLittleEndianFloatsAndDuration)
{
    const struct {
        const char *name;
        QByteArray text;
        QList<float> values;
    } cases[] = {
        {"Empty", "", {}},
        {"BlanksOnly", "   ", {}},
        {"SingleDigitLast", "1.5 2.25 3", {1.5f, 2.25f, 3.0f}},
        {"RunsOfBlanks", "  0.1   -2  ", {0.1f, -2.0f}},
        {"TabIsNoSeparator", "1\t2 3", {1.0f, 3.0f}},
        {"MalformedReadsItsStart", "4x 5,5", {4.0f, 5.0f}},
    };
    for (const auto &c : cases) {
        ImportRecord record;
        setSamples(record, c.text);
        EXPECT_EQ(floatsOf(record.Messwerte), c.values) << c.name;
        EXPECT_EQ(record.Messwerte.size(), c.values.size() * 4) << c.name;
        EXPECT_EQ(record.Dauer, durationOf(c.values.size())) << c.name;
        // The same tokens as the tokenizer gives.
        EXPECT_EQ(SplitToArray(c.text, " ").size(), c.values.size()) << c.name;
    }
    // Bytes are little-endian whatever the machine.
    ImportRecord one;
    setSamples(one, "1");
    // 1.0f has the bit pattern 3f800000, stored low byte first.
    EXPECT_EQ(one.Messwerte, QByteArray::fromHex("0000803f"));
}

// Dauer is the sample count divided by 100, so 1234 samples give 12.34. With A=2 and B=1, B is
// replaced by Dauer minus 0.1 as a float: 12.24 becomes 12.239999771118164. Stellzeit is then B
// minus A, taken in long double.
TEST(SamplesTest, DurationAndReplacedEndMark)
{
    const struct {
        qsizetype samples;
        double dauer;
        double markeB; // end mark not after the start mark
    } cases[] = {
        {0, 0.0, -0.10000000149011612},
        {1234, 12.34, 12.239999771118164},
        {600, 6.0, static_cast<float>(6.0L - 0.1L)},
    };
    for (const auto &c : cases) {
        QByteArray text;
        for (qsizetype i = 0; i < c.samples; ++i)
            text += "1.25 ";
        ImportRecord record;
        setSamples(record, text);
        EXPECT_EQ(record.Dauer, c.dauer) << c.samples;
        MarkierungTyp marks;
        marks.MarkierungA = 2;
        marks.MarkierungB = 1;
        applyMarks(record, marks);
        EXPECT_EQ(record.Marke_B, c.markeB) << c.samples;
        EXPECT_EQ(record.Stellzeit, static_cast<double>(static_cast<long double>(c.markeB) - 2.0L)) << c.samples;
    }
}

// A shorter second sample list must reuse the blob's existing storage: the data pointer stays the
// same and only the new values remain.
TEST(SamplesTest, BlobBufferIsReusedBetweenRecords)
{
    ImportRecord record;
    setSamples(record, "1 2 3 4 5 6 7 8");
    const char *buffer = record.Messwerte.constData();
    setSamples(record, "9 10");
    EXPECT_EQ(floatsOf(record.Messwerte), (QList<float>{9, 10}));
    EXPECT_EQ(record.Messwerte.constData(), buffer);
}

} // namespace
