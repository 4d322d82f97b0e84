#include "platform/codec/windows1252.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

struct CodecCase {
    const char *name;
    QString text;
    QByteArray bytes;
};

void PrintTo(const CodecCase &c, std::ostream *os) { *os << c.name; }

class Windows1252Mapping : public testing::TestWithParam<CodecCase> {};

TEST_P(Windows1252Mapping, EncodesAndDecodes)
{
    const CodecCase &c = GetParam();
    EXPECT_EQ(platform::toWindows1252(c.text), c.bytes);
    EXPECT_EQ(platform::fromWindows1252(c.bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Windows1252Mapping,
    testing::Values(
        CodecCase{"ascii", QStringLiteral("Stellweg=160"), QByteArray("Stellweg=160")},
        CodecCase{"umlauts", QStringLiteral(u"Müller & Söhne, Straße Ä Ö Ü"),
                  QByteArray("M\xFCller & S\xF6hne, Stra\xDF" "e \xC4 \xD6 \xDC")},
        CodecCase{"euro", QStringLiteral(u"5 €"), QByteArray("5 \x80")},
        CodecCase{"typographic", QStringLiteral(u"„Zitat“ – … ™ Œ ž Ÿ"),
                  QByteArray("\x84Zitat\x93 \x96 \x85 \x99 \x8C \x9E \x9F")},
        CodecCase{"degree", QStringLiteral(u"#0.0 °C"), QByteArray("#0.0 \xB0" "C")},
        CodecCase{"undefined bytes", QStringLiteral(u"\u0081\u008D\u008F\u0090\u009D"),
                  QByteArray("\x81\x8D\x8F\x90\x9D")},
        CodecCase{"control and nul", QString(QChar(0)) + QStringLiteral("\t\r\n"),
                  QByteArray("\0\t\r\n", 4)},
        CodecCase{"empty", QString(), QByteArray()}),
    [](const testing::TestParamInfo<CodecCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Windows1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = platform::fromWindows1252(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(platform::toWindows1252(text), all);
}

TEST(Windows1252, UnrepresentableCharactersBecomeOneQuestionMarkEach)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral(u"Ω"), "?"},
        {QStringLiteral(u"日本 Öl"), "?? \xD6l"},
        {QStringLiteral(u"a😀b"), "a?b"},          // one character outside the BMP
        {QStringLiteral(u"\u0080"), "?"},           // C1 control without a byte of its own
        {QString(QChar(0xD800)) + u'x', "?x"},      // lone surrogate
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::toWindows1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(Windows1252, LongTextsKeepEveryCharacter)
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QChar(i % 2 ? u'ä' : u'€');
    const QByteArray bytes = platform::toWindows1252(text);
    ASSERT_EQ(bytes.size(), text.size());
    EXPECT_EQ(platform::fromWindows1252(bytes), text);
}

} // namespace
