#pragma once
// What the import tool's flow needs of its window: enabled states, the file list, the counter
// label, the progress bar, the two file dialogs, message boxes, the busy cursor and a chance
// to process pending window messages. The window implements it; tests drive the flow through
// the real window or a small recording view.
#include <QList>
#include <QString>
#include <QStringList>

namespace ruxa {

class ImportRuxaView {
public:
    enum class Control {
        boxDateien,
        grpDateien,      // the radio group as a whole
        grpDateienItem0, // "ruxa-Datenbank"
        btnSammeln,
        btnLoeschen,
        btnUebernahme,
        btnSchliessen,
        chkTipps,
    };

    virtual ~ImportRuxaView() = default;
    virtual void setControlEnabled(Control control, bool enabled) = 0;
    virtual bool isControlEnabled(Control control) const = 0;

    // boxDateien
    virtual void clearList() = 0;
    virtual void addListEntry(const QString &text) = 0;
    virtual void removeListEntry(int index) = 0;
    virtual int listCount() const = 0;
    virtual QList<int> selectedEntries() const = 0;
    virtual void clearSelection() = 0;

    virtual void setRecordsText(const QString &text) = 0; // labRecords
    virtual void setProgressMaximum(int maximum) = 0;     // barLine
    virtual void setProgress(int position) = 0;

    // diaSammeln: the chosen files' full paths; empty when cancelled.
    virtual QStringList askCsvFiles() = 0;
    // diaUebernahme: the chosen file; empty when cancelled.
    virtual QString askTargetFile() = 0;

    virtual void showMessage(const QString &text) = 0;
    // Repaints at once and shows the hourglass (true), or the normal cursor (false).
    virtual void setBusy(bool busy) = 0;
    virtual void processEvents() = 0;
};

} // namespace ruxa
