#pragma once
// Writes a Jet 4 file from a JSON description:
//   {"tables": [{"name": "log",
//                "columns": "ruxa_log"  or  [{"name": "a", "type": "long", "auto": true},
//                                            {"name": "t", "type": "text", "size": 15,
//                                             "compressed": false}, ...],
//                "memo": "auto" | "inline" | "single" | "chain",
//                "rows": [[1, 2, "x", null, ...], {"t": "y"}, ...]}]}
// Types: byte, integer, long, single, double, datetime, text, memo, ole. A date-time is a
// number (days since 1899-12-30) or a text "yyyy-MM-ddTHH:mm:ss[.zzz]".
#include "tools/mdb_writer/jet4_writer.h"

#include <QByteArray>
#include <QString>

namespace mdbwriter {

// Throws WriteError naming what is wrong in the description or the write.
void writeFromDescription(const QByteArray &json, const QString &path);

} // namespace mdbwriter
