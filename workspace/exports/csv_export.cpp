#include "workspace/exports/csv_export.h"

#include "workspace/exports/export_file.h"
#include "workspace/exports/sample_text.h"

#include <QtEndian>

#include <bit>
#include <cstring>

namespace workspace {

namespace {

constexpr char kLineEnd[] = "\r\n";

bool needsQuotes(const QString &text)
{
    for (QChar c : text)
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

} // namespace

QString csvField(const QString &text)
{
    if (!needsQuotes(text))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void writeCsv(platform::db::DataSet &ds, ByteSink &out, int blobIndex, const DisplayContext &context,
              const ExportProgress &progress)
{
    const ExportRowTexts texts(ds, blobIndex, context);
    const int textFields = texts.count() - 1; // the last field is the curve
    const platform::db::Field curve = texts.field(blobIndex);

    QString header;
    for (int i = 0; i < texts.count(); ++i)
        header += csvField(texts.name(i)) + QLatin1Char(';');
    out.write(to8Bit(header));
    out.write(kLineEnd, 2);

    const QByteArray separator = decimalSeparator(context.locale);
    ds.first();
    if (progress.start)
        progress.start(ds.recordCount());
    QString line;
    QByteArray samples;
    while (!ds.eof()) {
        line.clear();
        for (int i = 0; i < textFields; ++i) {
            line += csvField(texts.text(i));
            line += QLatin1Char(';');
        }
        out.write(to8Bit(line));

        // Samples: consecutive little-endian 4-byte floats; 1 to 3 trailing bytes are ignored.
        const QByteArray blob = curve.isNull() ? QByteArray() : curve.asBytes();
        const qsizetype count = blob.size() / 4;
        samples.resize(count * (kSampleTextMax + 1) + 2);
        char *p = samples.data();
        for (qsizetype s = 0; s < count; ++s) {
            quint32 bits;
            std::memcpy(&bits, blob.constData() + 4 * s, 4);
            p += formatSample(std::bit_cast<float>(qFromLittleEndian(bits)), separator, p);
            *p++ = ' ';
        }
        *p++ = '\r';
        *p++ = '\n';
        out.write(samples.constData(), p - samples.constData());

        if (progress.step)
            progress.step();
        ds.next();
    }
    if (progress.finish)
        progress.finish();
}

void ExportCsvFile(platform::db::DataSet &ds, const QString &path, int blobIndex, const DisplayContext &context,
                   const ExportProgress &progress)
{
    ReplacingFile file(path);
    writeCsv(ds, file, blobIndex, context, progress);
    file.commit();
}

} // namespace workspace
