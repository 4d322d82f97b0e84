#pragma once
// The report of a failed start: one message box titled "Pelmora-Daten" in the active language.
#include "workspace/database/startup_messages.h"

namespace workspace {

inline const QString kApplicationTitle = QStringLiteral("Pelmora-Daten");

// Shows the message of `state` (nothing for a normal start). Returns true when one was shown.
bool reportStartupState(StartupState state, int language);

} // namespace workspace
