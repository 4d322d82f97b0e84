// libFuzzer target: any bytes as the Ruxa database. The reader must refuse a damaged file
// with its error, never crash, read out of bounds, hang or allocate without bound.
#include "ruxa_import/ruxa_table.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString &inputPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("ruxa.mdb"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString &path = inputPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        ruxa::RuxaTable table(path);
        ruxa::RuxaLogRow row;
        while (table.next(row)) {
        }
    } catch (const ruxa::RuxaTableError &) {
        // A refused file: the expected outcome for most inputs.
    }
    return 0;
}
