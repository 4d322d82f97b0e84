/*
 * Reads the two flags of table Messart into a fixed array of kMessartCount entries, matching entry
 * i to the i-th row of the whole table. The given table component is reopened on the table itself
 * and closed again on every path, including when a read throws.
 */
#include "workspace/master_data/messart_flags_loader.h"

#include "platform/db/data_set.h"

namespace workspace {

evaluation::TMessartFlags LoadMessartFlags(platform::db::DataSet &table)
{
    using platform::db::Field;
    if (table.isOpen())
        table.close();
    table.setTableName(QStringLiteral("Messart"));
    // With no index and no filter, row i is the i-th stored row rather than a sorted or reduced
    // view, which the position-to-digit mapping relies on.
    table.setIndexName(QString()); // default (table) order
    table.setFiltered(false);
    table.open();

    evaluation::TMessartFlags flags{};
    try {
        const Field blockiert = table.field(QStringLiteral("Blockiert"));
        const Field festhaltung = table.field(QStringLiteral("Festhaltung"));
        // A null field counts as false instead of being passed to asBoolean.
        auto readBool = [](const Field &field) { return !field.isNull() && field.asBoolean(); };
        const int rows = table.recordCount();
        evaluation::TMessartFlag current;
        table.first();
        for (int i = 0; i < evaluation::kMessartCount; ++i) {
            // Past the last row the table stays on it: the remaining entries repeat its flags.
            if (i < rows) {
                if (i > 0)
                    table.next();
                current.Blockiert = readBool(blockiert);
                current.Festhaltung = readBool(festhaltung);
            }
            flags[static_cast<size_t>(i)] = current;
        }
    } catch (...) {
        table.close();
        throw;
    }
    table.close();
    return flags;
}

} // namespace workspace
