#include "ruxa_import/record_building.h"

#include "platform/db/sql_helpers.h"
#include "ruxa_import/number_text.h"

#include <QtEndian>

#include <cstring>

namespace ruxa {

QString MakeBezeichner(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    QString result;
    result.reserve((end - begin) * 2);
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'ä': case u'Ä': result += QStringLiteral("ae"); break;
        case u'ö': case u'Ö': result += QStringLiteral("oe"); break;
        case u'ü': case u'Ü': result += QStringLiteral("ue"); break;
        case u'ß': case u'\u1E9E': result += QStringLiteral("ss"); break;
        default: result += QChar(c);
        }
    }
    // Nine characters: a character outside the Basic Multilingual Plane is kept whole or left out.
    result = platform::db::cutToCharacters(result, 9);
    for (QChar &c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return result;
}

void CheckMarken(MarkierungTyp &marks)
{
    // A comparison with a NaN is false, so a mark that is not a number counts as "not after".
    if (!(marks.MarkierungB > marks.MarkierungA))
        marks.MarkierungB = static_cast<float>(static_cast<long double>(marks.MarkierungDauer) - 0.1L);
    const long double window = static_cast<long double>(marks.MarkierungD)
                               - static_cast<long double>(marks.MarkierungC);
    const bool keep = window > 0.75L && marks.MarkierungMittel.has_value()
                      && static_cast<long double>(*marks.MarkierungMittel)
                             > static_cast<long double>(marks.MarkierungMax) * 0.5L;
    if (!keep) {
        marks.MarkierungC = 0;
        marks.MarkierungD = 0;
        marks.MarkierungMittel.reset();
    }
}

qsizetype appendSamples(QByteArrayView samplesText, QByteArray &blob)
{
    const char *p = samplesText.data();
    const char *const end = p + samplesText.size();
    // At most one token per two characters; write in place, then cut to what was written.
    const qsizetype start = blob.size();
    blob.resize(start + (samplesText.size() + 1) / 2 * 4);
    char *out = blob.data() + start;
    qsizetype count = 0;
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            break;
        const char *tokenEnd = p;
        while (tokenEnd < end && *tokenEnd != ' ')
            ++tokenEnd;
        const float value = static_cast<float>(readNumber(p, tokenEnd - p));
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        qToLittleEndian(bits, out + count * 4);
        ++count;
        p = tokenEnd;
    }
    blob.resize(start + count * 4);
    return count;
}

double durationOf(qsizetype sampleCount)
{
    return static_cast<double>(static_cast<long double>(sampleCount) * 0.01L);
}

void setSamples(ImportRecord &record, QByteArrayView samplesText)
{
    record.Messwerte.resize(0); // keeps the capacity for the next record
    appendSamples(samplesText, record.Messwerte);
    record.Dauer = durationOf(record.Messwerte.size() / 4);
}

void applyMarks(ImportRecord &record, MarkierungTyp marks)
{
    marks.MarkierungDauer = static_cast<float>(record.Dauer);
    CheckMarken(marks);
    record.Maxwert = marks.MarkierungMax;
    record.Marke_A = marks.MarkierungA;
    record.Marke_B = marks.MarkierungB;
    record.Marke_C = marks.MarkierungC;
    record.Marke_D = marks.MarkierungD;
    record.Mittelwert = marks.MarkierungMittel;
    record.Stellzeit = static_cast<double>(static_cast<long double>(record.Marke_B)
                                           - static_cast<long double>(record.Marke_A));
}

} // namespace ruxa
