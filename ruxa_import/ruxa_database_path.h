#pragma once
// Where the older software keeps its database: value "DBQ" of the user's ODBC data source
// "RUXA". The path is used only when its file name is "ruxa.mdb" (any case, after "/" or "\")
// and something stands at it.
#include <QString>

namespace ruxa {

inline const QString kRuxaOdbcKey = QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\RUXA");

// "DBQ" of the Ruxa entry; empty when the entry or the value is missing.
QString readRuxaDatabasePath();
// Whether something other than a folder stands at the path and its name is ruxa.mdb; what it
// is is judged when the run opens it.
bool isRuxaDatabase(const QString &path);
// The name after the last "/" or "\".
QString fileNameOf(const QString &path);

} // namespace ruxa
