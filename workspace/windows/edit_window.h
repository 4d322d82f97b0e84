#pragma once
// TfrmEditieren: the bulk edit of the marked records; it stays German in every language. The
// controls mirror a BulkEditForm, which holds the rules; the apply is applyBulkEdit.
#include "platform/translation/translator.h"
#include "workspace/bulk_edit/bulk_edit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace workspace {

struct AppState;
class RecordList;
namespace chart {
class ChartLogic;
}

class TfrmEditieren : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditieren(AppState &app, QWidget *parent = nullptr);
    void setLanguage(int language);
    platform::translation::Translator &Translater() { return m_translator; }
    const QString &helpFile() const { return m_helpFile; }
    // Whether the window's controls show their hints (setting ToolTips).
    bool hintsShown() const { return m_hintsShown; }

    // Shows the window modally for the marked rows of the list; true when it closed with OK.
    bool execFor(RecordList &list);

    // The main window's btnEditierenClick: repaints the grid, shows the window, and after OK
    // repaints the main window and draws the current record again; then the grid is repainted
    // and focused. Each function may be empty.
    static void btnEditierenClick(TfrmEditieren &window, RecordList &list, chart::ChartLogic *chart,
                                  const std::function<void()> &repaintGrid,
                                  const std::function<void()> &repaintMainWindow,
                                  const std::function<void()> &focusGrid);

    // Handlers.
    void FormShow();
    void cmbSensorChange(int index);
    void cmbMessartChange(int index);
    void cmbStellwegChange(int index);
    void edtKommentarChange(const QString &text);
    void chkKommentarClick(bool checked);
    void UpdateApplyButton();
    void btnUebernahmeClick();

    const BulkEditForm &form() const { return m_form; }
    QComboBox *cmbSensor() const { return m_cmbSensor; }
    QComboBox *cmbMessart() const { return m_cmbMessart; }
    QComboBox *cmbStellweg() const { return m_cmbStellweg; }
    QLineEdit *edtKommentar() const { return m_edtKommentar; }
    QCheckBox *chkKommentar() const { return m_chkKommentar; }
    QProgressBar *barProgress() const { return m_barProgress; }
    QPushButton *btnUebernahme() const { return m_btnUebernahme; }
    QPushButton *btnAbbrechen() const { return m_btnAbbrechen; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showControls();
    void progress(int position, int maximum);

    AppState &m_app;
    platform::translation::Translator m_translator;
    BulkEditForm m_form;
    RecordList *m_list = nullptr;
    int m_language = 1;
    QString m_helpFile;
    bool m_syncing = false;
    bool m_hintsShown = false;
    qint64 m_lastEvents = 0;

    QComboBox *m_cmbSensor;
    QComboBox *m_cmbMessart;
    QComboBox *m_cmbStellweg;
    QLineEdit *m_edtKommentar;
    QCheckBox *m_chkKommentar;
    QProgressBar *m_barProgress;
    QPushButton *m_btnUebernahme;
    QPushButton *m_btnAbbrechen;
};

} // namespace workspace
