#include "workspace/exports/workbook_export.h"

#include "evaluation/record.h"
#include "platform/core/datetime.h"
#include "workspace/exports/export_texts.h"

#include <QFileInfo>

#include <memory>

namespace workspace {

namespace fld = evaluation::fld;

QString workbookTitle(const QString &fieldName)
{
    static const std::pair<const QString *, const char *> labels[] = {
        {&fld::DatumZeit, "Datum"}, {&fld::Maxwert, "Spitzenwert"}, {&fld::Mittelwert, "Rutschkraft"},
        {&fld::Restwert, "Restkraft"}, {&fld::LoggerID, "Logger"},
    };
    for (const auto &[field, label] : labels)
        if (field->compare(fieldName, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(label);
    return fieldName;
}

platform::excel::Table workbookTable(platform::db::DataSet &ds, int lastIndex, const DisplayContext &context)
{
    using platform::excel::Cell;
    auto texts = std::make_shared<ExportRowTexts>(ds, lastIndex, context);
    platform::excel::Table table;
    table.sheetName = kWorkbookSheetName;
    table.fontName = kWorkbookFont;
    for (int i = 0; i < texts->count(); ++i)
        table.titles << workbookTitle(texts->name(i));
    table.rowCount = ds.recordCount();
    table.row = [texts, &ds](int row, std::vector<Cell> &cells) {
        // Rows are asked for in order; the data set's cursor walks along.
        if (row == 0)
            ds.first();
        else
            ds.next();
        for (int i = 0; i < texts->count(); ++i) {
            const platform::db::Field &f = texts->field(i);
            Cell cell;
            const int column = texts->column(i);
            if (column == colDatum || column == colLogger) {
                if (!f.isNull()) {
                    if (column == colDatum) {
                        // A date the program cannot show stays an empty cell, as in the list.
                        cell.number = f.asFloat();
                        cell.kind = platform::isShowableDateTime(cell.number) ? Cell::Kind::DateTime : Cell::Kind::Empty;
                    } else {
                        cell.kind = Cell::Kind::Number;
                        cell.number = double(f.asInteger());
                    }
                }
            } else if (column >= 0 || !f.isNull()) {
                // A field the list shows is written as the list shows it, Null included: a Null
                // peak reads as zero with its unit there, an empty rest stays empty.
                cell.text = texts->text(i);
                cell.kind = cell.text.isEmpty() ? Cell::Kind::Empty : Cell::Kind::Text;
            }
            cells.push_back(std::move(cell));
        }
    };
    return table;
}

ExcelRoute excelRoute(int version)
{
    if (version >= 12)
        return ExcelRoute::OpenXml;
    if (version >= 4)
        return ExcelRoute::Excel97;
    return ExcelRoute::OwnWriter;
}

QString excelDialogFilter(ExcelRoute offered, int language)
{
    if (offered == ExcelRoute::OpenXml)
        return exportText(ExportText::FilterXlsx, language) + QLatin1Char('|') + exportText(ExportText::FilterXls, language);
    return exportText(ExportText::FilterXls, language);
}

ExcelFileChoice chooseExcelFile(ExcelRoute offered, const QString &path, int filterIndex)
{
    const QString suffix = QFileInfo(path).suffix();
    const auto withSuffix = [&](const char *s) {
        return suffix.isEmpty() ? path + QLatin1Char('.') + QLatin1String(s) : path;
    };
    if (offered != ExcelRoute::OpenXml)
        return {offered, withSuffix("xls")};
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return {ExcelRoute::OwnWriter, path};
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return {ExcelRoute::OpenXml, path};
    if (filterIndex == 1)
        return {ExcelRoute::OwnWriter, withSuffix("xls")};
    return {ExcelRoute::OpenXml, withSuffix("xlsx")};
}

} // namespace workspace
