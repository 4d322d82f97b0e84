#include "ruxa_source.h"

#include "ruxa_import/import_ruxa_logic.h"
#include "ruxa_import/ruxa_table.h"

namespace ruxa_app {

// Database mode reads table "log" of the Access file with our own Jet 4 reader.
ruxa::RuxaSourceFactory ruxaSourceFactory()
{
    return [](const QString &path) -> std::unique_ptr<ruxa::RuxaLogSource> {
        return std::make_unique<ruxa::RuxaTable>(path);
    };
}

} // namespace ruxa_app
