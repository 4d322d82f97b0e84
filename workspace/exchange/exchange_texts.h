#pragma once
// Texts of the exchange window and of the exchange import and export in the three interface
// languages (1 German, 2 English, 3 Romanian; any other number reads as German).
#include <QString>
#include <QStringList>

namespace workspace {

enum class ExchangeText {
    Caption,
    btnABSImport,
    btnABSExport,
    btnXLSExport,
    btnCSVExport,
    btnClose,
    hintABSImport,
    hintABSExport,
    hintXLSExport,
    hintCSVExport,
    hintLabRecords,
    IDS_3,  // filter of both exchange-file dialogs, "Name(*.abs)|*.abs"
    IDS_4,  // title of the import dialog
    IDS_21, // title of the export dialog
    BatchMoveError,
    LiveDatabaseRefused, // %1 file
    WrongMethod,         // %1 file
    NotImportable,       // %1 file, %2 reason
    ReasonNotReadable,
    ReasonNoTable,
    ReasonDamaged,
    ExportFailed,   // %1 file, %2 detail
    RecordsSkipped, // %1 count, %2 keys
    TravelCleared,  // %1 count, %2 keys
    RecordKey,      // %1 logger, %2 designation, %3 date and time
};

QString exchangeText(ExchangeText id, int language);

// The Qt forms of a filter written as "Name(*.abs)|*.abs", or of every pair of a list
// "Name A(*.a)|*.a|Name B(*.b)|*.b", in order.
QStringList qtFileFilters(const QString &filter);

} // namespace workspace
