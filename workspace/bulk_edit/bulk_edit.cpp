/*
 * Keeps the bulk-edit window's control state and writes the chosen values into the marked records.
 * FormShow fills the sensor and type lists from the master tables and resets the controls. Each
 * change handler stores its index, applies the enabling rules that depend on the sensor unit and
 * the type's holding flag, and ends in UpdateApplyButton. choice() turns indices back into texts
 * through selected(), where an empty text means leave the field unchanged. applyBulkEdit edits,
 * re-evaluates and posts each marked row inside one transaction and row batch, and defers every
 * error until its cleanup has run.
 */
#include "workspace/bulk_edit/bulk_edit.h"

#include "evaluation/record.h"
#include "platform/db/data_set.h"
#include "workspace/app/app_state.h"
#include "workspace/list/display_text.h"
#include "workspace/list/record_list.h"

#include <exception>

namespace workspace {

namespace fld = evaluation::fld;
using platform::db::DataSet;

// The leading empty entry makes index 0 mean no travel change, because selected() maps index 0 to
// an empty text.
const QStringList &bulkEditTravelItems()
{
    static const QStringList items{QString(),          QStringLiteral("40"),  QStringLiteral("60"),
                                   QStringLiteral("80"), QStringLiteral("100"), QStringLiteral("120"),
                                   QStringLiteral("140"), QStringLiteral("150"), QStringLiteral("160"),
                                   QStringLiteral("180"), QStringLiteral("200"), QStringLiteral("220"),
                                   QStringLiteral("240"), QStringLiteral("260")};
    return items;
}

namespace {

// The codes of a master table's rows, in table order, that have a text in the language's
// column; none when the table lacks that column.
QStringList codesWithText(platform::db::Database &db, const QString &table, const QString &codeField,
                          int language)
{
    // Starts with the empty entry so that index 0 of each list is the no-change choice, matching
    // BulkEditControls' defaults.
    QStringList codes{QString()};
    DataSet TableNote(db);
    TableNote.setTableName(table);
    TableNote.setReadOnly(true);
    TableNote.open();
    try {
        // findField's result is tested with isValid, so a table without the language column yields
        // only the empty entry.
        const platform::db::Field text = TableNote.findField(languageColumn(language));
        const platform::db::Field code = TableNote.field(codeField);
        // Rows whose text in the language is empty are skipped, so a code with no text in that
        // language cannot be chosen.
        if (text.isValid())
            for (TableNote.first(); !TableNote.eof(); TableNote.next())
                if (!text.asString().isEmpty())
                    codes << code.asString();
    } catch (...) {
        // Closes the table before passing the error on, so a failed lookup does not leave the data
        // set open; the normal path closes it at the end.
        TableNote.close();
        throw;
    }
    TableNote.close();
    return codes;
}

QString selected(const QStringList &items, int index)
{
    // Index 0 (the empty entry), -1 (nothing selected) and any index past the end all give an
    // empty text. With items {"", "40", "60"}, index 2 gives "60" and index 3 gives "".
    return index > 0 && index < items.size() ? items[index] : QString();
}

QString failureText(int language, const QString &name, const QString &date, const QString &reason, int changed)
{
    // Language 2 gives the English text, 3 the Romanian one, and any other value the German one.
    switch (language) {
    case 2:
        return QStringLiteral("Record %1 of %2 was not changed: %3\n%4 records were changed before it.")
            .arg(name, date, reason).arg(changed);
    case 3:
        return QStringLiteral("Setul de date %1 din %2 nu a fost modificat: %3\n%4 seturi de date au fost modificate inainte.")
            .arg(name, date, reason).arg(changed);
    default:
        return QStringLiteral("Datensatz %1 vom %2 wurde nicht geändert: %3\n%4 Datensätze wurden davor geändert.")
            .arg(name, date, reason).arg(changed);
    }
}

} // namespace

void BulkEditForm::FormShow(platform::db::Database &db, int language)
{
    // Starting from default controls ensures no list or text from an earlier showing survives; the
    // lines below then set each value explicitly.
    c = BulkEditControls{};
    c.sensorItems = codesWithText(db, QStringLiteral("Sensor"), fld::Sensor, language);
    c.messartItems = codesWithText(db, QStringLiteral("Messart"), fld::Messart, language);
    // -1 means nothing is selected yet, and selected() treats it like the empty entry.
    c.sensorIndex = c.messartIndex = -1;
    c.stellwegIndex = 0;
    c.messartEnabled = c.stellwegEnabled = true;
    c.chkKommentar = false;
    c.kommentar.clear();
    c.kommentarEnabled = c.chkKommentarEnabled = true;
    c.barMaximum = c.barPosition = 0;
    c.cancelEnabled = true;
    c.applyEnabled = false;
}

void BulkEditForm::cmbSensorChange(int index)
{
    c.sensorIndex = index;
    const QString letter = selected(c.sensorItems, index);
    // The lookup is skipped for the empty entry, which then takes the same branch as units 0 and
    // -1.
    const int unit = letter.isEmpty() ? -1 : m_app.sensorUnits.SensorUnit(letter);
    // Unit 1 clears and disables only travel; any other unit apart from 0 and -1 resets and
    // disables both type and travel. For example, a sensor of unit 2 sets both indices to 0, so
    // choice() writes neither field.
    if (letter.isEmpty() || unit == 0 || unit == -1) {
        c.messartEnabled = c.stellwegEnabled = true;
    } else if (unit == 1) { // travel sensor: no travel to set
        c.stellwegIndex = 0;
        c.stellwegEnabled = false;
        c.messartEnabled = true;
    } else { // pressure sensor: neither type nor travel
        c.messartIndex = 0;
        c.stellwegIndex = 0;
        c.messartEnabled = c.stellwegEnabled = false;
    }
    UpdateApplyButton();
}

void BulkEditForm::cmbMessartChange(int index)
{
    c.messartIndex = index;
    const QString digit = selected(c.messartItems, index);
    // The flags of the entry's own type digit; a code that is no digit 0 … 9 has none.
    bool holding = false;
    bool ok = false;
    // The flags are read only when the text is a single character whose value is a valid index
    // into MessartFlags. "3" reads entry 3, while "12" or "x" leave holding false.
    const int k = digit.toInt(&ok);
    if (ok && digit.size() == 1 && k >= 0 && k < int(m_app.MessartFlags.size()))
        holding = m_app.MessartFlags[size_t(k)].Festhaltung;
    // An empty type or a holding type clears and disables travel; otherwise travel is enabled for
    // every sensor letter except "H".
    if (digit.isEmpty() || holding) {
        c.stellwegIndex = 0;
        c.stellwegEnabled = false;
    } else {
        c.stellwegEnabled = selected(c.sensorItems, c.sensorIndex) != QLatin1String("H");
    }
    UpdateApplyButton();
}

void BulkEditForm::cmbStellwegChange(int index)
{
    c.stellwegIndex = index;
    UpdateApplyButton();
}

void BulkEditForm::edtKommentarChange(const QString &text)
{
    c.kommentar = text;
    // A typed comment and the delete-comment box exclude each other: typing unchecks and disables
    // the box, and emptying the text enables it again.
    if (!text.isEmpty()) {
        c.chkKommentar = false;
        c.chkKommentarEnabled = false;
    } else {
        c.chkKommentarEnabled = true;
    }
    UpdateApplyButton();
}

void BulkEditForm::chkKommentarClick(bool checked)
{
    c.chkKommentar = checked;
    // Checking the box clears any typed comment, so choice() never carries both a new comment and
    // a deletion.
    if (checked) {
        c.kommentar.clear();
        c.kommentarEnabled = false;
    } else {
        c.kommentarEnabled = true;
    }
    UpdateApplyButton();
}

void BulkEditForm::UpdateApplyButton()
{
    // Index -1 and index 0 both count as no change; any higher index, a comment text or the
    // checked box enables Apply.
    c.applyEnabled = c.sensorIndex > 0 || c.messartIndex > 0 || c.stellwegIndex > 0 || !c.kommentar.isEmpty() ||
                     c.chkKommentar;
}

BulkEditChoice BulkEditForm::choice() const
{
    BulkEditChoice ch;
    // Disabled boxes are not skipped: whatever index they still hold is read.
    ch.Sensor = selected(c.sensorItems, c.sensorIndex);
    ch.Messart = selected(c.messartItems, c.messartIndex);
    ch.Stellweg = selected(bulkEditTravelItems(), c.stellwegIndex);
    // Trimmed, so a comment of only spaces writes nothing.
    ch.Kommentar = c.kommentar.trimmed();
    ch.deleteKommentar = c.chkKommentar;
    return ch;
}

int applyBulkEdit(AppState &app, RecordList &list, const BulkEditChoice &choice,
                  const std::function<void(int, int)> &progress, int language)
{
    // The edit works on the list's own data set, so moving it also moves the list's cursor.
    DataSet &q = list.QueryLogger;
    // Positions are read once before any edit and are passed to moveTo as row positions of the
    // data set.
    const std::vector<int> positions = list.markedPositions();
    const int n = int(positions.size());
    // With no marked rows the bar gets maximum -1 and the loop below does not run.
    if (progress)
        progress(0, n - 1);
    platform::db::Database &db = *q.database();
    int changed = 0;
    QString failure;
    // Holds the first exception from the transaction, commit or filter steps. It is raised only
    // after UpdatesEnabled and the menu buttons are restored.
    std::exception_ptr error;
    bool begun = false;
    // Switches off chart following so that moving from row to row during the batch does not redraw
    // each time.
    app.UpdatesEnabled = false;
    try {
        db.begin();
        // Marks that a transaction is open, so commit and rollback are only attempted after begin
        // succeeded.
        begun = true;
        q.beginRowBatch();
        for (int i = 0; i < n; ++i) {
            q.moveTo(positions[size_t(i)]);
            try {
                // Any std::exception from edit, the field writes, the evaluation or the post
                // cancels this record and stops the loop.
                q.edit();
                if (!choice.Sensor.isEmpty())
                    q.field(fld::Sensor).setString(choice.Sensor);
                if (!choice.Messart.isEmpty())
                    q.field(fld::Messart).setString(choice.Messart);
                if (!choice.Stellweg.isEmpty())
                    q.field(fld::Stellweg).setFloat(choice.Stellweg.toDouble());
                if (!choice.Kommentar.isEmpty())
                    q.field(fld::Kommentar).setString(choice.Kommentar);
                if (choice.deleteKommentar)
                    q.field(fld::Kommentar).setString(QString());
                // Evaluation runs before post so that the stored results match the new sensor,
                // type and travel.
                app.EvaluateRun(q);
                q.post();
            } catch (const std::exception &e) {
                // Discards only this record's unposted changes; the records posted before it are
                // committed below.
                q.cancel();
                // The message takes the name and date from the list's cells at the failed
                // position, plus the count of records already changed.
                failure = failureText(language, list.cellText(positions[size_t(i)], colBezeichner),
                                      list.cellText(positions[size_t(i)], colDatum), QString::fromUtf8(e.what()),
                                      changed);
                break;
            }
            // Counted only after a successful post. Three marked rows give progress (0,2) at the
            // start, then (0,2), (1,2) and (2,2).
            ++changed;
            if (progress)
                progress(i, n - 1);
        }
    } catch (...) {
        // Any other error, including one from begin, moveTo or beginRowBatch, also stops the loop.
        // The commit below still runs for whatever was posted.
        error = std::current_exception();
    }
    try {
        // The commit also runs after a refused record, which keeps the records posted before it.
        if (begun)
            db.commit();
        q.endRowBatch();
    } catch (...) {
        // Nothing of the batch reached the file: the list reads it again.
        if (!error)
            error = std::current_exception();
        // After a failed commit or endRowBatch, the transaction is rolled back and changed is
        // reset to 0. Errors from these cleanup calls are swallowed so that the first error is the
        // one raised.
        if (begun)
            try {
                db.rollback();
            } catch (...) {
            }
        changed = 0;
        try {
            // endRowBatch is tried again because a failing commit skipped the call above; refresh
            // then rereads the rows.
            q.endRowBatch();
            q.refresh();
        } catch (...) {
        }
    }
    try {
        // Edited records can leave a filtered list.
        if (list.filterControls().btnFilter && q.recordCount() == 0)
            list.FilterLoeschen();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    // Restored before any exception leaves the function.
    app.UpdatesEnabled = true;
    list.ToggleMenueButtons();
    // A failure of the transaction or filter takes precedence over a refused record's message.
    if (error)
        std::rethrow_exception(error);
    if (!failure.isEmpty())
        throw BulkEditError(failure);
    return changed;
}

} // namespace workspace
