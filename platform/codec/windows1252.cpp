#include "platform/codec/windows1252.h"

#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// UTF-32 in the machine's byte order, so that the buffers are plain char32_t arrays.
const char *utf32Name()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
}

constexpr const char *kCodePageName = "WINDOWS-1252";

bool isUndefinedByte(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// One conversion descriptor per direction and thread, opened on first use; iconv keeps
// shift state in it, which is reset before every conversion.
class Converter {
public:
    Converter(const char *to, const char *from) : handle_(iconv_open(to, from))
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw CodecError(std::string("Text conversion ") + from + " -> " + to
                             + " is not available on this system");
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as possible; returns false when stopped at an unconvertible or
    // incomplete input sequence (input pointer then points at it).
    bool convert(char *&in, size_t &inLeft, char *&out, size_t &outLeft)
    {
        const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
        if (result != static_cast<size_t>(-1))
            return true;
        if (errno == EILSEQ || errno == EINVAL)
            return false;
        // The output buffers are sized for one unit per input unit; anything else is a
        // broken conversion module, not something to retry.
        throw CodecError("Text conversion failed");
    }
    void reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t handle_;
};

Converter &decoder()
{
    thread_local Converter converter(utf32Name(), kCodePageName);
    return converter;
}

Converter &encoder()
{
    thread_local Converter converter(kCodePageName, utf32Name());
    return converter;
}

} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    Converter &converter = decoder();
    converter.reset();

    // Every byte gives exactly one code point, so the output never needs to grow.
    QList<char32_t> codePoints(bytes.size());
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char *out = reinterpret_cast<char *>(codePoints.data());
    size_t outLeft = static_cast<size_t>(codePoints.size()) * sizeof(char32_t);

    while (inLeft > 0) {
        if (converter.convert(in, inLeft, out, outLeft))
            continue;
        // Stopped at a byte iconv does not accept: keep it as the control character of the
        // same code (only the five undefined bytes can get here), then go on behind it.
        const unsigned char byte = static_cast<unsigned char>(*in);
        const char32_t replacement = isUndefinedByte(byte) ? char32_t(byte) : char32_t(0xFFFD);
        *reinterpret_cast<char32_t *>(out) = replacement;
        out += sizeof(char32_t);
        outLeft -= sizeof(char32_t);
        ++in;
        --inLeft;
        converter.reset();
    }
    const qsizetype count =
        static_cast<qsizetype>(out - reinterpret_cast<char *>(codePoints.data())) / sizeof(char32_t);
    return QString::fromUcs4(codePoints.constData(), count);
}

QByteArray toWindows1252(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    Converter &converter = encoder();
    converter.reset();

    // Lone surrogates become U+FFFD here and "?" below.
    QList<uint> codePoints = text.toUcs4();
    QByteArray result(codePoints.size(), Qt::Uninitialized);
    char *in = reinterpret_cast<char *>(codePoints.data());
    size_t inLeft = static_cast<size_t>(codePoints.size()) * sizeof(uint);
    char *out = result.data();
    size_t outLeft = static_cast<size_t>(result.size());

    while (inLeft >= sizeof(uint)) {
        if (converter.convert(in, inLeft, out, outLeft))
            continue;
        const uint codePoint = *reinterpret_cast<const uint *>(in);
        *out++ = isUndefinedByte(static_cast<unsigned char>(codePoint & 0xFF)) && codePoint < 0x100
                     ? static_cast<char>(codePoint)
                     : '?';
        --outLeft;
        in += sizeof(uint);
        inLeft -= sizeof(uint);
        converter.reset();
    }
    result.truncate(out - result.data());
    return result;
}

} // namespace platform
