#pragma once
// The options window's logic: which settings its controls show and change, the master-data
// query behind its two grids (QueryOption) with the text column of the language, the printer
// lists, and what closing the window does. The window binds its controls to these functions.
#include "platform/db/data_set.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace workspace {

struct AppState;
struct IniOptionTyp;

namespace options {

// The thirteen travel entries of boxStellweg, the same in every language.
const QStringList &travelItems();
// Entry of a stored travel; -1 (nothing selected) for a value not in the list.
int travelIndex(int Stellweg);
// Radio position of a stored sliding-force window: 0 or 1, -1 for a value outside 1 and 2.
int rutschIndex(int RutschZeit);

// The field column 1 of a master grid shows: the field named like the language ("German",
// "English", "Romania"), else "English", else the query's second field (compared
// case-insensitively, as field names are).
QString SetLanguageColumn(const QStringList &fieldNames, int language);

// Help file by this window's language: 1 "Pelmora_deu", 3 "Pelmora_rom", any other
// "Pelmora_eng".
QString helpFile(int language);

// Installed printers, sorted by name; replaceable for tests.
QStringList installedPrinters();

// The entry a stored printer position selects: -1 and positions beyond the list select none.
int printerSelection(const QStringList &printers, int storedIndex);

// A printer box's selection changed to `index` of `printers`: position and name are stored.
// Text typed into the box that names no entry (index -1) changes neither.
void choosePrinter(std::int32_t &printerIndex, QString &printerName, const QStringList &printers, int index);

class OptionsLogic {
public:
    explicit OptionsLogic(AppState &app);

    // Data of the two master grids; closed except while a master page is shown.
    platform::db::DataSet QueryOption;
    // The printer list; by default the installed printers.
    std::function<QStringList()> printerNames = installedPrinters;

    enum Page { tabBetreiber, tabSensoren, tabMessarten, tabDrucker, tabVorgaben, tabSprache };

    // A page's show step; the master pages open QueryOption and answer the field column 1
    // shows, the others close it. A pending grid edit is posted first (a refusal is raised
    // after the page was set up, the edit cancelled). The language page does nothing.
    QString pageShow(Page page, int language);
    // The master query's field names (empty when closed).
    QStringList fieldNames();
    // Main window caption for the company line.
    static QString mainCaption(const QString &firma);

    // Closing: a pending grid edit is posted (a refusal is raised after the lookup was
    // rebuilt, the edit cancelled), QueryOption closed, the sensor-unit lookup rebuilt.
    void FormClose();

    QStringList printers() const { return m_printers; }
    // tabDruckerShow's lists: the printers, sorted.
    const QStringList &loadPrinters();

private:
    // Posts a pending edit of QueryOption; a refusal cancels the edit and is returned.
    std::exception_ptr postPendingEdit();

    AppState &m_app;
    QStringList m_printers;
};

} // namespace options
} // namespace workspace
