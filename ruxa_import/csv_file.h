#pragma once
// The older software's CSV files: 8-bit text read as lines, one header line, then one run per
// line in 20 fields separated by commas or blanks, texts with blanks in apostrophes.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace ruxa {

inline constexpr char kCsvHeader[] =
    "log_id,log_serial,log_count,log_switch_id,log_switch_sens,log_switch_lra,log_time,log_temp,"
    "log_rate,log_values,log_maxvalue,log_comment,log_offset,log_end,log_dist,log_area,"
    "log_slipforce,log_slipfrom,log_slipto,log_avg";
inline constexpr int kCsvFieldCount = 20;

// One line of a file: a view into the file's bytes.
using CsvLine = QByteArrayView;

// Cuts a file's bytes into lines; a line ends at CR LF, CR or LF. A last line without a line
// break counts; a file ending in a line break has no empty line after it.
void splitLines(QByteArrayView bytes, QList<CsvLine> &lines);

// Splits one line into fields (delimiter ",", quote character "'"). Outside apostrophes any
// character from 1 to 32 separates fields like a comma; a quoted field may hold both, and two
// apostrophes inside it stand for one. A comma at the end of the line adds no empty field.
// `fields` is emptied first; quoted fields with doubled apostrophes are copied to `scratch`.
void SplitCsvLine(CsvLine line, QList<QByteArrayView> &fields, QList<QByteArray> &scratch);

// Reads a CSV time text. The first two "/" (not at the very start) become ".", then the text
// must read day.month.year [hour:minute[:second[.fraction]]] with blanks around allowed; two-digit
// years fall within 50 years of the current one. Throws ConversionError otherwise.
double ParseCsvDateTime(const QString &text);

} // namespace ruxa
