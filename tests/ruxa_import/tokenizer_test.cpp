// The tokenizer and SplitToArray: tokens are maximal runs of non-delimiters.
#include "ruxa_import/tokenizer.h"

#include <gtest/gtest.h>

namespace {

using ruxa::DelimiterIndex;
using ruxa::MakeTokenizer;
using ruxa::SplitToArray;

struct SplitCase {
    const char *name;
    QByteArray text;
    QByteArray delimiters;
    QList<QByteArray> tokens;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, TokensInOrderAndTotalAgrees)
{
    const SplitCase &c = GetParam();
    EXPECT_EQ(SplitToArray(c.text, c.delimiters), c.tokens);
    const auto tokenizer = MakeTokenizer(c.text, c.delimiters);
    const int total = tokenizer->TokenTotal();
    EXPECT_EQ(total, c.tokens.size());
    QList<QByteArray> taken;
    while (tokenizer->TokensLeft()) {
        taken << tokenizer->TakeToken().toLatin1();
        // The total does not depend on the position.
        EXPECT_EQ(tokenizer->TokenTotal(), total);
    }
    EXPECT_EQ(taken, c.tokens);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tokenizer->TakeToken().isEmpty());
        EXPECT_FALSE(tokenizer->TokensLeft());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(
        SplitCase{"Empty", "", " ", {}},
        SplitCase{"DelimitersOnly", "    ", " ", {}},
        SplitCase{"OneCharacter", "7", " ", {"7"}},
        SplitCase{"LastTokenSingleDigit", "1.5 22.25 3", " ", {"1.5", "22.25", "3"}},
        SplitCase{"LastSingleDigitThenBlank", "1.5 22.25 3 ", " ", {"1.5", "22.25", "3"}},
        SplitCase{"RunsOfDelimitersAndEnds", "  a   bb  c  ", " ", {"a", "bb", "c"}},
        SplitCase{"TabAndLineBreakAreNoBlank", "a\tb c\nd", " ", {"a\tb", "c\nd"}},
        SplitCase{"SeveralDelimiters", ";a,b;;c,", ",;", {"a", "b", "c"}},
        SplitCase{"NoDelimiters", "abc", "", {"abc"}},
        SplitCase{"EightBitTextRoundTrips", "\xe4h \xdf", " ", {"\xe4h", "\xdf"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DelimiterIndexTest, FirstEqualCharacterOneBased)
{
    const struct {
        QChar c;
        QString delimiters;
        int index;
    } cases[] = {
        {u' ', QStringLiteral(" ,"), 1},
        {u',', QStringLiteral(" ,"), 2},
        {u',', QStringLiteral(",,"), 1},
        {u'x', QStringLiteral(" ,"), 0},
        {u'x', QString(), 0},
        // Exact code comparison: no case folding.
        {u'A', QStringLiteral("a"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DelimiterIndex(c.c, c.delimiters), c.index) << int(c.c.unicode());
}

} // namespace
