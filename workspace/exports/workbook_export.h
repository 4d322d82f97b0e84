#pragma once
// The record list as a workbook table for the spreadsheet export, and how the exchange window
// picks its way by the version number the spreadsheet layer reports.
#include "platform/excel/excel_export.h"
#include "workspace/exports/export_rows.h"

namespace workspace {

inline const QString kWorkbookSheetName = QStringLiteral("Pelmora-Daten");
inline const QString kWorkbookFont = QStringLiteral("Tahoma");

// Fields 0 to `lastIndex` of the data set: titles are the fields' display labels ("Datum",
// "Spitzenwert", "Rutschkraft", "Restkraft", "Logger") or their names; fields with list texts
// are written as those texts, `DatumZeit` as a date cell, `LoggerID` as a number, other fields as
// their plain text; a Null field is an empty cell unless the list shows a text for it (a Null
// peak reads "0,00 kN"). The rows are read from the data set one after the
// other while the table is written, so the data set must stay open and unchanged until then.
platform::excel::Table workbookTable(platform::db::DataSet &ds, int lastIndex, const DisplayContext &context);

// Display label of a field in the workbook's title row.
QString workbookTitle(const QString &fieldName);

// What the Excel export does for a version number: 12 and above offer ".xlsx" and save as an
// Excel 2007 workbook; 4 to 11 offer ".xls" and save as an Excel 97-2003 workbook; anything else
// (0: no spreadsheet layer) offers ".xls" and uses the program's own worksheet writer.
enum class ExcelRoute { OwnWriter, Excel97, OpenXml };
ExcelRoute excelRoute(int version);

// The file types the Excel export's save dialog offers for a route, in the dialog's filter form:
// with the workbook writer ".xlsx" (proposed) and ".xls"; otherwise ".xls" alone.
QString excelDialogFilter(ExcelRoute offered, int language);

// The writer and the file for what the user chose in that dialog (the path and the position of
// the chosen file type). With both types offered a name ending in ".xls" goes to the program's own
// worksheet writer and one ending in ".xlsx" to the workbook; any other name follows the chosen
// type. A name without suffix gets the suffix of its type.
struct ExcelFileChoice {
    ExcelRoute route;
    QString path;
};
ExcelFileChoice chooseExcelFile(ExcelRoute offered, const QString &path, int filterIndex);

} // namespace workspace
