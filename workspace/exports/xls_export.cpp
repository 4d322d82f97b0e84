#include "workspace/exports/xls_export.h"

#include "workspace/exports/export_file.h"

#include <QtEndian>

#include <stdexcept>

namespace workspace {

namespace {

void putWord(char *at, int value)
{
    qToLittleEndian(quint16(value), at);
}

} // namespace

void XlsWriteBof(ByteSink &out)
{
    // id 0x0809, length 8, version 0, worksheet 0x0010, two zero words.
    static const char bof[12] = {0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    out.write(bof, sizeof bof);
}

void XlsWriteEof(ByteSink &out)
{
    static const char eof[4] = {0x0A, 0x00, 0x00, 0x00};
    out.write(eof, sizeof eof);
}

void XlsWriteLabel(ByteSink &out, int row, int column, QByteArrayView text)
{
    const qsizetype n = text.size();
    if (n > kXlsMaxLabelBytes)
        throw std::range_error("cell text longer than one record holds");
    if (row < 0 || row > 65535 || column < 0 || column > 65535)
        throw std::range_error("row or column beyond 65535");
    char head[12];
    putWord(head + 0, 0x0204);
    putWord(head + 2, int(8 + n));
    putWord(head + 4, row);
    putWord(head + 6, column);
    putWord(head + 8, 0); // cell format index
    putWord(head + 10, int(n));
    out.write(head, sizeof head);
    out.write(text.data(), n);
}

void writeXls(platform::db::DataSet &ds, ByteSink &out, int lastIndex, const DisplayContext &context,
              const ExportProgress &progress)
{
    // Counted first: a list the format cannot hold is refused before the first byte.
    const int rows = ds.recordCount();
    if (rows > kXlsMaxRows)
        throw ExportRowLimitError(rows, kXlsMaxRows);
    const ExportRowTexts texts(ds, lastIndex, context);

    XlsWriteBof(out);
    for (int c = 0; c < texts.count(); ++c)
        XlsWriteLabel(out, 0, c, to8Bit(texts.name(c)));
    ds.first();
    if (progress.start)
        progress.start(rows);
    int row = 1;
    while (!ds.eof()) {
        for (int c = 0; c < texts.count(); ++c) {
            // A Null field is an empty cell whatever the list shows for it.
            const QByteArray text = texts.field(c).isNull() ? QByteArray() : to8Bit(texts.text(c));
            XlsWriteLabel(out, row, c, text);
        }
        ++row;
        if (progress.step)
            progress.step();
        ds.next();
    }
    XlsWriteEof(out);
    if (progress.finish)
        progress.finish();
}

void ExportXlsFile(platform::db::DataSet &ds, const QString &path, int lastIndex, const DisplayContext &context,
                   const ExportProgress &progress)
{
    if (ds.recordCount() > kXlsMaxRows)
        throw ExportRowLimitError(ds.recordCount(), kXlsMaxRows);
    ReplacingFile file(path);
    writeXls(ds, file, lastIndex, context, progress);
    file.commit();
}

} // namespace workspace
