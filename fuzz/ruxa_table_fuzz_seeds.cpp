// Writes small Ruxa databases as seeds for ruxa_table_fuzz: plain, deleted, moved and chained
// rows, memos in the row, on a page and over several, Nulls, texts with and without
// compression, an encoded database, a table with an extra column.
#include "tools/mdb_writer/jet4_writer.h"

#include <QDir>
#include <QTextStream>

using mdbwriter::ColumnDef;
using mdbwriter::ColumnType;
using mdbwriter::Jet4Writer;
using mdbwriter::MemoPlacement;
using mdbwriter::Value;

namespace {

QString samples(int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1.%2").arg(i * 7 % 900).arg(i % 10);
    return parts.join(QLatin1Char(' '));
}

QList<Value> row(int i, int memoSamples)
{
    return {Value(), qint64(1000 + i), qint64(i), QStringLiteral("Weiche %1 ü").arg(i),
            QStringLiteral("A"), QStringLiteral("L"), 45000.25 + i, 12.5, qint64(100),
            samples(memoSamples), 2400.5, QStringLiteral("Kommentar Ω %1").arg(i), 0.35, 4.8,
            120.0, 6000.0, 1500.0, 1.1, 2.3, 900.0};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: ruxa_table_fuzz_seeds FOLDER\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    try {
        {
            Jet4Writer w(dir.filePath(QStringLiteral("empty.mdb")),
                         {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
            w.finish();
        }
        {
            Jet4Writer w(dir.filePath(QStringLiteral("rows.mdb")),
                         {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
            w.addRow(0, row(1, 3));
            w.addRow(0, {});
            w.addDeletedRow(0, row(2, 4));
            w.addMovedRow(0, row(3, 5));
            w.addMovedRow(0, row(4, 2), 3);
            w.addRow(0, row(5, 40));
            w.finish();
        }
        {
            Jet4Writer w(dir.filePath(QStringLiteral("encoded.mdb")),
                         {{QStringLiteral("log"), mdbwriter::ruxaLogColumns()}});
            w.setDatabaseKey(0x5A17C0DEu);
            w.addRow(0, row(1, 200));
            w.addMovedRow(0, row(2, 3), 2);
            w.finish();
        }
        for (MemoPlacement placement : {MemoPlacement::SinglePage, MemoPlacement::Chain}) {
            const bool chain = placement == MemoPlacement::Chain;
            auto columns = mdbwriter::ruxaLogColumns();
            for (ColumnDef &c : columns)
                c.compressed = chain;
            Jet4Writer w(dir.filePath(chain ? QStringLiteral("chain.mdb") : QStringLiteral("single.mdb")),
                         {{QStringLiteral("log"), columns}});
            w.setMemoPlacement(placement);
            w.addRow(0, row(1, chain ? 900 : 30));
            w.addMovedRow(0, row(2, 10), 2);
            w.finish();
        }
        {
            auto columns = mdbwriter::ruxaLogColumns();
            std::reverse(columns.begin(), columns.end());
            columns.insert(3, ColumnDef{QStringLiteral("extra"), ColumnType::Text, 10});
            Jet4Writer w(dir.filePath(QStringLiteral("reordered.mdb")),
                         {{QStringLiteral("other"), {ColumnDef{QStringLiteral("a"), ColumnType::Long}}},
                          {QStringLiteral("Log"), columns}});
            w.addRow(0, {qint64(5)});
            w.addRow(1, {});
            w.finish();
        }
    } catch (const mdbwriter::WriteError &e) {
        QTextStream(stderr) << e.what() << "\n";
        return 1;
    }
    return 0;
}
