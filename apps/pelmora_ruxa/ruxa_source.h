#pragma once
// How the import tool opens table "log" of the Ruxa database.
#include "ruxa_import/ruxa_source_factory.h"

namespace ruxa_app {

ruxa::RuxaSourceFactory ruxaSourceFactory();

} // namespace ruxa_app
