/*
 * A modal options dialog with six fixed-geometry tab pages: operator, sensors, measurement types,
 * printers, defaults and language. Switching pages runs that page's show step, which calls
 * m_logic.pageShow and then loads the controls from m_app.settings.IniOption. While it loads,
 * m_loading keeps the change handlers from writing back. After that, every user edit goes straight
 * into the settings. The two master-data grids wrap models over the one query m_logic.QueryOption,
 * and a navigator drives whichever model the current page belongs to. Captions and hints are
 * registered with the translator under object names. An application-wide event filter hides hints
 * when they are off, supplies grid cell hints and moves on with Enter.
 */
#include "workspace/windows/options_window.h"

#include "platform/dialogs/message.h"
#include "platform/help/help.h"
#include "platform/translation/dispatcher.h"
#include "workspace/app/app_state.h"
#include "workspace/frame/error_box.h"
#include "workspace/frame/main_window_texts.h"
#include "workspace/master_data/sensor_units.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

namespace workspace {

using options::MasterDataModel;
using options::OptionsLogic;
using Texts = platform::translation::Texts;

namespace {

// Packs the three literals, in parameter order de, en, ro, into one Texts; setLanguage later picks
// one of them by language number through of().
Texts T(const char *de, const char *en, const char *ro)
{
    return {QString::fromUtf8(de), QString::fromUtf8(en), QString::fromUtf8(ro)};
}

// Indexed like the tabs, so entry i is the caption of tab i.
const Texts kPageCaptions[6] = {
    T("Betreiber", "Operator", "Utilizator"),   T("Sensoren", "Sensors", "Senzori"),
    T("Messarten", "Measurement types", "tipuri masurare"), T("Drucker", "Printer", "Imprimanta"),
    T("Vorgaben", "Guidelines", "Cerinte"),     T("Sprache", "Language", "Limba"),
};
// page() returns the tab at index int(p), so this order must match the OptionsLogic page numbers.
const char *const kPageNames[6] = {"tabBetreiber", "tabSensoren", "tabMessarten",
                                   "tabDrucker",   "tabVorgaben", "tabSprache"};

// Unit column: the pick list of the unit texts; typing stays possible.
class UnitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only column 2 of the sensor grid uses this delegate: an editable combo pre-filled with the
    // unit pick list.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(SensorUnits::unitPickList());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Sets the edit text rather than a list index, so a stored unit that is not in the pick
        // list still shows and can be edited.
        static_cast<QComboBox *>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // currentText is the typed text or the chosen item, so free input reaches the model as
        // well.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

// The language box shows each language with its flag.
QIcon flagIcon(int language)
{
    // Called for languages 1 to 3 from the language box. Every branch paints the whole 18 by 12
    // pixmap, so no unfilled background remains.
    QPixmap pm(18, 12);
    QPainter p(&pm);
    switch (language) {
    case 1:
        // Three stacked bands, each 4 pixels high, covering rows 0 to 4, 4 to 8 and 8 to 12.
        p.fillRect(0, 0, 18, 4, Qt::black);
        p.fillRect(0, 4, 18, 4, QColor(221, 0, 0));
        p.fillRect(0, 8, 18, 4, QColor(255, 206, 0));
        break;
    case 2:
        p.fillRect(pm.rect(), QColor(1, 33, 105));
        // Order matters because later fills cover earlier ones. The 3-pixel diagonals come first,
        // then the 4-pixel white cross at columns 7 to 11 and rows 4 to 8, then the 2-pixel red
        // cross centred inside it.
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(0, 0, 18, 12);
        p.drawLine(0, 12, 18, 0);
        p.fillRect(7, 0, 4, 12, Qt::white);
        p.fillRect(0, 4, 18, 4, Qt::white);
        p.fillRect(8, 0, 2, 12, QColor(200, 16, 46));
        p.fillRect(0, 5, 18, 2, QColor(200, 16, 46));
        break;
    default:
        // Three vertical stripes, each 6 pixels wide.
        p.fillRect(0, 0, 6, 12, QColor(0, 43, 127));
        p.fillRect(6, 0, 6, 12, QColor(252, 209, 22));
        p.fillRect(12, 0, 6, 12, QColor(206, 17, 38));
    }
    return QIcon(pm);
}

// Each button is 25 by 25 at offset x. The five buttons at 0, 25, 50, 75 and 100 exactly fill the
// navigator's 125-pixel width.
QToolButton *naviButton(QWidget *parent, const char *name, const QString &symbol, int x)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(symbol);
    b->setGeometry(x, 0, 25, 25);
    return b;
}

} // namespace

// The window hints give a title bar without a close box; keyPressEvent therefore maps Esc to
// close().
TfrmOptionen::TfrmOptionen(AppState &app, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_app(app)
    , m_translator(this)
    , m_logic(app)
{
    // The object name is the translator's key for the window title registered in buildTexts.
    setObjectName(QStringLiteral("frmOptionen"));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // Every child is placed with absolute geometry inside this fixed size; there are no layouts.
    setFixedSize(347, 302);
    platform::help::setHelpContext(this, help_context::Options);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pageOptionen"));
    m_pages->setGeometry(4, 6, 339, 252);
    // All six page captions fit side by side, in every language.
    m_pages->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 1px; font-size: 10px; }"));
    // Without scroll buttons every tab must fit in the bar, which the narrow style sheet above
    // ensures.
    m_pages->setUsesScrollButtons(false);
    m_pages->tabBar()->setExpanding(false);
    // Tabs start with empty captions; setLanguage fills them from kPageCaptions.
    for (const char *name : kPageNames) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        m_pages->addTab(w, QString());
    }

    // Operator.
    QWidget *p0 = page(OptionsLogic::tabBetreiber);
    auto *labFirma = new QLabel(p0);
    labFirma->setObjectName(QStringLiteral("labFirma"));
    labFirma->setGeometry(16, 16, 290, 16);
    m_ediFirma = new QLineEdit(p0);
    m_ediFirma->setObjectName(QStringLiteral("ediFirma"));
    m_ediFirma->setGeometry(16, 34, 290, 22);
    auto *labAbteilung = new QLabel(p0);
    labAbteilung->setObjectName(QStringLiteral("labAbteilung"));
    labAbteilung->setGeometry(16, 72, 290, 16);
    m_ediAbteilung = new QLineEdit(p0);
    m_ediAbteilung->setObjectName(QStringLiteral("ediAbteilung"));
    m_ediAbteilung->setGeometry(16, 90, 290, 22);

    // Master data.
    auto makeGrid = [this](QWidget *pageWidget, const char *name, MasterDataModel *model, const QList<int> &widths) {
        auto *grid = new QTableView(pageWidget);
        grid->setObjectName(QString::fromLatin1(name));
        // Both master grids get the same geometry on their own pages.
        grid->setGeometry(4, 4, 317, 214);
        grid->setModel(model);
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
        for (int c = 0; c < widths.size(); ++c)
            grid->setColumnWidth(c, widths[c]);
        // The grid itself is filtered so Enter can move to the next cell; its tooltips arrive at
        // the viewport through the application-wide filter.
        grid->installEventFilter(this);
        // Moving to another row posts the edit of the row left.
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) {
                    // Only moves the query when the grid's row differs from recNo. Together with
                    // the same check in the model-to-grid handler below, this keeps the two
                    // updates from echoing each other. A failing move, for example when posting
                    // the left row fails, is shown as a message.
                    try {
                        auto &q = m_logic.QueryOption;
                        if (q.isOpen() && current.isValid() && current.row() != q.recNo())
                            q.moveTo(current.row());
                    } catch (...) {
                        reportError(std::current_exception());
                    }
                });
        return grid;
    };
    // Both models wrap the same query object, m_logic.QueryOption.
    m_sensorModel = new MasterDataModel(m_logic.QueryOption, this);
    // The second column has no title and no field here: applyGridTitles sets its title, and
    // SetLanguageColumn picks its text field when the page is shown.
    m_sensorModel->setColumns({{QStringLiteral("Sensor"), MasterDataModel::Kind::Code},
                               {QString(), MasterDataModel::Kind::Text},
                               {QStringLiteral("Einheit"), MasterDataModel::Kind::Unit}});
    m_gridSensor = makeGrid(page(OptionsLogic::tabSensoren), "gridSensor", m_sensorModel, {50, 200, 60});
    // Column 2 is the Kind::Unit column declared above.
    m_gridSensor->setItemDelegateForColumn(2, new UnitDelegate(m_gridSensor));
    m_sensorModel->cellHint = [](int column) {
        // Only the unit column has a hint of its own, the same in every language.
        return column == 2 ? QStringLiteral("physikalische Einheit") : QString();
    };
    // Four columns; the widths come from kMessartColumnWidths, and applyGridTitles applies them
    // again after each title change.
    m_messartModel = new MasterDataModel(m_logic.QueryOption, this);
    m_messartModel->setColumns({{QStringLiteral("Messart"), MasterDataModel::Kind::Code},
                                {QString(), MasterDataModel::Kind::Text},
                                {QStringLiteral("Blockiert"), MasterDataModel::Kind::Flag},
                                {QStringLiteral("Festhaltung"), MasterDataModel::Kind::Flag}});
    m_gridMessart = makeGrid(page(OptionsLogic::tabMessarten), "gridMessart", m_messartModel,
                             QList<int>(kMessartColumnWidths.begin(), kMessartColumnWidths.end()));
    // The two flag columns take their hints from the translator messages IDS_4 and IDS_6, so the
    // hints follow the language while the headers stay one letter long.
    m_messartModel->cellHint = [this](int column) {
        if (column == 2)
            return m_translator.message(QStringLiteral("IDS_4"));
        if (column == 3)
            return m_translator.message(QStringLiteral("IDS_6"));
        return QString();
    };

    // Printers.
    QWidget *p3 = page(OptionsLogic::tabDrucker);
    // Builds one printer group and hands its combo and check box back through the reference
    // parameters. NoInsert keeps typed text from ever becoming a list item.
    auto printerGroup = [&](const char *group, const char *combo, const char *check, int top, QComboBox *&box,
                            QCheckBox *&chk) {
        auto *g = new QGroupBox(p3);
        g->setObjectName(QString::fromLatin1(group));
        g->setGeometry(8, top, 313, 96);
        box = new QComboBox(g);
        box->setObjectName(QString::fromLatin1(combo));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setGeometry(12, 24, 289, 22);
        chk = new QCheckBox(g);
        chk->setObjectName(QString::fromLatin1(check));
        chk->setGeometry(12, 60, 289, 20);
        chk->setEnabled(false); // shows the stored setting only
    };
    // The two groups are 96 pixels high and stacked at tops 8 and 114.
    printerGroup("grpListe", "comboListe", "chkListeOpt", 8, m_comboListe, m_chkListeOpt);
    printerGroup("grpDiagramm", "comboChart", "chkChartOpt", 114, m_comboChart, m_chkChartOpt);

    // Defaults.
    QWidget *p4 = page(OptionsLogic::tabVorgaben);
    m_chkToolTips = new QCheckBox(p4);
    m_chkToolTips->setObjectName(QStringLiteral("chkToolTips"));
    m_chkToolTips->setGeometry(16, 14, 290, 20);
    m_boxStellweg = new QComboBox(p4);
    m_boxStellweg->setObjectName(QStringLiteral("boxStellweg"));
    m_boxStellweg->setGeometry(16, 46, 60, 22);
    // boxStellwegChange converts the chosen item text with toInt, so every item must be a number.
    m_boxStellweg->addItems(options::travelItems());
    m_boxStellweg->setMaxVisibleItems(13);
    auto *txtStellweg = new QLabel(p4);
    txtStellweg->setObjectName(QStringLiteral("txtStellweg"));
    // To the page's edge, on two lines when a language needs them.
    txtStellweg->setGeometry(84, 42, 245, 30);
    txtStellweg->setWordWrap(true);
    m_grpRutsch = new QGroupBox(p4);
    m_grpRutsch->setObjectName(QStringLiteral("grpRutsch"));
    m_grpRutsch->setGeometry(16, 84, 290, 76);
    auto *rutschGroup = new QButtonGroup(m_grpRutsch);
    rutschGroup->setExclusive(false); // a stored value outside 1 and 2 selects neither
    for (int i = 0; i < 2; ++i) {
        m_rutsch[i] = new QRadioButton(m_grpRutsch);
        // The names grpRutsch0 and grpRutsch1 are the translator keys of the two button texts.
        m_rutsch[i]->setObjectName(QStringLiteral("grpRutsch%1").arg(i));
        m_rutsch[i]->setAutoExclusive(false);
        m_rutsch[i]->setGeometry(12, 22 + i * 24, 270, 20);
        // The button id is the position that grpRutschClick receives; it stores position + 1 as
        // RutschZeit.
        rutschGroup->addButton(m_rutsch[i], i);
    }
    // idClicked fires only on a user click, so the setChecked calls in tabVorgabenShow never write
    // RutschZeit.
    connect(rutschGroup, &QButtonGroup::idClicked, this, &TfrmOptionen::grpRutschClick);

    // Language.
    QWidget *p5 = page(OptionsLogic::tabSprache);
    auto *labSprache = new QLabel(p5);
    labSprache->setObjectName(QStringLiteral("labSprache"));
    labSprache->setGeometry(16, 16, 290, 16);
    m_comboSprache = new QComboBox(p5);
    m_comboSprache->setObjectName(QStringLiteral("comboSprache"));
    m_comboSprache->setGeometry(16, 36, 180, 22);
    // Tahoma at its default size, not the dialog's 11-pixel font.
    m_comboSprache->setFont(QFont(QStringLiteral("Tahoma")));
    // Item i holds language i + 1; setLanguage and comboSpracheChange convert with that offset.
    for (int l = 1; l <= 3; ++l)
        m_comboSprache->addItem(flagIcon(l), platform::translation::Dispatcher::languageName(l));

    // Navigator and close button.
    m_navi = new QWidget(this);
    // Shown only on the sensor and measurement-type pages, whose show steps call m_navi->show().
    m_navi->setObjectName(QStringLiteral("OptionNavi"));
    m_navi->setGeometry(8, 266, 125, 25);
    QToolButton *prior = naviButton(m_navi, "naviPrior", QStringLiteral("◀"), 0);
    QToolButton *next = naviButton(m_navi, "naviNext", QStringLiteral("▶"), 25);
    QToolButton *edit = naviButton(m_navi, "naviEdit", QStringLiteral("▲"), 50);
    QToolButton *post = naviButton(m_navi, "naviPost", QStringLiteral("✓"), 75);
    QToolButton *cancel = naviButton(m_navi, "naviCancel", QStringLiteral("✗"), 100);
    // The measurement-type page selects its model; any other page selects the sensor model, though
    // the navigator can be clicked only on the two grid pages.
    auto currentModel = [this] {
        return m_pages->currentIndex() == OptionsLogic::tabMessarten ? m_messartModel : m_sensorModel;
    };
    // Wraps a navigator action so an exception from the model becomes an error message instead of
    // leaving the slot.
    auto guarded = [this](std::function<void()> fn) {
        return [this, fn] {
            try {
                fn();
            } catch (...) {
                reportError(std::current_exception());
            }
        };
    };
    connect(prior, &QToolButton::clicked, this, guarded([currentModel] { currentModel()->prior(); }));
    connect(next, &QToolButton::clicked, this, guarded([currentModel] { currentModel()->next(); }));
    connect(edit, &QToolButton::clicked, this, guarded([currentModel] { currentModel()->edit(); }));
    connect(post, &QToolButton::clicked, this, guarded([currentModel] { currentModel()->post(); }));
    connect(cancel, &QToolButton::clicked, this, guarded([currentModel] { currentModel()->cancel(); }));
    // Model to grid: when the query's row changes, the grid's current cell follows and keeps its
    // column. If the grid has no current cell, column -1 becomes 0.
    for (MasterDataModel *m : {m_sensorModel, m_messartModel})
        connect(m, &MasterDataModel::currentRowChanged, this, [this, m](int row) {
            QTableView *grid = m == m_sensorModel ? m_gridSensor : m_gridMessart;
            if (row >= 0 && grid->currentIndex().row() != row)
                grid->setCurrentIndex(m->index(row, std::max(0, grid->currentIndex().column())));
        });
    m_navi->hide();

    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setGeometry(259, 266, 80, 27);

    connect(m_btnClose, &QPushButton::clicked, this, &TfrmOptionen::btnCloseClick);
    // textEdited fires only on user input, so the setText calls in tabBetreiberShow do not write
    // back into the settings.
    connect(m_ediFirma, &QLineEdit::textEdited, this, &TfrmOptionen::ediFirmaChange);
    connect(m_ediAbteilung, &QLineEdit::textEdited, this, &TfrmOptionen::ediAbteilungChange);
    // currentIndexChanged also fires on clear() and setCurrentIndex, which is why these handlers
    // return while m_loading is set.
    connect(m_comboListe, &QComboBox::currentIndexChanged, this, &TfrmOptionen::comboListeChange);
    connect(m_comboChart, &QComboBox::currentIndexChanged, this, &TfrmOptionen::comboChartChange);
    connect(m_chkToolTips, &QCheckBox::clicked, this, &TfrmOptionen::chkToolTipsClick);
    connect(m_boxStellweg, &QComboBox::currentIndexChanged, this, &TfrmOptionen::boxStellwegChange);
    // activated fires only on a user choice; setLanguage moves this box under a signal blocker in
    // any case.
    connect(m_comboSprache, &QComboBox::activated, this, &TfrmOptionen::comboSpracheChange);
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmOptionen::pageChanged);

    // Installed on the application so that tooltip events of every widget, including the grid
    // viewports, pass through eventFilter.
    qApp->installEventFilter(this);
    // The texts are registered, then applied. Because currentChanged is already connected,
    // selecting the defaults page runs its show step here, unless that page is already current.
    // setLanguage(1) then fills the tab captions and grid titles.
    buildTexts();
    m_translator.apply();
    m_pages->setCurrentIndex(OptionsLogic::tabVorgaben);
    setLanguage(1);
}

QWidget *TfrmOptionen::page(OptionsLogic::Page p) const
{
    // The page number is the tab index, which relies on the order of kPageNames.
    return m_pages->widget(int(p));
}

TfrmOptionen::~TfrmOptionen()
{
    // The grids and their models watch QueryOption, which the logic owns: they go before the
    // logic does (children would otherwise outlive it until QObject deletes them).
    delete m_gridSensor;
    delete m_gridMessart;
    // The models go only after both grids, so no view is left pointing at a deleted model.
    delete m_sensorModel;
    delete m_messartModel;
}

void TfrmOptionen::buildTexts()
{
    // Texts are keyed by object name and property name, so a renamed control loses its text
    // silently. Messages are looked up by key through message().
    auto &t = m_translator;
    t.addProperty(QStringLiteral("frmOptionen"), "windowTitle", T("Pelmora-Optionen", "Pelmora-options", "Optiuni Pelmora"));
    t.addProperty(QStringLiteral("labFirma"), "text", T("z.B. Firma", "for example Company", "de exemplu firma"));
    t.addProperty(QStringLiteral("labAbteilung"), "text",
                  T("z.B. Abteilung", "for example Department", "de exemplu departamentul"));
    t.addProperty(QStringLiteral("grpListe"), "title", T("Liste", "List", "Lista"));
    t.addProperty(QStringLiteral("grpDiagramm"), "title", T("Diagramm", "Diagram", "Diagrama"));
    // Both print-option boxes share the same text and hint.
    for (const char *chk : {"chkListeOpt", "chkChartOpt"}) {
        t.addProperty(QString::fromLatin1(chk), "text",
                      T("Druck-Optionen anzeigen", "Show print options", "Arata optiunile pentru imprimare"));
        t.addProperty(QString::fromLatin1(chk), "toolTip",
                      T("vor Druckbeginn Optionen anzeigen", "Show options before printing",
                        "Indica optiunile inainte de imprimare"));
    }
    t.addProperty(QStringLiteral("chkToolTips"), "text", T("Hinweise anzeigen", "Show hints", "Arata indicatii"));
    t.addProperty(QStringLiteral("txtStellweg"), "text",
                  T("mm Standard-Stellweg Weichen", "mm Standard throwing distance switches",
                    "mm Cursa-standard macazuri"));
    t.addProperty(QStringLiteral("grpRutsch"), "title", T("Rutschkraft", "Sliding force", "Forta de frictiune"));
    t.addProperty(QStringLiteral("grpRutsch0"), "text",
                  T("Mittelwert über 1 Sekunde", "Mean value of 1 second", "Valoarea medie pentru 1 secunda"));
    t.addProperty(QStringLiteral("grpRutsch1"), "text",
                  T("Mittelwert über 2 Sekunden", "Mean value of 2 seconds", "Valoarea medie pentru 2 secunde"));
    t.addProperty(QStringLiteral("labSprache"), "text",
                  T("Benutzeroberfläche:", "User interface", "Meniu de utilizare:"));
    t.addProperty(QStringLiteral("comboSprache"), "toolTip",
                  T("Sprache der Benutzeroberfläche auswählen", "Choose user interface language",
                    "Alegerea limbii de utilizare"));
    t.addProperty(QStringLiteral("btnClose"), "text", T("Schließen", "Close", "Inchide"));
    t.addProperty(QStringLiteral("naviPrior"), "toolTip", T("Vorheriger Datensatz", "Previous record", "Set de date anterior"));
    t.addProperty(QStringLiteral("naviNext"), "toolTip", T("Nächster Datensatz", "Next record", "Urmatorul set de date"));
    t.addProperty(QStringLiteral("naviEdit"), "toolTip", T("Datensatz bearbeiten", "Edit record", "Prelucreaza set de date"));
    t.addProperty(QStringLiteral("naviPost"), "toolTip", T("Übernehmen", "Apply", "Aplica"));
    t.addProperty(QStringLiteral("naviCancel"), "toolTip", T("Bearbeiten abbrechen", "Cancel", "Anula"));
    // These keys are the ones the measurement-type cellHint asks for.
    t.addMessage(QStringLiteral("IDS_4"),
                 T("Rutschkraft-Auswertung", "Sliding force analysis", "Analiza fortei de frictiune"));
    t.addMessage(QStringLiteral("IDS_6"),
                 T("Festhalte-Darstellung", "Retention displays", "Analiza fortei de talonare"));
}

void TfrmOptionen::setLanguage(int language)
{
    // m_language takes the language the translator reports after the change, not the raw argument;
    // everything below uses it.
    m_translator.setLanguage(language);
    m_language = m_translator.language();
    for (int i = 0; i < 6; ++i)
        m_pages->setTabText(i, kPageCaptions[i].of(m_language));
    applyGridTitles();
    {
        const QSignalBlocker block(m_comboSprache);
        // The blocker keeps this programmatic selection from reaching any handler; for example,
        // language 2 selects item 1.
        m_comboSprache->setCurrentIndex(m_language - 1);
    }
    // The printer boxes show their design text until the printer page fills them.
    if (m_comboListe->count() == 0) {
        const QString preset = T("Standarddrucker", "Preset printer", "Imprimanta standard").of(m_language);
        m_comboListe->setEditText(preset);
        m_comboChart->setEditText(preset);
    }
    m_helpFile = options::helpFile(m_language);
}

void TfrmOptionen::applyGridTitles()
{
    const int l = m_language;
    // The unit column's title stays the same in every language, like its hint.
    m_sensorModel->setTitles({T("Sensor", "Sensor", "Senzor").of(l), T("Langtext", "Long text", "Text lung").of(l),
                              QStringLiteral("Einheit")});
    // The flag columns get one-letter titles per language; their full meaning is in the IDS_4 and
    // IDS_6 hints.
    m_messartModel->setTitles({T("Messart", "Type", "Tip masurare").of(l), T("Langtext", "Long text", "Text lung").of(l),
                               T("R", "S", "F").of(l), T("F", "R", "T").of(l)});
    // The columns keep their widths in every language; what they cut is read in the hints.
    for (int c = 0; c < int(kMessartColumnWidths.size()); ++c)
        m_gridMessart->setColumnWidth(c, kMessartColumnWidths[size_t(c)]);
}

QString TfrmOptionen::gridCellHint(const QTableView &grid, const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // A hint of the model's own, from the cellHint column rule, wins over the cut-text check
    // below.
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty())
        return own;
    const QString text = index.data(Qt::DisplayRole).toString();
    // The cell's text margins on both sides, as the item delegate draws them.
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    // Shows the text only if it does not fit. Example: with a focus-frame margin of 1, margins is
    // 2 × (1 + 1) = 4. Text 60 pixels wide in a 50-pixel column gives 64 > 50, so the hint is
    // shown; text 40 pixels wide gives 44 ≤ 50, so there is none. Empty text never gets a hint.
    if (text.isEmpty() || QFontMetrics(grid.font()).horizontalAdvance(text) + margins <= grid.columnWidth(index.column()))
        return {};
    return text;
}

void TfrmOptionen::applyHints()
{
    // Only caches the setting; eventFilter reads m_hintsShown on every tooltip event.
    m_hintsShown = m_app.settings.IniOption.ToolTips;
}

void TfrmOptionen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        // Runs on every showing, after the base class has shown the dialog; an exception becomes a
        // message instead of leaving the event handler.
        FormShow();
    } catch (...) {
        reportError(std::current_exception());
    }
}

void TfrmOptionen::FormShow()
{
    applyHints();
    // Runs the current page's show step again, so its controls reload settings that may have
    // changed since the last showing.
    pageChanged(m_pages->currentIndex());
    m_helpFile = options::helpFile(m_language);
}

void TfrmOptionen::pageChanged(int index)
{
    try {
        // Each show step first calls m_logic.pageShow and then fills its controls; an exception
        // from either is reported instead.
        switch (index) {
        case OptionsLogic::tabBetreiber: tabBetreiberShow(); break;
        case OptionsLogic::tabSensoren: tabSensorenShow(); break;
        case OptionsLogic::tabMessarten: tabMessartenShow(); break;
        case OptionsLogic::tabDrucker: tabDruckerShow(); break;
        case OptionsLogic::tabVorgaben: tabVorgabenShow(); break;
        default: break; // the language page has no show step
        }
    } catch (...) {
        reportError(std::current_exception());
    }
}

void TfrmOptionen::tabBetreiberShow()
{
    // setText does not emit textEdited, so this loading does not write back or change the main
    // caption.
    m_logic.pageShow(OptionsLogic::tabBetreiber, m_language);
    m_navi->hide();
    m_ediFirma->setText(m_app.settings.IniOption.Firma);
    m_ediAbteilung->setText(m_app.settings.IniOption.Abteilung);
}

void TfrmOptionen::tabSensorenShow()
{
    m_logic.pageShow(OptionsLogic::tabSensoren, m_language);
    // After pageShow, so the language text column is chosen for the query as it now stands.
    SetLanguageColumn(m_gridSensor);
    m_navi->show();
}

void TfrmOptionen::tabMessartenShow()
{
    m_logic.pageShow(OptionsLogic::tabMessarten, m_language);
    SetLanguageColumn(m_gridMessart);
    m_navi->show();
}

void TfrmOptionen::SetLanguageColumn(QTableView *grid)
{
    // Works for both grids because each one's model is a MasterDataModel created in the
    // constructor.
    auto *model = static_cast<MasterDataModel *>(grid->model());
    model->setTextField(options::SetLanguageColumn(m_logic.fieldNames(), m_language));
}

void TfrmOptionen::tabDruckerShow()
{
    m_logic.pageShow(OptionsLogic::tabDrucker, m_language);
    m_navi->hide();
    // m_loading covers the clear and the refill, which emit currentIndexChanged; without it the
    // stored printer index would be overwritten while loading.
    const QStringList printers = m_logic.loadPrinters();
    m_loading = true;
    for (QComboBox *box : {m_comboListe, m_comboChart}) {
        box->clear();
        box->addItems(printers);
    }
    const IniOptionTyp &ini = m_app.settings.IniOption;
    // printerSelection maps the stored index onto the fresh list. If the result is below 0,
    // nothing is selected and the edit text is emptied below, so no preset text remains.
    m_comboListe->setCurrentIndex(options::printerSelection(printers, ini.ListePrinterIndex));
    m_comboChart->setCurrentIndex(options::printerSelection(printers, ini.ChartPrinterIndex));
    if (m_comboListe->currentIndex() < 0)
        m_comboListe->setEditText(QString());
    if (m_comboChart->currentIndex() < 0)
        m_comboChart->setEditText(QString());
    // These boxes are disabled and only show the stored options.
    m_chkListeOpt->setChecked(ini.ListePrinterOption);
    m_chkChartOpt->setChecked(ini.ChartPrinterOption);
    m_loading = false;
}

void TfrmOptionen::tabVorgabenShow()
{
    m_logic.pageShow(OptionsLogic::tabVorgaben, m_language);
    m_navi->hide();
    const IniOptionTyp &ini = m_app.settings.IniOption;
    m_loading = true;
    m_chkToolTips->setChecked(ini.ToolTips);
    // rutschIndex decides which button is checked; a result other than 0 or 1 leaves both
    // unchecked, which the non-exclusive group allows.
    const int r = options::rutschIndex(ini.RutschZeit);
    for (int i = 0; i < 2; ++i)
        m_rutsch[i]->setChecked(i == r);
    m_boxStellweg->setCurrentIndex(options::travelIndex(ini.Stellweg));
    m_loading = false;
}

void TfrmOptionen::ediFirmaChange(const QString &text)
{
    // Written on every keystroke. The main window's caption follows only if a setMainCaption
    // callback has been set.
    m_app.settings.IniOption.Firma = text;
    if (setMainCaption)
        setMainCaption(OptionsLogic::mainCaption(text));
}

void TfrmOptionen::ediAbteilungChange(const QString &text)
{
    m_app.settings.IniOption.Abteilung = text;
}

void TfrmOptionen::comboListeChange(int index)
{
    if (m_loading)
        return;
    IniOptionTyp &ini = m_app.settings.IniOption;
    // choosePrinter stores both the index and the name of the chosen entry from m_logic.printers()
    // into the list printer's settings.
    options::choosePrinter(ini.ListePrinterIndex, ini.ListePrinterName, m_logic.printers(), index);
}

void TfrmOptionen::comboChartChange(int index)
{
    if (m_loading)
        return;
    IniOptionTyp &ini = m_app.settings.IniOption;
    options::choosePrinter(ini.ChartPrinterIndex, ini.ChartPrinterName, m_logic.printers(), index);
}

void TfrmOptionen::chkToolTipsClick(bool checked)
{
    // The change takes effect at once, here through applyHints and in the main window through the
    // optional callback.
    m_app.settings.IniOption.ToolTips = checked;
    applyHints();
    if (applyMainToolTips)
        applyMainToolTips();
}

void TfrmOptionen::boxStellwegChange(int index)
{
    // Index -1 comes from an emptied box. Otherwise the item text is stored as a number; for
    // example, an item "12" stores Stellweg 12.
    if (m_loading || index < 0)
        return;
    m_app.settings.IniOption.Stellweg = options::travelItems()[index].toInt();
}

void TfrmOptionen::grpRutschClick(int position)
{
    // The group is not exclusive, so exclusivity is kept here by hand: position 0 stores
    // RutschZeit 1, position 1 stores 2.
    for (int i = 0; i < 2; ++i)
        m_rutsch[i]->setChecked(i == position);
    m_app.settings.IniOption.RutschZeit = position + 1;
}

void TfrmOptionen::comboSpracheChange(int index)
{
    // Only the three items are valid. With a dispatcher the change goes through it; without one,
    // only this dialog changes language.
    if (index < 0 || index > 2)
        return;
    if (m_dispatcher)
        m_dispatcher->setActiveLanguage(index + 1);
    else
        setLanguage(index + 1);
    m_helpFile = options::helpFile(m_language);
}

void TfrmOptionen::FormClose()
{
    // The logic's close step runs after closeEvent has cleared the focus, so an open cell edit is
    // already in the record.
    m_logic.FormClose();
}

void TfrmOptionen::closeEvent(QCloseEvent *event)
{
    // A cell editor still open hands its text to the record when it loses the focus.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    // A failing close step is reported, but the dialog still closes through the base closeEvent.
    try {
        FormClose();
    } catch (...) {
        reportError(std::current_exception());
    }
    QDialog::closeEvent(event);
}

void TfrmOptionen::keyPressEvent(QKeyEvent *event)
{
    // Without a close box, Esc closes through the same close step as btnClose.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own Esc handling calls reject(), which would hide the dialog without
        // closeEvent and so skip FormClose.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmOptionen::eventFilter(QObject *watched, QEvent *event)
{
    // Hints switched off: no control of this window shows one.
    if (event->type() == QEvent::ToolTip && !m_hintsShown && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this)
        return true;
    // A master grid's cell hint: the column's own hint, else the text the column cuts.
    if (event->type() == QEvent::ToolTip && (watched == m_gridSensor->viewport() || watched == m_gridMessart->viewport())) {
        // Tooltip events arrive at the grid's viewport, not at the table itself.
        const QTableView &grid = watched == m_gridSensor->viewport() ? *m_gridSensor : *m_gridMessart;
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = grid.indexAt(help->pos());
        const QString tip = gridCellHint(grid, index);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, grid.viewport(), grid.visualRect(index));
        return true;
    }
    // Enter moves to the next cell of a master grid.
    if ((watched == m_gridSensor || watched == m_gridMessart) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter moves to the next column and wraps to column 0 of the next row. In a 3-column
        // grid, cell (4,2) goes to (5,0); past the last row nothing moves. The key is consumed
        // either way.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto *grid = static_cast<QTableView *>(watched);
            const QModelIndex cur = grid->currentIndex();
            const int columns = grid->model()->columnCount();
            // Without a current cell, Enter starts at row 0, column 0.
            int row = cur.isValid() ? cur.row() : 0;
            int column = cur.isValid() ? cur.column() + 1 : 0;
            if (column >= columns) {
                column = 0;
                ++row;
            }
            if (row < grid->model()->rowCount())
                grid->setCurrentIndex(grid->model()->index(row, column));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOptionen::reportError(std::exception_ptr error)
{
    // The message carries the window title and the error text in the dialog's current language.
    platform::dialogs::showMessage(this, windowTitle(), uncaughtErrorText(error, m_language),
                                   platform::dialogs::MessageKind::Critical);
}

} // namespace workspace
