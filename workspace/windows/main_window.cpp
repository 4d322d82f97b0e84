/*
 * Builds and wires the program's main window: a vertical splitter with the record grid above and a
 * chart pane below, a fixed-width panel of grouped command buttons, and two pop-up menus. The
 * constructor creates a RecordList over the logger database and builds the widgets. It then binds
 * the list, the chart and report printing through signals and hook lambdas, so that list changes
 * switch buttons on and off and move the chart. Buttons and menu actions are found again by object
 * name, so the names in commandButtons() and menuItems() must match those used here. The first
 * show opens the database, an activation after a failed start reports it and closes, and the first
 * close stores the settings and runs the database's close sequence.
 */
#include "workspace/windows/main_window.h"

#include "logger/windows/logger_window.h"
#include "platform/db/data_set.h"
#include "platform/dialogs/message.h"
#include "platform/help/help.h"
#include "workspace/app/app_state.h"
#include "workspace/frame/help_files.h"
#include "workspace/frame/main_window_texts.h"
#include "workspace/frame/startup_report.h"
#include "workspace/frame/version_text.h"
#include "workspace/master_data/messart_flags_loader.h"
#include "workspace/windows/compact_window.h"
#include "workspace/windows/delete_window.h"
#include "workspace/frame/error_box.h"
#include "workspace/windows/edit_window.h"
#include "workspace/list/record_list.h"
#include "workspace/print/report_printing.h"
#include "workspace/windows/im_export_window.h"
#include "workspace/windows/logger_chart.h"
#include "workspace/windows/logger_grid.h"
#include "workspace/windows/options_window.h"
#include "workspace/windows/question_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace workspace {

namespace {

// Used for the first size, the minimum size and the centring of the window; kClientHeight is also
// the chart pane's first splitter size.
constexpr int kClientWidth = 782;
constexpr int kClientHeight = 523;
// The panel's width is fixed, and each command button inside it is kButtonWidth by kButtonHeight.
constexpr int kPanelWidth = 112;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;

// The substitutions are registered only once, by the static's initialiser on the first call; every
// call returns a new 11-pixel Tahoma font.
QFont tahoma()
{
    // Where Tahoma is not installed, a narrow sans serif keeps the captions inside the
    // designed widths.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    (void)substituted;
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    return f;
}

// The date-limit box reports the closing of its drop-down part, whether or not another item
// was chosen.
class DateLimitBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set in bindList and cleared in the destructor, so it never calls into a list that is gone.
    std::function<void()> closedUp;
    void showPopup() override
    {
        // Marks that a drop-down part was really opened, so hidePopup can tell a true close-up
        // from a hide with the window.
        m_open = true;
        QComboBox::showPopup();
    }
    // Also called when the box is hidden with its window; only a shown drop-down part closes.
    void hidePopup() override
    {
        QComboBox::hidePopup();
        // The flag is reset before the call, so a further hidePopup without a new showPopup
        // reports nothing.
        if (m_open && closedUp) {
            m_open = false;
            closedUp();
        }
    }

private:
    bool m_open = false;
};

} // namespace

TfrmPelmoraDaten::TfrmPelmoraDaten(AppState &app, QWidget *parent)
    : QMainWindow(parent), m_app(app), m_translator(this)
{
    setObjectName(QStringLiteral("frmPelmoraDaten"));
    setFont(tahoma());
    platform::help::setHelpContext(this, help_context::MainWindow);
    // The list reads the logger database and the settings' options and shares two flags of the
    // application state; the window owns it through the unique pointer.
    m_list = std::make_unique<RecordList>(m_app.database.LoggerBase(), m_app.settings.IniOption,
                                          m_app.UpdatesEnabled, m_app.DeletingRecords);
    m_list->setSensorUnits(&m_app.sensorUnits);
    // buildFrame must come first: buildListAndChart looks up the panel, the read-out and the menus
    // it creates.
    buildFrame();
    buildListAndChart();
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kClientWidth, kClientHeight);
    // The window is centred on the primary screen's free area; without a primary screen it stays
    // where it was placed.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));

    addMainWindowTexts(m_translator);
    m_translator.apply();
    // The toolkit's own dialogs (file dialogs, their questions, standard buttons) speak the
    // interface language through the main window's table of standard-dialog texts.
    m_dialogTexts = new platform::translation::DialogTranslator(this);
    QCoreApplication::installTranslator(m_dialogTexts);
    // TranslaterChangeLanguage uses m_dialogTexts, m_printing and the grid and chart, all of which
    // exist by this point.
    m_translator.onChangeLanguage = [this](int language) { TranslaterChangeLanguage(language); };

    // The message names the file and the reason the database could not be used.
    reportStartup = [this](StartupState state, int language) {
        // A normal start shows nothing; any other state shows the database's own failure text in
        // the given language.
        if (state != StartupState::Normal)
            platform::dialogs::showMessage(nullptr, kApplicationTitle, m_app.database.startupFailureText(language),
                                           platform::dialogs::MessageKind::Critical);
    };

    // Creation: settings were loaded into the application state before; apply them.
    const Settings &s = m_app.settings;
    applyToolTips();
    if (s.windowState == MainWindowState::Maximized)
        setWindowState(Qt::WindowMaximized); // a minimised window starts normal
    // The stored list height is raised to at least kMinListHeight; the splitter scales both sizes
    // to the space it really has.
    m_split->setSizes({std::max(s.listHeight, kMinListHeight), kClientHeight});
    m_dispatcher.link(m_translator);
    // The dispatcher is linked before its language is set, so the stored language index reaches
    // the translator it serves.
    m_dispatcher.setActiveLanguage(s.languageIndex);
    // The reports follow the stored number itself: one outside 1 to 3 leaves the windows German
    // but prints from the English project.
    m_printing->setLanguage(m_dispatcher.activeLanguage());
    m_helpFile = helpFileForLanguage(m_translator.language());
    m_labVersion->setText(versionText(QStringLiteral(PELMORA_VERSION)));
    // A settings file that was not read is told once, before any window shows; the defaults
    // apply and the file is replaced at close as after every normal start.
    if (s.fileRefusal)
        platform::dialogs::showMessage(nullptr, kApplicationTitle,
                                       settingsReadRefusedMessage(*s.fileRefusal, m_translator.language()),
                                       platform::dialogs::MessageKind::Warning);

    // F1 anywhere in the program asks for the help of the active language.
    qApp->installEventFilter(new platform::help::HelpKeyFilter(
        [this] { return m_helpFile; }, [this] { return m_translator.language(); }, this));
    // Hints are switched here; the same filter catches clicks on the help picture.
    qApp->installEventFilter(this);
}

TfrmPelmoraDaten::~TfrmPelmoraDaten()
{
    // Removed first, so no event reaches a window whose parts are being deleted.
    qApp->removeEventFilter(this);
    // m_boxAnfDatum is always created as a DateLimitBox in buildFrame, which this cast relies on;
    // clearing the callback keeps a late close-up from reaching the list.
    static_cast<DateLimitBox *>(m_boxAnfDatum)->closedUp = nullptr;
    // The grid and the chart watch the list query: they go before the list does.
    m_list->QueryLogger.removeRowsObserver(m_rowsObserver);
    m_list->QueryLogger.removeHandler(m_beforeDeleteHandler);
    // The printing holds the list's query and was bound to the chart's logic, so it goes before
    // the chart.
    m_printing.reset();
    delete m_loggerChart;
    m_loggerChart = nullptr;
    // m_grid is only another pointer to the same grid, so it is cleared with it and not deleted
    // twice.
    delete m_loggerGrid;
    m_loggerGrid = nullptr;
    m_grid = nullptr;
}

void TfrmPelmoraDaten::buildFrame()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("panMain"));
    setCentralWidget(central);
    auto *mainLayout = new QHBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    // Record list, splitter, bar and chart.
    m_gridChart = new QWidget(central);
    m_gridChart->setObjectName(QStringLiteral("panGridChart"));
    auto *gcLayout = new QVBoxLayout(m_gridChart);
    gcLayout->setContentsMargins(0, 0, 0, 0);
    gcLayout->setSpacing(0);
    m_split = new QSplitter(Qt::Vertical, m_gridChart);
    m_split->setObjectName(QStringLiteral("splitGridChart"));
    m_split->setHandleWidth(5);
    m_split->setChildrenCollapsible(false);
    gcLayout->addWidget(m_split);

    // The grid is kept both as LoggerGrid, for its own methods, and as a plain widget in m_grid.
    m_loggerGrid = new workspace::LoggerGrid(*m_list, m_split);
    m_grid = m_loggerGrid;
    m_grid->setObjectName(QStringLiteral("LoggerGrid"));
    m_grid->setMinimumHeight(kMinListHeight);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    platform::help::setHelpContext(m_grid, help_context::List);
    // Right clicks in the grid open PopupGrid through showGridMenu.
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TfrmPelmoraDaten::showGridMenu);
    m_split->addWidget(m_grid);

    auto *lower = new QWidget(m_split);
    lower->setObjectName(QStringLiteral("panChart"));
    // With collapsing switched off, the chart pane never shrinks below this height and the grid
    // never below kMinListHeight.
    lower->setMinimumHeight(135);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);

    auto *top = new QWidget(lower);
    top->setObjectName(QStringLiteral("panChartTop"));
    top->setFixedHeight(32);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    auto *combos = new QWidget(top);
    combos->setObjectName(QStringLiteral("panCombos"));
    combos->setFixedWidth(250);
    auto *combosLayout = new QHBoxLayout(combos);
    combosLayout->setContentsMargins(8, 0, 4, 0);
    m_txtAnfDatum = new QLabel(combos);
    m_txtAnfDatum->setObjectName(QStringLiteral("txtAnfDatum"));
    QFont bold = tahoma();
    bold.setBold(true);
    m_txtAnfDatum->setFont(bold);
    // Created as DateLimitBox so the casts in bindList and in the destructor hold.
    m_boxAnfDatum = new DateLimitBox(combos);
    m_boxAnfDatum->setObjectName(QStringLiteral("boxAnfDatum"));
    m_boxAnfDatum->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    m_boxAnfDatum->setEditable(false);
    m_boxAnfDatum->setMinimumWidth(110);
    combosLayout->addWidget(m_txtAnfDatum);
    combosLayout->addWidget(m_boxAnfDatum, 1);
    // A placeholder until the list's commandsChanged signal sets the record counts.
    m_labRecords = new QLabel(QStringLiteral("... : ... : ... : ..."), top);
    m_labRecords->setObjectName(QStringLiteral("labRecords"));
    m_labRecords->setFont(bold);
    m_labRecords->setAlignment(Qt::AlignCenter);
    // A placeholder; the chart takes over this label as its value read-out in buildListAndChart.
    m_labChartValue = new QLabel(QStringLiteral("...|...|..."), top);
    m_labChartValue->setObjectName(QStringLiteral("labChartValue"));
    m_labChartValue->setFixedWidth(195);
    m_labChartValue->setAlignment(Qt::AlignCenter);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPixelSize(11);
    m_labChartValue->setFont(verdana);
    m_labChartValue->setStyleSheet(QStringLiteral("color: #0000ff;"));
    m_imgHelp = new QLabel(top);
    m_imgHelp->setObjectName(QStringLiteral("imgHelp"));
    m_imgHelp->setFixedWidth(35);
    m_imgHelp->setAlignment(Qt::AlignCenter);
    m_imgHelp->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(24, 24));
    // A label has no click signal; the left-button release is caught in eventFilter.
    m_imgHelp->setCursor(Qt::PointingHandCursor);
    topLayout->addWidget(combos);
    topLayout->addWidget(m_labRecords, 1);
    topLayout->addWidget(m_labChartValue);
    topLayout->addWidget(m_imgHelp);
    lowerLayout->addWidget(top);

    m_chartArea = new QWidget(lower);
    m_chartArea->setObjectName(QStringLiteral("panChartArea"));
    auto *chartLayout = new QHBoxLayout(m_chartArea);
    chartLayout->setContentsMargins(10, 0, 30, 5); // margin panels left, right, bottom
    chartLayout->setSpacing(0);
    m_loggerChart = new workspace::LoggerChart(m_app, m_chartArea);
    m_chart = m_loggerChart;
    m_chart->setObjectName(QStringLiteral("LoggerChart"));
    platform::help::setHelpContext(m_chart, help_context::Chart);
    chartLayout->addWidget(m_chart);
    lowerLayout->addWidget(m_chartArea, 1);
    m_split->addWidget(lower);
    // Extra height on a resize goes to the chart pane; the list keeps its size.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);

    mainLayout->addWidget(m_gridChart, 1);

    // Command panel.
    auto *panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("panMenue"));
    panel->setFixedWidth(kPanelWidth);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 0);
    panelLayout->setSpacing(4);
    QGroupBox *group = nullptr;
    QString groupName;
    // A new group box starts whenever a button's group differs from the one before, so buttons of
    // a group must follow one another: groups A, A, B, A give three boxes, two of them named A.
    for (const CommandButton &b : commandButtons()) {
        if (groupName != QLatin1String(b.group)) {
            groupName = QLatin1String(b.group);
            group = new QGroupBox(panel);
            group->setObjectName(groupName);
            auto *gl = new QVBoxLayout(group);
            gl->setContentsMargins(0, 4, 0, 6);
            gl->setSpacing(5);
            gl->setAlignment(Qt::AlignHCenter);
            panelLayout->addWidget(group);
        }
        auto *button = new QPushButton(group);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(kButtonWidth, kButtonHeight);
        // Only the start state; the list's commandsChanged and filterControlsChanged signals
        // switch the buttons later.
        button->setEnabled(b.enabledAtStart);
        button->setAutoDefault(false);
        platform::help::setHelpContext(button, b.helpContext);
        group->layout()->addWidget(button);
        static_cast<QVBoxLayout *>(group->layout())->setAlignment(button, Qt::AlignHCenter);
    }
    panelLayout->addStretch(1);
    m_labVersion = new QLabel(panel);
    m_labVersion->setObjectName(QStringLiteral("labVersion"));
    m_labVersion->setFixedHeight(19);
    m_labVersion->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(m_labVersion);
    mainLayout->addWidget(panel);

    // Pop-up menus.
    m_popupGrid = new QMenu(this);
    m_popupGrid->setObjectName(QStringLiteral("PopupGrid"));
    platform::help::setHelpContext(m_popupGrid, help_context::PopupGrid);
    m_popupChart = new QMenu(this);
    m_popupChart->setObjectName(QStringLiteral("PopupChart"));
    platform::help::setHelpContext(m_popupChart, help_context::PopupChart);
    // Each item goes to the grid menu when its menu name is "PopupGrid" and to the chart menu
    // otherwise; actions are created with an empty caption.
    for (const MenuItem &m : menuItems()) {
        QMenu *menu = QLatin1String(m.menu) == QLatin1String("PopupGrid") ? m_popupGrid : m_popupChart;
        QAction *action = menu->addAction(QString());
        action->setObjectName(QLatin1String(m.name));
        action->setEnabled(m.enabledAtStart);
    }

    // The buttons and actions are found by object name, so these names must appear in the command
    // and menu tables.
    connect(button(QStringLiteral("btnVerbinden")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnVerbindenClick);
    connect(button(QStringLiteral("btnOptionen")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnOptionenClick);
    connect(button(QStringLiteral("btnImExport")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnImExportClick);
    connect(button(QStringLiteral("btnEditieren")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnEditierenClick);
    connect(menuItem(QStringLiteral("mnuEditieren")), &QAction::triggered, this, &TfrmPelmoraDaten::btnEditierenClick);
    connect(button(QStringLiteral("btnDelete")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnDeleteClick);
    connect(menuItem(QStringLiteral("mnuDelete")), &QAction::triggered, this, &TfrmPelmoraDaten::btnDeleteClick);
    connect(menuItem(QStringLiteral("mnuKopieren")), &QAction::triggered, this, &TfrmPelmoraDaten::mnuKopierenClick);
    connect(menuItem(QStringLiteral("mnuMarkieren")), &QAction::triggered, this, &TfrmPelmoraDaten::mnuMarkierenClick);
    connect(button(QStringLiteral("btnEnde")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnEndeClick);
}

void TfrmPelmoraDaten::buildListAndChart()
{
    m_loggerChart->setDataSet(&m_list->QueryLogger);
    // The chart's resizing border works on the splitter against the grid.
    m_loggerChart->attachBorder(m_split, m_grid);
    // One bar, one read-out, one "Ursprung" and one chart menu: the frame's.
    // Looked up in the frame's own parts: the chart still holds its bar and button of that name.
    auto *panel = findChild<QWidget *>(QStringLiteral("panMenue"));
    m_loggerChart->useFrameControls(m_labChartValue->parentWidget(), m_labChartValue,
                                    panel->findChild<QPushButton *>(QStringLiteral("btnUrsprung")), m_popupChart);
    // The printing works on the list's query itself, so it prints what the list holds.
    m_printing = std::make_unique<print::ReportPrinting>(m_app, m_list->QueryLogger);
    bindList();
    bindChart();
    // bindPrinting needs m_printing, created above.
    bindPrinting();
}

void TfrmPelmoraDaten::bindList()
{
    RecordList &list = *m_list;
    // The list asks the chart for its number of comparison series each time it needs it.
    list.chartSeriesCount = [this] { return m_loggerChart->logic().seriesCount(); };
    // Gives the grid a curve's colour by series id; an id with no series gives no colour.
    m_loggerGrid->setSeriesColorLookup([this](int id) -> std::optional<QColor> {
        if (const chart::ComparisonSeries *s = m_loggerChart->logic().seriesById(id))
            return s->color;
        return std::nullopt;
    });

    connect(&list, &RecordList::commandsChanged, this, [this](const ListCommands &c) {
        m_labRecords->setText(c.labRecords);
        // Each name is tried as a button first, then as a menu action; a name that is neither is
        // passed over.
        const std::pair<const char *, bool> states[] = {
            {"btnDelete", c.btnDelete},       {"mnuDelete", c.mnuDelete},       {"mnuKopieren", c.mnuKopieren},
            {"btnEditieren", c.btnEditieren}, {"mnuEditieren", c.mnuEditieren}, {"btnGridPrint", c.btnGridPrint},
            {"mnuGridPrint", c.mnuGridPrint}, {"btnImExport", c.btnImExport},
        };
        for (const auto &[name, on] : states) {
            if (QPushButton *b = button(QLatin1String(name)))
                b->setEnabled(on);
            else if (QAction *a = menuItem(QLatin1String(name)))
                a->setEnabled(on);
        }
    });
    connect(&list, &RecordList::filterControlsChanged, this, [this](const FilterControls &c) {
        button(QStringLiteral("btnFilter"))->setEnabled(c.btnFilter);
        menuItem(QStringLiteral("mnuFilter"))->setEnabled(c.mnuFilter);
        m_boxAnfDatum->setEnabled(c.boxAnfDatum);
    });
    connect(&list, &RecordList::dateLimitsChanged, this, [this](const DateLimitItems &limits) {
        // Clearing and refilling would report index changes; blocking them means only a user's
        // choice, through activated, reaches the list.
        const QSignalBlocker block(m_boxAnfDatum);
        m_boxAnfDatum->clear();
        m_boxAnfDatum->addItems(limits.items);
        m_boxAnfDatum->setCurrentIndex(limits.itemIndex);
    });
    connect(m_boxAnfDatum, &QComboBox::activated, this, [this](int index) {
        // A failure while changing the date limit is shown as a critical message and does not
        // leave the slot.
        try {
            m_list->boxAnfDatumChange(index);
        } catch (const std::exception &e) {
            platform::dialogs::showMessage(this, kApplicationTitle, QString::fromUtf8(e.what()),
                                           platform::dialogs::MessageKind::Critical);
        }
    });
    static_cast<DateLimitBox *>(m_boxAnfDatum)->closedUp = [this] { m_list->ComboBoxCloseUp(); };
    // The button and the menu item both call btnFilterClick.
    const auto filterOff = [this] { m_list->btnFilterClick(); };
    connect(button(QStringLiteral("btnFilter")), &QPushButton::clicked, this, filterOff);
    connect(menuItem(QStringLiteral("mnuFilter")), &QAction::triggered, this, filterOff);

    // The chart follows the list's current record while updates are on; a Shift-extended
    // selection leaves it where it is.
    connect(&list, &RecordList::currentRecordChanged, this, [this] {
        // While the list is frozen by setListControlsEnabled the chart is not moved; the Shift bit
        // of the grid's last key state is passed on.
        if (m_frozen == 0)
            m_loggerChart->QueryLoggerAfterScroll((m_list->GridShiftState & ssShift) != 0);
    });
    // An opening, a filter or a deletion that leaves the list empty hides the chart's pane.
    m_rowsObserver = list.QueryLogger.addRowsObserver([this](platform::db::DataSet &ds, platform::db::DataSet::RowChange change, int) {
        using Change = platform::db::DataSet::RowChange;
        // Only a reset or a removal that leaves the query closed or empty clears the chart; other
        // changes go through currentRecordChanged.
        if ((change == Change::Reset || change == Change::Removed) && m_frozen == 0 && (!ds.isOpen() || ds.isEmpty()))
            m_loggerChart->QueryLoggerAfterScroll(false);
    });
    // A deleted record takes its comparison curve with it, whoever deletes it.
    m_beforeDeleteHandler = list.QueryLogger.addHandler(platform::db::DataSet::Event::BeforeDelete,
                                [this](platform::db::DataSet &) { m_loggerChart->QueryLoggerBeforeDelete(); });
    // The clicked column is passed to the chart.
    connect(&list, &RecordList::cellClicked, this, [this](int column) { m_loggerChart->LoggerGridCellClick(column); });

    // The open steps of the measurement database.
    openSteps.UpdateCounts = [this] { m_list->UpdateCounts(); };
    openSteps.InitSorting = [this] { m_list->InitSorting(); };
    openSteps.ToggleMenueButtons = [this] { m_list->ToggleMenueButtons(); };
    openSteps.focusList = [this] { focusList(); };
    // Redraws the chart for the current record with Shift ignored, only while the query is open
    // and the list is not frozen.
    redrawCurrentRecord = [this] {
        if (m_list->QueryLogger.isOpen() && m_frozen == 0)
            m_loggerChart->QueryLoggerAfterScroll(false);
    };
}

void TfrmPelmoraDaten::bindChart()
{
    chart::ChartHooks &h = m_loggerChart->logic().hooks;
    h.UpdateCounts = [this] { m_list->UpdateCounts(); };
    h.FilterLoeschen = [this] { m_list->FilterLoeschen(); };
    h.filterSet = [this] { return m_list->filterControls().btnFilter; };
    h.focusList = [this] { focusList(); };
    // Marks are dropped only when the grid's last key state holds neither Ctrl nor Shift; then the
    // buttons follow the empty marking.
    h.ResetSelection = [this] {
        if (m_list->hasMarks() && !(m_list->GridShiftState & (ssCtrl | ssShift))) {
            m_list->unmarkAll();
            m_list->ToggleMenueButtons();
        }
    };
    h.curveFooter = [this](int curves) { m_loggerGrid->setCurveCount(curves); };
    // With comparison curves shown, the date box and editing are off whatever is marked; without
    // curves, editing needs at least one mark.
    h.comparisonsChanged = [this](bool noCurves) {
        m_boxAnfDatum->setEnabled(noCurves);
        const bool edit = noCurves && m_list->hasMarks();
        button(QStringLiteral("btnEditieren"))->setEnabled(edit);
        menuItem(QStringLiteral("mnuEditieren"))->setEnabled(edit);
    };
    connect(m_loggerChart, &LoggerChart::chartPrintEnabledChanged, this, [this](bool on) {
        button(QStringLiteral("btnChartPrint"))->setEnabled(on);
        menuItem(QStringLiteral("mnuChartPrint"))->setEnabled(on);
    });
}

void TfrmPelmoraDaten::bindPrinting()
{
    print::PrintHooks &h = m_printing->hooks;
    // Uses the shared question window when there is one, otherwise a temporary one in the current
    // language.
    h.ask = [this](const QString &question) {
        if (m_windows.question)
            return m_windows.question->Ask(question);
        TfrmNachfrage ask(this);
        ask.setLanguage(m_translator.language());
        return ask.Ask(question);
    };
    // Freezing for printing uses the same counter as deleting, so nested freezes add up.
    h.freezeList = [this](bool frozen) { setListControlsEnabled(!frozen); };
    h.focusList = [this] { focusList(); };
    // The printed row counts as marked when its key of id, name and time is marked in the list.
    h.isMarked = [this](qint64 id, const QString &bez, double dt) {
        return m_list->isMarkedKey(RecordKey{id, bez, dt});
    };
    // Applies the list's grid filter, with the list's display context, to a row of another data
    // set.
    h.gridFilter = [this](platform::db::DataSet &ds) {
        return m_list->gridFilter().MatchesGridFilter(ds, m_list->displayContext());
    };
    h.writeChartPicture = [this](const QString &path, QImage &drawn) {
        // The chart picture for the report is drawn at 630 by 495 pixels.
        return m_loggerChart->saveChartBitmap(path, 630, 495, &drawn);
    };
    m_printing->bindChart(m_loggerChart->logic());
    m_printing->setParentWidget(this);
    connect(button(QStringLiteral("btnGridPrint")), &QPushButton::clicked, this, &TfrmPelmoraDaten::btnGridPrintClick);
    connect(menuItem(QStringLiteral("mnuGridPrint")), &QAction::triggered, this, &TfrmPelmoraDaten::btnGridPrintClick);
    connect(button(QStringLiteral("btnChartPrint")), &QPushButton::clicked, this, &TfrmPelmoraDaten::mnuChartPrintClick);
    connect(menuItem(QStringLiteral("mnuChartPrint")), &QAction::triggered, this, &TfrmPelmoraDaten::mnuChartPrintClick);
}

void TfrmPelmoraDaten::btnGridPrintClick()
{
    m_printing->btnGridPrintClick();
}

void TfrmPelmoraDaten::mnuChartPrintClick()
{
    m_printing->mnuChartPrintClick();
}

// m_frozen counts freezes: two disables give 2 with updates off once; one enable leaves 1 and
// still frozen; the second gives 0, switches updates on and repaints. An enable at 0 changes
// nothing.
void TfrmPelmoraDaten::setListControlsEnabled(bool enabled)
{
    if (!enabled) {
        if (m_frozen++ == 0)
            m_grid->setUpdatesEnabled(false);
        return;
    }
    if (m_frozen == 0 || --m_frozen > 0)
        return;
    m_grid->setUpdatesEnabled(true);
    m_grid->update();
}

platform::db::DataSet &TfrmPelmoraDaten::QueryLogger()
{
    return m_list->QueryLogger;
}

void TfrmPelmoraDaten::UpdateCounts()
{
    m_list->UpdateCounts();
    m_list->ToggleMenueButtons();
}

void TfrmPelmoraDaten::moveListToFirstRow()
{
    // A closed query is not moved.
    if (m_list->QueryLogger.isOpen())
        m_list->QueryLogger.first();
    // An empty list or a cursor already on the first row moves nothing, and the grid's last
    // Shift state may hold the chart back: draw what the list holds.
    if (redrawCurrentRecord)
        redrawCurrentRecord();
}

void TfrmPelmoraDaten::closeList()
{
    m_list->QueryLogger.close();
}

void TfrmPelmoraDaten::boxAnfDatumChange()
{
    m_list->boxAnfDatumChange(m_boxAnfDatum->currentIndex());
}

void TfrmPelmoraDaten::InitSorting()
{
    m_list->InitSorting();
    m_list->ToggleMenueButtons();
    // The grid's last Shift state may still be set from before the batch; the reopened list's
    // first row is drawn regardless.
    if (redrawCurrentRecord)
        redrawCurrentRecord();
}

void TfrmPelmoraDaten::repaintMainWindow()
{
    repaint();
}

// Searches the whole window for the first push button of that name; a missing name gives null.
QPushButton *TfrmPelmoraDaten::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

// The grid menu is searched first, so a name in both menus gives the grid's action.
QAction *TfrmPelmoraDaten::menuItem(const QString &name) const
{
    if (QAction *a = m_popupGrid->findChild<QAction *>(name))
        return a;
    return m_popupChart->findChild<QAction *>(name);
}

// The position comes in the grid's coordinates; a scroll area reports it in its viewport's, hence
// that widget is used for mapping when the cast succeeds.
void TfrmPelmoraDaten::showGridMenu(const QPoint &pos)
{
    auto *w = qobject_cast<QAbstractScrollArea *>(m_grid);
    m_popupGrid->popup((w ? w->viewport() : static_cast<QWidget *>(m_grid))->mapToGlobal(pos));
}

void TfrmPelmoraDaten::setLanguage(int language)
{
    m_translator.setLanguage(language);
}

int TfrmPelmoraDaten::listMaxHeight() const
{
    return listMaxHeightFor(height());
}

// The cap is never below kMinListHeight, and the grid and the chart's border use the same value.
void TfrmPelmoraDaten::applyListMaxHeight()
{
    const int greatest = std::max(kMinListHeight, listMaxHeight());
    m_grid->setMaximumHeight(greatest);
    m_loggerChart->border().setGreatestHeight(greatest);
}

void TfrmPelmoraDaten::applyToolTips()
{
    // Read by eventFilter on every tool tip.
    m_hintsShown = m_app.settings.IniOption.ToolTips;
}

void TfrmPelmoraDaten::focusList()
{
    m_loggerGrid->focusGrid();
}

bool TfrmPelmoraDaten::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only tool tips and mouse releases on widgets are looked at; everything else passes on.
    if ((type == QEvent::ToolTip || type == QEvent::MouseButtonRelease) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (type == QEvent::MouseButtonRelease) {
            // A left-button release on the help picture opens the help and is consumed.
            if (w == m_imgHelp && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                imgHelpClick();
                return true;
            }
        } else if (!m_hintsShown && w->window() == this && w != m_grid && !m_grid->isAncestorOf(w)) {
            // Hints switched off: the window's controls show none, the list's cells still do.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmPelmoraDaten::TranslaterChangeLanguage(int language)
{
    m_helpFile = helpFileForLanguage(language);
    m_loggerGrid->setLanguage(language);
    m_loggerChart->setLanguage(language);
    m_dialogTexts->setLanguage(language);
    // The printing follows the dispatcher's language, as in the constructor, not the index passed
    // in.
    m_printing->setLanguage(m_dispatcher.activeLanguage());
    if (redrawCurrentRecord)
        redrawCurrentRecord();
}

void TfrmPelmoraDaten::imgHelpClick()
{
    platform::help::showHelp(this, kApplicationTitle, m_helpFile, help_context::MainWindow, m_translator.language());
}

void TfrmPelmoraDaten::btnVerbindenClick()
{
    // Runs the logger window modally, then gives the focus back to the list.
    if (m_windows.logger)
        m_windows.logger->exec();
    focusList();
}

void TfrmPelmoraDaten::btnOptionenClick()
{
    if (m_windows.options)
        m_windows.options->exec();
    // The options window may have changed a type's flags: the next evaluation uses them. The
    // sensor units were read again when it closed; the list and the chart show them.
    try {
        // The flags are read only while the database is open; a failure is reported and the rest
        // still runs.
        if (m_app.database.LoggerBase().isOpen()) {
            platform::db::DataSet TableNote(m_app.database.LoggerBase());
            m_app.MessartFlags = LoadMessartFlags(TableNote);
        }
    } catch (...) {
        reportError(std::current_exception());
    }
    applyToolTips();
    m_loggerGrid->update();
    // The grid's cells are repainted so changed options and units show at once.
    if (QTableView *v = m_loggerGrid->view())
        v->viewport()->update();
    if (redrawCurrentRecord)
        redrawCurrentRecord();
    focusList();
}

void TfrmPelmoraDaten::btnImExportClick()
{
    if (m_windows.imExport)
        m_windows.imExport->btnImExportClick(nullptr);
    focusList();
}

void TfrmPelmoraDaten::btnEditierenClick()
{
    // Without an edit window the command does nothing.
    if (!m_windows.edit)
        return;
    // Repaints both the scrolling and the fixed views at once, not at the next event.
    const auto repaintGrid = [this] {
        m_loggerGrid->view()->viewport()->repaint();
        m_loggerGrid->frozenView()->viewport()->repaint();
    };
    try {
        TfrmEditieren::btnEditierenClick(*m_windows.edit, *m_list, &m_loggerChart->logic(), repaintGrid,
                                         [this] { repaint(); }, [this] { focusList(); });
    } catch (...) {
        reportError(std::current_exception());
    }
    // The edited rows may have left or entered the list: the grid shows the marks it holds.
    m_loggerGrid->syncSelectionFromMarks();
}

// Built fresh for each command, with the language active at that moment.
ListCommandHost TfrmPelmoraDaten::listCommandHost()
{
    ListCommandHost host(m_app, *m_list, &m_loggerChart->logic(), m_dispatcher.activeLanguage());
    host.ask = [this](const QString &question) {
        if (m_windows.question)
            return m_windows.question->Ask(question);
        TfrmNachfrage ask(this);
        ask.setLanguage(m_translator.language());
        return ask.Ask(question);
    };
    if (m_windows.deleting) {
        TfrmDelete *deleting = m_windows.deleting;
        // The grid and the chart stand still while the rows go; the tidy-up redraws them.
        host.runInWindow = [this, deleting](int maximum, const DeleteWork &work) {
            setListControlsEnabled(false);
            try {
                deleting->run(maximum, work);
            } catch (...) {
                // The freeze is undone before the error goes on, so the counter stays balanced.
                setListControlsEnabled(true);
                throw;
            }
            setListControlsEnabled(true);
        };
    }
    host.focusGrid = [this] { focusList(); };
    host.marksChanged = [this] { m_loggerGrid->syncSelectionFromMarks(); };
    host.reportError = [this](std::exception_ptr error) { reportError(error); };
    return host;
}

void TfrmPelmoraDaten::reportError(std::exception_ptr error)
{
    platform::dialogs::showMessage(this, kApplicationTitle, uncaughtErrorText(error, m_translator.language()),
                                   platform::dialogs::MessageKind::Critical);
}

void TfrmPelmoraDaten::btnDeleteClick()
{
    try {
        ListCommandHost host = listCommandHost();
        // The host is built inside the try, so a failure while building it is reported too.
        workspace::btnDeleteClick(host);
    } catch (...) {
        reportError(std::current_exception());
    }
    // The grid shows what is left marked; the chart draws the row the list stands on.
    m_loggerGrid->syncSelectionFromMarks();
    if (redrawCurrentRecord)
        redrawCurrentRecord();
}

void TfrmPelmoraDaten::mnuKopierenClick()
{
    try {
        ListCommandHost host = listCommandHost();
        // The records are copied to the system clipboard.
        workspace::mnuKopierenClick(host, QGuiApplication::clipboard());
    } catch (...) {
        reportError(std::current_exception());
    }
}

void TfrmPelmoraDaten::mnuMarkierenClick()
{
    try {
        ListCommandHost host = listCommandHost();
        workspace::mnuMarkierenClick(host);
    } catch (...) {
        reportError(std::current_exception());
    }
    focusList();
}

void TfrmPelmoraDaten::btnEndeClick()
{
    // Goes through closeEvent, which saves the settings.
    close();
}

void TfrmPelmoraDaten::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A second show, for example after a restore from minimised, opens nothing again.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
    // A failed start is reported on activation; a platform that never activates the window
    // still gets the report once the event loop runs.
    if (m_app.database.startupState() != StartupState::Normal)
        QTimer::singleShot(0, this, &TfrmPelmoraDaten::FormActivate);
}

void TfrmPelmoraDaten::FormShow()
{
    applyListMaxHeight();
    setWindowTitle(QStringLiteral("Pelmora: ") + m_app.settings.IniOption.Firma);
    // A copy, so the defaults below do not change openSteps; they apply only when bindList left a
    // step unset.
    OpenSteps steps = openSteps;
    if (!steps.InitSorting)
        steps.InitSorting = [this] { m_app.UpdatesEnabled = true; };
    if (!steps.focusList)
        steps.focusList = [this] { focusList(); };
    m_app.openDatabase(steps);
}

void TfrmPelmoraDaten::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmPelmoraDaten::FormActivate()
{
    const StartupState state = m_app.database.startupState();
    // Runs only after the first show, only for a failed start and only once.
    if (!m_shown || state == StartupState::Normal || m_startupFailed)
        return;
    // Set before the message, whose own activation changes cannot repeat the report.
    m_startupFailed = true;
    // With a wrong cipher the database is closed before the report.
    if (state == StartupState::WrongCipher)
        m_app.database.LoggerBase().close();
    if (reportStartup)
        reportStartup(state, m_translator.language());
    // closeEvent then stores the settings and runs the close sequence.
    close();
}

void TfrmPelmoraDaten::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // While updates are off, during start and close, the list cap is not recomputed.
    if (m_app.UpdatesEnabled)
        applyListMaxHeight();
}

void TfrmPelmoraDaten::closeEvent(QCloseEvent *event)
{
    // A second close only accepts, so the settings are stored and the database closed once.
    if (m_closed) {
        event->accept();
        return;
    }
    m_closed = true;
    Settings &s = m_app.settings;
    // A window that was never shown keeps the stored list height.
    if (m_shown)
        s.listHeight = std::max(m_grid->height(), kMinListHeight);
    s.windowState = isMaximized() ? MainWindowState::Maximized : MainWindowState::Normal;
    s.languageIndex = m_dispatcher.activeLanguage();

    CloseSteps steps;
    // Switches updates off first, so closing the query does not redraw the chart or the list.
    steps.beforeClose = [this] {
        m_app.UpdatesEnabled = false;
        // The marks in the file are cleared by the close sequence; the curves go here.
        m_loggerChart->clearComparisonCurves();
        m_loggerGrid->setCurveCount(0);
        m_list->QueryLogger.close();
    };
    // Uses the shared compact window when there is one, otherwise a temporary one.
    steps.compact = [this](const QString &path) {
        if (m_windows.compact) {
            m_windows.compact->setLanguage(m_translator.language());
            m_windows.compact->run(path);
        } else {
            TfrmCompact compact(this);
            compact.setLanguage(m_translator.language());
            compact.run(path);
        }
    };
    steps.showError = [this](const QString &message) {
        platform::dialogs::showMessage(this, kApplicationTitle, message, platform::dialogs::MessageKind::Critical);
    };
    try {
        m_app.database.closeSequence(s, steps);
    } catch (const std::exception &e) {
        // The program ends anyway; the user learns what went wrong on the way out.
        platform::dialogs::showMessage(this, kApplicationTitle, QString::fromUtf8(e.what()),
                                       platform::dialogs::MessageKind::Critical);
    }
    // The close is accepted even when the sequence failed.
    event->accept();
}

} // namespace workspace
