#include "ruxa_import/exchange_file.h"

#include "evaluation/record.h"
#include "platform/db/sql_helpers.h"

#include <sqlite3.h>

namespace ruxa {

using platform::db::FieldDef;
using platform::db::FieldType;
namespace fld = evaluation::fld;

QList<FieldDef> importFieldDefs()
{
    auto f = [](const QString &name, FieldType type, int size = 0, bool required = false) {
        FieldDef d;
        d.name = name;
        d.type = type;
        d.size = size;
        d.required = required;
        return d;
    };
    return {
        f(fld::Bezeichner, FieldType::String, kBezeichnerSize, true),
        f(fld::DatumZeit, FieldType::DateTime, 0, true),
        f(fld::Maxwert, FieldType::Float),
        f(fld::Mittelwert, FieldType::Float),
        f(fld::Restwert, FieldType::Float),
        f(fld::Messart, FieldType::FixedString, kFixedTextSize),
        f(fld::Sensor, FieldType::FixedString, kFixedTextSize),
        f(fld::Stellweg, FieldType::Float),
        f(fld::Stellzeit, FieldType::Float),
        f(fld::Dauer, FieldType::Float),
        f(fld::LoggerID, FieldType::SmallInt, 0, true),
        f(fld::Temperatur, FieldType::Float),
        f(fld::Kommentar, FieldType::String, kKommentarSize),
        f(fld::Messwerte, FieldType::Blob),
        f(fld::Pruefer, FieldType::String, 20),
        f(fld::MBA, FieldType::Float),
        f(fld::MBE, FieldType::Float),
        f(fld::Schwelle, FieldType::Float),
        f(fld::Vorlauf, FieldType::Float),
        f(fld::Marke_A, FieldType::Float),
        f(fld::Marke_B, FieldType::Float),
        f(fld::Marke_C, FieldType::Float),
        f(fld::Marke_D, FieldType::Float),
        f(fld::Marke_E, FieldType::Float),
        f(fld::Marke_F, FieldType::Float),
        f(fld::DiaMarke, FieldType::Boolean),
        f(fld::DiaNummer, FieldType::SmallInt),
    };
}

platform::db::TableDef importTableDef()
{
    platform::db::TableDef def;
    def.name = evaluation::kLoggerTable;
    def.fields = importFieldDefs();
    platform::db::IndexDef index;
    index.name = kImportIndexName;
    index.fields = {fld::LoggerID, fld::Bezeichner, fld::DatumZeit};
    index.unique = true;
    index.primary = true;
    def.indexes = {index};
    return def;
}

void CreateLoggerTable(platform::db::Database &db)
{
    db.createTable(importTableDef());
}

ImportTable::ImportTable(platform::db::Database &db) : m_db(db) {}

ImportTable::~ImportTable()
{
    close();
}

void ImportTable::open()
{
    if (isOpen())
        return;
    m_count = m_db.scalar(QStringLiteral("SELECT count(*) FROM Logger")).toLongLong();
    m_find = m_db.prepare(QStringLiteral(
        "SELECT 1 FROM Logger WHERE LoggerID = ?1 AND Bezeichner = ?2 AND DatumZeit = ?3 LIMIT 1"));
    try {
        m_insert = m_db.prepare(QStringLiteral(
            "INSERT INTO Logger (Bezeichner, DatumZeit, Sensor, Messart, Temperatur, LoggerID, "
            "Kommentar, Messwerte, Dauer, Maxwert, Marke_A, Marke_B, Marke_C, Marke_D, Mittelwert, "
            "Stellweg, Stellzeit, Marke_E, Marke_F, DiaMarke, DiaNummer) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
            "?18, ?19, ?20, ?21)"));
    } catch (...) {
        sqlite3_finalize(m_find);
        m_find = nullptr;
        throw;
    }
}

void ImportTable::close()
{
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_insert);
    m_find = nullptr;
    m_insert = nullptr;
}

namespace {
void bindText(sqlite3_stmt *stmt, int i, const QString &text, int size)
{
    const QByteArray utf8 = platform::db::cutToCharacters(text, size).toUtf8();
    sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}
} // namespace

bool ImportTable::locate(qint16 loggerId, const QString &bezeichner, double datumZeit)
{
    sqlite3_bind_int(m_find, 1, loggerId);
    bindText(m_find, 2, bezeichner, kBezeichnerSize);
    sqlite3_bind_double(m_find, 3, datumZeit);
    const int rc = sqlite3_step(m_find);
    sqlite3_reset(m_find);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_db.raise(rc, QStringLiteral("Logger"));
    return rc == SQLITE_ROW;
}

void ImportTable::append(const ImportRecord &r)
{
    sqlite3_stmt *s = m_insert;
    bindText(s, 1, r.Bezeichner, kBezeichnerSize);
    sqlite3_bind_double(s, 2, r.DatumZeit);
    bindText(s, 3, r.Sensor, kFixedTextSize);
    bindText(s, 4, r.Messart, kFixedTextSize);
    sqlite3_bind_double(s, 5, r.Temperatur);
    sqlite3_bind_int(s, 6, r.LoggerID);
    bindText(s, 7, r.Kommentar, kKommentarSize);
    sqlite3_bind_blob(s, 8, r.Messwerte.constData(), int(r.Messwerte.size()), SQLITE_STATIC);
    sqlite3_bind_double(s, 9, r.Dauer);
    sqlite3_bind_double(s, 10, r.Maxwert);
    sqlite3_bind_double(s, 11, r.Marke_A);
    sqlite3_bind_double(s, 12, r.Marke_B);
    sqlite3_bind_double(s, 13, r.Marke_C);
    sqlite3_bind_double(s, 14, r.Marke_D);
    if (r.Mittelwert)
        sqlite3_bind_double(s, 15, *r.Mittelwert);
    else
        sqlite3_bind_null(s, 15);
    sqlite3_bind_double(s, 16, r.Stellweg);
    sqlite3_bind_double(s, 17, r.Stellzeit);
    sqlite3_bind_double(s, 18, ImportRecord::Marke_E);
    sqlite3_bind_double(s, 19, ImportRecord::Marke_F);
    sqlite3_bind_int(s, 20, ImportRecord::DiaMarke ? 1 : 0);
    sqlite3_bind_int(s, 21, ImportRecord::DiaNummer);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
        m_db.raise(rc, QStringLiteral("Logger"));
    ++m_count;
}

} // namespace ruxa
