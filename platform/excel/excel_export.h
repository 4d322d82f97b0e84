#pragma once
// Export of a table into a spreadsheet workbook, in the calling order the exchange window uses:
// connect, read the version, hand over the table, save under a name in a format, disconnect.
// XlsxExcelExport writes Excel 2007 workbooks (.xlsx) itself with libxlsxwriter; it needs no
// installed spreadsheet program.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::excel {

// Connecting failed, a format was refused or the workbook could not be written.
class ExcelError : public std::runtime_error {
public:
    explicit ExcelError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Save formats.
inline constexpr int kFormatOpenXml = 1; // Excel 2007 and later (.xlsx)
inline constexpr int kFormatExcel97 = 2; // Excel 97-2003 (.xls)

// Data rows a worksheet holds below its title row.
inline constexpr int kMaxWorkbookRows = 1048575;

struct Cell {
    enum class Kind { Empty, Text, Number, DateTime };
    Kind kind = Kind::Empty;
    QByteArray text; // UTF-8, for Text
    double number = 0; // Number; DateTime: days since 1899-12-30, the time as the fraction
};

// The table to export: a title row, then `rowCount` rows that `row` fills on demand (so no copy
// of the whole list is held in memory).
struct Table {
    QString sheetName;
    QString fontName;
    QStringList titles;
    int rowCount = 0;
    std::function<void(int row, std::vector<Cell> &cells)> row;
};

class ExcelExport {
public:
    virtual ~ExcelExport() = default;
    // Throws ExcelError when no workbook writer can be reached.
    virtual void connect() = 0;
    // Version number of the connected writer.
    virtual int version() const = 0;
    // Takes the table for the next save; the table's row function must stay valid until then.
    virtual void exportTable(Table table) = 0;
    // Writes the workbook; an existing file is replaced only when the new one is complete.
    virtual void saveAs(const QString &path, int format) = 0;
    // Closes the connection; harmless when not connected.
    virtual void disconnect() = 0;
};

class XlsxExcelExport : public ExcelExport {
public:
    static constexpr int kVersion = 16;
    void connect() override;
    int version() const override { return m_connected ? kVersion : 0; }
    void exportTable(Table table) override;
    void saveAs(const QString &path, int format) override;
    void disconnect() override;

private:
    bool m_connected = false;
    bool m_hasTable = false;
    Table m_table;
};

std::unique_ptr<ExcelExport> makeExcelExport();

// Writes `table` as an .xlsx file at `path` (the work of XlsxExcelExport::saveAs). Numbers are
// written with "." whatever the C library's numeric locale.
void writeXlsxWorkbook(const Table &table, const QString &path);

} // namespace platform::excel
