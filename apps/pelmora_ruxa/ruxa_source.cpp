#include "ruxa_source.h"

#include "ruxa_import/import_ruxa_logic.h"

namespace ruxa_app {

// Until the Access reader is linked in, database mode reports that it cannot read the file.
ruxa::RuxaSourceFactory ruxaSourceFactory()
{
    return [](const QString &) -> std::unique_ptr<ruxa::RuxaLogSource> {
        throw ruxa::RunError(QStringLiteral("Das Lesen von Access-Datenbanken ist in diesem "
                                            "Programm nicht verfügbar."));
    };
}

} // namespace ruxa_app
