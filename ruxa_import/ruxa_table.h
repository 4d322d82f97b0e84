#pragma once
// Table "log" of the older software's Access database (Jet 4), read by our own code: the
// catalog, the table definition, its usage map, data and long-value pages. The file is opened
// read-only and every count, offset and pointer read from it is checked against the page and
// the file before use, so a damaged file gives an error, never a crash; a file cut short, so
// that a page the table or a memo needs lies past its end, is damaged too. The twenty columns
// are checked by name and kind before any row is read. Values are taken from the row bytes:
// dates and floats as the stored doubles, memos whole however long, texts decoded from Jet's
// UCS-2 (plain or compressed) and reduced to what Windows-1252 can store. Rows that Access
// marked deleted are skipped; a moved row (its place holds a pointer, perhaps to a further
// pointer) is read where the pointers lead, in its place in the table order.
#include "ruxa_import/ruxa_log_row.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace ruxa {

// Opening or reading table "log" failed; the message (German) names the file and the reason.
class RuxaTableError : public RuxaSourceError {
public:
    using RuxaSourceError::RuxaSourceError;
};

class RuxaTable final : public RuxaLogSource {
public:
    // Opens table "log" of the database at `path`. Throws RuxaTableError when the file is
    // missing or not a Jet database, has no table "log", or lacks one of its columns or has
    // it of another kind.
    explicit RuxaTable(const QString &path);
    ~RuxaTable() override;
    RuxaTable(const RuxaTable &) = delete;
    RuxaTable &operator=(const RuxaTable &) = delete;

    // The number of rows the table definition records (deleted rows not counted).
    qint64 rowCount() const override;
    bool next(RuxaLogRow &row) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Jet 4 text bytes (UCS-2 little-endian, or the compressed form starting 0xFF 0xFE) as text.
QString decodeJetText(const unsigned char *bytes, int length);

// RC4 with a 4-byte key over `data` in place: Jet masks the header block with it, and the
// pages of an encoded database (with the database key XOR the page number).
void jetRc4(const unsigned char key[4], char *data, qsizetype size);

} // namespace ruxa
