// Texts of curve samples: two decimals, five significant digits, halves away from zero on the
// exact 4-byte value, the locale's separator, exponent form beyond five integer digits.
#include "export_fixture.h"
#include "workspace/exports/sample_text.h"

using namespace exporttest;
using workspace::sampleText;

namespace {

struct SampleCase {
    float value;
    const char *english;
    const char *german;
};

class SampleTextTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTextTest, WrittenInBothLocales)
{
    const SampleCase &c = GetParam();
    EXPECT_EQ(sampleText(c.value, english()), QString::fromLatin1(c.english)) << c.value;
    EXPECT_EQ(sampleText(c.value, german()), QString::fromLatin1(c.german)) << c.value;
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleTextTest,
    ::testing::Values(SampleCase{0.0f, "0.00", "0,00"}, SampleCase{-0.0f, "0.00", "0,00"},
                      SampleCase{1.234f, "1.23", "1,23"}, SampleCase{123.456f, "123.46", "123,46"},
                      // Five significant digits, still written with two decimals.
                      SampleCase{1234.567f, "1234.60", "1234,60"}, SampleCase{12345.67f, "12346.00", "12346,00"},
                      // Halves away from zero: 0.125 is exact in a float.
                      SampleCase{0.125f, "0.13", "0,13"}, SampleCase{-0.125f, "-0.13", "-0,13"},
                      SampleCase{1000.25f, "1000.30", "1000,30"},
                      // 2.675 is 2.67499995... as a float: rounded on the exact value.
                      SampleCase{2.675f, "2.67", "2,67"},
                      // A carry into the next decade.
                      SampleCase{999.996f, "1000.00", "1000,00"}, SampleCase{9999.96f, "10000.00", "10000,00"},
                      SampleCase{99999.49f, "99999.00", "99999,00"},
                      // More than five integer digits after rounding: exponent form.
                      SampleCase{99999.99f, "1.0000E+05", "1,0000E+05"},
                      SampleCase{123456.0f, "1.2346E+05", "1,2346E+05"},
                      SampleCase{123455.0f, "1.2346E+05", "1,2346E+05"}, // a tie goes away from zero
                      SampleCase{-123444.0f, "-1.2344E+05", "-1,2344E+05"},
                      SampleCase{3.4028235e38f, "3.4028E+38", "3,4028E+38"},
                      // Rounds to zero: no sign.
                      SampleCase{-0.001f, "0.00", "0,00"}, SampleCase{-0.004999f, "0.00", "0,00"},
                      SampleCase{1e-40f, "0.00", "0,00"}, SampleCase{-7.5f, "-7.50", "-7,50"},
                      SampleCase{kNan, "NAN", "NAN"}, SampleCase{kInf, "INF", "INF"}, SampleCase{-kInf, "-INF", "-INF"}));

} // namespace
