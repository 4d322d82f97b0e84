#pragma once
// The bulk edit of the marked records: the state of the edit window's controls with their
// enabling rules (BulkEditForm), and the apply that writes the choices into every marked
// record, evaluates it again and posts it (applyBulkEdit). The window only mirrors the form.
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace platform::db {
class Database;
}

namespace workspace {

struct AppState;
class RecordList;

// The fixed travel entries of cmbStellweg: the empty entry, then 40 … 260 mm.
const QStringList &bulkEditTravelItems();

// The window's controls as the rules leave them.
struct BulkEditControls {
    QStringList sensorItems{QString()};  // the empty entry, then sensor letters
    QStringList messartItems{QString()}; // the empty entry, then type digits
    int sensorIndex = -1;                // -1: no entry selected
    int messartIndex = -1;
    int stellwegIndex = 0;
    bool messartEnabled = true;
    bool stellwegEnabled = true;
    QString kommentar;
    bool kommentarEnabled = true;
    bool chkKommentar = false;
    bool chkKommentarEnabled = true;
    bool applyEnabled = false;
    bool cancelEnabled = true;
    int barMaximum = 0;
    int barPosition = 0;
};

// What the apply writes; an empty text leaves the field as each record has it.
struct BulkEditChoice {
    QString Sensor;
    QString Messart;
    QString Stellweg;
    QString Kommentar;      // trimmed
    bool deleteKommentar = false;
};

class BulkEditForm {
public:
    explicit BulkEditForm(AppState &app) : m_app(app) {}

    BulkEditControls c;

    // Lists the sensor letters and type digits that have a text in the language (rows in table
    // order) and resets every control.
    void FormShow(platform::db::Database &db, int language);
    void cmbSensorChange(int index);
    void cmbMessartChange(int index);
    void cmbStellwegChange(int index);
    void edtKommentarChange(const QString &text);
    void chkKommentarClick(bool checked);
    void UpdateApplyButton();

    // The choice the controls hold (an entry counts even when its box is disabled).
    BulkEditChoice choice() const;

private:
    AppState &m_app;
};

// A record refused the bulk edit; the message names it, the reason and how many records
// were changed before it.
class BulkEditError : public std::runtime_error {
public:
    explicit BulkEditError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Writes the choice into every marked row of the list, in list order, evaluating and posting
// each in one transaction; progress(0, n − 1) before the first record sets the bar, then
// progress(i, n − 1) after the i-th record (0-based). Clears the filter when
// the edited records left a filtered list empty. UpdatesEnabled, the list and its buttons come
// back in all cases. A record that fails keeps its stored values and ends the apply: the
// records before it stay changed and BulkEditError is raised (language: of the message).
// Returns the number of records changed.
int applyBulkEdit(AppState &app, RecordList &list, const BulkEditChoice &choice,
                  const std::function<void(int position, int maximum)> &progress = {}, int language = 1);

} // namespace workspace
