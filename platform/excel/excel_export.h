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

// Characters a cell holds, counted as spreadsheet programs count them: UTF-16 units of the text
// (a character beyond U+FFFF counts two), whatever its written form takes.
inline constexpr int kMaxCellTextLength = 32767;

// A text of the table is longer than a cell holds; nothing is written under the chosen name. The
// message names the file in English; a window shows its own text in the interface language.
class ExcelTextTooLong : public ExcelError {
public:
    explicit ExcelTextTooLong(const QString &path);
};

// Save formats.
inline constexpr int kFormatOpenXml = 1; // Excel 2007 and later (.xlsx)
inline constexpr int kFormatExcel97 = 2; // Excel 97-2003 (.xls)

// Data rows a worksheet holds below its title row.
inline constexpr int kMaxWorkbookRows = 1048575;

struct Cell {
    enum class Kind { Empty, Text, Number, DateTime };
    Kind kind = Kind::Empty;
    QString text; // for Text; any characters, written as workbookText gives them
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

// Where a text stands in the workbook's XML: the content of an element (a cell, a title), or an
// attribute value (the sheet name, the font name), where tab and line feed would read as blanks.
enum class TextPlace { Content, Attribute };

// A text as the workbook writer gets it: UTF-8 in which every character that XML 1.0 cannot
// carry (U+0000 to U+001F but tab and line feed, carriage return too since XML reads it as a line
// feed, U+FFFE, U+FFFF, a surrogate without its partner) is written as OOXML's _xHHHH_ escape, and
// an underscore that would begin such an escape in the written text ("_x0041_" in the text, or
// "_x0041" before a character written as an escape) as _x005F_, so that every reader gets the
// stored characters back. Never contains a zero byte.
QByteArray workbookText(QStringView text, TextPlace place = TextPlace::Content);

// Writes `table` as an .xlsx file at `path` (the work of XlsxExcelExport::saveAs). Numbers are
// written with "." whatever the C library's numeric locale; every text goes through workbookText.
// Throws ExcelTextTooLong for a title or cell text longer than kMaxCellTextLength.
void writeXlsxWorkbook(const Table &table, const QString &path);

} // namespace platform::excel
