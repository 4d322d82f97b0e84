#include "workspace/frame/startup_report.h"

#include "platform/dialogs/message.h"

namespace workspace {

bool reportStartupState(StartupState state, int language)
{
    if (state == StartupState::Normal)
        return false;
    platform::dialogs::showMessage(nullptr, kApplicationTitle, startupMessage(state, language),
                                   platform::dialogs::MessageKind::Critical);
    return true;
}

} // namespace workspace
