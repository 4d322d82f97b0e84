#include "logger/run_blocks.h"

#include "platform/codec/windows1252.h"

#include "platform/core/datetime.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <vector>

namespace logger {

namespace {

constexpr int WordEndBlockNo = 3;
constexpr int WordDay = 5;
constexpr int WordMonth = 6;
constexpr int WordYear = 7;
constexpr int WordHour = 8;
constexpr int WordMinute = 9;
constexpr int WordSecond = 10;
constexpr int WordPeak = 11;
constexpr int WordTemperature = 12;
constexpr int WordDesignationFirst = 13;
constexpr int DesignationLength = 9;
constexpr int WordMessart = 22;
constexpr int WordSensor = 23;
constexpr int WordRangeStart = 24;
constexpr int WordRangeEnd = 25;
constexpr int WordThreshold = 26;
constexpr int WordPreRunCount = 50;
constexpr int WordPreRunPos = 51;

// Characters of the logger are 8-bit Windows-1252, one in the low byte of a word.
QChar charOfLowByte(std::uint16_t word)
{
    const char byte = char(word & 0xFF);
    return platform::fromWindows1252(QByteArrayView(&byte, 1)).at(0);
}

int bcdField(const BlockWords &words, int index, const char *name)
{
    const std::uint16_t word = words[index];
    if (word > 255)
        throw BlockDecodeError(std::string("Run header: the ") + name + " word " + std::to_string(index)
                               + " holds " + std::to_string(word) + ", above 255");
    const int high = word >> 4;
    const int low = word & 0x0F;
    if (high > 9 || low > 9)
        return 1;
    return 10 * high + low;
}

void appendFloat(QByteArray &curve, float value)
{
    static_assert(sizeof(float) == 4);
    char bytes[4];
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    curve.append(bytes, 4);
}

} // namespace

BlockWords ReadHeaderWords(const std::uint8_t *block)
{
    BlockWords words{};
    for (int k = 0; k < BlockWordCount; ++k)
        words[k] = static_cast<std::uint16_t>(block[2 * k] + 256 * block[2 * k + 1]);
    return words;
}

BlockWords ReadHeaderWords(const QByteArray &block)
{
    if (block.size() < 2 * BlockWordCount)
        throw BlockDecodeError("A run block must hold 512 bytes, this one holds "
                               + std::to_string(block.size()));
    return ReadHeaderWords(reinterpret_cast<const std::uint8_t *>(block.constData()));
}

QString GetHeaderDesignation(const BlockWords &words)
{
    QString text;
    for (int i = 0; i < DesignationLength; ++i)
        text.append(charOfLowByte(words[WordDesignationFirst + i]));
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString trimDesignation(const QString &designation)
{
    qsizetype first = 0;
    qsizetype last = designation.size();
    while (first < last && designation.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && designation.at(last - 1).unicode() <= 0x20)
        --last;
    return designation.mid(first, last - first);
}

double GetHeaderDateTime(const BlockWords &words)
{
    const int day = bcdField(words, WordDay, "day");
    const int month = bcdField(words, WordMonth, "month");
    const int year = 2000 + bcdField(words, WordYear, "year");
    const int hour = bcdField(words, WordHour, "hour");
    const int minute = bcdField(words, WordMinute, "minute");
    const int second = bcdField(words, WordSecond, "second");
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        throw BlockDecodeError(QString::asprintf("Run header: %02d.%02d.%04d %02d:%02d:%02d is no "
                                                 "valid date and time",
                                                 day, month, year, hour, minute, second)
                                   .toStdString());
    return platform::toDateTimeValue(QDate(year, month, day), QTime(hour, minute, second));
}

RunHeader decodeHeader(const BlockWords &words)
{
    RunHeader h;
    h.EndBlockNo = words[WordEndBlockNo];
    h.PeakRaw = words[WordPeak];
    h.TemperatureByte = words[WordTemperature];
    h.MessartChar = QString(charOfLowByte(words[WordMessart]));
    h.SensorChar = QString(charOfLowByte(words[WordSensor]));
    h.RangeStart = words[WordRangeStart];
    h.RangeEnd = words[WordRangeEnd];
    h.ThresholdRaw = words[WordThreshold];
    h.PreRunCount = words[WordPreRunCount];
    h.PreRunPos = words[WordPreRunPos];

    h.dateTime = GetHeaderDateTime(words);
    h.designation = trimDesignation(GetHeaderDesignation(words));
    h.peakValue = scaleValue(h.PeakRaw, h.RangeEnd);
    h.threshold = scaleValue(h.ThresholdRaw, h.RangeEnd);
    h.temperature = static_cast<std::int8_t>(h.TemperatureByte & 0xFF);
    h.preRunTime = samplesToSeconds(h.PreRunCount);
    return h;
}

float scaleReading(std::uint16_t raw, long double fullScale)
{
    const long double quotient = static_cast<long double>(raw) / 1023.0L;
    return static_cast<float>(quotient * fullScale);
}

double scaleValue(std::uint16_t raw, long double fullScale)
{
    const long double quotient = static_cast<long double>(raw) / 1023.0L;
    return static_cast<double>(quotient * fullScale);
}

double samplesToSeconds(long long count)
{
    return static_cast<double>(static_cast<long double>(count) * 0.01L);
}

std::vector<int> preRunWordOrder(int PreRunCount, int PreRunPos)
{
    std::vector<int> order;
    if (PreRunCount <= 0)
        return order;
    // A full ring is read from the position of its next reading (the oldest one) to its end,
    // then from its start. Positions outside the ring are held to it, so a broken header can
    // neither read header words nor the word after the ring, and never more than 200 readings.
    if (PreRunCount == PreRunRingSize && PreRunPos <= PreRunRingLast) {
        for (int w = std::max(PreRunPos, PreRunRingFirst); w <= PreRunRingLast; ++w)
            order.push_back(w);
    }
    const int lastBeforePos = std::min(PreRunPos - 1, PreRunRingLast);
    for (int w = PreRunRingFirst; w <= lastBeforePos; ++w)
        order.push_back(w);
    return order;
}

int appendPreRunSamples(const BlockWords &header, QByteArray &curve)
{
    const long double fullScale = header[WordRangeEnd];
    const std::vector<int> order = preRunWordOrder(header[WordPreRunCount], header[WordPreRunPos]);
    for (const int w : order)
        appendFloat(curve, scaleReading(header[w], fullScale));
    return static_cast<int>(order.size());
}

int AppendBlockSamples(const BlockWords &block, double MBE, QByteArray &curve)
{
    const long double fullScale = MBE;
    int appended = 0;
    for (const std::uint16_t raw : block) {
        if (raw == BlockEndMark)
            break;
        appendFloat(curve, scaleReading(raw, fullScale));
        ++appended;
    }
    return appended;
}

} // namespace logger
