#include "ruxa_source.h"

#include "ruxa_import/import_ruxa_logic.h"
#include "ruxa_import/ruxa_table.h"

namespace ruxa_app {

// Database mode reads table "log" of the Access file through libmdb.
ruxa::RuxaSourceFactory ruxaSourceFactory()
{
    return [](const QString &path) -> std::unique_ptr<ruxa::RuxaLogSource> {
        return std::make_unique<ruxa::RuxaTable>(path);
    };
}

} // namespace ruxa_app
