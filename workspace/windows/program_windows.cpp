#include "workspace/windows/program_windows.h"

#include "logger/windows/logger_window.h"
#include "platform/help/help.h"
#include "workspace/app/app_state.h"
#include "workspace/windows/compact_window.h"
#include "workspace/windows/delete_window.h"
#include "workspace/windows/edit_window.h"
#include "workspace/windows/im_export_window.h"
#include "workspace/windows/main_window.h"
#include "workspace/windows/options_window.h"
#include "workspace/windows/question_window.h"

namespace workspace {

namespace {

// Creates one window, records its name and links it to the dispatcher.
template <typename W, typename... Args>
std::unique_ptr<W> create(QStringList &order, platform::translation::Dispatcher *dispatcher, Args &&...args)
{
    auto w = std::make_unique<W>(std::forward<Args>(args)...);
    order << w->objectName();
    if (dispatcher) {
        W *raw = w.get();
        dispatcher->link([raw](int language) { raw->setLanguage(language); });
    }
    return w;
}

} // namespace

ProgramWindows::ProgramWindows(AppState &app)
{
    m_main = create<TfrmPelmoraDaten>(m_order, nullptr, app);
    platform::translation::Dispatcher *d = &m_main->Dispatcher();
    QWidget *owner = m_main.get();
    m_options = create<TfrmOptionen>(m_order, d, app, owner);
    m_options->setDispatcher(d);
    m_options->setMainCaption = [main = m_main.get()](const QString &caption) { main->setWindowTitle(caption); };
    m_options->applyMainToolTips = [main = m_main.get()] { main->applyToolTips(); };
    m_logger = create<logger::TfrmLogger>(m_order, d, app, owner);
    m_delete = create<TfrmDelete>(m_order, d, app, owner);
    m_compact = create<TfrmCompact>(m_order, d, owner);
    m_question = create<TfrmNachfrage>(m_order, d, owner);
    m_edit = create<TfrmEditieren>(m_order, d, app, owner);
    m_imExport = create<TfrmImExport>(m_order, d, app, owner);
    // Help contexts of the windows opened from the main window.
    platform::help::setHelpContext(m_logger.get(), 3000);
    platform::help::setHelpContext(m_imExport.get(), 2000);
    platform::help::setHelpContext(m_options.get(), 4000);
    // The main window is the list's side of a logger transfer and of an exchange.
    m_logger->setTransferHost(m_main.get());
    TfrmNachfrage *question = m_question.get();
    m_logger->setAsk([question](QWidget *, const QString &text) { return question->Ask(text); });
    m_imExport->setHost(m_main.get());
    m_main->setWindows({m_options.get(), m_logger.get(), m_delete.get(), m_compact.get(), m_question.get(),
                        m_edit.get(), m_imExport.get()});
}

ProgramWindows::~ProgramWindows()
{
    // Children of the main window: release them before it deletes them itself.
    m_imExport.reset();
    m_edit.reset();
    m_question.reset();
    m_compact.reset();
    m_delete.reset();
    m_logger.reset();
    m_options.reset();
}

} // namespace workspace
