#pragma once
// The program's own worksheet file, used when no spreadsheet automation is at hand: a bare
// sequence of BIFF records (BOF, one LABEL per cell, EOF) without a compound-document container.
// Row 0 holds the field names, rows 1, 2, ... the list rows; every cell is a text cell holding
// the list's text of the field, in Windows-1252. The file replaces an existing one only when
// complete.
#include "workspace/exports/export_rows.h"

#include <QByteArrayView>
#include <QString>

namespace workspace {

class ByteSink;

// Rows the file can hold below its title row: row numbers are 16 bits.
inline constexpr int kXlsMaxRows = 65535;
// Bytes of data one record holds; a longer one may be refused by spreadsheet programs.
inline constexpr int kXlsMaxRecordData = 8224;
// Longest text of one cell: a LABEL record holds 8 bytes before the text. A longer text is
// refused rather than continued in further records.
inline constexpr int kXlsMaxLabelBytes = kXlsMaxRecordData - 8;

// Appends one LABEL record. Throws std::range_error for a row or column beyond 65535 or a text
// longer than kXlsMaxLabelBytes; nothing is written then.
void XlsWriteLabel(ByteSink &out, int row, int column, QByteArrayView text);
void XlsWriteBof(ByteSink &out);
void XlsWriteEof(ByteSink &out);

// Writes fields 0 to `lastIndex` of every row of the data set. Throws ExportRowLimitError before
// anything is written when the data set has more than kXlsMaxRows rows.
void writeXls(platform::db::DataSet &ds, ByteSink &out, int lastIndex, const DisplayContext &context,
              const ExportProgress &progress = {});

// Writes the worksheet file at `path`; an existing file is replaced only when the new one is
// complete. Throws ExportRowLimitError, std::range_error or ExportWriteError.
void ExportXlsFile(platform::db::DataSet &ds, const QString &path, int lastIndex, const DisplayContext &context,
                   const ExportProgress &progress = {});

} // namespace workspace
