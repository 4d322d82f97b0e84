#pragma once
// Number reading of the import tool. A number is: optional leading blanks, an optional "+" or
// "-", digits, optionally "." and digits, optionally "E" or "e" with an optional sign and
// digits; the decimal separator is always ".". Nothing else is read: no "inf", "nan", hex or
// locale comma (which strtod would take). A text that is not a number of this form yields the
// value of its longest valid start, 0 when there is none; no error is raised.
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace ruxa {

double readNumber(const char *text, qsizetype length);
inline double readNumber(QByteArrayView text) { return readNumber(text.data(), text.size()); }

// A text that cannot be converted the way a field needs.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A whole-number text, strictly: optional sign and decimal digits, nothing else (blanks around
// are allowed). Throws ConversionError for anything else or a value outside [min, max].
qint64 readStrictInteger(QByteArrayView text, qint64 min, qint64 max);

} // namespace ruxa
