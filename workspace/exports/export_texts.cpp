#include "workspace/exports/export_texts.h"

#include "platform/translation/language_text.h"

#include <array>

namespace workspace {

namespace {

using Row = platform::translation::LanguageTextRow<ExportText>;

// clang-format off
constexpr std::array kRows = {
    Row{ExportText::IDS_16, "CSV-Datenliste(*.csv)|*.csv", "CSV data list(*.csv)|*.csv", "Lista de date CSV (*.csv)|*.csv"},
    Row{ExportText::IDS_17, "Export CSV-Datenliste", "Export CSV data list", "Exportul listei de date CSV"},
    Row{ExportText::IDS_7, "Export Excel-Datenliste", "Export Excel data list", "Exportul listei de date Excel"},
    Row{ExportText::FilterXls, "Excel < 2007 (*.xls)|*.xls", "Excel < 2007 (*.xls)|*.xls", "Excel < 2007 (*.xls)|*.xls"},
    Row{ExportText::FilterXlsx, "Excel >= 2007 (*.xlsx)|*.xlsx", "Excel >= 2007 (*.xlsx)|*.xlsx",
        "Excel >= 2007 (*.xlsx)|*.xlsx"},
    Row{ExportText::RowLimit,
        "Die Liste hat %1 Zeilen; diese Datei fasst höchstens %2. Bitte die Liste mit dem Filter oder dem Anfangsdatum verkleinern. Es wurde nichts geschrieben.",
        "The list has %1 rows; this file holds at most %2. Please narrow the list with the filter or the start date. Nothing was written.",
        "Lista are %1 randuri; acest fisier cuprinde cel mult %2. Va rugam micsorati lista cu filtrul sau data de inceput. Nu s-a scris nimic."},
    Row{ExportText::TextTooLong, "Ein Text ist zu lang für die Datei %1.", "A text is too long for the file %1.",
        "Un text este prea lung pentru fisierul %1."},
};
// clang-format on

} // namespace

QString exportText(ExportText id, int language)
{
    return platform::translation::tableText(kRows, id, language);
}

} // namespace workspace
