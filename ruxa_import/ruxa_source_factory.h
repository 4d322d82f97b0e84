#pragma once
// Opens table "log" of the older software's Access database named by a path. The program sets
// the factory; tests hand in rows of their own.
#include "ruxa_import/ruxa_log_row.h"

#include <QString>

#include <functional>
#include <memory>

namespace ruxa {

using RuxaSourceFactory = std::function<std::unique_ptr<RuxaLogSource>(const QString &path)>;

} // namespace ruxa
