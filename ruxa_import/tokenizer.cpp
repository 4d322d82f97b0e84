#include "ruxa_import/tokenizer.h"

#include "platform/codec/windows1252.h"

namespace ruxa {

qint32 DelimiterIndex(QChar c, const QString &delimiters)
{
    const qsizetype i = delimiters.indexOf(c);
    return i < 0 ? 0 : static_cast<qint32>(i + 1);
}

TStringTokenizer::TStringTokenizer(const QString &text, const QString &delimiters)
    : FQuelltext(text), FTrennzeichen(delimiters)
{
    while (FLesePos <= FQuelltext.size() && isDelimiter(FLesePos))
        ++FLesePos;
}

bool TStringTokenizer::isDelimiter(qint32 pos) const
{
    return DelimiterIndex(FQuelltext.at(pos - 1), FTrennzeichen) != 0;
}

qint32 TStringTokenizer::TokenTotal() const
{
    const qint32 length = static_cast<qint32>(FQuelltext.size());
    qint32 i = 1;
    qint32 count = 0;
    while (i <= length) {
        while (i <= length && isDelimiter(i))
            ++i;
        if (i <= length)
            ++count;
        while (i <= length && !isDelimiter(i))
            ++i;
    }
    return count;
}

bool TStringTokenizer::TokensLeft() const
{
    return FLesePos <= FQuelltext.size();
}

QString TStringTokenizer::TakeToken()
{
    const qint32 length = static_cast<qint32>(FQuelltext.size());
    if (FLesePos > length)
        return QString();
    qint32 end = FLesePos;
    while (end <= length && !isDelimiter(end))
        ++end;
    const QString token = FQuelltext.mid(FLesePos - 1, end - FLesePos);
    FLesePos = end;
    while (FLesePos <= length && isDelimiter(FLesePos))
        ++FLesePos;
    return token;
}

std::shared_ptr<ITokenizer> MakeTokenizer(const QByteArray &text, const QByteArray &delimiters)
{
    return std::make_shared<TStringTokenizer>(platform::fromWindows1252(text),
                                              platform::fromWindows1252(delimiters));
}

QList<QByteArray> SplitToArray(const QByteArray &text, const QByteArray &delimiters)
{
    if (text.isEmpty())
        return {};
    std::shared_ptr<ITokenizer> tokenizer = MakeTokenizer(text, delimiters);
    QList<QByteArray> tokens(tokenizer->TokenTotal());
    qsizetype i = 0;
    while (tokenizer->TokensLeft())
        tokens[i++] = platform::toWindows1252(tokenizer->TakeToken());
    return tokens;
}

} // namespace ruxa
