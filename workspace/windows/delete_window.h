#pragma once
// TfrmDelete: the modal progress window of the deletion of the marked records. It is built
// like the compaction window (no close box, barProzess, timOnShow): 100 ms after it is shown it
// runs the deletion, moves its bar after every deleted record and is closed only by the
// deletion's end; an error of the deletion is raised again once the window has closed.
#include "platform/translation/translator.h"
#include "workspace/deletion/list_commands.h"
#include "workspace/windows/compact_window.h"

#include <QElapsedTimer>

namespace workspace {

struct AppState;

class TfrmDelete : public TfrmCompact {
    Q_OBJECT
public:
    explicit TfrmDelete(AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }

    // Runs the deletion inside the window with the bar from 0 to barMaximum; returns when the
    // window closed. This is ListCommandHost::runInWindow.
    void run(int barMaximum, const DeleteWork &work);
    // The bar position after a deleted record; lets window messages through every 50 ms.
    void QueryLoggerAfterDelete(int position);

private:
    AppState &m_app;
    platform::translation::Translator m_translator;
    DeleteWork m_work;
    QElapsedTimer m_sinceEvents;
};

} // namespace workspace
