#pragma once
// Conversion between QString and Windows-1252, the 8-bit code page of every text file and
// clipboard text the programs exchange with the Windows world (settings file, CSV export,
// clipboard rows). Qt 6 has no such codec without ICU, so the system's iconv does the work.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

namespace platform {

// The system offers no Windows-1252 conversion (iconv without the code page's module).
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes Windows-1252 bytes. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 control characters of the same code, so that decoding and encoding
// again gives the original bytes.
QString fromWindows1252(QByteArrayView bytes);

// Encodes text as Windows-1252. A character the code page cannot represent becomes "?"
// (one "?" per character, also for characters outside the Basic Multilingual Plane).
QByteArray toWindows1252(QStringView text);

} // namespace platform
