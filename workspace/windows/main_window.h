#pragma once
// TfrmPelmoraDaten: the evaluation program's main window. It owns the frame, the record list
// (RecordList with its grid), the chart, the printing of list and chart, the command panel, the
// two pop-up menus, the language components and help; it opens the modal windows and runs the
// show, activation and close steps of the program. It is the list's side of a logger transfer
// and of an exchange import or export.
#include "logger/run_transfer.h"
#include "platform/translation/dialog_translator.h"
#include "platform/translation/dispatcher.h"
#include "platform/translation/translator.h"
#include "workspace/database/measurement_database.h"
#include "workspace/deletion/list_commands.h"
#include "workspace/exchange/exchange_host.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;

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
class RecordList;
class LoggerGrid;
class LoggerChart;
namespace print {
class ReportPrinting;
}

class TfrmPelmoraDaten : public QMainWindow, public logger::TransferHost, public ExchangeHost {
    Q_OBJECT
public:
    // Creation: applies the loaded settings (hints, window state, list height, language, help
    // file, version label). Touches no other window.
    explicit TfrmPelmoraDaten(AppState &app, QWidget *parent = nullptr);
    ~TfrmPelmoraDaten() override;

    // The windows created after this one; the handlers open them.
    struct Windows {
        TfrmOptionen *options = nullptr;
        logger::TfrmLogger *logger = nullptr;
        TfrmDelete *deleting = nullptr;
        TfrmCompact *compact = nullptr;
        TfrmNachfrage *question = nullptr;
        TfrmEditieren *edit = nullptr;
        TfrmImExport *imExport = nullptr;
    };
    void setWindows(const Windows &windows) { m_windows = windows; }
    const Windows &windows() const { return m_windows; }

    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }
    // The texts of the toolkit's dialogs, installed in the application while this window lives.
    const platform::translation::DialogTranslator &DialogTexts() const { return *m_dialogTexts; }
    platform::translation::Dispatcher &Dispatcher() { return m_dispatcher; }
    // Help file of the active language ("Pelmora_deu.html" …).
    const QString &helpFile() const { return m_helpFile; }

    // The record list, its grid, the chart and the printing of both.
    RecordList &recordList() { return *m_list; }
    workspace::LoggerGrid *loggerGrid() const { return m_loggerGrid; }
    workspace::LoggerChart *loggerChart() const { return m_loggerChart; }
    print::ReportPrinting &printing() { return *m_printing; }

    // Controls the list and chart logic act on.
    QWidget *LoggerGrid() const { return m_grid; }
    QWidget *LoggerChart() const { return m_chart; }
    QLabel *labRecords() const { return m_labRecords; }
    QLabel *labChartValue() const { return m_labChartValue; }
    QLabel *labVersion() const { return m_labVersion; }
    QLabel *txtAnfDatum() const { return m_txtAnfDatum; }
    QComboBox *boxAnfDatum() const { return m_boxAnfDatum; }
    QLabel *imgHelp() const { return m_imgHelp; }
    QSplitter *splitGridChart() const { return m_split; }
    QMenu *PopupGrid() const { return m_popupGrid; }
    QMenu *PopupChart() const { return m_popupChart; }
    // A command button or menu item by its object name ("btnFilter", "mnuKopieren" …).
    QPushButton *button(const QString &name) const;
    QAction *menuItem(const QString &name) const;

    // The list's controls (grid, chart, filter bar) stop following the list query while a
    // batch moves through it (false), and follow it again (true).
    void setListControlsEnabled(bool enabled) override;

    // TransferHost and ExchangeHost: the list's side of a logger transfer and of an exchange.
    platform::db::DataSet &QueryLogger() override;
    void UpdateCounts() override;
    void moveListToFirstRow() override;
    void detachListControls() override { setListControlsEnabled(false); }
    void attachListControls() override { setListControlsEnabled(true); }
    void closeList() override;
    void boxAnfDatumChange() override;
    void InitSorting() override;
    void repaintMainWindow() override;

    // Largest height of the record list: two thirds of the client height (whole-number
    // division first).
    int listMaxHeight() const;
    static int listMaxHeightFor(int clientHeight) { return clientHeight / 3 * 2; }

    // Hints of the window's controls follow IniOption.ToolTips; the list's cell hints show
    // regardless.
    void applyToolTips();
    bool hintsShown() const { return m_hintsShown; }

    // True once a failed start was reported; the program then ends with exit code 1.
    bool startupFailed() const { return m_startupFailed; }

    // Steps the list and chart add to the opening of the database (counts, sorting, buttons).
    OpenSteps openSteps;
    // Redraws the current record (after a language change the chart's texts follow).
    std::function<void()> redrawCurrentRecord;
    // Reports a failed start; replaceable so the text source can change in one place.
    std::function<void(StartupState state, int language)> reportStartup;

    // Handlers.
    void btnVerbindenClick();
    void btnOptionenClick();
    void btnImExportClick();
    void btnEditierenClick();
    void btnDeleteClick();
    void mnuKopierenClick();
    void mnuMarkierenClick();
    void btnEndeClick();
    void btnGridPrintClick();
    void mnuChartPrintClick();
    void imgHelpClick();
    void TranslaterChangeLanguage(int language);
    void FormShow();
    void FormActivate();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrame();
    void buildListAndChart();
    void bindList();
    void bindChart();
    void bindPrinting();
    void applyListMaxHeight();
    void focusList();
    void showGridMenu(const QPoint &pos);
    // What the list commands on the marked rows reach of this window.
    ListCommandHost listCommandHost();
    void reportError(std::exception_ptr error);

    AppState &m_app;
    platform::translation::Dispatcher m_dispatcher;
    platform::translation::Translator m_translator;
    platform::translation::DialogTranslator *m_dialogTexts = nullptr;
    Windows m_windows;
    QString m_helpFile;

    QWidget *m_gridChart = nullptr;
    QSplitter *m_split = nullptr;
    QWidget *m_grid = nullptr;
    QWidget *m_chartArea = nullptr;
    QWidget *m_chart = nullptr;
    QLabel *m_txtAnfDatum = nullptr;
    QComboBox *m_boxAnfDatum = nullptr;
    QLabel *m_labRecords = nullptr;
    QLabel *m_labChartValue = nullptr;
    QLabel *m_labVersion = nullptr;
    QLabel *m_imgHelp = nullptr;
    QMenu *m_popupGrid = nullptr;
    QMenu *m_popupChart = nullptr;

    // Destroyed in reverse order: printing and the widgets go before the list they show.
    std::unique_ptr<RecordList> m_list;
    std::unique_ptr<print::ReportPrinting> m_printing;
    workspace::LoggerGrid *m_loggerGrid = nullptr;
    workspace::LoggerChart *m_loggerChart = nullptr;
    int m_frozen = 0; // nesting of setListControlsEnabled(false)
    int m_rowsObserver = 0;
    int m_beforeDeleteHandler = 0;

    bool m_hintsShown = true;
    bool m_shown = false;
    bool m_startupFailed = false;
    bool m_closed = false;
};

} // namespace workspace
