#pragma once
// Every window of the evaluation program, created at start in a fixed order and living until
// the program ends: main window, options, logger, delete progress, compaction progress,
// question, bulk edit, exchange. The main window owns the language dispatcher; every other
// window is linked to it and follows its language.
#include <QStringList>

#include <memory>

namespace logger {
class TfrmLogger;
}

namespace workspace {

struct AppState;
class TfrmCompact;
class TfrmDelete;
class TfrmEditieren;
class TfrmImExport;
class TfrmNachfrage;
class TfrmOptionen;
class TfrmPelmoraDaten;

class ProgramWindows {
public:
    // Creates the windows; the settings must be loaded into `app` already.
    explicit ProgramWindows(AppState &app);
    ~ProgramWindows();

    TfrmPelmoraDaten &frmPelmoraDaten() { return *m_main; }
    TfrmOptionen &frmOptionen() { return *m_options; }
    logger::TfrmLogger &frmLogger() { return *m_logger; }
    TfrmDelete &frmDelete() { return *m_delete; }
    TfrmCompact &frmCompact() { return *m_compact; }
    TfrmNachfrage &frmNachfrage() { return *m_question; }
    TfrmEditieren &frmEditieren() { return *m_edit; }
    TfrmImExport &frmImExport() { return *m_imExport; }

    // Object names of the windows in the order they were created.
    const QStringList &creationOrder() const { return m_order; }

private:
    QStringList m_order;
    // Declared in creation order; destroyed in reverse, the main window last.
    std::unique_ptr<TfrmPelmoraDaten> m_main;
    std::unique_ptr<TfrmOptionen> m_options;
    std::unique_ptr<logger::TfrmLogger> m_logger;
    std::unique_ptr<TfrmDelete> m_delete;
    std::unique_ptr<TfrmCompact> m_compact;
    std::unique_ptr<TfrmNachfrage> m_question;
    std::unique_ptr<TfrmEditieren> m_edit;
    std::unique_ptr<TfrmImExport> m_imExport;
};

} // namespace workspace
