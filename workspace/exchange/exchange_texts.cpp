#include "workspace/exchange/exchange_texts.h"

#include "platform/translation/language_text.h"

#include <array>

namespace workspace {

namespace {

using Row = platform::translation::LanguageTextRow<ExchangeText>;

// clang-format off
constexpr std::array kRows = {
    Row{ExchangeText::Caption, "Im-/Export", "Im-/Export", "Im-/Export"},
    Row{ExchangeText::btnABSImport, "Pelmora-Import", "Pelmora-import", "Import Pelmora"},
    Row{ExchangeText::btnABSExport, "Pelmora-Export", "Pelmora-export", "Export Pelmora"},
    Row{ExchangeText::btnXLSExport, "XLS-Export", "XLS-export", "Export XLS"},
    Row{ExchangeText::btnCSVExport, "CSV-Export", "CSV-export", "Export CSV"},
    Row{ExchangeText::btnClose, "Schließen", "Close", "Inchide"},
    Row{ExchangeText::hintABSImport, "Import Datenaustausch / Datensicherung", "Import data exchange/backup",
        "Import schimb de date / salvare date"},
    Row{ExchangeText::hintABSExport, "Export Datenaustausch / Datensicherung", "Export data exchange/backup",
        "Export schimb de date / salvare date"},
    Row{ExchangeText::hintXLSExport, "Excel-Export ohne Messwerte", "Excel-export without measurements",
        "Export Excel fara vlori de masurare"},
    Row{ExchangeText::hintCSVExport, "CSV-Export mit Messwerten", "CSV-export with measurements",
        "Export CSV cu valori de masurare"},
    Row{ExchangeText::hintLabRecords, "gelesen : vorhanden", "Read : existing", "citit : efectuat"},
    Row{ExchangeText::IDS_3, "Pelmora-Datenliste(*.abs)|*.abs", "Pelmora data list(*.abs)|*.abs",
        "Lista de date Pelmora (*.abs)|*.abs"},
    Row{ExchangeText::IDS_4, "Import Pelmora-Datenliste", "Import Pelmora data list", "Importul listei de date Pelmora"},
    Row{ExchangeText::IDS_21, "Export Pelmora-Datenliste", "Export Pelmora data list", "Exportul listei de date Pelmora"},
    Row{ExchangeText::BatchMoveError, "Fehler bei BatchMove!", "Fehler bei BatchMove!", "Fehler bei BatchMove!"},
    Row{ExchangeText::LiveDatabaseRefused,
        "Die Datenbank des Programms kann nicht als Austauschdatei dienen:\n%1",
        "The program's own database cannot be used as an exchange file:\n%1",
        "Baza de date a programului nu poate fi folosita ca fisier de schimb:\n%1"},
    Row{ExchangeText::WrongMethod,
        "Die Datei %1 ist mit einer anderen Crypto-Methode verschlüsselt und wurde nicht importiert.",
        "The file %1 is encrypted with another crypto method and was not imported.",
        "Fisierul %1 este criptat cu o alta metoda Crypto si nu a fost importat."},
    Row{ExchangeText::NotImportable, "Die Datei %1 kann nicht importiert werden: %2",
        "The file %1 cannot be imported: %2", "Fisierul %1 nu poate fi importat: %2"},
    Row{ExchangeText::ReasonNotReadable, "Passwort ungültig oder keine Pelmora-Datenliste.",
        "password invalid or not a Pelmora data list.", "parola nevalabila sau nu este o lista de date Pelmora."},
    Row{ExchangeText::ReasonNoTable, "Die Tabelle Logger mit dem Index IdxMessung fehlt.",
        "table Logger with index IdxMessung is missing.", "lipseste tabelul Logger cu indexul IdxMessung."},
    Row{ExchangeText::ReasonDamaged, "Die Datei ist beschädigt.", "the file is damaged.", "fisierul este deteriorat."},
    Row{ExchangeText::ExportFailed,
        "Export nach %1 fehlgeschlagen; eine vorhandene Datei bleibt unverändert.\n%2",
        "Export to %1 failed; an existing file is left unchanged.\n%2",
        "Exportul in %1 a esuat; un fisier existent ramane neschimbat.\n%2"},
    Row{ExchangeText::RecordsSkipped,
        "%1 Datensätze konnten nicht gespeichert werden und wurden übersprungen, z. B.:\n%2",
        "%1 records could not be stored and were skipped, e.g.:\n%2",
        "%1 inregistrari nu au putut fi salvate si au fost omise, de ex.:\n%2"},
    Row{ExchangeText::TravelCleared,
        "%1 Datensätze mit Stellweg außerhalb 40–260 mm wurden ohne Stellweg übernommen, z. B.:\n%2",
        "%1 records with a travel outside 40–260 mm were imported without travel, e.g.:\n%2",
        "%1 inregistrari cu cursa in afara 40–260 mm au fost importate fara cursa, de ex.:\n%2"},
    Row{ExchangeText::RecordKey, "Logger %1, %2, %3", "Logger %1, %2, %3", "Logger %1, %2, %3"},
};
// clang-format on

} // namespace

QString exchangeText(ExchangeText id, int language)
{
    return platform::translation::tableText(kRows, id, language);
}

QStringList qtFileFilters(const QString &filter)
{
    // Names stand at the even places, patterns at the odd ones; the names carry their patterns.
    QStringList names;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2)
        if (!parts[i].trimmed().isEmpty())
            names << parts[i].trimmed();
    if (names.isEmpty())
        names << filter;
    return names;
}

} // namespace workspace
