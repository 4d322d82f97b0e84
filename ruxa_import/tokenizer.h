#pragma once
// Splits a text into tokens: maximal runs of characters none of which is a delimiter. Both
// imports of the import tool hand a run's samples over as one text of numbers separated by
// blanks; SplitToArray cuts it with a TStringTokenizer reached through ITokenizer.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace ruxa {

class ITokenizer {
public:
    virtual ~ITokenizer() = default;
    // Number of tokens in the whole text, whatever has been taken already.
    virtual qint32 TokenTotal() const = 0;
    // Whether a token remains to be taken.
    virtual bool TokensLeft() const = 0;
    // The next token, or the empty text when none is left.
    virtual QString TakeToken() = 0;
};

// 1-based index of the first character of `delimiters` equal to `c`, 0 when there is none.
qint32 DelimiterIndex(QChar c, const QString &delimiters);

class TStringTokenizer : public ITokenizer {
public:
    TStringTokenizer(const QString &text, const QString &delimiters);
    qint32 TokenTotal() const override;
    bool TokensLeft() const override;
    QString TakeToken() override;

private:
    bool isDelimiter(qint32 pos) const; // pos 1-based
    QString FQuelltext;
    QString FTrennzeichen;
    // 1-based position of the next character not yet handed out; always on a non-delimiter
    // or just past the end of the text.
    qint32 FLesePos = 1;
};

// A tokenizer over the two 8-bit texts (Windows-1252); the last reference frees it.
std::shared_ptr<ITokenizer> MakeTokenizer(const QByteArray &text, const QByteArray &delimiters);

// The tokens of `text` in order; an empty text gives an empty list.
QList<QByteArray> SplitToArray(const QByteArray &text, const QByteArray &delimiters);

} // namespace ruxa
