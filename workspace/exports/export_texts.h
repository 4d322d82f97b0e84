#pragma once
// Texts of the CSV and Excel exports in the three interface languages (1 German, 2 English,
// 3 Romanian; any other number reads as German).
#include <QString>

namespace workspace {

enum class ExportText {
    IDS_16,      // filter of the CSV dialog
    IDS_17,      // title of the CSV dialog
    IDS_7,       // title of the Excel dialog
    FilterXls,   // the same in every language
    FilterXlsx,  // the same in every language
    RowLimit,    // %1 rows of the list, %2 rows the format holds
    TextTooLong, // %1 file
};

QString exportText(ExportText id, int language);

inline const QString kCsvDefaultFileName = QStringLiteral("Pelmora.csv");
inline const QString kXlsDefaultFileName = QStringLiteral("Pelmora.xls");
inline const QString kXlsxDefaultFileName = QStringLiteral("Pelmora.xlsx");

} // namespace workspace
