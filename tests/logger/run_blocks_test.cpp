// Decoding of the logger's header and data blocks: words, designation, date and time,
// temperature, scaling, pre-run ring order and the end mark of a data block.
#include "logger/run_blocks.h"
#include "platform/core/datetime.h"
#include "tools/logger_sim/sim_config.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

using namespace logger;

namespace {

// Builds a header that decodes without error: a valid packed-BCD date and time in words 5 to 10, a
// designation of nine blanks in words 13 to 21, and 40 in word 25, the range end that scales
// readings. Every other word stays zero, so the temperature is 0 and word 50, the pre-run count,
// gives no pre-run.
BlockWords blankHeader()
{
    BlockWords w{};
    // 9 March 2025, 14:05:07
    w[5] = 0x09; w[6] = 0x03; w[7] = 0x25; w[8] = 0x14; w[9] = 0x05; w[10] = 0x07;
    for (int k = 13; k <= 21; ++k)
        w[k] = ' ';
    w[25] = 40;
    return w;
}

// Rebuilds the floats a curve holds, taking each group of 4 bytes as a little-endian 32-bit
// pattern; the bytes 00 00 20 42, for instance, give 0x42200000, which is 40.0f. A size that is
// not a multiple of 4 drops the trailing bytes through the integer division.
std::vector<float> floatsOf(const QByteArray &curve)
{
    std::vector<float> values(static_cast<size_t>(curve.size() / 4));
    for (size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= std::uint32_t(static_cast<std::uint8_t>(curve[qsizetype(4 * i + b)])) << (8 * b);
        // Copying the bits into the float, rather than casting pointers, reads the IEEE pattern
        // without breaking the aliasing rules.
        std::memcpy(&values[i], &bits, 4);
    }
    return values;
}

// Both ends are included, so range(55, 254) holds 200 word indices; a first above the last gives
// an empty vector.
std::vector<int> range(int first, int last)
{
    std::vector<int> r;
    for (int w = first; w <= last; ++w)
        r.push_back(w);
    return r;
}

// Word k is byte 2k as the low byte and byte 2k+1 as the high byte, so bytes 6 and 7 give word 3.
// A block must be exactly 512 bytes, and one byte short throws.
TEST(ReadHeaderWords, WordsAreLittleEndian)
{
    QByteArray block(512, '\0');
    block[6] = 0x34;
    block[7] = 0x12;
    block[510] = char(0xFF);
    block[511] = char(0xFF);
    const BlockWords w = ReadHeaderWords(block);
    EXPECT_EQ(w[3], 0x1234);
    EXPECT_EQ(w[255], 0xFFFF);
    EXPECT_THROW(ReadHeaderWords(block.left(511)), BlockDecodeError);
}

struct DesignationCase {
    const char *name;
    std::vector<std::uint16_t> lowBytes; // words 13 to 21
    QString untrimmed;                   // GetHeaderDesignation
    QString trimmed;                     // after the caller's trimming
};

class Designation : public ::testing::TestWithParam<DesignationCase> {};

// GetHeaderDesignation takes the low byte of each word and drops only the trailing blanks, keeping
// a leading blank, NULs and other control characters. The caller's trimDesignation then strips
// blanks and control characters from both ends, so " W12" followed by five NULs becomes "W12".
TEST_P(Designation, TrailingBlanksThenControlCharactersAtBothEnds)
{
    BlockWords w = blankHeader();
    const auto &c = GetParam();
    for (size_t i = 0; i < 9; ++i)
        w[13 + i] = c.lowBytes[i];
    EXPECT_EQ(GetHeaderDesignation(w), c.untrimmed);
    EXPECT_EQ(trimDesignation(GetHeaderDesignation(w)), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Designation,
    ::testing::Values(
        DesignationCase{"SixBlanks", {0x41, 0x42, 0x31, 32, 32, 32, 32, 32, 32}, "AB1", "AB1"},
        // Only the low byte counts.
        DesignationCase{"HighBytesIgnored", {0x7741, 0x0142, 0xFF31, 32, 32, 32, 32, 32, 32}, "AB1", "AB1"},
        DesignationCase{"LeadingBlankTrailingNul", {32, 'W', '1', '2', 0, 0, 0, 0, 0},
                        QString(" W12") + QString(5, QChar(0)), "W12"},
        DesignationCase{"InnerBlankStays", {'A', ' ', 'B', 32, 32, 32, 32, 32, 32}, "A B", "A B"},
        DesignationCase{"NulBeforeBlanks", {'K', 7, 0, 32, 32, 32, 32, 32, 32},
                        QString("K") + QChar(7) + QChar(0), "K"},
        DesignationCase{"AllBlank", {32, 32, 32, 32, 32, 32, 32, 32, 32}, "", ""},
        DesignationCase{"NineCharacters", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, "123456789", "123456789"},
        DesignationCase{"Windows1252", {0x80, 0xC4, 0x9A, 32, 32, 32, 32, 32, 32},
                        QString::fromUtf8("€Äš"), QString::fromUtf8("€Äš")}),
    [](const auto &info) { return std::string(info.param.name); });

struct DateCase {
    const char *name;
    std::array<std::uint16_t, 6> words; // day, month, year, hour, minute, second
    QDateTime expected;
};

class HeaderDate : public ::testing::TestWithParam<DateCase> {};

// Each byte holds two BCD digits, tens in the high nibble, and the year is 2000 plus its two
// digits, so 0x25 gives 2025. A nibble above 9 makes the whole field 1: month 0x1A gives January,
// year 0xF0 gives 2001 and minute 0xB0 gives minute 1.
TEST_P(HeaderDate, DecodesPackedBcd)
{
    BlockWords w = blankHeader();
    const auto &c = GetParam();
    std::copy(c.words.begin(), c.words.end(), w.begin() + 5);
    EXPECT_EQ(GetHeaderDateTime(w), platform::toDateTimeValue(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderDate,
    ::testing::Values(
        DateCase{"Example", {0x09, 0x03, 0x25, 0x14, 0x05, 0x07}, QDateTime(QDate(2025, 3, 9), QTime(14, 5, 7))},
        DateCase{"Year2099", {0x31, 0x12, 0x99, 0x23, 0x59, 0x59}, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59))},
        DateCase{"Year2000Midnight", {0x01, 0x01, 0x00, 0x00, 0x00, 0x00}, QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
        DateCase{"LeapDay", {0x29, 0x02, 0x24, 0x12, 0x00, 0x00}, QDateTime(QDate(2024, 2, 29), QTime(12, 0))},
        // A digit above 9 reads as 1 of its field.
        DateCase{"BrokenMonthIsJanuary", {0x09, 0x1A, 0x25, 0x14, 0x05, 0x07}, QDateTime(QDate(2025, 1, 9), QTime(14, 5, 7))},
        DateCase{"BrokenDay", {0xA5, 0x03, 0x25, 0x14, 0x05, 0x07}, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 7))},
        DateCase{"BrokenYearIs2001", {0x09, 0x03, 0xF0, 0x14, 0x05, 0x07}, QDateTime(QDate(2001, 3, 9), QTime(14, 5, 7))},
        DateCase{"BrokenHourMinuteSecond", {0x09, 0x03, 0x25, 0x1F, 0xB0, 0x0C}, QDateTime(QDate(2025, 3, 9), QTime(1, 1, 1))}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadDateCase {
    const char *name;
    std::array<std::uint16_t, 6> words;
};

class HeaderDateError : public ::testing::TestWithParam<BadDateCase> {};

// Both the direct call and the full header decode must throw, whether a word has bits above the
// low byte, a field lies outside its range, or the date does not exist in the calendar, as with 29
// February 2025.
TEST_P(HeaderDateError, RaisesDecodeError)
{
    BlockWords w = blankHeader();
    std::copy(GetParam().words.begin(), GetParam().words.end(), w.begin() + 5);
    EXPECT_THROW(GetHeaderDateTime(w), BlockDecodeError);
    EXPECT_THROW(decodeHeader(w), BlockDecodeError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderDateError,
    ::testing::Values(
        BadDateCase{"DayWordAbove255", {0x0109, 0x03, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"SecondWordAbove255", {0x09, 0x03, 0x25, 0x14, 0x05, 0x1007}},
        BadDateCase{"Day0", {0x00, 0x03, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"Day32", {0x32, 0x03, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"Month0", {0x09, 0x00, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"Month13", {0x09, 0x13, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"February30", {0x30, 0x02, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"February29NoLeapYear", {0x29, 0x02, 0x25, 0x14, 0x05, 0x07}},
        BadDateCase{"Hour24", {0x09, 0x03, 0x25, 0x24, 0x05, 0x07}},
        BadDateCase{"Minute60", {0x09, 0x03, 0x25, 0x14, 0x60, 0x07}},
        BadDateCase{"Second60", {0x09, 0x03, 0x25, 0x14, 0x05, 0x60}}),
    [](const auto &info) { return std::string(info.param.name); });

// The temperature is the low byte read as signed 8 bits, so 0xF6 gives -10 and 0x80 gives -128,
// while a high byte is ignored: 0x0119 gives 25 and 0xFF00 gives 0.
TEST(HeaderValues, TemperatureIsTheSignedLowByte)
{
    const std::pair<std::uint16_t, int> cases[] = {
        {0x00F6, -10}, {0x0119, 25}, {0x0080, -128}, {0x007F, 127}, {0xFF00, 0}};
    for (const auto &[word, degrees] : cases) {
        BlockWords w = blankHeader();
        w[12] = word;
        EXPECT_EQ(decodeHeader(w).temperature, degrees) << "word " << word;
    }
}

// Scaling divides the raw word by 1023 first and then multiplies by the range end in long double,
// so 512 / 1023 * 40 gives 20.019550342130987 exactly as compared, and 1023 gives exactly 40.
TEST(HeaderValues, PeakAndThresholdScaleQuotientFirstInExtendedPrecision)
{
    BlockWords w = blankHeader();
    w[25] = 40;
    w[11] = 1023;
    w[26] = 512;
    RunHeader h = decodeHeader(w);
    EXPECT_EQ(h.peakValue, 40.0);
    EXPECT_EQ(h.threshold, 20.019550342130987);
    w[11] = 512;
    EXPECT_EQ(decodeHeader(w).peakValue, 20.019550342130987);
    // Raw values above 1023 are scaled by the same rule, not limited.
    w[11] = 2046;
    EXPECT_EQ(decodeHeader(w).peakValue, 80.0);
}

// Word 3 is the end block number, words 22 and 23 give the type and sensor as the character of
// their low byte, and words 24 and 25 give the range. Word 50 is the pre-run count in hundredths
// of a second, so 200 gives 2.0.
TEST(HeaderValues, FieldsAsDelivered)
{
    BlockWords w = blankHeader();
    w[3] = 17;
    w[22] = 0x0133; // '3'
    w[23] = 'C';
    w[24] = 5;
    w[25] = 250;
    w[50] = 200;
    w[51] = 100;
    const RunHeader h = decodeHeader(w);
    EXPECT_EQ(h.EndBlockNo, 17);
    EXPECT_EQ(h.MessartChar, QStringLiteral("3"));
    EXPECT_EQ(h.SensorChar, QStringLiteral("C"));
    EXPECT_EQ(h.RangeStart, 5);
    EXPECT_EQ(h.RangeEnd, 250);
    EXPECT_EQ(h.preRunTime, 2.0);
    w[50] = 0;
    EXPECT_EQ(decodeHeader(w).preRunTime, 0.0);
}

// A count of readings becomes seconds at 100 readings per second, computed in long double so that
// 1234 compares equal to 12.34.
TEST(Seconds, HundredthsInExtendedPrecision)
{
    EXPECT_EQ(samplesToSeconds(1234), 12.34);
    EXPECT_EQ(samplesToSeconds(1200), 12.0);
    EXPECT_EQ(samplesToSeconds(0), 0.0);
}

struct PreRunCase {
    const char *name;
    int count;
    int pos;
    std::vector<int> words;
};

class PreRunOrder : public ::testing::TestWithParam<PreRunCase> {};

// Whatever the count and position, the order holds at most 200 words and never leaves the ring
// bounded by PreRunRingFirst and PreRunRingLast.
TEST_P(PreRunOrder, TakesRingWordsOldestFirst)
{
    const auto &c = GetParam();
    const std::vector<int> order = preRunWordOrder(c.count, c.pos);
    EXPECT_EQ(order, c.words);
    EXPECT_LE(order.size(), 200u);
    for (const int w : order) {
        EXPECT_GE(w, PreRunRingFirst);
        EXPECT_LE(w, PreRunRingLast);
    }
}

// Takes the first vector by value, so the argument list can build the expected order inline.
std::vector<int> concat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A full ring starts at the position and wraps: position 100 gives words 100 to 254 and then 55 to
// 99. A partial ring runs from word 55 up to the word before the position, so count 50 at 105
// gives 55 to 104. A position below the ring leaves a partial ring empty, and a count of 250
// behaves like a partial ring.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreRunOrder,
    ::testing::Values(
        PreRunCase{"FullRingWrapped", 200, 100, concat(range(100, 254), range(55, 99))},
        PreRunCase{"FullRingAtStart", 200, 55, range(55, 254)},
        PreRunCase{"FullRingAtEnd", 200, 254, concat({254}, range(55, 253))},
        PreRunCase{"FullRingPos255", 200, 255, range(55, 254)},
        PreRunCase{"PartialRing", 50, 105, range(55, 104)},
        PreRunCase{"NoPreRun", 0, 105, {}},
        // Positions outside the ring never reach header words or the word after the ring.
        PreRunCase{"FullRingPos0", 200, 0, range(55, 254)},
        PreRunCase{"FullRingPosInHeader", 200, 30, range(55, 254)},
        PreRunCase{"FullRingPos256", 200, 256, range(55, 254)},
        PreRunCase{"FullRingPosFar", 200, 4000, range(55, 254)},
        PreRunCase{"PartialRingPosFar", 50, 300, range(55, 254)},
        PreRunCase{"PartialRingPos0", 50, 0, {}},
        PreRunCase{"PartialRingPosInHeader", 50, 40, {}},
        PreRunCase{"CountAbove200ReadsAsPartial", 250, 100, range(55, 99)}),
    [](const auto &info) { return std::string(info.param.name); });

// Each ring word holds its own index, so each written value shows which word it came from. With
// the count at 200 and the position at 100, the curve starts at word 100, holds word 254 at index
// 154 and wraps to word 55 at index 155, each scaled by the range end of 40.
TEST(PreRunWriter, ScalesRingWordsWithRangeEnd)
{
    BlockWords w = blankHeader();
    for (int k = PreRunRingFirst; k <= PreRunRingLast; ++k)
        w[size_t(k)] = static_cast<std::uint16_t>(k);
    w[25] = 40;
    w[50] = 200;
    w[51] = 100;
    QByteArray curve;
    EXPECT_EQ(appendPreRunSamples(w, curve), 200);
    const std::vector<float> values = floatsOf(curve);
    ASSERT_EQ(values.size(), 200u);
    EXPECT_EQ(values.front(), static_cast<float>(100.0L / 1023.0L * 40.0L));
    EXPECT_EQ(values[154], static_cast<float>(254.0L / 1023.0L * 40.0L));
    EXPECT_EQ(values[155], static_cast<float>(55.0L / 1023.0L * 40.0L));
}

struct DataBlockCase {
    const char *name;
    int endMarkAt; // -1: none
    int expected;
};

class DataBlock : public ::testing::TestWithParam<DataBlockCase> {};

// Word k holds k, so a reading's value also gives its position. Only the words before the first
// end mark are appended, each as 4 bytes after what the curve already holds, and a block without
// an end mark gives all 256.
TEST_P(DataBlock, ReadingsEndAtTheFirstEndMark)
{
    BlockWords w{};
    for (int k = 0; k < BlockWordCount; ++k)
        w[size_t(k)] = static_cast<std::uint16_t>(k);
    if (GetParam().endMarkAt >= 0)
        w[size_t(GetParam().endMarkAt)] = BlockEndMark;
    QByteArray curve("prefix");
    EXPECT_EQ(AppendBlockSamples(w, 40.0, curve), GetParam().expected);
    EXPECT_EQ(curve.size(), 6 + 4 * GetParam().expected);
    EXPECT_TRUE(curve.startsWith("prefix")); // appends, never replaces
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataBlock,
    ::testing::Values(DataBlockCase{"FirstWord", 0, 0}, DataBlockCase{"Word100", 100, 100},
                      DataBlockCase{"LastWord", 255, 255}, DataBlockCase{"NoEndMark", -1, 256}),
    [](const auto &info) { return std::string(info.param.name); });

// Filling with end marks limits the block to words 0 to 2. Word 0xFFFE, far above 1023, is scaled
// to about 2562 rather than being cut to 40.
TEST(DataBlock, ReadingsAboveFullScaleAreNotLimited)
{
    BlockWords w;
    w.fill(BlockEndMark);
    w[0] = 1023;
    w[1] = 0xFFFE;
    w[2] = 512;
    QByteArray curve;
    ASSERT_EQ(AppendBlockSamples(w, 40.0, curve), 3);
    const std::vector<float> values = floatsOf(curve);
    EXPECT_EQ(values[0], 40.0f);
    EXPECT_EQ(values[1], static_cast<float>(65534.0L / 1023.0L * 40.0L));
    EXPECT_EQ(values[2], static_cast<float>(20.019550342130987));
}

// Each run starts at a header block, whose pre-run opens the curve; the data blocks that follow,
// up to the next header, extend it.
TEST(SimulatorBlocks, GeneratedRunsDecodeToWhatTheLoggerStored)
{
    // The simulator encodes runs on its own; decoding its blocks must give the runs back.
    const auto runs = logger_sim::generateRuns(3, QDateTime(QDate(2025, 3, 9), QTime(8, 0)));
    const auto blocks = logger_sim::encodeRuns(runs);
    size_t b = 0;
    int blockNo = 0;
    for (const auto &run : runs) {
        ASSERT_TRUE(blocks[b].header);
        const RunHeader h = decodeHeader(ReadHeaderWords(blocks[b].bytes));
        EXPECT_EQ(h.designation, run.designation);
        EXPECT_EQ(h.dateTime, platform::toDateTimeValue(run.dateTime));
        EXPECT_EQ(h.temperature, run.temperature);
        QByteArray curve;
        appendPreRunSamples(ReadHeaderWords(blocks[b].bytes), curve);
        ++b;
        ++blockNo;
        while (b < blocks.size() && !blocks[b].header) {
            AppendBlockSamples(ReadHeaderWords(blocks[b].bytes), h.RangeEnd, curve);
            ++b;
            ++blockNo;
        }
        // The end block number must equal the count of blocks sent up to and including this run's
        // last block, counted across all runs.
        EXPECT_EQ(h.EndBlockNo, blockNo);
        std::vector<std::uint16_t> raw = run.preRun;
        raw.insert(raw.end(), run.samples.begin(), run.samples.end());
        const std::vector<float> values = floatsOf(curve);
        ASSERT_EQ(values.size(), raw.size());
        // Every value, pre-run first, must equal scaleReading of the raw word the simulator was
        // given, with 40 as the range end.
        for (size_t i = 0; i < raw.size(); ++i)
            ASSERT_EQ(values[i], scaleReading(raw[i], 40)) << "reading " << i;
    }
}

} // namespace
