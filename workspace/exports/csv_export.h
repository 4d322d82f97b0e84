#pragma once
// The CSV export of the record list: a header of the field names, then one line per row with
// the list's texts of the fields before the curve and the curve's samples. Windows-1252, ";"
// after every field, a blank after every sample, CR LF after every line. Lines are streamed to a
// temporary file that replaces the target only when complete.
#include "workspace/exports/export_rows.h"

#include <QByteArray>
#include <QString>

namespace workspace {

class ByteSink;

// A field text as it goes into the file: in double quotes, inner quotes doubled, when it holds
// ";", '"', CR or LF (so that it cannot shift the columns of its line); otherwise unchanged.
QString csvField(const QString &text);

// Writes the CSV of every row of the data set (from its first row on, in its order) to `out`.
// `blobIndex` is the position of the curve field; the fields before it are written as text.
void writeCsv(platform::db::DataSet &ds, ByteSink &out, int blobIndex, const DisplayContext &context,
              const ExportProgress &progress = {});

// Writes the CSV file at `path`; an existing file is replaced only when the new one is
// complete. Throws ExportWriteError when the file cannot be written.
void ExportCsvFile(platform::db::DataSet &ds, const QString &path, int blobIndex, const DisplayContext &context,
                   const ExportProgress &progress = {});

} // namespace workspace
