#pragma once
// Decoding of the 512-byte blocks in which the logger sends its runs: a header block per run,
// then its data blocks. Everything decodes into plain values and byte arrays; writing them into
// a measurement record is the transfer's business.
#include "logger/logger_error.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace logger {

inline constexpr int BlockWordCount = 256;
inline constexpr std::uint16_t BlockEndMark = 0xFFFF;
// The pre-run ring occupies header words 55 to 254.
inline constexpr int PreRunRingFirst = 55;
inline constexpr int PreRunRingLast = 254;
inline constexpr int PreRunRingSize = PreRunRingLast - PreRunRingFirst + 1;

using BlockWords = std::array<std::uint16_t, BlockWordCount>;

// Values of a header block, raw and decoded.
struct RunHeader {
    std::uint16_t EndBlockNo = 0;     // number of the next run's header block
    std::uint16_t PeakRaw = 0;
    std::uint16_t TemperatureByte = 0;
    QString MessartChar;              // one character
    QString SensorChar;               // one character
    std::uint16_t RangeStart = 0;     // MBA, unscaled
    std::uint16_t RangeEnd = 0;       // MBE, full scale of the raw readings
    std::uint16_t ThresholdRaw = 0;
    std::uint16_t PreRunCount = 0;
    std::uint16_t PreRunPos = 0;

    QString designation;   // trimmed at both ends
    double dateTime = 0;   // days since 1899-12-30
    double peakValue = 0;  // PeakRaw scaled with RangeEnd
    double threshold = 0;  // ThresholdRaw scaled with RangeEnd
    int temperature = 0;   // degrees Celsius
    double preRunTime = 0; // PreRunCount × 0.01 s
};

// The 256 little-endian words of a block (its first 512 bytes).
BlockWords ReadHeaderWords(const std::uint8_t *block);
BlockWords ReadHeaderWords(const QByteArray &block);

// The nine designation characters with trailing blanks removed.
QString GetHeaderDesignation(const BlockWords &words);
// Removes every character with a code of 0x20 or less from both ends.
QString trimDesignation(const QString &designation);
// The run's date and time. Throws BlockDecodeError for a word above 255 or a date or time that
// does not exist; a BCD digit above 9 reads as the value 1 of its field.
double GetHeaderDateTime(const BlockWords &words);

// Decodes the whole header. Throws BlockDecodeError as GetHeaderDateTime.
RunHeader decodeHeader(const BlockWords &words);

// raw / 1023 × full scale, the quotient first, in extended precision, rounded once.
float scaleReading(std::uint16_t raw, long double fullScale);
double scaleValue(std::uint16_t raw, long double fullScale);
// count × 0.01 s in extended precision, rounded once: pre-run time and run duration.
double samplesToSeconds(long long count);

// Header word numbers of the pre-run readings, oldest first. Only words of the ring are ever
// taken, at most 200, whatever the count and position say.
std::vector<int> preRunWordOrder(int PreRunCount, int PreRunPos);
// The pre-run writer: appends the pre-run readings, scaled with the header's RangeEnd, to
// curve (4-byte little-endian floats). Returns the number of readings appended.
int appendPreRunSamples(const BlockWords &header, QByteArray &curve);
// Appends the readings of a data block up to its end mark, scaled with MBE. Returns the number
// of readings appended.
int AppendBlockSamples(const BlockWords &block, double MBE, QByteArray &curve);

} // namespace logger
