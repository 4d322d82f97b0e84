#pragma once
// The title of the evaluation program's message boxes.
#include "workspace/database/startup_messages.h"

namespace workspace {

inline const QString kApplicationTitle = QStringLiteral("Pelmora-Daten");

} // namespace workspace
