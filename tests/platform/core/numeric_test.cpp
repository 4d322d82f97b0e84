// The total conversions of floating-point values to integers, floats and dates: every value a
// stored number can hold (huge, negative, infinite, NaN) gives a defined, clamped result.
#include "platform/core/datetime.h"
#include "platform/core/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(TotalConversions, ClampToTheTargetRange)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    constexpr qint64 kMax64 = std::numeric_limits<qint64>::max(), kMin64 = std::numeric_limits<qint64>::min();
    const struct {
        long double in;
        int trunc, round, pixel;
        qint64 trunc64;
    } cases[] = {
        {0.0L, 0, 0, 0, 0},
        {2.5L, 2, 2, 2, 2},
        {3.5L, 3, 4, 4, 3},
        {-2.7L, -2, -3, -3, -2},
        {2147483647.4L, kMax, kMax, platform::kPixelLimit, 2147483647},
        {2147483648.0L, kMax, kMax, platform::kPixelLimit, 2147483648LL},
        {-2147483649.0L, kMin, kMin, -platform::kPixelLimit, -2147483649LL},
        {1e300L, kMax, kMax, platform::kPixelLimit, kMax64},
        {-1e300L, kMin, kMin, -platform::kPixelLimit, kMin64},
        {kInf, kMax, kMax, platform::kPixelLimit, kMax64},
        {-kInf, kMin, kMin, -platform::kPixelLimit, kMin64},
        {kNaN, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(double(c.in));
        EXPECT_EQ(platform::truncClamped(c.in), c.trunc);
        EXPECT_EQ(platform::roundClamped(c.in), c.round);
        EXPECT_EQ(platform::roundPixel(c.in), c.pixel);
        EXPECT_EQ(platform::truncClamped<qint64>(c.in), c.trunc64);
    }
    EXPECT_EQ(platform::truncClamped(kNaN, -1), -1);
}

TEST(TotalConversions, NarrowingToAFloatAndWholeNumbers)
{
    EXPECT_EQ(platform::narrowToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(platform::narrowToFloat(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(platform::narrowToFloat(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(platform::narrowToFloat(kNaN)));
    EXPECT_TRUE(platform::isWholeIn(12.0, -32768, 32767));
    EXPECT_FALSE(platform::isWholeIn(70000.0, -32768, 32767));
    EXPECT_FALSE(platform::isWholeIn(12.5, -32768, 32767));
    EXPECT_FALSE(platform::isWholeIn(kNaN, -32768, 32767));
    EXPECT_FALSE(platform::isWholeIn(kInf, -kInf, kInf));
}

TEST(ShowableDates, OutsideTheRangeNoDateAndNoTime)
{
    const struct {
        double value;
        bool showable;
    } cases[] = {
        {0.0, true},       // 30.12.1899, the epoch
        {45000.5, true},   // 15.03.2023 12:00
        {401768.999, true}, // 31.12.2999 23:58:33.6
        {401769.0, false}, // 01.01.3000
        {-0.5, false},
        {3.3e298, false},
        {1e300, false},
        {-1e300, false},
        {kInf, false},
        {-kInf, false},
        {kNaN, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(platform::isShowableDateTime(c.value), c.showable);
        EXPECT_EQ(platform::dateOf(c.value).isValid(), c.showable);
        EXPECT_EQ(platform::fromDateTimeValue(c.value).isValid(), c.showable);
        EXPECT_EQ(platform::showableDateTime(c.value).has_value(), c.showable);
    }
    EXPECT_EQ(platform::dateOf(401768.5), QDate(2999, 12, 31));
    EXPECT_EQ(platform::fromDateTimeValue(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

} // namespace
