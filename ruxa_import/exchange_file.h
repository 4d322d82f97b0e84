#pragma once
// The exchange database file the import tool writes: the system's fixed password, encryption
// method 4, one table Logger of 27 fields with the primary key index idxMessung. ImportTable
// appends records through prepared statements, finds keys through the index and counts its
// records itself, so that a run of many thousand records stays linear.
#include "platform/db/database.h"
#include "ruxa_import/record_building.h"

#include <QString>

namespace ruxa {

inline const QString kImportIndexName = QStringLiteral("idxMessung");

// The 27 fields of table Logger in the import tool's order.
QList<platform::db::FieldDef> importFieldDefs();
// Table Logger with the primary index idxMessung on LoggerID; Bezeichner; DatumZeit.
platform::db::TableDef importTableDef();

// Creates table Logger in the open database.
void CreateLoggerTable(platform::db::Database &db);

// Table Logger of an open exchange database, for appending.
class ImportTable {
public:
    explicit ImportTable(platform::db::Database &db);
    ~ImportTable();
    ImportTable(const ImportTable &) = delete;
    ImportTable &operator=(const ImportTable &) = delete;

    void open();
    void close();
    bool isOpen() const { return m_find != nullptr; }

    // Whether a record with exactly this key is stored (texts case-sensitive, the date-time as
    // the exact double).
    bool locate(qint16 loggerId, const QString &bezeichner, double datumZeit);
    // Stores one record; throws platform::db::DbError when the engine refuses it.
    void append(const ImportRecord &record);
    qint64 recordCount() const { return m_count; }

private:
    platform::db::Database &m_db;
    struct sqlite3_stmt *m_find = nullptr;
    struct sqlite3_stmt *m_insert = nullptr;
    qint64 m_count = 0;
};

} // namespace ruxa
