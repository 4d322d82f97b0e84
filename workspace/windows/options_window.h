#pragma once
// TfrmOptionen: the options window: operator lines, the master data of sensors and measurement
// types, printers, defaults and the interface language. Created once; keeps its page and lists
// between showings. The logic (settings, master query, printers, closing) is OptionsLogic.
#include "platform/translation/translator.h"
#include "workspace/options/master_data_model.h"
#include "workspace/options/options_logic.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace platform::translation {
class Dispatcher;
}

namespace workspace {

struct AppState;

class TfrmOptionen : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptionen(AppState &app, QWidget *parent = nullptr);
    ~TfrmOptionen() override;
    void setLanguage(int language);
    int language() const { return m_language; }
    platform::translation::Translator &Translater() { return m_translator; }
    options::OptionsLogic &logic() { return m_logic; }
    const QString &helpFile() const { return m_helpFile; }
    // Whether the window's controls show their hints (setting ToolTips).
    bool hintsShown() const { return m_hintsShown; }

    // The language dispatcher comboSprache switches; none: the box only switches this window.
    void setDispatcher(platform::translation::Dispatcher *dispatcher) { m_dispatcher = dispatcher; }
    // The main window's caption follows ediFirma; its hints follow chkToolTips.
    std::function<void(const QString &caption)> setMainCaption;
    std::function<void()> applyMainToolTips;

    // Handlers.
    void FormShow();
    void FormClose();
    void btnCloseClick() { close(); }
    void tabBetreiberShow();
    void tabSensorenShow();
    void tabMessartenShow();
    void tabDruckerShow();
    void tabVorgabenShow();
    void ediFirmaChange(const QString &text);
    void ediAbteilungChange(const QString &text);
    void comboListeChange(int index);
    void comboChartChange(int index);
    void chkToolTipsClick(bool checked);
    void boxStellwegChange(int index);
    void grpRutschClick(int position);
    void comboSpracheChange(int index);
    // Binds column 1 of a master grid to the text field of the current language.
    void SetLanguageColumn(QTableView *grid);

    // Controls.
    QTabWidget *pageOptionen() const { return m_pages; }
    QWidget *page(options::OptionsLogic::Page p) const;
    QLineEdit *ediFirma() const { return m_ediFirma; }
    QLineEdit *ediAbteilung() const { return m_ediAbteilung; }
    QTableView *gridSensor() const { return m_gridSensor; }
    QTableView *gridMessart() const { return m_gridMessart; }
    // Hint of a master-grid cell: the column's own hint, else the cell's text when the column
    // is too narrow for it; empty when there is nothing to show.
    QString gridCellHint(const QTableView &grid, const QModelIndex &index) const;
    // Widths of the measurement-type grid's columns, the same in every language.
    static constexpr std::array<int, 4> kMessartColumnWidths = {50, 175, 30, 30};
    options::MasterDataModel *sensorModel() const { return m_sensorModel; }
    options::MasterDataModel *messartModel() const { return m_messartModel; }
    QWidget *OptionNavi() const { return m_navi; }
    QComboBox *comboListe() const { return m_comboListe; }
    QComboBox *comboChart() const { return m_comboChart; }
    QCheckBox *chkListeOpt() const { return m_chkListeOpt; }
    QCheckBox *chkChartOpt() const { return m_chkChartOpt; }
    QCheckBox *chkToolTips() const { return m_chkToolTips; }
    QComboBox *boxStellweg() const { return m_boxStellweg; }
    QGroupBox *grpRutsch() const { return m_grpRutsch; }
    QRadioButton *rutschItem(int position) const { return m_rutsch[position]; }
    QComboBox *comboSprache() const { return m_comboSprache; }
    QPushButton *btnClose() const { return m_btnClose; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTexts();
    void applyGridTitles();
    void applyHints();
    void pageChanged(int index);
    void reportError(std::exception_ptr error);

    AppState &m_app;
    platform::translation::Translator m_translator;
    options::OptionsLogic m_logic;
    platform::translation::Dispatcher *m_dispatcher = nullptr;
    int m_language = 1;
    QString m_helpFile;
    bool m_loading = false;
    bool m_hintsShown = false;

    QTabWidget *m_pages;
    QLineEdit *m_ediFirma;
    QLineEdit *m_ediAbteilung;
    QTableView *m_gridSensor;
    QTableView *m_gridMessart;
    options::MasterDataModel *m_sensorModel;
    options::MasterDataModel *m_messartModel;
    QWidget *m_navi;
    QComboBox *m_comboListe;
    QComboBox *m_comboChart;
    QCheckBox *m_chkListeOpt;
    QCheckBox *m_chkChartOpt;
    QCheckBox *m_chkToolTips;
    QComboBox *m_boxStellweg;
    QGroupBox *m_grpRutsch;
    QRadioButton *m_rutsch[2];
    QComboBox *m_comboSprache;
    QPushButton *m_btnClose;
};

} // namespace workspace
